#pragma once
// Fractional delay line with 4-point Hermite read-out, and the stereo delay
// of the sampler built on two of them. Plain records owned by the caller;
// nothing here allocates or locks, and every process call handles one sample
// (or one frame) on the render thread.

#include "sound/StereoFrame.h"

#include <cstdint>

// Length of every delay ring: one second at 44100 Hz.
constexpr int kFractionalDelayLength = 44100;

struct FractionalDelay {
    float ring[kFractionalDelayLength];
    std::int32_t writeIndex; // 0 .. kFractionalDelayLength - 1
};

struct StereoDelay {
    double rate;     // sample rate given at creation
    double step;     // glide of the delay times, samples per sample (rate / 44100)
    double currentA; // first channel, samples
    double targetA;
    double feedbackA;
    double currentB; // second channel, samples
    double targetB;
    double feedbackB;
    FractionalDelay lineB; // serves the frame's second value
    FractionalDelay lineA; // serves the frame's first value
};

// Zeroes the whole record (ring and write index).
void InitFractionalDelay(FractionalDelay* rec);
// Reads the ring `d` samples behind the write index (Hermite-interpolated),
// then writes g * out + x. `d` is clamped to 0 .. kFractionalDelayLength - 1;
// a delay of 0 reads the slot about to be overwritten, i.e. the sample
// written kFractionalDelayLength samples earlier.
float ProcessFractionalDelay(FractionalDelay* rec, float x, float g, float d);

// Both lines zeroed, 200 ms on both channels, feedback 0.2.
void CreateStereoDelay(StereoDelay* rec, double rate);
// New glide targets in samples; a value at or above the rate becomes rate - 1.
void SetStereoDelaySamples(StereoDelay* rec, std::uint32_t delayB, std::uint32_t delayA);
// New targets in milliseconds and new feedbacks, unclamped.
void SetStereoDelay(StereoDelay* rec, double msB, double feedbackB, double msA, double feedbackA);
// Glides both delay times one step toward their targets and returns the
// delayed signal only; the caller mixes it with the dry frame.
StereoFrame ProcessStereoDelay(StereoDelay* rec, StereoFrame frame);
// `count` frames of ProcessStereoDelay, in[i] to out[i]: the same values and
// the same state afterwards. While neither delay time glides and both are
// longer than the run, it reads and writes the rings in passes over the run.
// The arrays must not overlap.
void ProcessStereoDelayBlock(StereoDelay* rec, const StereoFrame* in, StereoFrame* out, int count);
