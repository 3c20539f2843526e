#pragma once
// The sampler's reverb: eight parallel low-pass-feedback comb filters and
// four series all-pass filters per channel, the second channel's lines longer
// by a fixed stereo spread. All buffers live inside the object, so nothing
// allocates after construction; Process handles one frame at a time on the
// render thread.

#include "sound/StereoFrame.h"
#include "sound/dsp/Denormal.h"

namespace vdsp::reverb {

constexpr int kCombCount = 8;
constexpr int kAllpassCount = 4;
constexpr int kStereoSpread = 23;

// Line lengths in samples, the same at every sample rate.
constexpr int kCombTuning[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[kAllpassCount] = {556, 441, 341, 225};

constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kScaleDamp = 0.4f;
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kFreezeMode = 0.5f;
constexpr float kAllpassFeedback = 0.5f;
constexpr float kInitialRoom = 0.5f;
constexpr float kInitialDamp = 0.5f;
constexpr float kInitialWet = 1.0f / kScaleWet;
constexpr float kInitialDry = 0.0f;
constexpr float kInitialWidth = 1.0f;
constexpr float kInitialMode = 0.0f;

constexpr int combLengthL(int i) { return kCombTuning[i]; }
constexpr int combLengthR(int i) { return kCombTuning[i] + kStereoSpread; }
constexpr int allpassLengthL(int i) { return kAllpassTuning[i]; }
constexpr int allpassLengthR(int i) { return kAllpassTuning[i] + kStereoSpread; }

} // namespace vdsp::reverb

// Low-pass-feedback comb filter over a buffer owned by its revmodel.
class comb {
public:
    comb() = default;
    void setbuffer(float* buf, int size);
    void mute();
    void setdamp(float val);
    float getdamp() const { return damp1; }
    void setfeedback(float val) { feedback = val; }
    float getfeedback() const { return feedback; }
    // Inline: the reverb calls it sixteen times a frame.
    float process(float input)
    {
        // Locals first: the store into the buffer could otherwise alias the
        // fields and force them to be reloaded.
        const int idx = bufidx;
        const float output = vdsp::flushDenormal(buffer[idx]);
        const float store = vdsp::flushDenormal(output * damp2 + filterstore * damp1);
        filterstore = store;
        bufidx = idx + 1 >= bufsize ? 0 : idx + 1;
        buffer[idx] = input + store * feedback;
        return output;
    }

private:
    friend class revmodel;
    float feedback = 0.0f;
    float filterstore = 0.0f;
    float damp1 = 0.0f;
    float damp2 = 1.0f;
    float* buffer = nullptr;
    int bufsize = 0;
    int bufidx = 0;
};

// Schroeder all-pass over a buffer owned by its revmodel.
class allpass {
public:
    allpass() = default;
    void setbuffer(float* buf, int size);
    void mute();
    void setfeedback(float val) { feedback = val; }
    float getfeedback() const { return feedback; }
    float process(float input)
    {
        const int idx = bufidx;
        const float bufout = vdsp::flushDenormal(buffer[idx]);
        bufidx = idx + 1 >= bufsize ? 0 : idx + 1;
        buffer[idx] = input + bufout * feedback;
        return bufout - input;
    }

private:
    friend class revmodel;
    float feedback = 0.0f;
    float* buffer = nullptr;
    int bufsize = 0;
    int bufidx = 0;
};

class revmodel {
public:
    revmodel();
    // The buffers are addressed by the filters: the object does not move.
    revmodel(const revmodel&) = delete;
    revmodel& operator=(const revmodel&) = delete;

    void mute();

    // Sets every parameter from the sampler's reverb settings and its running
    // mix (-1 dry only, 0 full wet and dry, 1 wet only) in one call.
    void Setup(float room, float damp, float width, float mix, float mode);
    // One frame: the model's first channel is the frame's second value (left).
    StereoFrame Process(StereoFrame in);

    // The combs and all-passes of Process over `count` frames (the wet and
    // dry gains left to the caller, which may change them from frame to
    // frame): frame i gives outA[i] (the model's first channel, before wet1)
    // and outB[i] exactly as Process would, and leaves the filters where
    // Process would. The arrays must not overlap.
    void processTank(const StereoFrame* in, float* outA, float* outB, int count);
    // The gains Process mixes with, as they stand after the last Setup.
    struct Gains {
        float wet1;
        float wet2;
        float dry;
    };
    Gains gains() const { return {wet1, wet2, dry}; }
    // What Process makes of one frame from the tank's outputs.
    static StereoFrame mixTank(StereoFrame in, float outA, float outB, Gains g)
    {
        StereoFrame out;
        out.first = outB * g.wet1 + outA * g.wet2 + in.first * g.dry;
        out.second = outA * g.wet1 + outB * g.wet2 + in.second * g.dry;
        return out;
    }

    // Block forms over float arrays, every array stepped by `skip`.
    void processreplace(const float* inputL, const float* inputR, float* outputL, float* outputR,
                        long numsamples, int skip);
    void processmix(const float* inputL, const float* inputR, float* outputL, float* outputR,
                    long numsamples, int skip);

    void setroomsize(float value);
    float getroomsize() const;
    void setdamp(float value);
    float getdamp() const;
    void setwet(float value);
    float getwet() const;
    void setdry(float value);
    float getdry() const;
    void setwidth(float value);
    float getwidth() const;
    void setmode(float value);
    float getmode() const;

    // Scaled values as the filters use them, for inspection.
    float gainValue() const { return gain; }
    float roomsizeValue() const { return roomsize; }
    float dampValue() const { return damp; }
    float wetValue() const { return wet; }
    float wet1Value() const { return wet1; }
    float wet2Value() const { return wet2; }
    float dryValue() const { return dry; }
    float combFeedback() const { return combL[0].getfeedback(); }
    float combDamp() const { return combL[0].getdamp(); }

    // Frames per pass of processTank.
    static constexpr int kTankBlock = 256;

private:
    void update();
    static void combBlock(comb* c, const float* __restrict input, float (*out)[kTankBlock],
                          float (*store)[kTankBlock], int n);
    static void allpassBlock(allpass& p, float* __restrict x, int n);

    float gain;
    float roomsize, roomsize1;
    float damp, damp1;
    float wet, wet1, wet2;
    float dry;
    float width;
    float mode;

    comb combL[vdsp::reverb::kCombCount];
    comb combR[vdsp::reverb::kCombCount];
    allpass allpassL[vdsp::reverb::kAllpassCount];
    allpass allpassR[vdsp::reverb::kAllpassCount];

    float bufcombL1[vdsp::reverb::combLengthL(0)], bufcombR1[vdsp::reverb::combLengthR(0)];
    float bufcombL2[vdsp::reverb::combLengthL(1)], bufcombR2[vdsp::reverb::combLengthR(1)];
    float bufcombL3[vdsp::reverb::combLengthL(2)], bufcombR3[vdsp::reverb::combLengthR(2)];
    float bufcombL4[vdsp::reverb::combLengthL(3)], bufcombR4[vdsp::reverb::combLengthR(3)];
    float bufcombL5[vdsp::reverb::combLengthL(4)], bufcombR5[vdsp::reverb::combLengthR(4)];
    float bufcombL6[vdsp::reverb::combLengthL(5)], bufcombR6[vdsp::reverb::combLengthR(5)];
    float bufcombL7[vdsp::reverb::combLengthL(6)], bufcombR7[vdsp::reverb::combLengthR(6)];
    float bufcombL8[vdsp::reverb::combLengthL(7)], bufcombR8[vdsp::reverb::combLengthR(7)];
    float bufallpassL1[vdsp::reverb::allpassLengthL(0)], bufallpassR1[vdsp::reverb::allpassLengthR(0)];
    float bufallpassL2[vdsp::reverb::allpassLengthL(1)], bufallpassR2[vdsp::reverb::allpassLengthR(1)];
    float bufallpassL3[vdsp::reverb::allpassLengthL(2)], bufallpassR3[vdsp::reverb::allpassLengthR(2)];
    float bufallpassL4[vdsp::reverb::allpassLengthL(3)], bufallpassR4[vdsp::reverb::allpassLengthR(3)];
};
