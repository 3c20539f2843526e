#pragma once
// Pitch measures for the content checks that share nothing with the
// generator's own estimator (which compares the waveform with itself).
//
// harmonicPitch looks at the spectrum: the fundamental is the frequency f
// near a guess whose first harmonics f, 2f, 3f, 4f carry the most energy,
// found on a fine grid and then by golden-section search. It suits struck
// and plucked tones, whose upper partials run sharp.
//
// cycleCountPitch counts the fundamental's cycles. It suits held tones with
// vibrato, whose spectrum splits into side bands around each harmonic.

#include <cmath>
#include <algorithm>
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

// Mean fundamental of a steady tone, vibrato included: the fundamental is
// isolated by a band-pass at `guess` (run forward and backward), and its
// cycles are counted between the first and the last rising zero crossing,
// each placed between frames by interpolation.
inline double cycleCountPitch(const std::vector<float>& mono, std::size_t from, std::size_t length,
                              double rate, double guess)
{
    if (from + length > mono.size())
        length = mono.size() > from ? mono.size() - from : 0;
    std::vector<double> x(mono.begin() + std::ptrdiff_t(from), mono.begin() + std::ptrdiff_t(from + length));
    const double w0 = 2.0 * M_PI * guess / rate, q = 2.0, alpha = std::sin(w0) / (2.0 * q);
    const double b0 = alpha, b2 = -alpha, a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w0), a2 = 1.0 - alpha;
    for (int pass = 0; pass < 4; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = (b0 * v + b2 * x2 - a1 * y1 - a2 * y2) / a0;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
        std::reverse(x.begin(), x.end());
    }
    // Skip the filters' settling at both ends.
    const std::size_t margin = std::min(length / 4, std::size_t(8.0 * rate / guess));
    double first = -1.0, last = -1.0;
    long cycles = -1;
    for (std::size_t i = margin + 1; i + margin < x.size(); ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    if (cycles < 2)
        return 0.0;
    return double(cycles) * rate / (last - first);
}

} // namespace velmoratest
