/*
 * Analyses and reshapes buffers of stereo floats with no state kept between calls, so the order of
 * steps lies with the caller. The loop searches take a period in frames, which
 * estimateFundamental's result gives as rate / Hz. Loop points are plain frame indexes into the
 * buffer they were found in: makeSeamlessLoop writes the join into that same buffer and cuts the
 * rest, and trimming the front afterwards would shift them. Level thresholds are fractions of the
 * buffer's own peak, and fades and gains treat both channels alike, so the stereo balance holds.
 */
#include "tools/contentgen/SampleAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace contentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Parabola through three neighbouring values; offset of its extreme in -0.5..0.5.
double parabolicOffset(double a, double b, double c)
{
    // A den near zero means the three values lie on a line and have no extreme. For 0.2, 0.1, 0.4
    // it is 0.4 and the offset -0.25: the minimum leans toward the smaller neighbour. The sign of
    // den makes the same formula work for maxima.
    const double den = a - 2.0 * b + c;
    if (std::fabs(den) < 1e-30)
        return 0.0;
    const double off = 0.5 * (a - c) / den;
    // When b is not the extreme of the three, the vertex can lie many frames away; the clamp keeps
    // the result next to b.
    return std::clamp(off, -0.5, 0.5);
}

// Compares a window with itself `lag` frames later; the result runs from -1 to 1 whatever the
// level. The caller must keep from + window + lag within x, since nothing is checked here.
double normalizedCorrelation(const std::vector<float>& x, std::size_t from, std::size_t window,
                             std::size_t lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t j = 0; j < window; ++j) {
        const double a = x[from + j];
        const double b = x[from + j + lag];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    // A silent side would divide by zero; 0 reads as no match.
    if (xx <= 0.0 || yy <= 0.0)
        return 0.0;
    return xy / std::sqrt(xx * yy);
}

} // namespace

std::vector<float> toMono(const Frames& frames)
{
    std::vector<float> mono(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        mono[i] = 0.5f * (frames[i].first + frames[i].second);
    return mono;
}

double centsBetween(double value, double reference)
{
    // Infinity fails the tolerance tests in estimateFundamental and loopFrequency, so an
    // impossible value is turned down there without a check of its own. For valid input 880
    // against 440 gives 1200, and a lower value comes out negative.
    if (value <= 0.0 || reference <= 0.0)
        return std::numeric_limits<double>::infinity();
    return 1200.0 * std::log2(value / reference);
}

// Works in two stages: a difference function finds one period in the nominal range, then
// correlation peaks 4, 16 and more periods away sharpen it. A refinement step that fails keeps the
// period reached so far, so a return of 0 comes from the checks before that stage.
double estimateFundamental(const std::vector<float>& mono, std::size_t from, std::size_t length,
                           double rate, double nominalHz)
{
    if (nominalHz <= 0.0 || from >= mono.size())
        return 0.0;
    length = std::min(length, mono.size() - from);
    const double nominalPeriod = rate / nominalHz;
    // At 441 Hz and a rate of 44100 the nominal period is 100 frames, which gives lags 84 to 120.
    // The lower bound of 2 keeps best - 1 at a lag that has been computed.
    const std::size_t lagMin = std::max<std::size_t>(2, std::size_t(std::floor(nominalPeriod * std::pow(2.0, -3.0 / 12.0))));
    const std::size_t lagMax = std::size_t(std::ceil(nominalPeriod * std::pow(2.0, 3.0 / 12.0))) + 1;
    if (length < 2 * lagMax + 16)
        return 0.0;
    // Leaves room for lagMax + 1, the extra lag the parabola needs, so that all lags compare the
    // same number of frames.
    const std::size_t window = length - lagMax - 1;

    // Upper partials of struck and plucked strings run sharp of the harmonic
    // series and would pull the period short; a low-pass a little above the
    // third harmonic leaves the partials that set the heard pitch. It runs
    // twice, forward and backward, so it shifts nothing in time.
    std::vector<float> x(mono.begin() + std::ptrdiff_t(from), mono.begin() + std::ptrdiff_t(from + length));
    {
        const double cutoff = std::min(rate * 0.4, nominalHz * 3.5);
        const double c = 1.0 - std::exp(-2.0 * kPi * cutoff / rate);
        // Each pass runs two one-pole stages in a row, y feeding z. The second reversal puts the
        // frames back in order, so the number of passes must stay even.
        for (int pass = 0; pass < 2; ++pass) {
            double y = 0.0, z = 0.0;
            for (float& v : x) {
                y += c * (v - y);
                z += c * (y - z);
                v = float(z);
            }
            std::reverse(x.begin(), x.end());
        }
    }
    // x begins at the old `from`, so indexes into it start at zero.
    from = 0;

    // Cumulative-mean-normalised difference over every lag up to lagMax; the
    // normalisation keeps short lags from winning on a slowly varying signal.
    std::vector<double> d(lagMax + 2, 0.0);
    for (std::size_t lag = 1; lag <= lagMax + 1; ++lag) {
        double s = 0.0;
        const float* a = x.data() + from;
        const float* b = a + lag;
        const std::size_t w = std::min(window, length - lag);
        for (std::size_t j = 0; j < w; ++j) {
            const double diff = double(a[j]) - double(b[j]);
            s += diff * diff;
        }
        d[lag] = s;
    }
    std::vector<double> dn(lagMax + 2, 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag <= lagMax + 1; ++lag) {
        running += d[lag];
        // Divides each difference by the mean of those up to its lag: 1 at lag 1 for a changing
        // signal, near 0 at a true period. Silence has a running sum of 0 and stays at 1, which
        // the 0.5 test below rejects.
        dn[lag] = running > 0.0 ? d[lag] * double(lag) / running : 1.0;
    }
    std::size_t best = lagMin;
    for (std::size_t lag = lagMin; lag <= lagMax; ++lag)
        if (dn[lag] < dn[best])
            best = lag;
    if (dn[best] > 0.5)
        return 0.0;
    double period = double(best) + parabolicOffset(dn[best - 1], dn[best], dn[best + 1]);

    // Refinement on lags of more and more periods: the error of a peak's
    // position is divided by their number. Each step multiplies the lag by
    // four at most, so the step before always predicts the peak closely
    // enough that the neighbouring multiple cannot be taken for it.
    const std::size_t longest = std::size_t(double(length) * 0.45 / period);
    // With longest at 50 the steps are 4, 16 and 50. The inner max keeps the count growing, and a
    // stretch too short for four periods skips the refinement.
    for (std::size_t periods = 4; periods <= longest; periods = std::min(periods * 4, std::max(longest, periods + 1))) {
        const double centre = period * double(periods);
        // A quarter period either way: for a period of 100 the four-period step searches lags 375
        // to 425, too narrow to reach the next multiple.
        const std::size_t reach = std::max<std::size_t>(2, std::size_t(period * 0.25));
        const std::size_t lo = std::size_t(std::max(2.0, std::floor(centre - double(reach))));
        const std::size_t hi = std::size_t(std::ceil(centre + double(reach)));
        if (hi + 2 >= length)
            break;
        // Sized for the largest lag, hi + 1, and used for all of them, so their correlations
        // compare like with like.
        const std::size_t w = length - hi - 2;
        if (w < std::size_t(period) * 2)
            break;
        std::size_t peak = lo;
        double peakValue = -2.0;
        // Index 0 holds lag lo - 1 and the last index hi + 1. These two serve the parabola as
        // neighbours but do not compete for the peak.
        std::vector<double> r(hi - lo + 3, 0.0);
        for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) {
            r[lag - lo + 1] = normalizedCorrelation(x, 0, w, lag);
            if (lag >= lo && lag <= hi && r[lag - lo + 1] > peakValue) {
                peakValue = r[lag - lo + 1];
                peak = lag;
            }
        }
        // A maximum at the edge of the range may be a slope whose top lies outside it, so the step
        // is given up.
        if (peakValue < 0.5 || peak == lo || peak == hi)
            break;
        const double off = parabolicOffset(r[peak - lo], r[peak - lo + 1], r[peak - lo + 2]);
        const double refined = (double(peak) + off) / double(periods);
        // A peak at lag 402 over four periods of 100 refines to 100.5, which is 8.6 cents away and
        // accepted. Beyond 30 cents it is taken for some other peak.
        if (std::fabs(centsBetween(refined, period)) > 30.0)
            break;
        period = refined;
        if (periods == longest)
            break;
    }
    return rate / period;
}

// Compares the frames around each candidate start with those around each candidate end and keeps
// the pair whose squared difference is least relative to their energy: 0 for identical
// surroundings, 2 for inverted ones. With a period of 100 the starts lie 0 to 250 frames after
// regionStart and the ends up to 300 before regionEnd. Without enough room it returns the region
// itself, so a result is no proof of a match.
LoopPoints findLoop(const Frames& frames, std::size_t regionStart, std::size_t regionEnd,
                    double periodFrames)
{
    LoopPoints bestLoop{regionStart, regionEnd};
    const std::size_t p = std::max<std::size_t>(8, std::size_t(std::lround(periodFrames)));
    const std::size_t half = std::max<std::size_t>(64, 2 * p); // compared frames on each side
    if (regionStart < half || regionEnd + half > frames.size() || regionEnd <= regionStart + 4 * p)
        return bestLoop;
    double bestCost = std::numeric_limits<double>::infinity();
    const std::size_t startTries = 6;
    for (std::size_t t = 0; t < startTries; ++t) {
        const std::size_t s = regionStart + t * p / 2;
        for (std::size_t e = regionEnd - 3 * p; e <= regionEnd; ++e) {
            double cost = 0.0, energy = 0.0;
            for (std::size_t j = 0; j < 2 * half; j += 2) {
                const StereoFrame& a = frames[s - half + j];
                const StereoFrame& b = frames[e - half + j];
                const double d1 = a.first - b.first, d2 = a.second - b.second;
                cost += d1 * d1 + d2 * d2;
                energy += a.first * a.first + a.second * a.second + b.first * b.first + b.second * b.second;
                // Past the middle, a running ratio worse than the best ends the comparison early.
                // The ratio computed below then still exceeds bestCost, so the candidate is not
                // taken.
                if (cost > bestCost * (energy + 1e-12) && j > half)
                    break;
            }
            const double normalised = cost / (energy + 1e-12);
            if (normalised < bestCost) {
                bestCost = normalised;
                bestLoop = {s, e};
            }
        }
    }
    return bestLoop;
}

void makeSeamlessLoop(Frames& frames, LoopPoints loop, std::size_t crossfade, std::size_t tail)
{
    if (loop.end <= loop.start || loop.end > frames.size())
        return;
    const std::size_t length = loop.end - loop.start;
    // The blend reads this many frames before the start, so they must exist. The limit of half the
    // loop keeps the frames written apart from those read.
    crossfade = std::min({crossfade, loop.start, length / 2});
    // Blend the frames before the end toward the frames before the start: at
    // the end of the blend the signal is the one that leads into the start.
    for (std::size_t i = 0; i < crossfade; ++i) {
        // Dividing by crossfade + 1 keeps the weights off 0 and 1: three frames get 0.15, 0.5 and
        // 0.85.
        const double w = 0.5 - 0.5 * std::cos(kPi * double(i + 1) / double(crossfade + 1));
        StereoFrame& dst = frames[loop.end - crossfade + i];
        const StereoFrame& src = frames[loop.start - crossfade + i];
        dst.first = float((1.0 - w) * dst.first + w * src.first);
        dst.second = float((1.0 - w) * dst.second + w * src.second);
    }
    Frames out(frames.begin(), frames.begin() + std::ptrdiff_t(loop.end));
    out.reserve(loop.end + tail);
    // The modulo lets a tail longer than the loop go round it again. Copying after the blend means
    // such a tail repeats the blended end too.
    for (std::size_t j = 0; j < tail; ++j)
        out.push_back(frames[loop.start + (j % length)]);
    // The fade is no longer than the tail, so the loop's own frames keep their level.
    fadeEdges(out, 0, std::min(tail, std::size_t(512)));
    frames.swap(out);
}

float largestStep(const Frames& frames, std::size_t from, std::size_t to)
{
    float m = 0.0f;
    to = std::min(to, frames.size());
    // Starting at from + 1 keeps both frames of a step inside the range; fewer than two frames
    // give 0.
    for (std::size_t i = from + 1; i < to; ++i) {
        m = std::max(m, std::fabs(frames[i].first - frames[i - 1].first));
        m = std::max(m, std::fabs(frames[i].second - frames[i - 1].second));
    }
    return m;
}

float seamStep(const Frames& frames, LoopPoints loop)
{
    // An end of 0 would wrap around in end - 1. Unusable points return 0, the same value as a
    // perfect seam.
    if (loop.end == 0 || loop.end > frames.size() || loop.start >= frames.size())
        return 0.0f;
    const StereoFrame& a = frames[loop.end - 1];
    const StereoFrame& b = frames[loop.start];
    return std::max(std::fabs(a.first - b.first), std::fabs(a.second - b.second));
}

float peakOf(const Frames& frames)
{
    float m = 0.0f;
    for (const StereoFrame& f : frames)
        m = std::max({m, std::fabs(f.first), std::fabs(f.second)});
    return m;
}

void scale(Frames& frames, float gain)
{
    for (StereoFrame& f : frames) {
        f.first *= gain;
        f.second *= gain;
    }
}

std::size_t firstAbove(const Frames& frames, float threshold)
{
    // In silence the limit is 0 and no frame exceeds it, so the result is 0, just as when the
    // first frame is already loud.
    const float limit = peakOf(frames) * threshold;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (std::fabs(frames[i].first) > limit || std::fabs(frames[i].second) > limit)
            return i;
    return 0;
}

void trimLeading(Frames& frames, float threshold, std::size_t keep)
{
    const std::size_t onset = firstAbove(frames, threshold);
    // An onset at 500 with keep 64 cuts 436 frames; an onset within the first `keep` frames cuts
    // nothing.
    const std::size_t cut = onset > keep ? onset - keep : 0;
    frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(cut));
    fadeEdges(frames, std::min(keep, frames.size()), 0);
}

void trimDecay(Frames& frames, float threshold, std::size_t minLength, std::size_t maxLength,
               std::size_t fade)
{
    const float limit = peakOf(frames) * threshold;
    std::size_t last = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (std::fabs(frames[i].first) > limit || std::fabs(frames[i].second) > limit)
            last = i;
    // `last` is the final loud frame, so a quiet dip in the middle does not end the sample. With
    // last 10000, fade 2000 and maxLength 11000 the length is 11000. std::clamp requires minLength
    // <= maxLength.
    std::size_t length = std::clamp(last + fade, minLength, maxLength);
    // Without this, resize would pad a sample shorter than minLength with silence.
    length = std::min(length, frames.size());
    frames.resize(length);
    fadeEdges(frames, 0, std::min(fade, length));
}

void fadeEdges(Frames& frames, std::size_t in, std::size_t out)
{
    const std::size_t n = frames.size();
    in = std::min(in, n);
    out = std::min(out, n);
    // For in = 4 the gains are 0, 0.15, 0.5 and 0.85, and full level begins at frame 4. A length
    // of 0 skips the loop and its division. Where the two fades overlap, their gains multiply.
    for (std::size_t i = 0; i < in; ++i) {
        const float g = float(0.5 - 0.5 * std::cos(kPi * double(i) / double(in)));
        frames[i].first *= g;
        frames[i].second *= g;
    }
    for (std::size_t i = 0; i < out; ++i) {
        const float g = float(0.5 - 0.5 * std::cos(kPi * double(i) / double(out)));
        frames[n - 1 - i].first *= g;
        frames[n - 1 - i].second *= g;
    }
}

void removeDc(Frames& frames)
{
    if (frames.empty())
        return;
    // The mean first, so that a constant offset does not enter the filter as
    // a step at the first frame.
    {
        double m1 = 0.0, m2 = 0.0;
        for (const StereoFrame& f : frames) {
            m1 += f.first;
            m2 += f.second;
        }
        m1 /= double(frames.size());
        m2 /= double(frames.size());
        for (StereoFrame& f : frames) {
            f.first = float(f.first - m1);
            f.second = float(f.second - m2);
        }
    }
    // About 0.99943, which puts the corner near 4 Hz. The filter state stays in doubles because
    // float rounding would build up with a pole this close to 1.
    const double r = 1.0 - 2.0 * kPi * 4.0 / kRate;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    double m1 = 0.0, m2 = 0.0;
    for (StereoFrame& f : frames) {
        const double a = f.first, b = f.second;
        y1 = a - x1 + r * y1;
        x1 = a;
        y2 = b - x2 + r * y2;
        x2 = b;
        f.first = float(y1);
        f.second = float(y2);
        m1 += y1;
        m2 += y2;
    }
    // The filter's start-up leaves a small mean. Taking it off shifts the first and last frames as
    // well, unlike removeMeanSmoothly.
    m1 /= double(frames.size());
    m2 /= double(frames.size());
    for (StereoFrame& f : frames) {
        f.first = float(f.first - m1);
        f.second = float(f.second - m2);
    }
}

void removeMeanSmoothly(Frames& frames)
{
    const std::size_t n = frames.size();
    if (n < 2)
        return;
    // Take off a raised-cosine bump of the mean's size: the ends, which are
    // faded to silence, stay silent.
    double m1 = 0.0, m2 = 0.0, mw = 0.0;
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n - 1));
        m1 += frames[i].first;
        m2 += frames[i].second;
        mw += w[i];
    }
    // The bump takes off c * mw in total, which equals the sum. For five frames w is 0, 0.5, 1,
    // 0.5, 0 and mw is 2: a sum of 0.4 gives c = 0.2, and 0.1, 0.2 and 0.1 come off the middle.
    const double c1 = m1 / mw, c2 = m2 / mw;
    for (std::size_t i = 0; i < n; ++i) {
        frames[i].first = float(frames[i].first - c1 * w[i]);
        frames[i].second = float(frames[i].second - c2 * w[i]);
    }
}

double seamBurstDb(const Frames& frames, LoopPoints loop, double periodFrames)
{
    const std::size_t w = 128;
    // Whole periods back, at least the span itself, so the two spans do
    // not overlap.
    const std::size_t period = std::max<std::size_t>(1, std::size_t(std::lround(periodFrames)));
    // Rounds the span of 256 frames up to whole periods: a period of 100 gives 300.
    const std::size_t p = period * ((2 * w + period - 1) / period);
    // Keeps `from` below from going under zero and the earlier span inside a single pass of the
    // loop.
    if (loop.end > frames.size() || loop.start + p + 2 * w > loop.end || loop.end < 4 * w + p)
        return 0.0;
    // The sound as it plays: the frames before the end, then the loop's
    // first frames again.
    const std::size_t from = loop.end - 4 * w - p;
    std::vector<double> played;
    played.reserve(4 * w + p + 2 * w);
    for (std::size_t i = from; i < loop.end; ++i)
        played.push_back(0.5 * (double(frames[i].first) + frames[i].second));
    for (std::size_t i = 0; i < 2 * w; ++i)
        played.push_back(0.5 * (double(frames[loop.start + i].first) + frames[loop.start + i].second));
    // Fourth-order high-pass at 5 kHz: two second-order sections.
    const double w0 = 2.0 * kPi * 5000.0 / kRate, alpha = std::sin(w0) / (2.0 * 0.7071067811865476);
    const double a0 = 1.0 + alpha, c = std::cos(w0);
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : played) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    const std::size_t seam = loop.end - from;
    const auto energy = [&](std::size_t centre) {
        double e = 0.0;
        for (std::size_t i = centre - w; i < centre + w; ++i)
            e += played[i] * played[i];
        // The floor keeps the ratio and its logarithm finite; two silent spans compare as 0 dB.
        // Twice the energy at the seam reads as 3 dB.
        return std::max(e, 1e-30);
    };
    return 10.0 * std::log10(energy(seam) / energy(seam - p));
}

// Rates eight starts against 2p + 1 ends by squared difference, 1608 pairs for a period of 100,
// and gives the costlier burst measurement to the front-runners alone. Without room for the search
// it returns `loop` unchanged.
LoopPoints refineLoop(const Frames& frames, LoopPoints loop, double periodFrames)
{
    const std::size_t p = std::max<std::size_t>(8, std::size_t(std::lround(periodFrames)));
    const std::size_t w = 48;
    if (loop.start < p + w || loop.end + p + w > frames.size() || loop.end < loop.start + 4 * p)
        return loop;
    const float limit = 0.9f * largestStep(frames, loop.start, loop.end);
    struct Candidate {
        LoopPoints loop;
        double cost;
        bool fits;
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t s = loop.start + k * p / 8;
        for (std::size_t e = loop.end - p; e <= loop.end + p; ++e) {
            double cost = 0.0;
            for (std::size_t j = 0; j < 2 * w; ++j) {
                const StereoFrame& a = frames[s - w + j];
                const StereoFrame& b = frames[e - w + j];
                cost += double(a.first - b.first) * (a.first - b.first) + double(a.second - b.second) * (a.second - b.second);
            }
            const LoopPoints candidate{s, e};
            candidates.push_back({candidate, cost, seamStep(frames, candidate) <= limit});
        }
    }
    // A seam that fits goes first whatever its cost; cost ranks the candidates within each group.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.fits != b.fits ? a.fits : a.cost < b.cost;
    });
    // Of the best matches of the waveform, the first whose seam adds no
    // burst of coding noise above 5 kHz; failing that, the one adding least.
    const std::size_t tried = std::min<std::size_t>(candidates.size(), 1024);
    std::size_t best = 0;
    double bestBurst = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < tried; ++i) {
        // The first candidate tells which group leads. Stopping where the group changes means a
        // seam that does not fit is weighed just when none fits.
        if (candidates[i].fits != candidates[0].fits)
            break;
        // A loop too short to measure yields 0, which meets the goal, so the best waveform match
        // wins there.
        const double burst = seamBurstDb(frames, candidates[i].loop, periodFrames);
        if (burst < bestBurst) {
            bestBurst = burst;
            best = i;
        }
        if (burst <= kSeamBurstGoalDb)
            break;
    }
    return candidates.empty() ? loop : candidates[best].loop;
}

double loopFrequency(const Frames& frames, LoopPoints loop, double guess)
{
    if (loop.end > frames.size() || loop.end <= loop.start || guess <= 0.0)
        return guess;
    const std::size_t length = loop.end - loop.start;
    // The loop three times over, its fundamental isolated by a band-pass
    // run forward and backward; the cycles of the middle copy are counted.
    std::vector<double> x(3 * length);
    // The outer copies take up the filter's start-up from either direction, so the middle one
    // sounds as if the loop had been running for long.
    for (std::size_t i = 0; i < x.size(); ++i) {
        const StereoFrame& f = frames[loop.start + i % length];
        x[i] = 0.5 * (double(f.first) + f.second);
    }
    const double w0 = 2.0 * kPi * guess / kRate, alpha = std::sin(w0) / 4.0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w0), a2 = 1.0 - alpha;
    // Four passes, an even number, leave the frames in playing order.
    for (int pass = 0; pass < 4; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = (alpha * v - alpha * x2 - a1 * y1 - a2 * y2) / a0;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
        std::reverse(x.begin(), x.end());
    }
    // One upward zero crossing stands for one cycle: ten of them in a loop of 1000 frames give 441
    // Hz.
    long cycles = 0;
    for (std::size_t i = length; i < 2 * length; ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
            ++cycles;
    const double heard = double(cycles) * kRate / double(length);
    // A count that strays from the guess by more than a semitone found
    // something else than the fundamental.
    return cycles >= 2 && std::fabs(centsBetween(heard, guess)) < 100.0 ? heard : guess;
}

void limitPeaks(Frames& frames, float ceiling)
{
    const std::size_t n = frames.size();
    const std::size_t reach = 64; // 1.5 ms: the gain is down before a peak arrives
    // The gain each frame needs, then the least over the frames around it,
    // then eased back up over 50 ms.
    std::vector<float> need(n, 1.0f);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::max(std::fabs(frames[i].first), std::fabs(frames[i].second));
        if (v > ceiling) {
            // With a ceiling of 0.9 a peak of 1.2 needs a gain of 0.75.
            need[i] = ceiling / v;
            any = true;
        }
    }
    if (!any)
        return;
    // Where dips overlap the lower gain stays, so each peak gets at least the reduction it needs.
    std::vector<float> gain(n, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        if (need[i] < 1.0f)
            for (std::size_t j = i > reach ? i - reach : 0; j <= std::min(n - 1, i + reach); ++j) {
                // A raised-cosine dip around the peak, its bottom at the peak.
                const double d = double(j > i ? j - i : i - j) / double(reach + 1);
                const float g = float(1.0 - (1.0 - need[i]) * (0.5 + 0.5 * std::cos(kPi * d)));
                gain[j] = std::min(gain[j], g);
            }
    const float rise = float(1.0 - std::exp(-1.0 / (0.05 * kRate)));
    float current = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // The gain falls at once and climbs slowly, so it does not rise above gain[i], and peaks
        // end at or below the ceiling.
        current = gain[i] < current ? gain[i] : current + rise * (gain[i] - current);
        frames[i].first *= current;
        frames[i].second *= current;
    }
}

float dcOffset(const Frames& frames)
{
    if (frames.empty())
        return 0.0f;
    double m1 = 0.0, m2 = 0.0;
    for (const StereoFrame& f : frames) {
        m1 += f.first;
        m2 += f.second;
    }
    m1 /= double(frames.size());
    m2 /= double(frames.size());
    // The sign is dropped, so the result tells the size of the offset but not its direction.
    return float(std::max(std::fabs(m1), std::fabs(m2)));
}

} // namespace contentgen
