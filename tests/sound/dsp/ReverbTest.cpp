#include "sound/dsp/Reverb.h"

#include "FpMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A plain reverb written from the algorithm's description in double, with
// its own copy of the tuning, to check the model against.
class PlainReverb {
public:
    PlainReverb(double room, double damp, double width, double mix)
    {
        const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int passes[4] = {556, 441, 341, 225};
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 8; ++i)
                comb_[ch][i].buf.assign(size_t(combs[i] + 23 * ch), 0.0);
            for (int i = 0; i < 4; ++i)
                pass_[ch][i].buf.assign(size_t(passes[i] + 23 * ch), 0.0);
        }
        feedback_ = room * 0.28 + 0.7;
        damp_ = damp * 0.4;
        const double wet = 3.0 * std::min(1.0 + mix, 1.0);
        dry_ = 2.0 * std::min(1.0 - mix, 1.0);
        wet1_ = wet * (width / 2.0 + 0.5);
        wet2_ = wet * (0.5 - width / 2.0);
    }

    // Returns {first, second}; the shorter lines feed the second value.
    std::pair<double, double> process(double first, double second)
    {
        const double x = (first + second) * 0.015;
        double out[2] = {0.0, 0.0};
        for (int ch = 0; ch < 2; ++ch) {
            for (Line& c : comb_[ch]) {
                const double y = c.buf[c.idx];
                c.store = y * (1.0 - damp_) + c.store * damp_;
                c.buf[c.idx] = x + c.store * feedback_;
                c.idx = (c.idx + 1) % c.buf.size();
                out[ch] += y;
            }
            for (Line& p : pass_[ch]) {
                const double b = p.buf[p.idx];
                p.buf[p.idx] = out[ch] + b * 0.5;
                p.idx = (p.idx + 1) % p.buf.size();
                out[ch] = b - out[ch];
            }
        }
        return {wet1_ * out[1] + wet2_ * out[0] + dry_ * first,
                wet1_ * out[0] + wet2_ * out[1] + dry_ * second};
    }

private:
    struct Line {
        std::vector<double> buf;
        size_t idx = 0;
        double store = 0.0;
    };
    Line comb_[2][8];
    Line pass_[2][4];
    double feedback_, damp_, dry_, wet1_, wet2_;
};

std::unique_ptr<revmodel> model(float room, float damp, float width, float mix)
{
    auto m = std::make_unique<revmodel>();
    m->Setup(room, damp, width, mix, 0.0f);
    return m;
}

StereoFrame input(int t)
{
    if (t == 0)
        return StereoFrame{1.0f, 0.0f};
    if (t == 700)
        return StereoFrame{0.0f, -0.5f};
    // A little noise-like signal in the middle of the run.
    if (t > 3000 && t < 3400)
        return StereoFrame{float(std::sin(t * 1.7)) * 0.3f, float(std::cos(t * 0.3)) * 0.2f};
    return StereoFrame{};
}

TEST(Reverb, ConstructorDefaults)
{
    auto m = std::make_unique<revmodel>();
    EXPECT_NEAR(m->getroomsize(), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(m->roomsizeValue(), 0.84f);
    EXPECT_FLOAT_EQ(m->getdamp(), 0.5f);
    EXPECT_FLOAT_EQ(m->dampValue(), 0.2f);
    EXPECT_FLOAT_EQ(m->wetValue(), 1.0f);
    EXPECT_FLOAT_EQ(m->getwet(), 1.0f / 3.0f);
    EXPECT_EQ(m->getdry(), 0.0f);
    EXPECT_EQ(m->getwidth(), 1.0f);
    EXPECT_EQ(m->getmode(), 0.0f);
    EXPECT_EQ(m->gainValue(), 0.015f);
    EXPECT_FLOAT_EQ(m->combFeedback(), 0.84f);
    EXPECT_FLOAT_EQ(m->combDamp(), 0.2f);
    // Muted buffers: silence in, silence out.
    for (int t = 0; t < 3000; ++t) {
        const StereoFrame out = m->Process(StereoFrame{});
        ASSERT_EQ(out.first, 0.0f);
        ASSERT_EQ(out.second, 0.0f);
    }
}

TEST(Reverb, SetupTable)
{
    struct {
        float room, damp, width, mix, mode;
        float wet, dry, wet1, wet2, feedback, combDamp, gain;
    } const cases[] = {
        {0.5f, 0.5f, 0.8f, -1.0f, 0, 0.0f, 2.0f, 0.0f, 0.0f, 0.84f, 0.2f, 0.015f},
        {0.5f, 0.5f, 0.8f, -0.999f, 0, 0.003f, 2.0f, 0.0027f, 0.0003f, 0.84f, 0.2f, 0.015f},
        {0.5f, 0.5f, 0.8f, 0.0f, 0, 3.0f, 2.0f, 2.7f, 0.3f, 0.84f, 0.2f, 0.015f},
        {0.5f, 0.5f, 0.8f, 0.5f, 0, 3.0f, 1.0f, 2.7f, 0.3f, 0.84f, 0.2f, 0.015f},
        {0.5f, 0.5f, 0.8f, 1.0f, 0, 3.0f, 0.0f, 2.7f, 0.3f, 0.84f, 0.2f, 0.015f},
        {1.0f, 0.0f, 1.0f, 0.0f, 0, 3.0f, 2.0f, 3.0f, 0.0f, 0.98f, 0.0f, 0.015f},
        {0.0f, 1.0f, 0.0f, 0.0f, 0, 3.0f, 2.0f, 1.5f, 1.5f, 0.7f, 0.4f, 0.015f},
        // Freeze: full feedback, no damping, no input.
        {0.5f, 0.5f, 0.8f, 0.0f, 1, 3.0f, 2.0f, 2.7f, 0.3f, 1.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.8f, 0.0f, 0.5f, 3.0f, 2.0f, 2.7f, 0.3f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "room " << c.room << " damp " << c.damp << " width "
                                          << c.width << " mix " << c.mix << " mode " << c.mode);
        auto m = std::make_unique<revmodel>();
        m->Setup(c.room, c.damp, c.width, c.mix, c.mode);
        EXPECT_NEAR(m->wetValue(), c.wet, 1e-5);
        EXPECT_NEAR(m->dryValue(), c.dry, 1e-5);
        EXPECT_NEAR(m->wet1Value(), c.wet1, 1e-5);
        EXPECT_NEAR(m->wet2Value(), c.wet2, 1e-5);
        EXPECT_NEAR(m->combFeedback(), c.feedback, 1e-6);
        EXPECT_NEAR(m->combDamp(), c.combDamp, 1e-6);
        EXPECT_EQ(m->gainValue(), c.gain);
    }
}

TEST(Reverb, MatchesAPlainReferenceFrameByFrame)
{
    struct {
        float room, damp, width, mix;
    } const cases[] = {{0.5f, 0.5f, 0.8f, 0.0f}, {0.5f, 0.5f, 1.0f, 1.0f},
                       {0.9f, 0.1f, 0.0f, -0.5f}, {0.2f, 1.0f, 0.5f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.room << " " << c.damp << " " << c.width << " "
                                          << c.mix);
        auto m = model(c.room, c.damp, c.width, c.mix);
        PlainReverb ref(c.room, c.damp, c.width, c.mix);
        for (int t = 0; t < 6000; ++t) {
            const StereoFrame in = input(t);
            const StereoFrame out = m->Process(in);
            const auto want = ref.process(in.first, in.second);
            ASSERT_NEAR(out.first, want.first, 2e-6) << "frame " << t;
            ASSERT_NEAR(out.second, want.second, 2e-6) << "frame " << t;
        }
    }
}

TEST(Reverb, WidthOneKeepsEachBankOnItsOwnSide)
{
    // With width 1 the first value carries the longer lines only: the first
    // echo of the shortest comb (1116) reaches the second value, the first
    // value's shortest comb answers 23 frames later.
    auto m = model(0.5f, 0.5f, 1.0f, 1.0f);
    int firstSecond = -1, firstFirst = -1;
    for (int t = 0; t < 2000; ++t) {
        const StereoFrame out = m->Process(t == 0 ? StereoFrame{1.0f, 1.0f} : StereoFrame{});
        if (firstSecond < 0 && out.second != 0.0f)
            firstSecond = t;
        if (firstFirst < 0 && out.first != 0.0f)
            firstFirst = t;
    }
    // The all-passes pass the comb input straight through (b - x with b = 0).
    EXPECT_EQ(firstSecond, 1116);
    EXPECT_EQ(firstFirst, 1139);
}

TEST(Reverb, DryOnlyAtMixMinusOneAndDoubledJustAbove)
{
    struct {
        float mix;
        float dryGain;
    } const cases[] = {{-1.0f, 2.0f}, {-0.999f, 2.0f}, {1.0f, 0.0f}};
    for (const auto& c : cases) {
        auto m = model(0.5f, 0.5f, 0.8f, c.mix);
        const StereoFrame out = m->Process(StereoFrame{0.25f, -0.5f});
        // The first frame has no reverberation yet: only the dry path.
        EXPECT_EQ(out.first, 0.25f * c.dryGain) << c.mix;
        EXPECT_EQ(out.second, -0.5f * c.dryGain) << c.mix;
    }
}

TEST(Reverb, MuteInFreezeModeKeepsTheTail)
{
    for (float mode : {0.0f, 1.0f}) {
        auto m = model(0.5f, 0.5f, 1.0f, 1.0f);
        for (int t = 0; t < 3000; ++t)
            m->Process(input(t));
        m->setmode(mode);
        m->mute();
        double energy = 0.0;
        for (int t = 0; t < 4000; ++t) {
            const StereoFrame out = m->Process(StereoFrame{});
            energy += double(out.first) * out.first + double(out.second) * out.second;
        }
        // mute clears the lines, not the combs' filter stores: what remains
        // in mode 0 is a trace far below hearing.
        if (mode == 0.0f)
            EXPECT_LT(energy, 1e-15);
        else
            EXPECT_GT(energy, 1e-4);
    }
}

TEST(Reverb, FreezeHoldsTheTailAndTakesNoInput)
{
    auto a = model(0.5f, 0.5f, 1.0f, 1.0f);
    auto b = model(0.5f, 0.5f, 1.0f, 1.0f);
    for (int t = 0; t < 3000; ++t) {
        a->Process(input(t));
        b->Process(input(t));
    }
    a->Setup(0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    b->Setup(0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    double early = 0.0, late = 0.0;
    for (int t = 0; t < 40000; ++t) {
        const StereoFrame x = a->Process(StereoFrame{});
        const StereoFrame y = b->Process(StereoFrame{0.9f, -0.9f}); // no dry at mix 1
        ASSERT_EQ(x.first, y.first) << t;
        ASSERT_EQ(x.second, y.second) << t;
        const double e = double(x.first) * x.first + double(x.second) * x.second;
        (t < 20000 ? early : late) += e;
    }
    // Undamped full feedback: the tail does not die away.
    EXPECT_GT(late, 0.5 * early);
}

TEST(Reverb, SilenceTailReachesExactZero)
{
    // With FTZ and DAZ off a recirculating tail would settle on the smallest
    // denormal (0.84 times it rounds back to it); the explicit zeroing must
    // bring it to exact zero.
    DenormalsOn denormals;
    auto m = model(0.5f, 0.5f, 0.8f, 0.0f);
    m->Process(StereoFrame{1.0f, 1.0f});
    long zeroRun = 0;
    long t = 1;
    const long limit = 3000000;
    for (; t < limit && zeroRun < 20000; ++t) {
        const StereoFrame out = m->Process(StereoFrame{});
        zeroRun = (out.first == 0.0f && out.second == 0.0f) ? zeroRun + 1 : 0;
    }
    EXPECT_EQ(zeroRun, 20000) << "still ringing after " << t << " frames";
    // And a new input is heard again after the silence.
    m->Process(StereoFrame{1.0f, 1.0f});
    bool heard = false;
    for (int k = 0; k < 2000 && !heard; ++k) {
        const StereoFrame out = m->Process(StereoFrame{});
        heard = out.first != 0.0f;
    }
    EXPECT_TRUE(heard);
}

TEST(Reverb, BlockFormsMatchTheFrameForm)
{
    // processreplace takes left and right arrays: left is the frame's second
    // value, so both run the same model.
    const int n = 3000;
    std::vector<float> inter(2 * n), outReplace(2 * n, 7.0f), outMix(2 * n, 0.5f);
    for (int t = 0; t < n; ++t) {
        const StereoFrame in = input(t);
        inter[size_t(2 * t)] = in.second;    // left
        inter[size_t(2 * t + 1)] = in.first; // right
    }
    auto frameModel = model(0.5f, 0.5f, 0.8f, 0.0f);
    auto replaceModel = model(0.5f, 0.5f, 0.8f, 0.0f);
    auto mixModel = model(0.5f, 0.5f, 0.8f, 0.0f);
    replaceModel->processreplace(&inter[0], &inter[1], &outReplace[0], &outReplace[1], n, 2);
    mixModel->processmix(&inter[0], &inter[1], &outMix[0], &outMix[1], n, 2);
    for (int t = 0; t < n; ++t) {
        const StereoFrame out = frameModel->Process(input(t));
        ASSERT_EQ(outReplace[size_t(2 * t)], out.second) << t;
        ASSERT_EQ(outReplace[size_t(2 * t + 1)], out.first) << t;
        ASSERT_EQ(outMix[size_t(2 * t)], 0.5f + out.second) << t;
        ASSERT_EQ(outMix[size_t(2 * t + 1)], 0.5f + out.first) << t;
    }
}

// The tank over runs of frames of every length that meets a boundary (one
// frame, the pass length and either side of it, more than a comb) against
// Process frame by frame, through the impulses, the noise and the decay
// into the denormal range with flush-to-zero off: the same values to the
// bit, and the filters left in the same place.
TEST(Reverb, TankOverRunsMatchesTheFrameForm)
{
    DenormalsOn denormals;
    auto frameModel = model(0.1f, 0.6f, 0.8f, 0.0f);
    auto tankModel = model(0.1f, 0.6f, 0.8f, 0.0f);
    const revmodel::Gains g = tankModel->gains();
    const int runs[] = {1, 255, 256, 257, 1200, 17, 2000, 3};
    std::vector<StereoFrame> in;
    std::vector<float> a, b;
    int t = 0;
    for (int round = 0; round < 150; ++round) {
        for (int n : runs) {
            in.resize(size_t(n));
            a.assign(size_t(n), 9.0f);
            b.assign(size_t(n), 9.0f);
            for (int j = 0; j < n; ++j)
                in[size_t(j)] = input(t + j);
            tankModel->processTank(in.data(), a.data(), b.data(), n);
            for (int j = 0; j < n; ++j, ++t) {
                const StereoFrame want = frameModel->Process(in[size_t(j)]);
                const StereoFrame got = revmodel::mixTank(in[size_t(j)], a[size_t(j)], b[size_t(j)], g);
                ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "frame " << t;
            }
        }
    }
    const StereoFrame last = frameModel->Process(StereoFrame{});
    EXPECT_EQ(last.first, 0.0f) << "the tail did not reach zero; the run is too short to show it";
}

TEST(Reverb, SettersScaleAndGettersUnscale)
{
    auto m = std::make_unique<revmodel>();
    m->setroomsize(0.25f);
    m->setdamp(0.75f);
    m->setwet(0.5f);
    m->setdry(0.4f);
    m->setwidth(0.3f);
    EXPECT_FLOAT_EQ(m->roomsizeValue(), 0.25f * 0.28f + 0.7f);
    EXPECT_NEAR(m->getroomsize(), 0.25f, 1e-6);
    EXPECT_FLOAT_EQ(m->getdamp(), 0.75f);
    EXPECT_FLOAT_EQ(m->wetValue(), 1.5f);
    EXPECT_FLOAT_EQ(m->getwet(), 0.5f);
    EXPECT_FLOAT_EQ(m->dryValue(), 0.8f);
    EXPECT_FLOAT_EQ(m->getdry(), 0.4f);
    EXPECT_FLOAT_EQ(m->wet1Value(), 1.5f * (0.15f + 0.5f));
    EXPECT_FLOAT_EQ(m->combDamp(), 0.3f);
    m->setmode(0.7f);
    EXPECT_EQ(m->getmode(), 1.0f);
    m->setmode(0.2f);
    EXPECT_EQ(m->getmode(), 0.0f);
}

} // namespace
