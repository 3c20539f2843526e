// The note lock: a recursive lock for ordinary threads, and a token the
// real-time side takes with one compare-exchange or not at all.

#include "sound/VelmoraNoteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

TEST(NoteLock, TheTokenAndTheLockExcludeEachOther)
{
    VelmoraNoteLock lock;
    {
        const std::lock_guard<VelmoraNoteLock> outer(lock);
        EXPECT_FALSE(lock.tryRealtime());
        {
            std::unique_lock<VelmoraNoteLock> inner(lock, std::try_to_lock);
            EXPECT_TRUE(inner.owns_lock()) << "recursive for its holder";
        }
        EXPECT_FALSE(lock.tryRealtime()) << "the outer hold still has the token";
        std::thread other([&] {
            std::unique_lock<VelmoraNoteLock> attempt(lock, std::try_to_lock);
            EXPECT_FALSE(attempt.owns_lock());
        });
        other.join();
    }
    ASSERT_TRUE(lock.tryRealtime());
    EXPECT_FALSE(lock.tryRealtime());
    {
        std::unique_lock<VelmoraNoteLock> attempt(lock, std::try_to_lock);
        EXPECT_FALSE(attempt.owns_lock()) << "the real-time side holds the token";
    }
    // lock() waits for the real-time side to give the token back.
    std::atomic<bool> locked{false};
    std::thread waiter([&] {
        const std::lock_guard<VelmoraNoteLock> hold(lock);
        locked.store(true);
    });
    for (int k = 0; k < 1000 && !locked.load(); ++k)
        std::this_thread::yield();
    EXPECT_FALSE(locked.load());
    lock.releaseRealtime();
    waiter.join();
    EXPECT_TRUE(locked.load());
    VelmoraRealtimeNoteHold hold(lock);
    EXPECT_TRUE(hold.held());
}

// What either side writes under its hold, the other sees (the
// ThreadSanitizer build checks the hand-over).
TEST(NoteLock, BothSidesHandTheGuardedStateOver)
{
    VelmoraNoteLock lock;
    long guarded = 0;
    long realtimeRuns = 0;
    std::atomic<bool> done{false};
    std::thread realtime([&] {
        while (!done.load()) {
            VelmoraRealtimeNoteHold hold(lock);
            if (hold.held()) {
                ++guarded;
                ++realtimeRuns;
            }
        }
    });
    for (int k = 0; k < 20000; ++k) {
        const std::lock_guard<VelmoraNoteLock> hold(lock);
        const std::lock_guard<VelmoraNoteLock> nested(lock);
        ++guarded;
    }
    done.store(true);
    realtime.join();
    EXPECT_EQ(guarded, 20000 + realtimeRuns);
}

} // namespace
