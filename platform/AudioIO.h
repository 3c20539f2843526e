#pragma once
// Audio output and input streams as the sound engine sees them.
//
// The output pulls stereo 32-bit float, non-interleaved: the render function
// fills `frames` samples of left and of right. The input pushes interleaved
// 16-bit stereo frames. Implementations: the real-time output and input over
// the system's audio server, a null output that keeps rendering at the real
// pace when no device opens, and the manual output and fake input of the
// tests, which run on the caller's thread.

#include <cstdint>

namespace vplat {

// Called on the output's real-time thread. Must not allocate, lock, log or wait.
using RenderFn = int (*)(void* ctx, unsigned frames, float* left, float* right);
// Called on the input's thread with `byteCount` bytes of interleaved L/R int16 frames.
using InputFn = void (*)(void* ctx, const int16_t* interleavedLR, unsigned byteCount);

struct AudioOutput {
    virtual ~AudioOutput() = default;
    virtual bool open(double rate, RenderFn render, void* ctx) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    // Human-readable name of what renders ("PulseAudio", "null output", ...).
    virtual const char* name() const = 0;
};

struct AudioInput {
    virtual ~AudioInput() = default;
    virtual bool open(double rate, unsigned bufferBytes, unsigned bufferCount, InputFn input, void* ctx) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
};

// Sets flush-to-zero and denormals-are-zero for the current thread and
// restores the previous state when it goes out of scope. Every driver wraps
// its render call in one.
class DenormalGuard {
public:
    DenormalGuard();
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_ = 0;
};

} // namespace vplat
