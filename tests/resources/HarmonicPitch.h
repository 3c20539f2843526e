#pragma once
// A pitch measure for the content checks that shares nothing with the
// generator's own estimator: it looks at the spectrum, not at the waveform's
// self-similarity. The fundamental is the frequency f near a guess whose
// first harmonics f, 2f, 3f, 4f carry the most energy, found on a fine grid
// and then by golden-section search.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace velmoratest {

inline double spectralMagnitude(const std::vector<double>& windowed, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    // Rotating phasor, renormalised now and then so rounding does not build up.
    std::complex<double> step(std::cos(w), -std::sin(w)), phasor(1.0, 0.0), sum(0.0, 0.0);
    for (std::size_t i = 0; i < windowed.size(); ++i) {
        sum += windowed[i] * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs(phasor);
    }
    return std::abs(sum);
}

inline double harmonicEnergy(const std::vector<double>& windowed, double f, double rate)
{
    double e = 0.0;
    for (int k = 1; k <= 4; ++k)
        if (k * f < rate * 0.45)
            e += spectralMagnitude(windowed, k * f, rate) / k;
    return e;
}

// Fundamental of mono[from, from + length) within `rangeCents` of `guess`.
inline double harmonicPitch(const std::vector<float>& mono, std::size_t from, std::size_t length,
                            double rate, double guess, double rangeCents = 60.0)
{
    if (from + length > mono.size())
        length = mono.size() > from ? mono.size() - from : 0;
    std::vector<double> windowed(length);
    for (std::size_t i = 0; i < length; ++i)
        windowed[i] = mono[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(length)));
    auto at = [&](double cents) { return harmonicEnergy(windowed, guess * std::pow(2.0, cents / 1200.0), rate); };
    double bestCents = -rangeCents, bestValue = -1.0;
    for (double c = -rangeCents; c <= rangeCents; c += 2.0) {
        const double v = at(c);
        if (v > bestValue) {
            bestValue = v;
            bestCents = c;
        }
    }
    double lo = bestCents - 2.0, hi = bestCents + 2.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = at(a), fb = at(b);
    for (int i = 0; i < 24; ++i) {
        if (fa > fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = at(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = at(b);
        }
    }
    return guess * std::pow(2.0, 0.5 * (lo + hi) / 1200.0);
}

} // namespace velmoratest
