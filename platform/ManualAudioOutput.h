#pragma once
// Test driver of the audio output: no thread. pull() calls the render
// function on the caller's thread, block by block, into buffers the test
// reads, so "operations, pull N frames, inspect" gives the same samples on
// every run.

#include "platform/AudioIO.h"

#include <vector>

namespace vplat {

class ManualAudioOutput : public AudioOutput {
public:
    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override { return "manual output"; }

    // Renders `frames` frames in calls of at most `block` frames (a block of
    // 0 counts as 512) and appends them to left() and right(). Does nothing
    // unless open. Returns the frames rendered.
    unsigned pull(unsigned frames, unsigned block = 512);

    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }
    // Frame counts of the render calls made so far, in order.
    const std::vector<unsigned>& calls() const { return calls_; }
    void clear();
    // Keep no output (for long renders); calls() is still recorded.
    void setKeepOutput(bool keep) { keep_ = keep; }

    double rate() const { return rate_; }
    bool isOpen() const { return render_ != nullptr; }
    bool isStarted() const { return started_; }

private:
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
    double rate_ = 0.0;
    bool started_ = false;
    bool keep_ = true;
    std::vector<float> left_, right_;
    std::vector<float> blockLeft_, blockRight_;
    std::vector<unsigned> calls_;
};

} // namespace vplat
