/*
 * Delays each channel by a time swept along a sine table, high-passes the delayed signal and mixes
 * it with the dry frame. CreateChorusFlanger must run first, since it fills the table and stores
 * the sample rate that SetChorusFlanger needs to recompute the filters. ProcessChorusFlanger takes
 * one frame per call and moves the table index and both delay lines on, so frames must arrive in
 * playing order.
 */
#include "sound/dsp/ChorusFlanger.h"

#include <cmath>

namespace {

// Clamp that sends NaN to the lower bound.
double clampTo(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

} // namespace

void CreateChorusFlanger(ChorusFlanger* rec, double rate)
{
    rec->rate = rate;
    for (int i = 0; i < kChorusTableLength; ++i)
        rec->sineTable[i] = float(std::sin(2.0 * M_PI * i / kChorusTableLength));
    rec->lfoIndex = 0;
    rec->centreDelay = 40.0;
    rec->sweep = 30.0;
    rec->minDelay = 1.0;
    rec->maxDelay = 90.0;
    rec->lfoRate = 1.25;
    rec->phase = 90.0;
    rec->depth = 75.0;
    rec->feedback = 25.0;
    rec->hipassFrequency = 100.0;
    rec->dryGain = 0.5;
    rec->wetGain = 0.5;
    InitFractionalDelay(&rec->line1);
    InitFractionalDelay(&rec->line2);
    InitBiQuadHipass(&rec->hipass1);
    InitBiQuadHipass(&rec->hipass2);
    // The high-passes get their coefficients for the default frequency here,
    // so a chorus that is never set still processes with defined values.
    SetBiQuadHipass(&rec->hipass1, float(rec->hipassFrequency), 1.0f, rec->rate);
    SetBiQuadHipass(&rec->hipass2, float(rec->hipassFrequency), 1.0f, rec->rate);
}

void SetChorusFlanger(ChorusFlanger* rec, double lfoRate, double phase, double depth,
                      double feedback, double hipassFrequency, double mix)
{
    rec->lfoRate = clampTo(lfoRate, 0.001, 5.0);
    rec->phase = clampTo(phase, 0.0, 180.0);
    rec->depth = clampTo(depth, 0.0, 100.0);
    rec->feedback = clampTo(feedback, 0.0, 100.0);
    rec->hipassFrequency = clampTo(hipassFrequency, 15.0, 20000.0);
    // A mix of -1 gives dry 1 and wet 0, 0 gives 1 and 1, and 1 gives 0 and 1. The 0.5 and 0.5 set
    // at creation last until the first call here.
    rec->dryGain = double(float(std::fmin(1.0, 1.0 - mix)));
    rec->wetGain = double(float(std::fmin(1.0, 1.0 + mix)));
    SetBiQuadHipass(&rec->hipass1, float(rec->hipassFrequency), 1.0f, rec->rate);
    SetBiQuadHipass(&rec->hipass2, float(rec->hipassFrequency), 1.0f, rec->rate);
}

StereoFrame ProcessChorusFlanger(ChorusFlanger* rec, StereoFrame frame)
{
    constexpr int n = kChorusTableLength;
    int index = int(std::trunc(double(rec->lfoIndex) + rec->lfoRate));
    // The rate is at most 5 and the index starts below n, so one subtraction is enough to wrap.
    if (index >= n)
        index -= n;
    rec->lfoIndex = index;
    // A phase of 90 gives 11025 entries, a quarter of the table; the remainder then wraps the sum,
    // as 40000 + 11025 becomes 6925.
    const int offset = int(std::trunc(rec->phase / 360.0 * n));
    const int second = (index + offset) % n;

    // With depth 75, sweep 30 and centre 40 the delay runs from 17.5 to 62.5 samples; depth 100
    // widens that to 10 to 70.
    const double dA = clampTo(rec->sineTable[index] * rec->depth / 100.0 * rec->sweep
                                  + rec->centreDelay,
                              rec->minDelay, rec->maxDelay);
    const double dB = clampTo(rec->sineTable[second] * rec->depth / 100.0 * rec->sweep
                                  + rec->centreDelay,
                              rec->minDelay, rec->maxDelay);

    const float delayed1 = ProcessFractionalDelay(&rec->line1, frame.second, 0.0f, float(dA));
    const float hp1 = ProcessBiQuadHipass(&rec->hipass1, delayed1);
    const float delayed2 = ProcessFractionalDelay(&rec->line2, frame.first, 0.0f, float(dB));
    const float hp2 = ProcessBiQuadHipass(&rec->hipass2, delayed2);

    StereoFrame out;
    out.first = float(rec->dryGain * frame.first + rec->wetGain * hp2);
    out.second = float(rec->dryGain * frame.second + rec->wetGain * hp1);
    return out;
}
