#include "sound/dsp/Oscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<SineOscillator> freshSine(double rate)
{
    auto o = std::make_unique<SineOscillator>();
    InitSineOscillator(o.get(), rate);
    return o;
}

TEST(SineOscillator, InitBuildsOnePeriodOverTheTruncatedRate)
{
    struct {
        double rate;
        int length;
    } const cases[] = {{44100.0, 44100}, {22050.7, 22050}, {96000.0, 44100}, {0.5, 1}, {0.0, 1}};
    for (const auto& c : cases) {
        auto o = freshSine(c.rate);
        EXPECT_EQ(o->tableLength, c.length) << c.rate;
        EXPECT_EQ(o->rate, c.rate);
        EXPECT_EQ(o->targetFrequency, 220.0);
        EXPECT_EQ(o->currentFrequency, 220.0);
        EXPECT_EQ(o->glideThreshold, 25);
        EXPECT_EQ(o->vibratoDelay, 100);
        for (int i = 0; i < c.length; i += std::max(1, c.length / 7))
            EXPECT_NEAR(o->table[i], std::sin(2.0 * M_PI * i / c.length), 1e-7);
        // A sub-1 Hz rate used to give a zero-length table and a division
        // by zero on the first sample.
        for (int n = 0; n < 10; ++n)
            EXPECT_TRUE(std::isfinite(SynthesizeSineOscillator(o.get())));
    }
}

TEST(SineOscillator, NewFrequencyArrivesAfterTheVibratoDelay)
{
    auto o = freshSine(44100.0);
    SetSineOscillatorFreq(o.get(), 441.0);
    EXPECT_EQ(o->baseFrequency, 441.0);
    EXPECT_EQ(o->targetFrequency, 441.0);
    EXPECT_EQ(o->currentFrequency, 220.0); // the glide threshold keeps it
    std::vector<float> out;
    for (int n = 0; n < 400; ++n)
        out.push_back(SynthesizeSineOscillator(o.get()));
    // Until the counter passes the delay the old 220 Hz step is used.
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(out[size_t(n)], o->table[(220 * n) % 44100]) << n;
    EXPECT_EQ(o->currentFrequency, 441.0);
    // Then 441 Hz: exactly 100 samples per period.
    for (int n = 200; n < 300; ++n)
        ASSERT_EQ(out[size_t(n)], out[size_t(n + 100)]) << n;
}

TEST(SineOscillator, FrequencyIsClamped)
{
    struct {
        double in, want;
    } const cases[] = {{0.5, 1.0}, {-10.0, 1.0}, {30000.0, 22100.0}, {22100.0, 22100.0},
                       {1000.0, 1000.0}, {NAN, 1.0}};
    for (const auto& c : cases) {
        auto o = freshSine(44100.0);
        SetSineOscillatorFreq(o.get(), c.in);
        EXPECT_EQ(o->baseFrequency, c.want) << c.in;
    }
}

TEST(SineOscillator, VibratoSwingsAroundTheBase)
{
    auto o = freshSine(44100.0);
    SetSineOscillatorFreq(o.get(), 1000.0);
    SetSineOscillatorVib(o.get(), 10, 20.0f, 50.0);
    EXPECT_EQ(o->vibratoDelay, 10);
    EXPECT_EQ(o->vibratoDepth, 20.0f);
    EXPECT_EQ(o->vibratoDivisor, 50.0);
    double lo = 1e9, hi = -1e9;
    for (int n = 0; n < 2000; ++n) {
        const float v = SynthesizeSineOscillator(o.get());
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        if (n > 20) {
            lo = std::min(lo, o->currentFrequency);
            hi = std::max(hi, o->currentFrequency);
        }
    }
    EXPECT_NEAR(lo, 980.0, 0.1);
    EXPECT_NEAR(hi, 1020.0, 0.1);
    // A huge depth cannot drive the phase step through an undefined conversion.
    SetSineOscillatorVib(o.get(), 0, 1e12f, 1.0);
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(std::isfinite(SynthesizeSineOscillator(o.get())));
}

TEST(WavetableOscillator, StepsThroughTheCallersTable)
{
    const int n = 1000;
    std::vector<float> table(n);
    for (int i = 0; i < n; ++i)
        table[size_t(i)] = float(i);
    WavetableOscillator o;
    InitWavetableOscillator(&o, 1000.0);
    EXPECT_EQ(o.tableLength, 1000);
    EXPECT_EQ(o.phase, 0u);
    EXPECT_EQ(o.frequency, 220.0);
    SetWavetableOscillatorFreq(&o, 3.7);
    for (int k = 1; k <= 700; ++k)
        ASSERT_EQ(SynthesizeWavetableOscillator(&o, table.data()), float((3 * k) % n)) << k;

    struct {
        double in, want;
    } const clamps[] = {{0.0, 1.0}, {50000.0, 22100.0}, {440.0, 440.0}};
    for (const auto& c : clamps) {
        SetWavetableOscillatorFreq(&o, c.in);
        EXPECT_EQ(o.frequency, c.want);
    }
}

} // namespace
