#pragma once
// Stereo chorus/flanger: two modulated fractional delays, a quarter period
// apart, each followed by a high-pass.

#include "sound/dsp/Filters.h"
#include "sound/dsp/FractionalDelay.h"
#include "sound/StereoFrame.h"

#include <cstdint>

constexpr int kChorusTableLength = 44100;

struct ChorusFlanger {
    float sineTable[kChorusTableLength];
    std::int32_t lfoIndex;
    double rate;
    double centreDelay; // samples
    double sweep;       // samples
    double minDelay;
    double maxDelay;
    double lfoRate;     // table steps per sample
    double phase;       // degrees between the two channels
    double depth;       // percent
    double feedback;    // percent; kept for the settings, not used by the processing
    double hipassFrequency;
    double dryGain;
    double wetGain;
    FractionalDelay line1;
    FractionalDelay line2;
    BiQuadHipass hipass1;
    BiQuadHipass hipass2;
};

void CreateChorusFlanger(ChorusFlanger* rec, double rate);
// mix runs from -1 (dry) through 0 (both full) to 1 (wet).
void SetChorusFlanger(ChorusFlanger* rec, double lfoRate, double phase, double depth,
                      double feedback, double hipassFrequency, double mix);
StereoFrame ProcessChorusFlanger(ChorusFlanger* rec, StereoFrame frame);
