/*
 * Drives the envelope through its stages and checks lengths, coefficients and levels against
 * formulas worked out in double. SetEnvelope computes the constants and leaves stage and level
 * alone; TriggerEnvelope starts the attack, FollowEnvelope advances one sample and changes the
 * stage when a segment reaches its end, and DeTriggerEnvelope starts the release. The tests call
 * them in that order, or write stage and level directly to begin from a chosen point.
 */
#include "sound/dsp/Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Samples an exponential segment needs from `from` to `to` when it aims at
// `to` overshot by `ratio` of the segment's full scale and is nominally
// `length` samples for a full-scale step.
double segmentSamples(double from, double to, double ratio, double length)
{
    // The distance to the overshot goal shrinks by a fixed factor per sample, so the count is a
    // ratio of logarithms. For 1.0 to 0.9 with ratio 0.0001 and length 4000 that is 4000 *
    // ln(1001) / ln(10001), about 3000 samples; a full-scale step takes exactly length.
    const double overshoot = ratio;
    return length * std::log((std::abs(to - from) + overshoot) / overshoot)
           / std::log((1.0 + ratio) / ratio);
}

// Decay and release approach their end within 0.0001 of the asymptote, so
// the float iteration's rounding moves the crossing by up to a few percent.
double nearEndTolerance(double samples)
{
    return std::max(1.5, 0.02 * samples);
}

// Counts the calls including the one that changes the stage, and gives -1 when limit calls bring
// no change, which the callers' length checks then reject.
int followUntilStageChanges(Envelope& env, int limit)
{
    const int stage = env.stage;
    for (int n = 1; n <= limit; ++n) {
        FollowEnvelope(&env);
        if (env.stage != stage)
            return n;
    }
    return -1;
}

// Times are step counts: 200 samples per step for attack and decay, 500 for release, so {2, 20,
// 20} means 400, 4000 and 10000 samples.
struct EnvCase {
    unsigned attack, decay, release;
    float sustain;
};

TEST(Envelope, SetComputesLengthsCoefficientsAndBases)
{
    const EnvCase cases[] = {{2, 20, 20, 0.9f}, {5, 20, 20, 0.9f}, {1, 3, 7, 0.25f}};
    for (const EnvCase& c : cases) {
        Envelope env;
        env.stage = kEnvelopeDecay;
        env.level = 0.7f;
        SetEnvelope(&env, c.attack, c.decay, c.release, c.sustain);
        EXPECT_EQ(env.attackLength, float(c.attack * 200));
        EXPECT_EQ(env.decayLength, float(c.decay * 200));
        EXPECT_EQ(env.releaseLength, float(c.release * 500));
        // A segment iterates level * coef + base, which settles at base / (1 - coef): 1.05 for the
        // attack, 0.0001 below the sustain for the decay and -0.0001 for the release. Aiming past
        // the goal lets the level reach it in finite time.
        const double ac = std::exp(-std::log(1.05 / 0.05) / (c.attack * 200.0));
        const double dc = std::exp(-std::log(1.0001 / 0.0001) / (c.decay * 200.0));
        const double rc = std::exp(-std::log(1.0001 / 0.0001) / (c.release * 500.0));
        EXPECT_NEAR(env.attackCoef, ac, 1e-7);
        EXPECT_NEAR(env.decayCoef, dc, 1e-7);
        EXPECT_NEAR(env.releaseCoef, rc, 1e-7);
        EXPECT_NEAR(env.attackBase, 1.05 * (1.0 - ac), 1e-7);
        EXPECT_NEAR(env.decayBase, (c.sustain - 0.0001) * (1.0 - dc), 1e-7);
        // For 10000 samples this base is only about -9.2e-8, so the 1e-7 tolerance used above
        // would accept zero.
        EXPECT_NEAR(env.releaseBase, -0.0001 * (1.0 - rc), 1e-9);
        EXPECT_EQ(env.sustain, c.sustain);
        // Setting never moves a running envelope.
        EXPECT_EQ(env.stage, kEnvelopeDecay);
        EXPECT_EQ(env.level, 0.7f);
    }
}

TEST(Envelope, LengthsAreUnsignedProducts)
{
    // Stored settings are 32-bit; a huge step count wraps like the unsigned
    // product it is instead of turning into an undefined signed overflow.
    Envelope env;
    SetEnvelope(&env, 21474837u, 21474837u, 8589935u, 0.5f);
    EXPECT_EQ(env.attackLength, float(21474837u * 200u)); // wraps to 104
    EXPECT_EQ(env.attackLength, 104.0f);
    EXPECT_EQ(env.decayLength, 104.0f);
    EXPECT_EQ(env.releaseLength, float(8589935u * 500u));
    EXPECT_TRUE(std::isfinite(env.attackCoef) && std::isfinite(env.releaseBase));
}

TEST(Envelope, StagesLastTheirNominalLengths)
{
    const EnvCase cases[] = {{2, 20, 20, 0.9f}, {5, 20, 20, 0.5f}, {1, 1, 1, 0.0f},
                             {10, 5, 2, 0.75f}};
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.attack << "/" << c.decay << "/" << c.release
                                          << "/" << c.sustain);
        Envelope env;
        SetEnvelope(&env, c.attack, c.decay, c.release, c.sustain);
        TriggerEnvelope(&env);
        EXPECT_EQ(env.stage, kEnvelopeAttack);

        const int attack = followUntilStageChanges(env, 100000);
        EXPECT_NEAR(attack, segmentSamples(0.0, 1.0, 0.05, c.attack * 200.0), 1.5);
        EXPECT_EQ(env.stage, kEnvelopeDecay);
        EXPECT_EQ(env.level, 1.0f);

        const int decay = followUntilStageChanges(env, 100000);
        const double decayWant = segmentSamples(1.0, c.sustain, 0.0001, c.decay * 200.0);
        EXPECT_NEAR(decay, decayWant, nearEndTolerance(decayWant));
        EXPECT_EQ(env.stage, kEnvelopeSustain);
        EXPECT_EQ(env.level, c.sustain);

        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(FollowEnvelope(&env), c.sustain);
        EXPECT_EQ(env.stage, kEnvelopeSustain);

        DeTriggerEnvelope(&env);
        EXPECT_EQ(env.stage, kEnvelopeRelease);
        const int release = followUntilStageChanges(env, 100000);
        // With sustain 0 the release starts at its goal, and the first step takes the level below
        // zero and ends it.
        if (c.sustain > 0.0f)
        {
            const double releaseWant = segmentSamples(c.sustain, 0.0, 0.0001, c.release * 500.0);
            EXPECT_NEAR(release, releaseWant, nearEndTolerance(releaseWant));
        }
        else
            EXPECT_EQ(release, 1);
        EXPECT_EQ(env.stage, kEnvelopeIdle);
        EXPECT_EQ(env.level, 0.0f);
    }
}

TEST(Envelope, ZeroLengthsJumpInOneSampleWithoutNaN)
{
    Envelope env;
    SetEnvelope(&env, 0, 0, 0, 0.6f);
    EXPECT_EQ(env.attackCoef, 0.0f);
    TriggerEnvelope(&env);
    // A coefficient of 0 drops the old level, so one step lands on the overshot goal and is held
    // at the true one: 1.05 becomes 1, then 0.5999 becomes 0.6, then -0.0001 becomes 0.
    EXPECT_EQ(FollowEnvelope(&env), 1.0f);
    EXPECT_EQ(env.stage, kEnvelopeDecay);
    EXPECT_EQ(FollowEnvelope(&env), 0.6f);
    EXPECT_EQ(env.stage, kEnvelopeSustain);
    DeTriggerEnvelope(&env);
    EXPECT_EQ(FollowEnvelope(&env), 0.0f);
    EXPECT_EQ(env.stage, kEnvelopeIdle);
}

TEST(Envelope, IdleAndSustainHoldTheStoredLevel)
{
    for (std::int32_t stage : {kEnvelopeIdle, kEnvelopeSustain}) {
        Envelope env;
        SetEnvelope(&env, 2, 20, 20, 0.9f);
        env.stage = stage;
        env.level = 0.3125f;
        for (int n = 0; n < 100; ++n)
            ASSERT_EQ(FollowEnvelope(&env), 0.3125f);
        EXPECT_EQ(env.stage, stage);
    }
}

TEST(Envelope, ReleaseOfAnIdleEnvelopeEndsOnTheNextSample)
{
    Envelope env;
    SetEnvelope(&env, 2, 20, 20, 0.9f);
    DeTriggerEnvelope(&env);
    EXPECT_EQ(env.stage, kEnvelopeRelease);
    EXPECT_EQ(FollowEnvelope(&env), 0.0f);
    EXPECT_EQ(env.stage, kEnvelopeIdle);
}

TEST(Envelope, RetriggerStartsFromThePresentLevel)
{
    Envelope env;
    SetEnvelope(&env, 2, 20, 20, 0.9f);
    env.stage = kEnvelopeRelease;
    env.level = 0.5f;
    TriggerEnvelope(&env);
    EXPECT_EQ(env.level, 0.5f);
    const float next = FollowEnvelope(&env);
    // With 400 samples the coefficient is about 0.99242, so 0.5 moves to about 0.50417.
    EXPECT_FLOAT_EQ(next, 0.5f * env.attackCoef + env.attackBase);
    EXPECT_GT(next, 0.5f);
    // From halfway up the attack is shorter than from silence.
    const int rest = followUntilStageChanges(env, 10000);
    // The one step already taken is added back. The distance to 1.05 falls from 0.55 to 0.05,
    // which takes 400 * ln(11) / ln(21), about 315 samples instead of 400.
    EXPECT_NEAR(rest + 1, 400.0 * std::log(0.55 / 0.05) / std::log(21.0), 1.5);
}

TEST(Envelope, ReleaseFromTheMiddleOfTheAttack)
{
    Envelope env;
    SetEnvelope(&env, 2, 20, 20, 0.9f);
    TriggerEnvelope(&env);
    for (int n = 0; n < 100; ++n)
        FollowEnvelope(&env);
    // After 100 of 400 samples the level is about 0.56, and the release must fall from there
    // without first finishing the attack.
    const float reached = env.level;
    DeTriggerEnvelope(&env);
    const float next = FollowEnvelope(&env);
    EXPECT_LT(next, reached);
    EXPECT_EQ(env.stage, kEnvelopeRelease);
}

TEST(Envelope, CalcCoefIsTheSegmentCoefficient)
{
    struct {
        float length, ratio;
    } const cases[] = {{400, 0.05f}, {4000, 0.0001f}, {1, 0.5f}, {44100, 0.001f}};
    for (const auto& c : cases) {
        const double want = std::exp(-std::log((1.0 + c.ratio) / c.ratio) / c.length);
        EXPECT_NEAR(calcCoef(c.length, c.ratio), want, 1e-7);
    }
    Envelope env;
    SetEnvelope(&env, 2, 20, 20, 0.9f);
    EXPECT_FLOAT_EQ(calcCoef(env.attackLength, env.attackRatio), env.attackCoef);
    EXPECT_FLOAT_EQ(calcCoef(env.releaseLength, env.decayReleaseRatio), env.releaseCoef);
}

} // namespace
