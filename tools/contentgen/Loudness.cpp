/*
 * Measures K-weighted loudness and converts a loudness difference into a gain. blockPowers filters
 * both channels and returns the mean squares of overlapping blocks; loudnessOf averages these
 * through two gates, while loudestMoment takes the highest. Both report silence as kSilentLufs,
 * the value at which gainToward leaves a signal alone.
 */
#include "tools/contentgen/Loudness.h"

#include <algorithm>
#include <cmath>

namespace contentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A second-order filter that remembers its last two inputs and outputs, so each channel needs its
// own instance and samples must arrive in order.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The shelf of the K curve: +4 dB above about 1.7 kHz.
Biquad presenceShelf(double rate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

// The high-pass of the K curve, at about 38 Hz.
Biquad lowCut(double rate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    Biquad f;
    // These three sum to zero, so a constant offset is filtered out once the filter has settled.
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (1.0 - k / q + k * k) / a0;
    return f;
}

// The floor keeps the logarithm finite for digital silence, which comes to about -301. A mean
// square of 0.01 gives -20.7.
double blockLoudness(double meanSquare) { return -0.691 + 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

// Mean squares of the K-weighted 400 ms blocks of [from, to), a quarter
// block apart.
std::vector<double> blockPowers(const Frames& frames, std::size_t from, std::size_t to)
{
    to = std::min(to, frames.size());
    from = std::min(from, to);
    const std::size_t block = std::size_t(std::lround(0.4 * kRate));
    const std::size_t hop = block / 4;
    // At least one block long, so a short or even empty range still yields one block, filled up
    // with zeros.
    const std::size_t length = std::max(to - from, block);

    // Squared K-weighted samples, both channels summed.
    std::vector<double> power(length, 0.0);
    Biquad shelfA = presenceShelf(kRate), cutA = lowCut(kRate);
    Biquad shelfB = presenceShelf(kRate), cutB = lowCut(kRate);
    for (std::size_t i = 0; i < length; ++i) {
        const bool inside = from + i < to;
        const double a = cutA.step(shelfA.step(inside ? frames[from + i].first : 0.0));
        const double b = cutB.step(shelfB.step(inside ? frames[from + i].second : 0.0));
        power[i] = a * a + b * b;
    }
    // With running sums each block costs one subtraction, however much the blocks overlap. One
    // second gives seven blocks.
    std::vector<double> cumulative(length + 1, 0.0);
    for (std::size_t i = 0; i < length; ++i)
        cumulative[i + 1] = cumulative[i] + power[i];

    std::vector<double> blocks;
    for (std::size_t s = 0; s + block <= length; s += hop)
        blocks.push_back((cumulative[s + block] - cumulative[s]) / double(block));
    return blocks;
}

} // namespace

double loudnessOf(const Frames& frames, std::size_t from, std::size_t to)
{
    const std::vector<double> blocks = blockPowers(frames, from, to);

    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double m : blocks)
            if (blockLoudness(m) > gate) {
                sum += m;
                ++count;
            }
        // Mean squares cannot be negative, so -1 can mark that no block passed the gate.
        return count ? sum / double(count) : -1.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute < 0.0)
        return kSilentLufs;
    // The second gate follows from the first mean: at -20 LUFS, blocks at or below -30 drop out.
    const double relative = gatedMean(blockLoudness(absolute) - 10.0);
    return relative < 0.0 ? kSilentLufs : blockLoudness(relative);
}

double integratedLoudness(const Frames& frames) { return loudnessOf(frames, 0, frames.size()); }

double loudestMoment(const Frames& frames)
{
    double loudest = kSilentLufs;
    for (double m : blockPowers(frames, 0, frames.size()))
        loudest = std::max(loudest, blockLoudness(m));
    return loudest < -70.0 ? kSilentLufs : loudest;
}

float gainToward(double lufs, double target)
{
    // Without this, silence at -200 would be raised by 176 dB toward a target of -24. Otherwise,
    // -30 to -24 gives a factor of about 2.
    if (lufs <= kSilentLufs)
        return 1.0f;
    return float(std::pow(10.0, (target - lufs) / 20.0));
}

} // namespace contentgen
