#pragma once
// Test double of the audio input: push() hands a buffer to the input
// function on the caller's thread (a test may call it from a thread of its
// own to play the input queue's thread), and only while started.

#include "platform/AudioIO.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace vplat {

class FakeAudioInput final : public AudioInput {
public:
    ~FakeAudioInput() override;
    bool open(double rate, unsigned bufferBytes, unsigned bufferCount, InputFn input, void* ctx) override;
    bool start() override;
    void stop() override;

    // Delivers byteCount bytes of interleaved L/R int16 frames. Returns
    // false (and delivers nothing) while the input is not started.
    bool push(const int16_t* interleavedLR, unsigned byteCount);
    bool push(const std::vector<int16_t>& interleavedLR);

    // Fills a buffer for the next delivery; false ends the deliveries.
    using Generator = std::function<bool(std::vector<int16_t>& interleavedLR)>;
    // Delivers generated buffers one after another from a thread of the
    // fake's own, as the input queue's thread does, until the generator says
    // no more or the input stops. stop() and join() wait for that thread, so
    // no delivery arrives after stop() returns.
    void pushOnThread(Generator next);
    void join();

    bool isOpen() const { return input_ != nullptr; }
    bool isStarted() const { return started_.load(); }
    double rate() const { return rate_; }
    unsigned bufferBytes() const { return bufferBytes_; }
    unsigned bufferCount() const { return bufferCount_; }
    // Whether open() should fail, to test the engine without an input.
    void setFailOpen(bool fail) { failOpen_ = fail; }

private:
    InputFn input_ = nullptr;
    void* ctx_ = nullptr;
    double rate_ = 0;
    unsigned bufferBytes_ = 0;
    unsigned bufferCount_ = 0;
    bool failOpen_ = false;
    std::atomic<bool> started_{false};
    std::thread thread_;
};

} // namespace vplat
