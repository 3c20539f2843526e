#include "tools/contentgen/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace contentgen;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(std::size_t n, const std::function<double(double)>& f)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(f(double(i) / kRate));
    return x;
}

Frames stereo(const std::vector<float>& mono)
{
    Frames out(mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        out[i] = {mono[i], mono[i] * 0.8f};
    return out;
}

struct PitchCase {
    const char* what;
    double frequency;  // the true fundamental
    double guess;      // what the caller expects (the nominal note)
    std::function<double(double t, double f)> wave;
};

} // namespace

TEST(FundamentalEstimate, FindsTheTrueFundamentalOfTypicalTones)
{
    const PitchCase cases[] = {
        {"sine between notes", 100.3, 98.0, [](double t, double f) { return std::sin(2 * kPi * f * t); }},
        {"bright sawtooth", 261.2, 261.63,
         [](double t, double f) { double s = 0; for (int k = 1; k < 40 && k * f < 20000; ++k) s += std::sin(2 * kPi * k * f * t) / k; return 0.5 * s; }},
        {"weak fundamental", 146.0, 146.83,
         [](double t, double f) { return 0.1 * std::sin(2 * kPi * f * t) + std::sin(4 * kPi * f * t + 1) + 0.7 * std::sin(6 * kPi * f * t); }},
        {"high note", 2093.0, 2100.0, [](double t, double f) { return std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t); }},
        {"low note", 41.2, 41.2,
         [](double t, double f) { double s = 0; for (int k = 1; k < 12; ++k) s += std::sin(2 * kPi * k * f * t + k) / (k * k); return s; }},
        // A struck string: partials run sharp (stretch factor B = 4e-4); the
        // heard pitch is that of the lowest partials.
        {"stretched partials", 130.81, 130.81,
         [](double t, double f) { double s = 0; for (int k = 1; k < 30; ++k) s += std::sin(2 * kPi * k * f * std::sqrt(1 + 4e-4 * k * k) * t) / k; return s; }},
    };
    for (const PitchCase& c : cases) {
        const std::vector<float> x = tone(std::size_t(0.5 * kRate), [&](double t) { return c.wave(t, c.frequency); });
        const double f = estimateFundamental(x, 0, x.size(), kRate, c.guess);
        EXPECT_LT(std::fabs(centsBetween(f, c.frequency)), 1.5) << c.what << ": " << f;
    }
}

TEST(FundamentalEstimate, AveragesVibratoOverTheStretch)
{
    // 5 Hz vibrato of +-20 cents around 440 Hz over a whole number of cycles.
    double phase = 0.0;
    std::vector<float> x(std::size_t(0.6 * kRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = 440.0 * (1.0 + 0.0116 * std::sin(2 * kPi * 5.0 * double(i) / kRate));
        phase += f / kRate;
        x[i] = float(std::sin(2 * kPi * phase) + 0.4 * std::sin(4 * kPi * phase));
    }
    EXPECT_LT(std::fabs(centsBetween(estimateFundamental(x, 0, x.size(), kRate, 440.0), 440.0)), 3.0);
}

TEST(FundamentalEstimate, RefusesWhatHasNoPitch)
{
    uint32_t s = 1;
    const std::vector<float> noise = tone(22050, [&](double) { s = s * 1664525u + 1013904223u; return double(int32_t(s)) / 2147483648.0; });
    EXPECT_EQ(estimateFundamental(noise, 0, noise.size(), kRate, 220.0), 0.0);
    const std::vector<float> silence(22050, 0.0f);
    EXPECT_EQ(estimateFundamental(silence, 0, silence.size(), kRate, 220.0), 0.0);
    const std::vector<float> shortTone = tone(300, [](double t) { return std::sin(2 * kPi * 50 * t); });
    EXPECT_EQ(estimateFundamental(shortTone, 0, shortTone.size(), kRate, 50.0), 0.0);
    EXPECT_EQ(estimateFundamental(shortTone, 1000, 100, kRate, 50.0), 0.0); // stretch outside the data
}

TEST(LoopFinder, MakesASeamlessLoopOfANonIntegerPeriod)
{
    // 187.3 Hz (235.45 frames per period) with a slow swell, as a held wind
    // note has: no loop length is a whole number of periods.
    const double f = 187.3;
    std::vector<float> mono = tone(std::size_t(2.0 * kRate), [&](double t) {
        return (0.6 + 0.1 * std::sin(2 * kPi * 0.7 * t)) * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(4 * kPi * f * t + 0.3) + 0.2 * std::sin(6 * kPi * f * t + 1.1));
    });
    Frames frames = stereo(mono);
    const LoopPoints loop = findLoop(frames, 22050, 80000, kRate / f);
    ASSERT_GT(loop.end, loop.start + 40000);
    ASSERT_GE(loop.start, 22050u);
    ASSERT_LE(loop.end, 80000u);
    makeSeamlessLoop(frames, loop, 4000, 3000);
    ASSERT_EQ(frames.size(), loop.end + 3000);

    // The jump from end - 1 to start is no larger than the signal's own steps,
    // and its curvature matches the neighbours' too.
    EXPECT_LE(seamStep(frames, loop), largestStep(frames, loop.start, loop.end));
    const auto curvature = [&](std::size_t a, std::size_t b, std::size_t c) {
        return std::fabs(frames[a].first - 2 * frames[b].first + frames[c].first);
    };
    float largestCurvature = 0.0f;
    for (std::size_t i = loop.start + 1; i + 1 < loop.end; ++i)
        largestCurvature = std::max(largestCurvature, curvature(i - 1, i, i + 1));
    EXPECT_LE(curvature(loop.end - 2, loop.end - 1, loop.start), largestCurvature * 1.05f);
    EXPECT_LE(curvature(loop.end - 1, loop.start, loop.start + 1), largestCurvature * 1.05f);
    // Reading past the end finds the frames that follow the start.
    for (std::size_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(frames[loop.end + j].first, frames[loop.start + j].first);
}

TEST(LoopFinder, CrossfadeHidesAnEndThatDoesNotMatch)
{
    // Two unrelated tones before and after: no end matches the start, and
    // only the blend keeps the seam smooth.
    std::vector<float> mono = tone(60000, [](double t) { return t < 0.7 ? std::sin(2 * kPi * 300 * t) : 0.5 * std::sin(2 * kPi * 451 * t + 2); });
    Frames frames = stereo(mono);
    const LoopPoints loop{10000, 50000};
    makeSeamlessLoop(frames, loop, 2000, 500);
    EXPECT_LE(seamStep(frames, loop), largestStep(frames, loop.start, loop.end));
}

TEST(LoopFinder, LeavesBadRegionsAlone)
{
    Frames frames = stereo(tone(5000, [](double t) { return std::sin(2 * kPi * 220 * t); }));
    const LoopPoints loop = findLoop(frames, 100, 4900, kRate / 220); // no room around the ends
    EXPECT_EQ(loop.start, 100u);
    EXPECT_EQ(loop.end, 4900u);
    Frames copy = frames;
    makeSeamlessLoop(copy, {3000, 2000}, 100, 100); // end before start
    EXPECT_EQ(copy.size(), frames.size());
}

TEST(SampleShaping, TrimsSilenceKeepsTheAttackAndCutsTheDecay)
{
    // 0.2 s of silence, then a tone decaying by 60 dB per 0.5 s.
    std::vector<float> mono = tone(std::size_t(3 * kRate), [](double t) {
        return t < 0.2 ? 0.0 : std::exp(-13.8 * (t - 0.2)) * std::sin(2 * kPi * 330 * (t - 0.2));
    });
    Frames frames = stereo(mono);
    trimLeading(frames, 0.001f, 32);
    const std::size_t onset = firstAbove(frames, 0.001f);
    EXPECT_GE(onset, 16u);
    EXPECT_LE(onset, 40u);
    trimDecay(frames, 0.001f, 1000, std::size_t(2 * kRate), 2000);
    EXPECT_GT(frames.size(), std::size_t(0.45 * kRate));
    EXPECT_LT(frames.size(), std::size_t(0.65 * kRate));
    EXPECT_EQ(frames.back().first, 0.0f); // faded to silence

    Frames longTone = stereo(tone(std::size_t(kRate), [](double t) { return std::sin(2 * kPi * 100 * t); }));
    trimDecay(longTone, 0.001f, 100, 5000, 500);
    EXPECT_EQ(longTone.size(), 5000u); // never longer than asked
}

TEST(SampleShaping, RemovesDcAndMeasuresPeaks)
{
    Frames frames = stereo(tone(44100, [](double t) { return 0.2 + 0.5 * std::sin(2 * kPi * 200 * t); }));
    EXPECT_GT(dcOffset(frames), 0.15f);
    removeDc(frames);
    EXPECT_LT(dcOffset(frames), 1e-4f);
    scale(frames, 0.5f);
    EXPECT_NEAR(peakOf(frames), 0.25f, 0.06f);
}

TEST(SampleShaping, LimitsOnlyThePeaksAboveTheCeiling)
{
    // A tone at 0.5 with one stroke up to 1.0 a third of the way in.
    Frames frames = stereo(tone(44100, [](double t) { return 0.5 * std::sin(2 * kPi * 220 * t); }));
    for (std::size_t i = 14700; i < 14710; ++i)
        frames[i].first = frames[i].second = 1.0f;
    const Frames before = frames;
    limitPeaks(frames, 0.8f);
    EXPECT_LE(peakOf(frames), 0.8f + 1e-6f);
    // Untouched well before the stroke, and again once the gain recovered.
    for (std::size_t i : {0u, 10000u, 14500u, 30000u, 44000u})
        EXPECT_NEAR(frames[i].first, before[i].first, 0.01f * 0.5f + 1e-6f) << "frame " << i;
    // Nothing to do: nothing changes.
    Frames quiet = stereo(tone(4410, [](double t) { return 0.3 * std::sin(2 * kPi * 220 * t); }));
    const Frames same = quiet;
    limitPeaks(quiet, 0.8f);
    for (std::size_t i = 0; i < quiet.size(); ++i)
        ASSERT_EQ(quiet[i].first, same[i].first) << "frame " << i;
}

TEST(SampleShaping, LoopFrequencyCountsTheCyclesTheLoopRepeats)
{
    // 200 cycles of a tone with vibrato in a loop of 20000 frames: the loop
    // repeats at 441 Hz whatever the vibrato does within it, and a guess a
    // few cents off finds it.
    Frames frames = stereo(tone(44100, [](double t) {
        return 0.5 * std::sin(2 * kPi * 441.0 * t + 0.8 * std::sin(2 * kPi * 5.5125 * t));
    }));
    const LoopPoints loop{4410, 24410};
    EXPECT_NEAR(loopFrequency(frames, loop, 445.0), 441.0, 1e-9);
    EXPECT_NEAR(loopFrequency(frames, loop, 438.0), 441.0, 1e-9);
    // A guess far off, or no loop, leaves the guess.
    EXPECT_EQ(loopFrequency(frames, loop, 700.0), 700.0);
    EXPECT_EQ(loopFrequency(frames, {100, 100}, 441.0), 441.0);
}
