#include "sound/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Vec = std::vector<double>;

Vec randomValues(long n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Vec v(static_cast<size_t>(n));
    for (double& x : v)
        x = dist(gen);
    return v;
}

// Naive O(n^2) forward transform, scaled by 1/n, in the packed order
// re(0), re(1), ..., re(n/2), im(n/2 - 1), ..., im(1).
Vec naiveForward(const Vec& x)
{
    const long n = long(x.size());
    Vec re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1));
    for (long k = 0; k <= n / 2; ++k) {
        long double sr = 0, si = 0;
        for (long j = 0; j < n; ++j) {
            const long double ph = -2.0L * M_PI * (long double)((j * k) % n) / n;
            sr += x[size_t(j)] * std::cos(ph);
            si += x[size_t(j)] * std::sin(ph);
        }
        re[size_t(k)] = double(sr / n);
        im[size_t(k)] = double(si / n);
    }
    Vec packed(static_cast<size_t>(n));
    for (long k = 0; k <= n / 2; ++k)
        packed[size_t(k)] = re[size_t(k)];
    for (long k = 1; k < n / 2; ++k)
        packed[size_t(n - k)] = im[size_t(k)];
    return packed;
}

// Naive inverse of the packed order, unscaled.
Vec naiveInverse(const Vec& p)
{
    const long n = long(p.size());
    Vec y(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j) {
        long double s = p[0] + ((j % 2) ? -p[size_t(n / 2)] : p[size_t(n / 2)]);
        for (long k = 1; k < n / 2; ++k) {
            const long double ph = 2.0L * M_PI * (long double)((j * k) % n) / n;
            s += 2.0L * (p[size_t(k)] * std::cos(ph) - p[size_t(n - k)] * std::sin(ph));
        }
        y[size_t(j)] = double(s);
    }
    return y;
}

// The same two sums for longer blocks (n a power of two), with the angles
// taken from a table of the n roots of unity instead of a long double
// cos/sin per term.
struct Roots {
    Vec c, s;
    explicit Roots(long n) : c(static_cast<size_t>(n)), s(static_cast<size_t>(n))
    {
        for (long m = 0; m < n; ++m) {
            const long double ph = 2.0L * M_PI * (long double)m / n;
            c[size_t(m)] = double(std::cos(ph));
            s[size_t(m)] = double(std::sin(ph));
        }
    }
};

Vec naiveForwardByTable(const Vec& x)
{
    const long n = long(x.size());
    const Roots w(n);
    Vec packed(static_cast<size_t>(n));
    for (long k = 0; k <= n / 2; ++k) {
        long double sr = 0, si = 0;
        for (long j = 0, m = 0; j < n; ++j, m = (m + k) & (n - 1)) {
            sr += x[size_t(j)] * w.c[size_t(m)];
            si -= x[size_t(j)] * w.s[size_t(m)];
        }
        packed[size_t(k)] = double(sr / n);
        if (k > 0 && k < n / 2)
            packed[size_t(n - k)] = double(si / n);
    }
    return packed;
}

Vec naiveInverseByTable(const Vec& p)
{
    const long n = long(p.size());
    const Roots w(n);
    Vec y(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j) {
        long double s = p[0] + ((j % 2) ? -p[size_t(n / 2)] : p[size_t(n / 2)]);
        for (long k = 1, m = j % n; k < n / 2; ++k, m = (m + j) & (n - 1))
            s += 2.0L * (p[size_t(k)] * w.c[size_t(m)] - p[size_t(n - k)] * w.s[size_t(m)]);
        y[size_t(j)] = double(s);
    }
    return y;
}

void expectClose(const Vec& got, const Vec& want, double tol, const char* what)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tol) << what << " n=" << got.size() << " index " << i;
}

const long kSizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

TEST(RealFft, ForwardMatchesTheNaiveTransform)
{
    for (long n : kSizes) {
        const Vec x = randomValues(n, unsigned(n));
        Vec y = x;
        realfft_split(y.data(), n);
        expectClose(y, naiveForward(x), 1e-13, "forward");
    }
}

TEST(RealFft, InverseMatchesTheNaiveFormula)
{
    for (long n : kSizes) {
        const Vec p = randomValues(n, unsigned(n) + 7u);
        Vec y = p;
        irealfft_split(y.data(), n);
        expectClose(y, naiveInverse(p), 1e-11 * double(n), "inverse");
    }
}

TEST(RealFft, LongBlocksMatchTheNaiveTransform)
{
    // Long transforms are split into a half and two quarters before the
    // stage-by-stage passes; these sizes take one and two such splits.
    for (long n : {4096L, 8192L}) {
        const Vec x = randomValues(n, unsigned(n) + 1u);
        Vec y = x;
        realfft_split(y.data(), n);
        expectClose(y, naiveForwardByTable(x), 1e-13, "forward");
        y = x;
        irealfft_split(y.data(), n);
        expectClose(y, naiveInverseByTable(x), 1e-11 * double(n), "inverse");
    }
}

TEST(RealFft, KnownSpectra)
{
    // A cosine at bin 3 of 16 with amplitude 2 gives re(3) = 1; a sine at
    // bin 5 gives im(5) = -1/2; a constant gives re(0) only; the Nyquist
    // alternation gives re(8).
    const long n = 16;
    Vec x(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j)
        x[size_t(j)] = 2.0 * std::cos(2.0 * M_PI * 3 * j / n) + std::sin(2.0 * M_PI * 5 * j / n)
                       + 0.25 + ((j % 2) ? -0.5 : 0.5);
    realfft_split(x.data(), n);
    Vec want(static_cast<size_t>(n), 0.0);
    want[0] = 0.25;
    want[3] = 1.0;
    want[8] = 0.5;
    want[size_t(n - 5)] = -0.5;
    expectClose(x, want, 1e-14, "known");
}

TEST(RealFft, RoundTripGivesTheInputBack)
{
    for (long n = 2; n <= (1L << 16); n <<= 1) {
        const Vec x = randomValues(n, unsigned(n) * 3u);
        Vec y = x;
        realfft_split(y.data(), n);
        irealfft_split(y.data(), n);
        expectClose(y, x, 1e-12, "round trip");
    }
}

TEST(RealFft, UnshuffledOrder)
{
    for (long n : {2L, 8L, 64L}) {
        const Vec x = randomValues(n, 99u);
        const Vec packed = naiveForward(x);
        Vec want(static_cast<size_t>(n));
        want[0] = packed[0];
        want[1] = packed[size_t(n / 2)];
        for (long k = 1; k < n / 2; ++k) {
            want[size_t(2 * k)] = packed[size_t(k)];
            want[size_t(2 * k + 1)] = packed[size_t(n - k)];
        }
        Vec y = x;
        realfft_split_unshuffled(y.data(), n);
        expectClose(y, want, 1e-13, "unshuffled");
    }
}

TEST(RealFft, SizesThatAreNotPowersOfTwoAreLeftAlone)
{
    // The index pattern of the stages only fits powers of two; other sizes
    // would read and write outside the array.
    for (long n : {0L, 1L, 3L, 6L, 12L, 100L, 1000L}) {
        const Vec x = randomValues(std::max(n, 1L), 5u);
        Vec a = x, b = x, c = x;
        realfft_split(a.data(), n);
        irealfft_split(b.data(), n);
        realfft_split_unshuffled(c.data(), n);
        EXPECT_EQ(a, x) << n;
        EXPECT_EQ(b, x) << n;
        EXPECT_EQ(c, x) << n;
    }
    EXPECT_FALSE(isFftSize(-4));
    EXPECT_TRUE(isFftSize(1L << 20));
}

TEST(RealFft, InverseAsAnalysisPeaksAtTheTonesBin)
{
    // The base-frequency estimate runs the inverse routine on the samples
    // themselves; a tone on bin 37 of 1024 shows its largest magnitude there.
    const long n = 1024;
    Vec x(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j)
        x[size_t(j)] = std::sin(2.0 * M_PI * 37.0 * j / n + 0.3);
    irealfft_split(x.data(), n);
    long best = 0;
    for (long k = 1; k < n / 2; ++k)
        if (std::abs(x[size_t(k)]) > std::abs(x[size_t(best)]))
            best = k;
    EXPECT_EQ(best, 37);
}

TEST(PeakBin, LowestOfTheStrongest)
{
    struct Case {
        const char* name;
        std::vector<double> magnitudes;
        std::int32_t strongest;
        std::int32_t want;
    };
    std::vector<double> ramp(200);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = double(k); // the 50 strongest are bins 150..199
    std::vector<double> hump(120, 0.0);
    for (int k = 30; k < 80; ++k)
        hump[size_t(k)] = 1.0 + k % 3;
    hump[100] = 0.5; // 51st strongest: just outside
    const Case cases[] = {
        {"no bins", {}, 50, 0},
        {"fewer than the cut keeps them all", {0.0, 0.1, 9.0, 0.2}, 50, 0},
        {"ramp", ramp, 50, 150},
        {"hump", hump, 50, 30},
        {"two strongest", {5, 1, 9, 7, 3}, 2, 2},
        {"single strongest", {5, 1, 9, 7, 3}, 1, 2},
        {"NaN counts as nothing", {NAN, 4.0, NAN, 8.0}, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePeakBin(c.magnitudes.data(), std::int32_t(c.magnitudes.size()), c.strongest),
                  c.want)
            << c.name;
}

TEST(PeakBin, SortOrders)
{
    const BinFreqInfo low{3, 0.5}, high{7, 2.0};
    EXPECT_TRUE(BinCompareAmount(high, low));
    EXPECT_FALSE(BinCompareAmount(low, high));
    EXPECT_FALSE(BinCompareAmount(low, low));
    EXPECT_TRUE(BinCompareBin(low, high));
    EXPECT_FALSE(BinCompareBin(high, low));
}

} // namespace
