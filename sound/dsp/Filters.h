#pragma once
// Biquad high-pass and fourth-order Butterworth low-pass with a gliding
// cutoff. Plain records owned by the caller, one sample per call.

#include <cstdint>

struct BiQuadHipass {
    float c1; // -a1 / a0
    float c2; // -a2 / a0
    float b0;
    float b1;
    float b2;
    float x1;
    float x2;
    float y1;
    float y2;
};

void InitBiQuadHipass(BiQuadHipass* rec);
// Band-width form of the high-pass: `bandwidth` in octaves.
void SetBiQuadHipass(BiQuadHipass* rec, float frequency, float bandwidth, double rate);
// Never returns a denormal: an output with zero exponent bits becomes 0.
float ProcessBiQuadHipass(BiQuadHipass* rec, float x);

// Two cascaded second-order sections (bilinear transform of the Butterworth
// pole pairs). The passband gain is 0.5, not 1: callers are tuned to it.
struct ButterworthLopass {
    float currentCutoff; // Hz, what the coefficients follow
    float targetCutoff;  // Hz
    float resonance;     // 0 .. 1
    float fs;
    float fs4Squared;   // 4 fs^2
    float fs8Squared;   // 8 fs^2
    float fs2;          // 2 fs
    float piOverFs;     // pi / fs
    float a1First;      // section 1
    float a2First;
    float a1Second;     // section 2
    float a2Second;
    float w1First;
    float w2First;
    float w1Second;
    float w2Second;
    float gain;
    float minCutoff;    // 30 Hz
    float maxCutoff;    // 0.45 fs
    std::int32_t updateCounter;
    std::int32_t updateInterval; // coefficients follow the glide every 3rd sample
    std::int32_t glideStep;      // Hz per update
    std::uint8_t glidePending;
};

void CreateButterworthLopass(ButterworthLopass* rec, float fs);
// Sets the target; the cutoff glides there by glideStep every updateInterval samples.
void SetButterworthLopass(ButterworthLopass* rec, float cutoff, float resonance);
// Jumps to the cutoff at once.
void SetButterworthLopassNOW(ButterworthLopass* rec, float cutoff, float resonance);
// One glide step and the coefficients for the current cutoff.
void CalculateButterworthLopass(ButterworthLopass* rec);
float ProcessButterworthLopass(ButterworthLopass* rec, float x);

// The two sections of ProcessButterworthLopass over any value type with the
// float operators (a float, or a vector holding several channels that run
// with their own coefficients): the same operations in the same order, so a
// vector of channels gives each channel exactly the scalar result. Advances
// the state; the caller keeps the update counter.
template <typename T>
inline T butterworthLopassSections(T x, T gain, T a1First, T a2First, T a1Second, T a2Second,
                                   T& w1First, T& w2First, T& w1Second, T& w2Second)
{
    const T w = gain * x - a1First * w1First - a2First * w2First;
    const T u = w + 2.0f * w1First + w2First;
    w2First = w1First;
    w1First = w;

    const T v = u - a1Second * w1Second - a2Second * w2Second;
    const T y = v + 2.0f * w1Second + w2Second;
    w2Second = w1Second;
    w1Second = v;
    return y;
}
