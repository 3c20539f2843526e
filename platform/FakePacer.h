#pragma once
// Test pacer: records every pause and advances a virtual clock instead of
// sleeping, so paced sends take no real time and their spacing can be
// checked exactly.

#include "platform/Pacer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vplat {

class FakePacer final : public Pacer {
public:
    void pauseMs(int ms) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.push_back(ms);
        now_ += ms;
    }
    // Milliseconds of virtual time paused so far.
    int64_t nowMs() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    std::vector<int> pauses() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }
    // Forgets the recorded pauses; the clock keeps running.
    void clearPauses()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> pauses_;
    int64_t now_ = 0;
};

} // namespace vplat
