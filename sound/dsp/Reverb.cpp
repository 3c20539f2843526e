#include "sound/dsp/Reverb.h"

#include "sound/dsp/Denormal.h"

#include <algorithm>

using namespace vdsp::reverb;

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
    StereoFrame out;
    out.first = outB * wet1 + outA * wet2 + in.first * dry;
    out.second = outA * wet1 + outB * wet2 + in.second * dry;
    return out;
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
