/*
 * Checks two recursive filters against their transfer functions, computed separately in double.
 * The high-pass and low-pass records hold both coefficients and signal history: a setter fills the
 * coefficients, and the process call advances the history by one sample. measuredGain runs sines
 * through a filter and recovers the amplitude, so the processing can be compared with
 * hipassMagnitude and analogLopass, while recordLopass looks at stored coefficients alone. The
 * low-pass tests also follow its cutoff glide, which moves as samples are processed.
 */
#include "sound/dsp/Filters.h"

#include "FpMode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>

namespace {

using cd = std::complex<double>;

// Amplitude of the steady-state response to a unit sine at `freq`: one
// second of warm-up, then the sine and cosine correlations over one second
// (a whole number of periods for integer frequencies).
template <typename Step>
double measuredGain(Step step, double freq, double rate)
{
    const int n = int(rate);
    for (int t = 0; t < n; ++t)
        step(float(std::sin(2.0 * M_PI * freq * t / rate)));
    double s = 0.0, c = 0.0;
    for (int t = n; t < 2 * n; ++t) {
        const double ph = 2.0 * M_PI * freq * t / rate;
        const double y = step(float(std::sin(ph)));
        s += y * std::sin(ph);
        c += y * std::cos(ph);
    }
    // Over whole periods the two sums are n/2 times the in-phase and quadrature parts, so hypot
    // scaled by 2/n gives the amplitude whatever phase shift the filter adds.
    return 2.0 / n * std::hypot(s, c);
}

// --- Biquad high-pass --------------------------------------------------

struct HipassCoefs {
    // c1 and c2 are the cookbook's a1 and a2 with the sign turned, so the recursion adds them and
    // hipassMagnitude subtracts them in its denominator.
    double b0, b1, b2, c1, c2;
};

// The band-width high-pass of the audio EQ cookbook, in double.
HipassCoefs cookbookHipass(double f, double bw, double rate)
{
    const double w = 2.0 * M_PI * f / rate;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * bw * w / std::sin(w));
    const double a0 = 1.0 + alpha;
    return {(1.0 + std::cos(w)) / 2.0 / a0, -(1.0 + std::cos(w)) / a0, (1.0 + std::cos(w)) / 2.0 / a0,
            2.0 * std::cos(w) / a0, -(1.0 - alpha) / a0};
}

double hipassMagnitude(const HipassCoefs& k, double f, double rate)
{
    const cd z1 = std::polar(1.0, -2.0 * M_PI * f / rate);
    const cd num = k.b0 + k.b1 * z1 + k.b2 * z1 * z1;
    const cd den = 1.0 - k.c1 * z1 - k.c2 * z1 * z1;
    return std::abs(num / den);
}

struct HipassCase {
    float freq;
    float bandwidth;
    double rate;
};

TEST(BiQuadHipass, CoefficientsAndResponseMatchTheCookbook)
{
    const HipassCase cases[] = {{100.0f, 1.0f, 44100.0}, {1000.0f, 1.0f, 44100.0},
                                {5000.0f, 2.0f, 48000.0}, {15.0f, 0.5f, 44100.0}};
    for (const HipassCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.freq << " Hz, " << c.bandwidth << " oct");
        BiQuadHipass hp;
        InitBiQuadHipass(&hp);
        SetBiQuadHipass(&hp, c.freq, c.bandwidth, c.rate);
        const HipassCoefs want = cookbookHipass(c.freq, c.bandwidth, c.rate);
        EXPECT_NEAR(hp.b0, want.b0, 1e-5);
        EXPECT_NEAR(hp.b1, want.b1, 1e-5);
        EXPECT_NEAR(hp.b2, want.b2, 1e-5);
        EXPECT_NEAR(hp.c1, want.c1, 1e-5);
        EXPECT_NEAR(hp.c2, want.c2, 1e-5);

        // Processing realises the transfer function of the stored (float)
        // coefficients; near DC their rounding matters, so the sine response
        // is checked against those, and against the cookbook away from DC.
        const HipassCoefs stored = {hp.b0, hp.b1, hp.b2, hp.c1, hp.c2};
        // Ten times 5000 Hz lies above the 48000 Hz rate, yet the check holds: a sampled 50000 Hz
        // sine equals a 2000 Hz one, and the response repeats with the rate in the same way.
        for (double ratio : {0.5, 1.0, 2.0, 10.0}) {
            const double f = std::round(c.freq * ratio);
            // Clears the history left by the previous frequency; the coefficients set above must
            // survive this call, or the gain would not match.
            InitBiQuadHipass(&hp);
            const double got = measuredGain([&](float x) { return ProcessBiQuadHipass(&hp, x); },
                                            f, c.rate);
            EXPECT_NEAR(got, hipassMagnitude(stored, f, c.rate), 2e-3) << f << " Hz";
            if (c.freq >= 100.0f) {
                EXPECT_NEAR(got, hipassMagnitude(want, f, c.rate), 2e-3) << f << " Hz";
            }
        }
    }
}

TEST(BiQuadHipass, BlocksDc)
{
    BiQuadHipass hp;
    InitBiQuadHipass(&hp);
    SetBiQuadHipass(&hp, 100.0f, 1.0f, 44100.0);
    float y = 1.0f;
    // b0 + b1 + b2 is 0, so a constant input has no steady output; one second lets the first jump
    // die away.
    for (int t = 0; t < 44100; ++t)
        y = ProcessBiQuadHipass(&hp, 1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6);
}

TEST(BiQuadHipass, ReturnsExactZeroInsteadOfADenormal)
{
    DenormalsOn denormals;
    BiQuadHipass hp;
    InitBiQuadHipass(&hp);
    // Writing the coefficients directly leaves a single product, 1e-20 * 1e-20 = 1e-40, below the
    // smallest normal float of about 1.2e-38.
    hp.b0 = 1e-20f;
    hp.b1 = hp.b2 = hp.c1 = hp.c2 = 0.0f;
    const float y = ProcessBiQuadHipass(&hp, 1e-20f); // 1e-40 would be denormal
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(std::signbit(y));
    EXPECT_EQ(hp.y1, 0.0f);

    // A decaying ring-out goes to exact zero without passing through denormals.
    SetBiQuadHipass(&hp, 100.0f, 1.0f, 44100.0);
    InitBiQuadHipass(&hp);
    ProcessBiQuadHipass(&hp, 1.0f);
    float last = 1.0f;
    for (int t = 0; t < 200000 && last != 0.0f; ++t) {
        last = ProcessBiQuadHipass(&hp, 0.0f);
        ASSERT_FALSE(isDenormal(last)) << t;
    }
    EXPECT_EQ(last, 0.0f);
}

// --- Butterworth low-pass ----------------------------------------------

ButterworthLopass lopassAt(float fs, float cutoff, float q)
{
    // Create alone leaves the filter open, and the NOW setter puts the coefficients in force
    // without a glide. The result also serves as the reference for comparing coefficients.
    ButterworthLopass lp;
    CreateButterworthLopass(&lp, fs);
    SetButterworthLopassNOW(&lp, cutoff, q);
    return lp;
}

// The analog fourth-order Butterworth prototype (pole pairs at 3pi/8 and
// pi/8, damping divided by 1 + 6q), seen through the prewarped bilinear
// transform, with the filter's passband gain of one half.
double analogLopass(double f, double fc, double q, double fs)
{
    // The tangents undo the frequency bending of the bilinear transform, so the ratio w / wc is 1
    // at the cutoff whatever the rate.
    const double w = 2.0 * fs * std::tan(M_PI * f / fs);
    const double wc = 2.0 * fs * std::tan(M_PI * fc / fs);
    const cd s(0.0, w / wc);
    cd h = 0.5;
    // At the cutoff with q 0, s is i and the two dampings, 0.765 and 1.848, multiply to the square
    // root of 2, giving 0.5 / 1.414 = 0.354.
    for (double angle : {3.0 * M_PI / 8.0, M_PI / 8.0})
        h /= s * s + (2.0 * std::cos(angle) / (1.0 + 6.0 * q)) * s + 1.0;
    return std::abs(h);
}

// The digital response from the record's own coefficients.
double recordLopass(const ButterworthLopass& lp, double f)
{
    // Here the a coefficients are added in the denominator, the opposite of c1 and c2 in the
    // high-pass. Both sections share the numerator, and one gain covers the two.
    const cd z1 = std::polar(1.0, -2.0 * M_PI * f / lp.fs);
    const cd num = (1.0 + z1) * (1.0 + z1);
    const cd h1 = num / (1.0 + double(lp.a1First) * z1 + double(lp.a2First) * z1 * z1);
    const cd h2 = num / (1.0 + double(lp.a1Second) * z1 + double(lp.a2Second) * z1 * z1);
    return std::abs(double(lp.gain) * h1 * h2);
}

struct LopassCase {
    float fs;
    float cutoff;
    float q;
    double tolerance = 2e-3; // relative; float coefficients drift at very low cutoffs
};

TEST(ButterworthLopass, CoefficientsGiveTheButterworthResponse)
{
    const LopassCase cases[] = {{44100, 100, 0},    {44100, 1000, 0},  {44100, 5000, 0},
                                {44100, 15000, 0},  {48000, 2000, 0},  {44100, 1000, 0.5f},
                                {44100, 1000, 1.0f}, {44100, 19845, 0}, {44100, 30, 0, 1e-2}};
    for (const LopassCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cutoff << " Hz q " << c.q << " at " << c.fs);
        const ButterworthLopass lp = lopassAt(c.fs, c.cutoff, c.q);
        for (double ratio : {0.0, 0.25, 0.5, 1.0, 1.5, 2.0}) {
            const double f = c.cutoff * ratio;
            // The tangent mapping ends at half the rate, so 1.5 * 19845 Hz, for one, is left out.
            if (f >= 0.5 * c.fs)
                continue;
            const double want = analogLopass(f, c.cutoff, c.q, c.fs);
            // The tolerance is relative down to a response of 1e-3; below that it stays absolute,
            // 2e-6 by default, as a share of a nearly vanishing value would ask too much of float
            // coefficients.
            EXPECT_NEAR(recordLopass(lp, f), want, c.tolerance * std::max(want, 1e-3)) << f << " Hz";
        }
        // The cutoff is where the response is half a power below the passband.
        if (c.q == 0) {
            // Resonance lifts this point, so it is checked at q 0 alone: at q 1 both dampings are
            // divided by 7 and the response at the cutoff is 49 times as high.
            EXPECT_NEAR(recordLopass(lp, c.cutoff), 0.5 / std::sqrt(2.0), 0.5 * c.tolerance);
        }
    }
}

TEST(ButterworthLopass, ProcessingRealisesTheResponse)
{
    for (float cutoff : {1000.0f, 5000.0f}) {
        for (double f : {250.0, 1000.0, 3000.0, 10000.0}) {
            ButterworthLopass lp = lopassAt(44100.0f, cutoff, 0.0f);
            const double got = measuredGain(
                [&](float x) { return ProcessButterworthLopass(&lp, x); }, f, 44100.0);
            EXPECT_NEAR(got, analogLopass(f, cutoff, 0.0, 44100.0), 1e-3)
                << cutoff << " Hz cutoff, " << f << " Hz";
        }
    }
}

TEST(ButterworthLopass, DcGainIsOneHalf)
{
    // At DC the damping term vanishes, so neither resonance nor cutoff may change the gain of one
    // half.
    for (const LopassCase& c : {LopassCase{44100, 100, 0}, LopassCase{44100, 1000, 1.0f},
                                LopassCase{44100, 19845, 0}}) {
        ButterworthLopass lp = lopassAt(c.fs, c.cutoff, c.q);
        float y = 0.0f;
        for (int t = 0; t < 44100; ++t)
            y = ProcessButterworthLopass(&lp, 1.0f);
        EXPECT_NEAR(y, 0.5f, 1e-4) << c.cutoff;
    }
}

// Exact equality is fair because both records get their coefficients from the same code and equal
// clamped settings; history and glide fields are not compared.
void expectSameCoefficients(const ButterworthLopass& a, const ButterworthLopass& b)
{
    EXPECT_EQ(a.a1First, b.a1First);
    EXPECT_EQ(a.a2First, b.a2First);
    EXPECT_EQ(a.a1Second, b.a1Second);
    EXPECT_EQ(a.a2Second, b.a2Second);
    EXPECT_EQ(a.gain, b.gain);
}

TEST(ButterworthLopass, CutoffAndResonanceAreClamped)
{
    struct {
        // The limits are 30 Hz and 0.45 times the rate, 0.45 * 44100 = 19845, with q held between
        // 0 and 1; a NaN cutoff ends at the lower limit.
        float cutoff, q, sameCutoff, sameQ;
    } const cases[] = {{10.0f, 0.0f, 30.0f, 0.0f},      {-100.0f, 0.0f, 30.0f, 0.0f},
                       {30000.0f, 0.0f, 19845.0f, 0.0f}, {22050.0f, 0.0f, 19845.0f, 0.0f},
                       {1000.0f, 2.0f, 1000.0f, 1.0f},   {1000.0f, -1.0f, 1000.0f, 0.0f},
                       {NAN, 0.0f, 30.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cutoff << " / " << c.q);
        expectSameCoefficients(lopassAt(44100.0f, c.cutoff, c.q),
                               lopassAt(44100.0f, c.sameCutoff, c.sameQ));
    }
}

TEST(ButterworthLopass, CreateOpensFully)
{
    for (float fs : {44100.0f, 22050.0f, 96000.0f}) {
        ButterworthLopass lp;
        CreateButterworthLopass(&lp, fs);
        EXPECT_EQ(lp.currentCutoff, 22050.0f);
        EXPECT_EQ(lp.targetCutoff, 22050.0f);
        EXPECT_EQ(lp.resonance, 0.0f);
        EXPECT_EQ(lp.glidePending, 0);
        EXPECT_EQ(lp.minCutoff, 30.0f);
        EXPECT_EQ(lp.maxCutoff, 0.45f * fs);
        EXPECT_EQ(lp.updateInterval, 3);
        EXPECT_EQ(lp.glideStep, 5);
        // The cutoff fields stay at 22050 for all three rates while the coefficients use the
        // clamped value: 19845 at 44100, 9922.5 at 22050, and 22050 at 96000, where the limit of
        // 43200 lies above the setting.
        expectSameCoefficients(lp, lopassAt(fs, std::min(0.45f * fs, 22050.0f), 0.0f));
    }
}

TEST(ButterworthLopass, GlidesFiveHertzEveryThirdSample)
{
    ButterworthLopass lp = lopassAt(44100.0f, 1000.0f, 0.0f);
    SetButterworthLopass(&lp, 1012.0f, 0.0f);
    // Every third sample moves the cutoff by at most 5: 1000, 1005, 1010, then the last 2 Hz land
    // exactly on 1012.
    const float want[] = {1000, 1000, 1005, 1005, 1005, 1010, 1010, 1010, 1012, 1012, 1012, 1012};
    for (int t = 0; t < 12; ++t) {
        ProcessButterworthLopass(&lp, 0.0f);
        EXPECT_EQ(lp.currentCutoff, want[t]) << t;
        if (t == 1) // nothing recomputed before the third sample
            expectSameCoefficients(lp, lopassAt(44100.0f, 1000.0f, 0.0f));
        if (t == 2)
            expectSameCoefficients(lp, lopassAt(44100.0f, 1005.0f, 0.0f));
    }
    EXPECT_EQ(lp.glidePending, 0);
    expectSameCoefficients(lp, lopassAt(44100.0f, 1012.0f, 0.0f));

    SetButterworthLopass(&lp, 1001.0f, 0.0f);
    for (int t = 0; t < 6; ++t)
        ProcessButterworthLopass(&lp, 0.0f);
    // Six samples are two steps down, 1012 to 1007 to 1002; the remaining 1 Hz keeps the glide
    // pending until the next step.
    EXPECT_EQ(lp.currentCutoff, 1002.0f);
    EXPECT_EQ(lp.glidePending, 1);
    for (int t = 0; t < 3; ++t)
        ProcessButterworthLopass(&lp, 0.0f);
    EXPECT_EQ(lp.currentCutoff, 1001.0f);
    EXPECT_EQ(lp.glidePending, 0);
}

TEST(ButterworthLopass, TargetAboveTheMaximumGlidesWhileCoefficientsStayAtIt)
{
    ButterworthLopass lp = lopassAt(44100.0f, 19800.0f, 0.0f);
    SetButterworthLopass(&lp, 20000.0f, 0.0f);
    // The 200 Hz way takes 40 steps of 5, at three samples each. The cutoff passes 19845 on the
    // way, from where the coefficients stay put.
    for (int t = 0; t < 3 * 40; ++t)
        ProcessButterworthLopass(&lp, 0.0f);
    EXPECT_EQ(lp.currentCutoff, 20000.0f);
    EXPECT_EQ(lp.glidePending, 0);
    expectSameCoefficients(lp, lopassAt(44100.0f, 19845.0f, 0.0f));
}

TEST(ButterworthLopass, NowJumpsAtOnce)
{
    ButterworthLopass lp;
    CreateButterworthLopass(&lp, 44100.0f);
    // Starts a glide that the next call must cancel; the 30 samples afterwards give ten chances
    // for a leftover step to show.
    SetButterworthLopass(&lp, 500.0f, 0.2f);
    SetButterworthLopassNOW(&lp, 2000.0f, 0.3f);
    EXPECT_EQ(lp.currentCutoff, 2000.0f);
    EXPECT_EQ(lp.targetCutoff, 2000.0f);
    EXPECT_EQ(lp.resonance, 0.3f);
    EXPECT_EQ(lp.glidePending, 0);
    for (int t = 0; t < 30; ++t)
        ProcessButterworthLopass(&lp, 0.0f);
    EXPECT_EQ(lp.currentCutoff, 2000.0f);
}

} // namespace
