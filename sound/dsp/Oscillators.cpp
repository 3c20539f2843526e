#include "sound/dsp/Oscillators.h"

#include <cmath>

namespace {

// Table length from a rate: its truncation, at least 1 (a length of 0 would
// make every phase step a division by zero) and at most `most`.
std::int32_t tableLengthFor(double rate, std::int32_t most)
{
    if (!(rate >= 1.0))
        return 1;
    if (rate >= double(most))
        return most;
    return std::int32_t(rate);
}

double clampFrequency(double f)
{
    if (!(f >= 1.0))
        return 1.0;
    return f > 22100.0 ? 22100.0 : f;
}

// Whole-sample phase step of a frequency; out-of-range values give 0 or the
// largest step instead of an undefined conversion.
std::uint32_t phaseStep(double f)
{
    if (!(f > 0.0))
        return 0;
    if (f >= 4294967295.0)
        return 4294967295u;
    return std::uint32_t(f);
}

} // namespace

void InitSineOscillator(SineOscillator* rec, double rate)
{
    rec->rate = rate;
    rec->tableLength = tableLengthFor(rate, kSineTableLength);
    const std::int32_t n = rec->tableLength;
    for (std::int32_t i = 0; i < n; ++i)
        rec->table[i] = float(std::sin(2.0 * M_PI * i / n));
    rec->glideThreshold = 25;
    rec->baseFrequency = 220.0;
    rec->targetFrequency = 220.0;
    rec->currentFrequency = 220.0;
    rec->vibratoDepth = 0.0f;
    rec->vibratoDivisor = 100.0;
    rec->vibratoDelay = 100;
    rec->vibratoCounter = 0;
}

void SetSineOscillatorFreq(SineOscillator* rec, double frequency)
{
    const double f = clampFrequency(frequency);
    rec->baseFrequency = f;
    rec->targetFrequency = f;
    rec->vibratoCounter = 0;
    // With the threshold at 25 the current frequency follows through the
    // vibrato step instead, once the vibrato delay has passed.
    if (rec->glideThreshold < 5)
        rec->currentFrequency = f;
}

void SetSineOscillatorVib(SineOscillator* rec, int delay, float depth, double divisor)
{
    rec->vibratoDelay = delay;
    rec->vibratoDepth = depth;
    rec->vibratoDivisor = divisor;
}

float SynthesizeSineOscillator(SineOscillator* rec)
{
    rec->phase = (rec->phase + rec->phaseIncrement) % std::uint32_t(rec->tableLength);
    rec->phaseIncrement = phaseStep(rec->currentFrequency);
    if (rec->vibratoCounter > rec->vibratoDelay) {
        rec->currentFrequency =
            double(float(rec->vibratoDepth * std::sin(rec->vibratoCounter / rec->vibratoDivisor)))
            + rec->baseFrequency;
    }
    // Wraps instead of overflowing after 2^31 samples.
    rec->vibratoCounter = std::int32_t(std::uint32_t(rec->vibratoCounter) + 1u);
    return rec->table[rec->phase];
}

void InitWavetableOscillator(WavetableOscillator* rec, double rate)
{
    rec->rate = rate;
    rec->tableLength = tableLengthFor(rate, 0x7FFFFFFF);
    rec->phase = 0;
    rec->frequency = 220.0;
}

void SetWavetableOscillatorFreq(WavetableOscillator* rec, double frequency)
{
    rec->frequency = clampFrequency(frequency);
}

float SynthesizeWavetableOscillator(WavetableOscillator* rec, const float* table)
{
    rec->phaseIncrement = phaseStep(rec->frequency);
    rec->phase = (rec->phase + rec->phaseIncrement) % std::uint32_t(rec->tableLength);
    return table[rec->phase];
}
