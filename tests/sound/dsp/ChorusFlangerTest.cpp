/*
 * Feeds a chorus known signals one stereo frame at a time and compares the output, or the record's
 * own fields, with what the settings should give. A test gets its record from freshChorus, usually
 * passes it through SetChorusFlanger, then calls ProcessChorusFlanger once per frame in time
 * order, since the delay lines and the LFO index carry over from call to call. Comparisons between
 * two choruses use exact equality, which works because both run the same arithmetic on the same
 * input.
 */
#include "sound/dsp/ChorusFlanger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<ChorusFlanger> freshChorus(double rate = 44100.0)
{
    auto c = std::make_unique<ChorusFlanger>();
    CreateChorusFlanger(c.get(), rate);
    return c;
}

StereoFrame tone(int t)
{
    return StereoFrame{float(0.8 * std::sin(2.0 * M_PI * 440.0 * t / 44100.0)),
                       float(0.6 * std::sin(2.0 * M_PI * 660.0 * t / 44100.0))};
}

TEST(ChorusFlanger, CreateFillsTheTableAndDefaults)
{
    auto c = freshChorus();
    EXPECT_EQ(c->sineTable[0], 0.0f);
    // The table holds one sine cycle over 44100 entries, so its peak sits a quarter in, at 11025,
    // and its trough at three quarters, 33075.
    EXPECT_NEAR(c->sineTable[11025], 1.0f, 1e-7);
    EXPECT_NEAR(c->sineTable[33075], -1.0f, 1e-7);
    EXPECT_EQ(c->lfoIndex, 0);
    EXPECT_EQ(c->rate, 44100.0);
    EXPECT_EQ(c->centreDelay, 40.0);
    EXPECT_EQ(c->sweep, 30.0);
    EXPECT_EQ(c->lfoRate, 1.25);
    EXPECT_EQ(c->phase, 90.0);
    EXPECT_EQ(c->depth, 75.0);
    EXPECT_EQ(c->feedback, 25.0);
    EXPECT_EQ(c->hipassFrequency, 100.0);
    EXPECT_EQ(c->dryGain, 0.5);
    EXPECT_EQ(c->wetGain, 0.5);
}

TEST(ChorusFlanger, ProcessesWithItsDefaultsBeforeAnySet)
{
    // Create gives the high-passes their 100 Hz coefficients, so an unset
    // chorus sounds as one set to the defaults (not from stale memory).
    auto created = std::make_unique<ChorusFlanger>();
    // Filled with 0x7F bytes, a float field that Create left alone would read as about 3.4e38 and
    // upset the comparison with the second chorus.
    std::memset(static_cast<void*>(created.get()), 0x7F, sizeof *created);
    CreateChorusFlanger(created.get(), 44100.0);
    auto set = freshChorus();
    SetChorusFlanger(set.get(), 1.25, 90, 75, 25, 100, 0.0);
    set->dryGain = set->wetGain = 0.5; // the defaults; no mix value gives them
    for (int t = 0; t < 3000; ++t) {
        const StereoFrame a = ProcessChorusFlanger(created.get(), tone(t));
        const StereoFrame b = ProcessChorusFlanger(set.get(), tone(t));
        ASSERT_EQ(a.first, b.first) << t;
        ASSERT_EQ(a.second, b.second) << t;
    }
}

TEST(ChorusFlanger, SetClampsEverySetting)
{
    struct {
        // The order is LFO rate, phase, depth, feedback, high-pass frequency and mix, and want
        // holds the first five after clamping; NaN ends at the lower limit.
        double in[6];
        double want[5];
        // The rows fit dry = min(1, 1 - mix) and wet = min(1, 1 + mix): a mix of 0.5 gives 0.5 and
        // 1, and 0 gives 1 and 1.
        double dry, wet;
    } const cases[] = {
        {{10, 200, 150, -5, 5, 0}, {5, 180, 100, 0, 15}, 1, 1},
        {{0, -10, -1, 150, 30000, -1}, {0.001, 0, 0, 100, 20000}, 1, 0},
        {{2, 45, 50, 10, 500, 0.5}, {2, 45, 50, 10, 500}, 0.5, 1},
        {{NAN, NAN, NAN, NAN, NAN, 1}, {0.001, 0, 0, 0, 15}, 0, 1},
    };
    for (const auto& k : cases) {
        auto c = freshChorus();
        SetChorusFlanger(c.get(), k.in[0], k.in[1], k.in[2], k.in[3], k.in[4], k.in[5]);
        EXPECT_EQ(c->lfoRate, k.want[0]);
        EXPECT_EQ(c->phase, k.want[1]);
        EXPECT_EQ(c->depth, k.want[2]);
        EXPECT_EQ(c->feedback, k.want[3]);
        EXPECT_EQ(c->hipassFrequency, k.want[4]);
        EXPECT_EQ(c->dryGain, k.dry);
        EXPECT_EQ(c->wetGain, k.wet);
    }
}

TEST(ChorusFlanger, DryMixPassesTheInputUnchanged)
{
    auto c = freshChorus();
    // Mix -1 sets the wet gain to 0 and the dry gain to 1, so the output can be compared exactly
    // although the delays keep running.
    SetChorusFlanger(c.get(), 1.25, 90, 75, 25, 100, -1.0);
    for (int t = 0; t < 5000; ++t) {
        const StereoFrame in = tone(t);
        const StereoFrame out = ProcessChorusFlanger(c.get(), in);
        ASSERT_EQ(out.first, in.first) << t;
        ASSERT_EQ(out.second, in.second) << t;
    }
}

TEST(ChorusFlanger, WetSignalIsTheInputDelayedByTheSweep)
{
    // Depth 0 holds both delays at the 40-sample centre; the wet path is then
    // the high-passed input 40 samples late, each channel on its own line.
    auto c = freshChorus();
    SetChorusFlanger(c.get(), 1.25, 90, 0, 25, 15, 1.0);
    std::vector<StereoFrame> out;
    // The second value's impulse enters five frames after the first, so each channel's echo has
    // its own place, 40 and 45, and crosstalk would show.
    for (int t = 0; t < 200; ++t)
        out.push_back(ProcessChorusFlanger(c.get(), t == 0 ? StereoFrame{1, 0} : t == 5 ? StereoFrame{0, 1} : StereoFrame{}));
    for (int t = 0; t < 40; ++t) {
        EXPECT_EQ(out[size_t(t)].first, 0.0f) << t;
        EXPECT_EQ(out[size_t(t)].second, 0.0f) << t;
    }
    EXPECT_GT(out[40].first, 0.99f); // a 15 Hz high-pass barely touches an impulse
    EXPECT_EQ(out[40].second, 0.0f);
    EXPECT_GT(out[45].second, 0.99f);
}

TEST(ChorusFlanger, FullSweepStaysFiniteAndBounded)
{
    // A whole LFO cycle at full depth and the widest phase, at 44100 and
    // 96000 Hz: the delays stay inside their lines and the output bounded.
    for (double rate : {44100.0, 96000.0}) {
        auto c = freshChorus(rate);
        SetChorusFlanger(c.get(), 5.0, 180, 100, 100, 15, 0.0);
        // At rate 5 the index moves 5 entries per sample, so 44100 / 5 = 8820 frames make one
        // cycle and the extra 100 go past the wrap.
        for (int t = 0; t < 44100 / 5 + 100; ++t) {
            const StereoFrame out = ProcessChorusFlanger(c.get(), tone(t));
            ASSERT_TRUE(std::isfinite(out.first) && std::isfinite(out.second)) << t;
            ASSERT_LT(std::abs(out.first), 2.0f) << t;
            ASSERT_LT(std::abs(out.second), 2.0f) << t;
            ASSERT_GE(c->lfoIndex, 0);
            ASSERT_LT(c->lfoIndex, kChorusTableLength);
        }
    }
}

TEST(ChorusFlanger, FeedbackSettingDoesNotChangeTheSound)
{
    auto a = freshChorus();
    auto b = freshChorus();
    SetChorusFlanger(a.get(), 1.25, 90, 75, 0, 100, 0.0);
    SetChorusFlanger(b.get(), 1.25, 90, 75, 100, 100, 0.0);
    for (int t = 0; t < 20000; ++t) {
        const StereoFrame x = ProcessChorusFlanger(a.get(), tone(t));
        const StereoFrame y = ProcessChorusFlanger(b.get(), tone(t));
        ASSERT_EQ(x.first, y.first) << t;
        ASSERT_EQ(x.second, y.second) << t;
    }
}

TEST(ChorusFlanger, LfoAdvancesByWholeStepsAndWraps)
{
    auto c = freshChorus();
    SetChorusFlanger(c.get(), 2.75, 90, 75, 25, 100, 0.0);
    for (int t = 0; t < 44100 / 2 + 10; ++t)
        ProcessChorusFlanger(c.get(), StereoFrame{});
    // trunc(index + 2.75) steps by 2 per sample.
    EXPECT_EQ(c->lfoIndex, (2 * (44100 / 2 + 10)) % 44100);
}

} // namespace
