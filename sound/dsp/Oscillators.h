#pragma once
// Table-lookup oscillators: a sine with delayed vibrato and a wavetable
// oscillator over a table the caller supplies. Whole-sample phase steps.

#include <cstdint>

constexpr int kSineTableLength = 44100;

struct SineOscillator {
    float table[kSineTableLength];
    std::uint32_t phaseIncrement = 0;
    std::uint32_t phase = 0;
    std::int32_t tableLength = 1; // truncated sample rate, 1 .. kSineTableLength
    double rate = 0.0;
    std::int32_t glideThreshold = 25;
    double baseFrequency = 220.0;
    double targetFrequency = 220.0;
    double currentFrequency = 220.0;
    float vibratoDepth = 0.0f;          // Hz
    double vibratoDivisor = 100.0;      // vibrato period in samples / 2 pi
    std::int32_t vibratoDelay = 100;    // samples before the vibrato starts
    std::int32_t vibratoCounter = 0;
};

struct WavetableOscillator {
    std::uint32_t phaseIncrement = 0;
    std::uint32_t phase = 0;
    std::int32_t tableLength = 1; // truncated sample rate
    double frequency = 220.0;
    double rate = 0.0;
};

// Fills the table for one period over the truncated rate. Phase and
// increment carry over from before.
void InitSineOscillator(SineOscillator* rec, double rate);
void SetSineOscillatorFreq(SineOscillator* rec, double frequency);
void SetSineOscillatorVib(SineOscillator* rec, int delay, float depth, double divisor);
float SynthesizeSineOscillator(SineOscillator* rec);

void InitWavetableOscillator(WavetableOscillator* rec, double rate);
void SetWavetableOscillatorFreq(WavetableOscillator* rec, double frequency);
// `table` holds at least tableLength values.
float SynthesizeWavetableOscillator(WavetableOscillator* rec, const float* table);
