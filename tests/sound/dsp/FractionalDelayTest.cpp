/*
 * Tests a ring-buffer delay with interpolated reads, then the stereo delay made of two such lines.
 * ProcessFractionalDelay reads at the delay, writes the input plus the fed-back output into the
 * current slot and steps the write index, so the order of calls is the time axis. The stereo tests
 * cover delay times that glide from current to target, with line A serving a frame's first value
 * and line B its second. Reference values for single reads come from models written here: hermite
 * for the interpolation and ringAt for which input a slot holds.
 */
#include "sound/dsp/FractionalDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int N = kFractionalDelayLength;

// Hermite read-out in double, written from the textbook form of the
// 4-point, third-order polynomial.
double hermite(double ym1, double y0, double y1, double y2, double f)
{
    // At f = 0 the polynomial is y0 and at f = 1 it is y1, with ym1 and y2 shaping the slope
    // between; whole delays therefore need no neighbour.
    const double c0 = y0;
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + c0;
}

std::unique_ptr<FractionalDelay> freshLine()
{
    auto line = std::make_unique<FractionalDelay>();
    InitFractionalDelay(line.get());
    return line;
}

// A signal with distinct values everywhere, so a wrong neighbour shows.
float probe(int t)
{
    return float(std::sin(0.37 * t) + 0.01 * (t % 7));
}

// The ring modelled by time: at step n, the slot of time t holds the input of
// time t when t < n, else the one a whole ring earlier (0 before the start).
double ringAt(const std::vector<float>& in, long t, long n)
{
    // A slot is written after it is read, so time n and later still show the previous lap. At n =
    // 5 with delay 0.25 the read lies between 4 and 5, and time 5 maps to 5 - N, before the start,
    // giving 0.
    while (t < 0)
        t += N;
    while (t >= n)
        t -= N;
    return t >= 0 ? double(in[size_t(t)]) : 0.0;
}

struct DelayCase {
    // Becomes part of the test's name, where GoogleTest accepts letters and digits but no point,
    // hence words for 2.5 and 0.25.
    const char* name;
    float delay;
};

class FractionalDelayRead : public ::testing::TestWithParam<DelayCase> {};

TEST_P(FractionalDelayRead, MatchesTimeIndexedReference)
{
    const float d = GetParam().delay;
    auto line = freshLine();
    const long steps = N + 300; // crosses the ring's wrap
    std::vector<float> in(static_cast<size_t>(steps));
    for (long n = 0; n < steps; ++n)
        in[size_t(n)] = probe(int(n));
    for (long n = 0; n < steps; ++n) {
        const float out = ProcessFractionalDelay(line.get(), in[size_t(n)], 0.0f, d);
        const double r = double(n) - double(d);
        // floor, not truncation, keeps f from going negative for times before the start: step 0
        // with delay 2.5 gives r = -2.5, i = -3 and f = 0.5.
        const long i = long(std::floor(r));
        const double f = r - double(i);
        const double expected = hermite(ringAt(in, i - 1, n), ringAt(in, i, n),
                                        ringAt(in, i + 1, n), ringAt(in, i + 2, n), f);
        // Away from the quirky last slot (checked on its own below).
        if ((i % N + N) % N == N - 1)
            continue;
        ASSERT_NEAR(out, expected, 2e-5) << "step " << n;
    }
}

// The set spans reads that touch slots not yet rewritten (0.25), whole and fractional delays, and
// the longest the ring can serve, N - 1.
INSTANTIATE_TEST_SUITE_P(
    Delays, FractionalDelayRead,
    ::testing::Values(DelayCase{"one", 1.0f}, DelayCase{"ten", 10.0f},
                      DelayCase{"twoAndHalf", 2.5f}, DelayCase{"quarter", 0.25f},
                      DelayCase{"longest", float(N - 1)}, DelayCase{"nearlyLongest", N - 1.5f},
                      DelayCase{"sampler200ms", 8820.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FractionalDelay, WholeDelaysAreExactCopies)
{
    // With fraction 0 the interpolation returns the stored float itself, so equality is exact. The
    // 200 extra steps give the echo time to come out.
    for (float d : {1.0f, 10.0f, 8820.0f}) {
        auto line = freshLine();
        const int steps = int(d) + 200;
        for (int n = 0; n < steps; ++n) {
            const float out = ProcessFractionalDelay(line.get(), probe(n), 0.0f, d);
            const float expected = n >= int(d) ? probe(n - int(d)) : 0.0f;
            ASSERT_EQ(out, expected) << "delay " << d << " step " << n;
        }
    }
}

TEST(FractionalDelay, ZeroDelayReadsTheSampleOneRingEarlier)
{
    auto line = freshLine();
    // The read comes before the write, so delay 0 finds what was stored in the same slot N steps
    // ago: nothing during the first lap, then probe(n - N).
    for (int n = 0; n < N + 50; ++n) {
        const float out = ProcessFractionalDelay(line.get(), probe(n), 0.0f, 0.0f);
        ASSERT_EQ(out, n >= N ? probe(n - N) : 0.0f) << n;
    }
}

// Neighbour slots at the ends of the ring, listed by hand: i - 1 wraps to
// the last slot, and at the last slot both later neighbours land on slot 0.
struct EdgeCase {
    // The read position is writeIndex - delay, wrapped: 5 - 4.75 = 0.25 gives slot 0 with fraction
    // 0.25, and 0 - 1.5 gives slot N - 2 with fraction 0.5.
    int writeIndex;
    float delay;
    int slots[4]; // ym1, y0, y1, y2
    float fraction;
};

TEST(FractionalDelay, NeighboursAtTheRingEnds)
{
    const EdgeCase cases[] = {
        {0, 0.5f, {N - 2, N - 1, 0, 0}, 0.5f},     // i = N-1: y2 is slot 0, not slot 1
        {0, 1.5f, {N - 3, N - 2, N - 1, 0}, 0.5f}, // i = N-2: y2 wraps to 0
        {5, 4.75f, {N - 1, 0, 1, 2}, 0.25f},       // i = 0: ym1 wraps to the last slot
        {10, 3.0f, {6, 7, 8, 9}, 0.0f},
    };
    for (const EdgeCase& c : cases) {
        auto line = freshLine();
        // Slot k holds about k / 1000, so taking a slot from the wrong end of the ring changes the
        // value by much.
        for (int k = 0; k < N; ++k)
            line->ring[k] = float(k % 1000) * 0.001f + float(k / 1000);
        line->writeIndex = c.writeIndex;
        const double expected = hermite(line->ring[c.slots[0]], line->ring[c.slots[1]],
                                        line->ring[c.slots[2]], line->ring[c.slots[3]],
                                        c.fraction);
        const float out = ProcessFractionalDelay(line.get(), 0.0f, 0.0f, c.delay);
        EXPECT_NEAR(out, expected, 1e-3) << "write " << c.writeIndex << " delay " << c.delay;
        EXPECT_EQ(line->writeIndex, (c.writeIndex + 1) % N);
    }
}

TEST(FractionalDelay, FeedbackRecirculatesEveryDelay)
{
    auto line = freshLine();
    std::vector<float> out;
    for (int n = 0; n < 45; ++n)
        out.push_back(ProcessFractionalDelay(line.get(), n == 0 ? 1.0f : 0.0f, 0.5f, 10.0f));
    for (int n = 0; n < 45; ++n) {
        // The impulse first returns at full size, then halves per lap: 1 at step 10, 0.5 at 20,
        // 0.25 at 30, 0.125 at 40. Powers of two are exact in float, so equality holds.
        const float expected = (n > 0 && n % 10 == 0) ? std::pow(0.5f, float(n / 10 - 1)) : 0.0f;
        EXPECT_EQ(out[size_t(n)], expected) << n;
    }
}

TEST(FractionalDelay, DelaysOutsideTheRingAreClamped)
{
    // Before the clamp these read far outside the ring (ASan reports it).
    struct {
        float delay;
        float sameAs;
    } const cases[] = {{50000.0f, float(N - 1)}, {44100.0f, float(N - 1)}, {-5.0f, 0.0f},
                       {NAN, 0.0f}};
    for (const auto& c : cases) {
        auto a = freshLine();
        auto b = freshLine();
        // The loop has to run past step N - 1, where the longest delay first returns an input;
        // before that both of its lines give zeros and the comparison proves little.
        for (int n = 0; n < N + 20; ++n) {
            const float x = probe(n);
            const float got = ProcessFractionalDelay(a.get(), x, 0.0f, c.delay);
            const float want = ProcessFractionalDelay(b.get(), x, 0.0f, c.sameAs);
            ASSERT_EQ(got, want) << "delay " << c.delay << " step " << n;
        }
    }
}

std::unique_ptr<StereoDelay> freshStereo(double rate)
{
    auto d = std::make_unique<StereoDelay>();
    CreateStereoDelay(d.get(), rate);
    return d;
}

TEST(StereoDelay, CreateSets200MsAndFeedback)
{
    struct {
        double rate;
        double samples;
        double step;
    } const cases[] = {{44100.0, 8820.0, 1.0}, {48000.0, 9600.0, 48000.0 / 44100.0},
                       {22050.0, 4410.0, 0.5}};
    for (const auto& c : cases) {
        auto d = freshStereo(c.rate);
        EXPECT_EQ(d->currentA, c.samples);
        EXPECT_EQ(d->targetA, c.samples);
        EXPECT_EQ(d->currentB, c.samples);
        EXPECT_EQ(d->targetB, c.samples);
        // The glide step is rate / 44100 samples, so one frame moves the delay by 1/44100 second
        // whatever the rate.
        EXPECT_DOUBLE_EQ(d->step, c.step);
        EXPECT_EQ(d->feedbackA, 0.2);
        EXPECT_EQ(d->feedbackB, 0.2);
        EXPECT_EQ(d->lineA.writeIndex, 0);
        EXPECT_EQ(d->lineB.ring[N - 1], 0.0f);
    }
}

TEST(StereoDelay, SetSamplesClampsBelowTheRate)
{
    struct {
        double rate;
        std::uint32_t b, a;
        double wantB, wantA;
    } const cases[] = {
        {44100.0, 100, 200, 100.0, 200.0},
        {44100.0, 44100, 50000, 44099.0, 44099.0},
        {44100.0, 44099, 0, 44099.0, 0.0},
        {48000.0, 47999, 48000, 47999.0, 47999.0},
    };
    for (const auto& c : cases) {
        auto d = freshStereo(c.rate);
        // The second value's delay is passed first. Only the targets move; the current delays stay
        // at 200 ms until frames are processed.
        SetStereoDelaySamples(d.get(), c.b, c.a);
        EXPECT_EQ(d->targetB, c.wantB);
        EXPECT_EQ(d->targetA, c.wantA);
        EXPECT_EQ(d->feedbackA, 0.2);
        EXPECT_EQ(d->currentA, 0.2 * c.rate);
    }
}

TEST(StereoDelay, SetInMillisecondsIsNotClamped)
{
    auto d = freshStereo(44100.0);
    // The arguments are time and feedback for line B, then for line A. 10 ms are 441 samples and
    // 2000 ms are 88200, beyond the ring.
    SetStereoDelay(d.get(), 10.0, 0.5, 2000.0, 0.9);
    EXPECT_DOUBLE_EQ(d->targetB, 441.0);
    EXPECT_DOUBLE_EQ(d->targetA, 88200.0);
    EXPECT_EQ(d->feedbackB, 0.5);
    EXPECT_EQ(d->feedbackA, 0.9);
    // An unclamped target still reads inside the rings.
    d->currentA = d->targetA;
    for (int n = 0; n < 100; ++n)
        ProcessStereoDelay(d.get(), StereoFrame{1.0f, 1.0f});
}

TEST(StereoDelay, LongDelaysAtHighRatesStayInsideTheRings)
{
    // At 96000 Hz the clamp to rate - 1 still leaves delays beyond the
    // one-second rings; they read the oldest slot instead of outside.
    auto d = freshStereo(96000.0);
    SetStereoDelaySamples(d.get(), 90000, 95999);
    EXPECT_EQ(d->targetB, 90000.0);
    EXPECT_EQ(d->targetA, 95999.0);
    // Setting current as well skips the glide, which from 19200 at about 2.18 samples per frame
    // would still be under way when the echo is due.
    d->currentA = d->targetA;
    d->currentB = d->targetB;
    d->feedbackA = d->feedbackB = 0.0;
    int echoAt = -1;
    for (int n = 0; n < N + 10; ++n) {
        const StereoFrame out = ProcessStereoDelay(d.get(), n == 0 ? StereoFrame{1.0f, 1.0f} : StereoFrame{});
        if (echoAt < 0 && out.first != 0.0f)
            echoAt = n;
        EXPECT_EQ(out.first, out.second) << n;
    }
    // Both delays, 90000 and 95999, fall back to N - 1, so the echoes coincide.
    EXPECT_EQ(echoAt, N - 1);
}

TEST(StereoDelay, WholeNumberGlideSettlesWithoutOscillating)
{
    auto d = freshStereo(44100.0);
    SetStereoDelaySamples(d.get(), 8815, 8825);
    std::vector<double> a, b;
    for (int n = 0; n < 12; ++n) {
        ProcessStereoDelay(d.get(), StereoFrame{});
        a.push_back(d->currentA);
        b.push_back(d->currentB);
    }
    // One sample per frame from 8820 reaches either target in five frames; whole steps land on it
    // exactly, so the delay stays there.
    const std::vector<double> wantA = {8821, 8822, 8823, 8824, 8825, 8825,
                                       8825, 8825, 8825, 8825, 8825, 8825};
    const std::vector<double> wantB = {8819, 8818, 8817, 8816, 8815, 8815,
                                       8815, 8815, 8815, 8815, 8815, 8815};
    EXPECT_EQ(a, wantA);
    EXPECT_EQ(b, wantB);
}

TEST(StereoDelay, FractionalTargetStepsOverAndBackEveryFrame)
{
    auto d = freshStereo(44100.0);
    d->targetA = 8820.5;
    for (int n = 0; n < 5; ++n) {
        ProcessStereoDelay(d.get(), StereoFrame{});
        // Up to 8821, then down again within the same frame.
        EXPECT_EQ(d->currentA, 8820.0);
    }
}

TEST(StereoDelay, ChannelsKeepTheirOwnLineAndTime)
{
    auto d = freshStereo(44100.0);
    d->currentA = d->targetA = 20.0;
    d->currentB = d->targetB = 30.0;
    d->feedbackA = d->feedbackB = 0.0;
    std::vector<StereoFrame> out;
    for (int n = 0; n < 40; ++n) {
        // Delay 20 from step 0 gives 20, and delay 30 from step 1 gives 31; the different sizes, 1
        // and 2, would betray a swapped channel.
        const StereoFrame in = n == 0 ? StereoFrame{1.0f, 0.0f} : n == 1 ? StereoFrame{0.0f, 2.0f}
                                                                         : StereoFrame{};
        out.push_back(ProcessStereoDelay(d.get(), in));
    }
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(out[size_t(n)].first, n == 20 ? 1.0f : 0.0f) << n;
        EXPECT_EQ(out[size_t(n)].second, n == 31 ? 2.0f : 0.0f) << n;
    }
}

TEST(StereoDelay, DefaultFeedbackGivesDecayingEchoes)
{
    auto d = freshStereo(44100.0);
    float echo[3] = {};
    for (int n = 0; n <= 3 * 8820; ++n) {
        const StereoFrame out = ProcessStereoDelay(d.get(), StereoFrame{n == 0 ? 1.0f : 0.0f, 0.0f});
        if (n > 0 && n % 8820 == 0)
            echo[n / 8820 - 1] = out.first;
    }
    // The first echo is the input itself; feedback 0.2 scales each later one, giving 0.2 and 0.04.
    EXPECT_EQ(echo[0], 1.0f);
    EXPECT_FLOAT_EQ(echo[1], 0.2f);
    EXPECT_FLOAT_EQ(echo[2], 0.04f);
}

} // namespace

namespace {

// The block form against frame after frame: delays of the two lines apart
// and fractional, delays about as long as a run or shorter, the write index
// passing the ring's end, and a delay time gliding; the same frames and the
// same lines afterwards.
TEST(StereoDelay, BlocksMatchFrames)
{
    struct {
        const char* name;
        double a, b;   // delays in samples, first and second value
        double glideA; // a later target for the first value's delay
    } const cases[] = {
        {"long and fractional", 8820.25, 4410.75, 8820.25},
        {"about a run", 260.0, 258.5, 260.0},
        {"shorter than a run", 3.5, 100.0, 3.5},
        {"near the ring's length", 44099.0, 43800.5, 44099.0},
        {"gliding", 9000.0, 700.0, 9600.0},
    };
    // The lengths change from run to run, and a single frame is among them, so that runs begin at
    // varied places in the ring; the shorter delays read what the same run has just written.
    const int runs[] = {256, 1, 255, 512, 37};
    for (const auto& c : cases) {
        auto blocks = freshStereo(44100.0);
        auto frames = freshStereo(44100.0);
        for (auto* d : {blocks.get(), frames.get()}) {
            d->currentA = d->targetA = c.a;
            d->currentB = d->targetB = c.b;
            // Line B keeps the default 0.2, so a block that used one feedback for both lines would
            // differ.
            d->feedbackA = 0.4;
        }
        std::vector<StereoFrame> in, out;
        int t = 0;
        for (int round = 0; round < 120; ++round) {
            // The glide starts halfway, at frame 12732, and 9000 to 9600 takes 600 frames, so it
            // goes through three runs and ends inside the fourth.
            if (round == 60) {
                blocks->targetA = c.glideA;
                frames->targetA = c.glideA;
            }
            const int n = runs[round % 5];
            in.resize(size_t(n));
            // No correct frame reaches 9 with these inputs and feedbacks, so a frame the block
            // left unwritten fails.
            out.assign(size_t(n), StereoFrame{9.0f, 9.0f});
            for (int j = 0; j < n; ++j)
                in[size_t(j)] = StereoFrame{float(std::sin(0.01 * (t + j))), float((t + j) % 97) * 0.01f};
            ProcessStereoDelayBlock(blocks.get(), in.data(), out.data(), n);
            // t moves on here, after the block's input was built, so the signal continues without
            // a seam from run to run.
            for (int j = 0; j < n; ++j, ++t) {
                const StereoFrame want = ProcessStereoDelay(frames.get(), in[size_t(j)]);
                ASSERT_EQ(out[size_t(j)].first, want.first) << c.name << " frame " << t;
                ASSERT_EQ(out[size_t(j)].second, want.second) << c.name << " frame " << t;
            }
        }
        EXPECT_EQ(blocks->lineA.writeIndex, frames->lineA.writeIndex) << c.name;
        EXPECT_EQ(blocks->currentA, frames->currentA) << c.name;
        // memcmp compares bits, so the block form has to store even the same sign of zero.
        EXPECT_EQ(std::memcmp(blocks->lineA.ring, frames->lineA.ring, sizeof blocks->lineA.ring), 0) << c.name;
        EXPECT_EQ(std::memcmp(blocks->lineB.ring, frames->lineB.ring, sizeof blocks->lineB.ring), 0) << c.name;
    }
}

} // namespace
