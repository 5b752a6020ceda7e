#pragma once
// A thread that does one round of the same work at a time, handed over by
// one caller who meanwhile gets the next round ready: what the round reads
// is set by the caller while no round is under way (after Wait), and what
// it writes is the caller's again once Wait has returned. Where no thread
// can be had, the caller does each round itself as it hands it over. A
// round that fails ends the rounds: none is done after it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HandOverThread {
public:
    // `round` does one round: 0, or what failed (an errno, or the
    // caller's own code).
    explicit HandOverThread(std::function<int()> round);
    // Lets the round under way end, and ends the thread.
    ~HandOverThread();
    HandOverThread(const HandOverThread&) = delete;
    HandOverThread& operator=(const HandOverThread&) = delete;

    // Waits until no round is under way: the first failure, or 0.
    int Wait();
    // Hands the next round over once the one under way has ended: the
    // first failure, or 0. A handed round's own failure is told by the
    // calls after it.
    int Hand();

private:
    void Run();

    std::function<int()> m_round;
    std::mutex m_mutex;  // guards the three below, whose changes m_changed tells
    std::condition_variable m_changed;
    bool m_busy = false;  // a round is under way on the thread
    int m_failure = 0;    // the first round's failure
    bool m_ending = false;
    std::thread m_thread;
};
