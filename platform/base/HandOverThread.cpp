/*
 * Runs the caller's round on one worker thread, one round at a time. Hand waits out the round
 * under way, sets m_busy and wakes Run. Run runs the round with the mutex released, stores its
 * result in m_failure and clears m_busy. m_mutex and m_changed carry every change between the two
 * threads, and the destructor sets m_ending so that Run returns.
 */
#include "HandOverThread.h"

#include <system_error>
#include <utility>

HandOverThread::HandOverThread(std::function<int()> round) : m_round(std::move(round))
{
    try {
        // If the thread cannot be made, m_thread stays unjoinable, and Hand then runs each round
        // on the caller's thread.
        m_thread = std::thread(&HandOverThread::Run, this);
    } catch (const std::system_error&) {
        // The rounds are done as they are handed over.
    }
}

HandOverThread::~HandOverThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int HandOverThread::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    return m_failure;
}

int HandOverThread::Hand()
{
    // Once a round has failed, no further round starts, and each Hand returns that failure.
    if (const int failure = Wait(); failure != 0)
        return failure;
    if (!m_thread.joinable()) {
        const int failure = m_round();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = failure;
        return failure;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = true;
    }
    m_changed.notify_all();
    return 0;
}

void HandOverThread::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_ending; });
        // A round handed just before m_ending was set still runs, because m_busy is checked first.
        if (!m_busy)
            return;
        // The lock is released during the round so that Wait and Hand can take it and block on
        // m_changed.
        lock.unlock();
        const int failure = m_round();
        lock.lock();
        m_failure = failure;
        m_busy = false;
        m_changed.notify_all();
    }
}
