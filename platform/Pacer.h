#pragma once
// The blocking pauses of the device link and the core (the spacing of SysEx
// messages, the settling waits) go through a pacer, so that tests can run
// them on a virtual clock and check the spacing without waiting.

#include <chrono>
#include <thread>

namespace vplat {

struct Pacer {
    virtual ~Pacer() = default;
    // Blocks the caller for `ms` milliseconds.
    virtual void pauseMs(int ms) = 0;
};

// Sleeps for real.
class SleepPacer final : public Pacer {
public:
    void pauseMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

// The pacer of the running program.
inline Pacer& platformPacer()
{
    static SleepPacer pacer;
    return pacer;
}

} // namespace vplat
