#pragma once
// The lock around the sampler's GUI half and the note relays' state.
//
// Two kinds of holder share it:
// - ordinary threads (the GUI thread, the MIDI delivery thread) use it as a
//   recursive mutex, through std::lock_guard, std::unique_lock and
//   std::try_to_lock;
// - a real-time thread (the MIDI intake running inside the audio client's
//   process call) never touches the mutex: it tries the ownership token with
//   one compare-exchange and, when that fails, leaves the work to the others.
//
// The token is what grants the right to use the guarded state. The
// outermost lock() takes it as well as the mutex, waiting briefly while the
// real-time side has it (it holds it for microseconds); the outermost
// unlock() gives it back. try_lock() fails when either is taken. Taking the
// token acquires and giving it back releases, so whatever one holder wrote
// is seen by the next.

#include <atomic>
#include <cstdint>
#include <mutex>

class VelmoraNoteLock {
public:
    VelmoraNoteLock() = default;
    VelmoraNoteLock(const VelmoraNoteLock&) = delete;
    VelmoraNoteLock& operator=(const VelmoraNoteLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

    // Real-time side: take the token, or fail at once. Never waits, never
    // locks, never allocates.
    bool tryRealtime() noexcept
    {
        uint8_t expected = kFree;
        return token_.compare_exchange_strong(expected, kRealtime, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void releaseRealtime() noexcept { token_.store(kFree, std::memory_order_release); }

private:
    static constexpr uint8_t kFree = 0;
    static constexpr uint8_t kLocked = 1;
    static constexpr uint8_t kRealtime = 2;

    bool takeToken() noexcept
    {
        uint8_t expected = kFree;
        return token_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    std::recursive_mutex mutex_;
    int depth_ = 0; // nesting of the mutex owner; only the owner touches it
    std::atomic<uint8_t> token_{kFree};
};

// The real-time side's hold on the token, for one scope.
class VelmoraRealtimeNoteHold {
public:
    explicit VelmoraRealtimeNoteHold(VelmoraNoteLock& lock) noexcept : lock_(lock), held_(lock.tryRealtime()) {}
    ~VelmoraRealtimeNoteHold()
    {
        if (held_)
            lock_.releaseRealtime();
    }
    VelmoraRealtimeNoteHold(const VelmoraRealtimeNoteHold&) = delete;
    VelmoraRealtimeNoteHold& operator=(const VelmoraRealtimeNoteHold&) = delete;
    bool held() const noexcept { return held_; }

private:
    VelmoraNoteLock& lock_;
    bool held_;
};
