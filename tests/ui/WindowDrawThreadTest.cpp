// The learn tick's thread: its pace, its 1 ms floor, its end on an
// interruption, and ticks reaching a receiver on the GUI thread queued.

#include "UiTestSupport.h"
#include "ui/DrawThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Asks the loop to end and waits at most two seconds for the thread. The fatal ASSERT returns from
// this helper only, so the calling test still runs its later checks.
void stop(DrawThread& t)
{
    t.requestInterruption();
    ASSERT_TRUE(t.wait(2000)) << "the loop did not end";
}

} // namespace

TEST(DrawThread, TwoMillisecondsGiveManyTicks)
{
    DrawThread t;
    // Atomic because the tick thread counts while the test thread owns the variable. The lambda
    // has no receiver object, so Qt calls it where the signal is emitted.
    std::atomic<int> ticks{0};
    QObject::connect(&t, &DrawThread::Update, [&] { ++ticks; }); // direct: on the thread
    uitest::clearLog();
    t.Begin(QThread::TimeCriticalPriority, 2);
    EXPECT_EQ(t.priority(), QThread::TimeCriticalPriority);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop(t);
    EXPECT_GT(ticks.load(), 30);
    // 300 ms hold 150 intervals of 2 ms, and one tick from the pass before the first sleep makes
    // 151.
    EXPECT_LE(ticks.load(), 151) << "never faster than the interval";
    EXPECT_EQ(uitest::countLines("Thread id is "), 1);
}

TEST(DrawThread, IntervalZeroStillSleepsOneMillisecondAfterTheFirstPass)
{
    DrawThread t;
    std::vector<std::chrono::steady_clock::time_point> at; // written on the thread only
    // The space is reserved up front and the lambda stops at the capacity, so push_back never
    // reallocates and adds no copying time to the measured gaps.
    at.reserve(4096);
    QObject::connect(&t, &DrawThread::Update, [&] {
        if (at.size() < at.capacity())
            at.push_back(std::chrono::steady_clock::now());
    });
    t.Begin(QThread::NormalPriority, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop(t);
    ASSERT_GE(at.size(), 10u);
    // The thread has ended in stop(), so the vector can be read without a lock. The bound of 990
    // microseconds leaves 10 for rounding below the 1 ms floor.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(at[i] - at[i - 1]).count(), 990) << i;
}

TEST(DrawThread, AnInterruptionEndsTheLoopAndTicksArriveQueued)
{
    DrawThread t;
    QObject receiver;
    int queued = 0;
    bool onGuiThread = true;
    // The receiver as context makes the connection queued, since the signal comes from another
    // thread than the receiver's. The lambda then runs only inside processEvents(), so plain
    // variables are enough.
    QObject::connect(&t, &DrawThread::Update, &receiver, [&] {
        ++queued;
        onGuiThread = onGuiThread && QThread::currentThread() == receiver.thread();
    });
    t.Begin(QThread::TimeCriticalPriority, 2);
    QElapsedTimer clock;
    clock.start();
    // Ends after five ticks, or after two seconds so that missing ticks fail the check below
    // instead of hanging the test.
    while (queued < 5 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(queued, 5);
    EXPECT_TRUE(onGuiThread);
    EXPECT_TRUE(t.isRunning());
    stop(t);
    EXPECT_TRUE(t.isFinished());
}
