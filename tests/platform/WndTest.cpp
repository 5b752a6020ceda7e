// Timers posted to a window from other threads.

#include "Wnd.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

class TimedWnd : public CWnd {
public:
    std::vector<UINT_PTR> fired;
    std::thread::id thread;

    void OnTimer(UINT_PTR id) override
    {
        fired.push_back(id);
        thread = std::this_thread::get_id();
    }
};

} // namespace

TEST(WndTest, ATimerPostedFromAnotherThreadFiresOnceOnTheProgramsThreadUnlessTheWindowIsGone)
{
    TimedWnd window;
    std::thread([&window] { window.PostTimer(7); }).join();
    EXPECT_TRUE(window.fired.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.fired, std::vector<UINT_PTR>{7});
    EXPECT_EQ(window.thread, std::this_thread::get_id());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.fired.size(), 1u);

    // Delivered to a window already gone, the timer would run on freed
    // memory, which the sanitizers report.
    auto gone = std::make_unique<TimedWnd>();
    std::thread([&gone] { gone->PostTimer(8); }).join();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.fired.size(), 1u);
}
