#include "sound/dsp/Reverb.h"

#include "sound/dsp/Denormal.h"

#include <algorithm>

using namespace vdsp::reverb;
using vdsp::flushDenormal;

void comb::setbuffer(float* buf, int size)
{
    buffer = buf;
    bufsize = size;
}

void comb::mute()
{
    std::fill(buffer, buffer + bufsize, 0.0f);
}

void comb::setdamp(float val)
{
    damp1 = val;
    damp2 = 1.0f - val;
}

void allpass::setbuffer(float* buf, int size)
{
    buffer = buf;
    bufsize = size;
}

void allpass::mute()
{
    std::fill(buffer, buffer + bufsize, 0.0f);
}

revmodel::revmodel()
{
    float* combBuffersL[kCombCount] = {bufcombL1, bufcombL2, bufcombL3, bufcombL4,
                                       bufcombL5, bufcombL6, bufcombL7, bufcombL8};
    float* combBuffersR[kCombCount] = {bufcombR1, bufcombR2, bufcombR3, bufcombR4,
                                       bufcombR5, bufcombR6, bufcombR7, bufcombR8};
    float* allpassBuffersL[kAllpassCount] = {bufallpassL1, bufallpassL2, bufallpassL3,
                                             bufallpassL4};
    float* allpassBuffersR[kAllpassCount] = {bufallpassR1, bufallpassR2, bufallpassR3,
                                             bufallpassR4};
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].setbuffer(combBuffersL[i], combLengthL(i));
        combR[i].setbuffer(combBuffersR[i], combLengthR(i));
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        allpassL[i].setbuffer(allpassBuffersL[i], allpassLengthL(i));
        allpassR[i].setbuffer(allpassBuffersR[i], allpassLengthR(i));
        allpassL[i].setfeedback(kAllpassFeedback);
        allpassR[i].setfeedback(kAllpassFeedback);
    }

    // Every field gets its value before the first update reads it.
    gain = kFixedGain;
    roomsize = roomsize1 = 0.0f;
    damp = damp1 = 0.0f;
    wet = wet1 = wet2 = 0.0f;
    dry = 0.0f;
    width = 0.0f;
    mode = kInitialMode;

    setwet(kInitialWet);
    setroomsize(kInitialRoom);
    setdry(kInitialDry);
    setdamp(kInitialDamp);
    setwidth(kInitialWidth);
    setmode(kInitialMode);

    mute();
}

void revmodel::mute()
{
    if (getmode() >= kFreezeMode)
        return;
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].mute();
        combR[i].mute();
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        allpassL[i].mute();
        allpassR[i].mute();
    }
}

void revmodel::Setup(float room, float dampValue, float widthValue, float mix, float modeValue)
{
    roomsize = room * kScaleRoom + kOffsetRoom;
    damp = dampValue * kScaleDamp;
    width = widthValue;
    mode = modeValue;
    dry = kScaleDry * std::min(1.0f - mix, 1.0f);
    wet = kScaleWet * std::min(1.0f + mix, 1.0f);
    update();
}

StereoFrame revmodel::Process(StereoFrame in)
{
    const float input = (in.first + in.second) * gain;
    float outA = 0.0f; // first channel of the model: the frame's second value
    float outB = 0.0f;
    for (int i = 0; i < kCombCount; ++i) {
        outA += combL[i].process(input);
        outB += combR[i].process(input);
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        outA = allpassL[i].process(outA);
        outB = allpassR[i].process(outB);
    }
    return mixTank(in, outA, outB, gains());
}

namespace {

// Four combs over a run of frames, their state in registers: the comb of
// channel A and its successor add into outA in that order, likewise for B,
// as Process adds them one by one. Four independent feedback chains keep the
// processor busy where one comb alone would wait on its own filter.
struct CombState {
    float* buffer;
    int size;
    int idx;
    float filterstore;
    float damp1;
    float damp2;
    float feedback;
};

inline float combStep(CombState& c, float input)
{
    const float output = flushDenormal(c.buffer[c.idx]);
    const float store = flushDenormal(output * c.damp2 + c.filterstore * c.damp1);
    c.filterstore = store;
    c.buffer[c.idx] = input + store * c.feedback;
    c.idx = c.idx + 1 >= c.size ? 0 : c.idx + 1;
    return output;
}

} // namespace

void revmodel::processTank(const StereoFrame* in, float* outA, float* outB, int count)
{
    static_assert(kCombCount % 2 == 0, "combs go in pairs");
    if (count <= 0)
        return;
    float input[256];
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, 256);
        float* a = outA + done;
        float* b = outB + done;
        for (int j = 0; j < n; ++j) {
            input[j] = (in[done + j].first + in[done + j].second) * gain;
            a[j] = 0.0f;
            b[j] = 0.0f;
        }
        auto load = [](const comb& c) {
            return CombState{c.buffer, c.bufsize, c.bufidx, c.filterstore, c.damp1, c.damp2,
                             c.feedback};
        };
        auto save = [](comb& c, const CombState& st) {
            c.bufidx = st.idx;
            c.filterstore = st.filterstore;
        };
        for (int i = 0; i < kCombCount; i += 2) {
            CombState l0 = load(combL[i]), l1 = load(combL[i + 1]);
            CombState r0 = load(combR[i]), r1 = load(combR[i + 1]);
            for (int j = 0; j < n; ++j) {
                const float x = input[j];
                const float oa0 = combStep(l0, x);
                const float ob0 = combStep(r0, x);
                const float oa1 = combStep(l1, x);
                const float ob1 = combStep(r1, x);
                a[j] = (a[j] + oa0) + oa1;
                b[j] = (b[j] + ob0) + ob1;
            }
            save(combL[i], l0);
            save(combL[i + 1], l1);
            save(combR[i], r0);
            save(combR[i + 1], r1);
        }
        for (int i = 0; i < kAllpassCount; ++i) {
            for (int j = 0; j < n; ++j) {
                a[j] = allpassL[i].process(a[j]);
                b[j] = allpassR[i].process(b[j]);
            }
        }
        done += n;
    }
}

namespace {

template <bool Mix>
void processBlock(comb* combL, comb* combR, allpass* allpassL, allpass* allpassR, float gain,
                  float wet1, float wet2, float dry, const float* inputL, const float* inputR,
                  float* outputL, float* outputR, long numsamples, int skip)
{
    while (numsamples-- > 0) {
        const float input = (*inputL + *inputR) * gain;
        float outL = 0.0f;
        float outR = 0.0f;
        for (int i = 0; i < kCombCount; ++i) {
            outL += combL[i].process(input);
            outR += combR[i].process(input);
        }
        for (int i = 0; i < kAllpassCount; ++i) {
            outL = allpassL[i].process(outL);
            outR = allpassR[i].process(outR);
        }
        const float l = outL * wet1 + outR * wet2 + *inputL * dry;
        const float r = outR * wet1 + outL * wet2 + *inputR * dry;
        if (Mix) {
            *outputL += l;
            *outputR += r;
        } else {
            *outputL = l;
            *outputR = r;
        }
        inputL += skip;
        inputR += skip;
        outputL += skip;
        outputR += skip;
    }
}

} // namespace

void revmodel::processreplace(const float* inputL, const float* inputR, float* outputL,
                              float* outputR, long numsamples, int skip)
{
    processBlock<false>(combL, combR, allpassL, allpassR, gain, wet1, wet2, dry, inputL, inputR,
                        outputL, outputR, numsamples, skip);
}

void revmodel::processmix(const float* inputL, const float* inputR, float* outputL,
                          float* outputR, long numsamples, int skip)
{
    processBlock<true>(combL, combR, allpassL, allpassR, gain, wet1, wet2, dry, inputL, inputR,
                       outputL, outputR, numsamples, skip);
}

void revmodel::update()
{
    wet1 = wet * (width / 2.0f + 0.5f);
    wet2 = wet * (0.5f - width / 2.0f);
    if (mode >= kFreezeMode) {
        roomsize1 = 1.0f;
        damp1 = 0.0f;
        gain = 0.0f;
    } else {
        roomsize1 = roomsize;
        damp1 = damp;
        gain = kFixedGain;
    }
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].setfeedback(roomsize1);
        combR[i].setfeedback(roomsize1);
        combL[i].setdamp(damp1);
        combR[i].setdamp(damp1);
    }
}

void revmodel::setroomsize(float value)
{
    roomsize = value * kScaleRoom + kOffsetRoom;
    update();
}

float revmodel::getroomsize() const
{
    return roomsize * 3.5714285f - 2.5f;
}

void revmodel::setdamp(float value)
{
    damp = value * kScaleDamp;
    update();
}

float revmodel::getdamp() const
{
    return damp * 2.5f;
}

void revmodel::setwet(float value)
{
    wet = value * kScaleWet;
    update();
}

float revmodel::getwet() const
{
    return wet / kScaleWet;
}

void revmodel::setdry(float value)
{
    dry = value * kScaleDry;
}

float revmodel::getdry() const
{
    return dry / kScaleDry;
}

void revmodel::setwidth(float value)
{
    width = value;
    update();
}

float revmodel::getwidth() const
{
    return width;
}

void revmodel::setmode(float value)
{
    mode = value;
    update();
}

float revmodel::getmode() const
{
    return mode >= kFreezeMode ? 1.0f : 0.0f;
}
