#include "sound/dsp/RealFft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Blocks up to this many values are transformed stage by stage; they fit in
// the first-level cache. Longer ones are split as the split-radix recursion
// splits them (a half and two quarters), so each stage of a 2^20-value
// transform no longer streams the whole array through the cache.
constexpr long kLeafLength = 2048;

// The twiddle factors of one stage length: cos/sin of a*(j-1) and 3*a*(j-1),
// a = 2 pi / length, for j = 1 .. length/8.
struct Twiddle {
    double c1, s1, c3, s3;
};

// One table per stage length, built once on first use (under call_once, so
// analyses on several threads are safe) and kept: they depend only on the
// length, and every transform of that length or longer reuses them. Each
// entry is computed on its own from an exactly scaled angle, so there is no
// drift along the table.
const Twiddle* twiddles(long length)
{
    static std::array<std::once_flag, 64> built;
    static std::array<std::vector<Twiddle>, 64> tables;
    int lg = 0;
    while ((1L << lg) < length)
        ++lg;
    std::call_once(built[size_t(lg)], [length, lg] {
        const long count = length >> 3;
        std::vector<Twiddle> t(size_t(std::max(count, 1L)));
        for (long k = 0; k < count; ++k) {
            const double a = kTwoPi * (double(k) / double(length));
            const double a3 = kTwoPi * (double(3 * k) / double(length));
            t[size_t(k)] = Twiddle{std::cos(a), std::sin(a), std::cos(a3), std::sin(a3)};
        }
        tables[size_t(lg)] = std::move(t);
    });
    return tables[size_t(lg)].data();
}

int log2Of(long n)
{
    int lg = 0;
    while ((1L << lg) < n)
        ++lg;
    return lg;
}

unsigned long reverseBits(unsigned long v, int bits)
{
    unsigned long r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

// Bit-reversal permutation, every value multiplied by `scale` on the way
// (1/n is a power of two, so scaling before the stages gives the very same
// results as scaling after them, without another pass over the data).
//
// An index is split into its top q bits a, middle bits b and low q bits c;
// its partner is (rev c, rev b, rev a). Taking all a and c for one b at a
// time keeps both sides of the swaps within 2^q short runs of 2^q values,
// instead of jumping across the whole array for every value.
void bitReverse(double* x, long n, double scale)
{
    const int m = log2Of(n);
    constexpr int q = 4;
    if (m < 2 * q) {
        for (long i = 0; i < n; ++i) {
            const long r = long(reverseBits((unsigned long)i, m));
            if (i < r) {
                const double t = x[i];
                x[i] = x[r] * scale;
                x[r] = t * scale;
            } else if (i == r) {
                x[i] *= scale;
            }
        }
        return;
    }
    constexpr long side = 1L << q;
    long revLow[side];
    for (long v = 0; v < side; ++v)
        revLow[v] = long(reverseBits((unsigned long)v, q));
    const int mid = m - 2 * q;
    const int high = m - q;
    for (long b = 0; b < (1L << mid); ++b) {
        const long rb = long(reverseBits((unsigned long)b, mid));
        if (rb < b)
            continue; // swapped together with block rb
        for (long a = 0; a < side; ++a) {
            const long base = (a << high) | (b << q);
            const long partnerLow = (rb << q) | revLow[a];
            for (long c = 0; c < side; ++c) {
                const long i = base | c;
                const long r = (revLow[c] << high) | partnerLow;
                // Between two blocks every pair swaps; inside a block that
                // is its own partner, each pair once.
                if (b != rb || i < r) {
                    const double t = x[i];
                    x[i] = x[r] * scale;
                    x[r] = t * scale;
                } else if (i == r) {
                    x[i] *= scale;
                }
            }
        }
    }
}

// Length-2 butterflies on the pairs the split-radix index pattern leaves.
void lengthTwoButterflies(double* x, long n)
{
    long is = 0;
    long id = 4;
    do {
        for (long i0 = is; i0 < n; i0 += id) {
            const long i1 = i0 + 1;
            const double t = x[i0];
            x[i0] = t + x[i1];
            x[i1] = t - x[i1];
        }
        is = 2 * id - 2;
        id = 4 * id;
    } while (is < n);
}

// The forward L-shaped butterfly of one block of length n2 at x, for the
// first index of each quarter and the eighth points (no twiddles).
inline void forwardCorner(double* x, long n4, long n8)
{
    long i1 = 0;
    long i2 = i1 + n4;
    long i3 = i2 + n4;
    long i4 = i3 + n4;
    double t1 = x[i4] + x[i3];
    x[i4] -= x[i3];
    x[i3] = x[i1] - t1;
    x[i1] += t1;
    if (n4 != 1) {
        i1 += n8;
        i2 += n8;
        i3 += n8;
        i4 += n8;
        t1 = (x[i3] + x[i4]) / kSqrt2;
        const double t2 = (x[i3] - x[i4]) / kSqrt2;
        x[i4] = x[i2] - t1;
        x[i3] = -x[i2] - t1;
        x[i2] = x[i1] - t2;
        x[i1] += t2;
    }
}

// The forward L-shaped butterfly of one block for the index pair j - 1 and
// n4 - j + 1 of each quarter.
inline void forwardTwiddled(double* x, long n4, long j, const Twiddle& w)
{
    const long i1 = j - 1;
    const long i2 = i1 + n4;
    const long i3 = i2 + n4;
    const long i4 = i3 + n4;
    const long i5 = n4 - j + 1;
    const long i6 = i5 + n4;
    const long i7 = i6 + n4;
    const long i8 = i7 + n4;
    double t1 = x[i3] * w.c1 + x[i7] * w.s1;
    double t2 = x[i7] * w.c1 - x[i3] * w.s1;
    double t3 = x[i4] * w.c3 + x[i8] * w.s3;
    double t4 = x[i8] * w.c3 - x[i4] * w.s3;
    const double t5 = t1 + t3;
    const double t6 = t2 + t4;
    t3 = t1 - t3;
    t4 = t2 - t4;
    t2 = x[i6] + t6;
    x[i3] = t6 - x[i6];
    x[i8] = t2;
    t2 = x[i2] - t3;
    x[i7] = -x[i2] - t3;
    x[i4] = t2;
    t1 = x[i1] + t5;
    x[i6] = x[i1] - t5;
    x[i1] = t1;
    t1 = x[i5] + t4;
    x[i5] = x[i5] - t4;
    x[i2] = t1;
}

// The transpose of forwardCorner.
inline void inverseCorner(double* x, long n4, long n8)
{
    long i1 = 0;
    long i2 = i1 + n4;
    long i3 = i2 + n4;
    long i4 = i3 + n4;
    double t1 = x[i1] - x[i3];
    x[i1] += x[i3];
    x[i2] *= 2.0;
    x[i3] = t1 - 2.0 * x[i4];
    x[i4] = t1 + 2.0 * x[i4];
    if (n4 != 1) {
        i1 += n8;
        i2 += n8;
        i3 += n8;
        i4 += n8;
        t1 = (x[i2] - x[i1]) / kSqrt2;
        const double t2 = (x[i4] + x[i3]) / kSqrt2;
        x[i1] += x[i2];
        x[i2] = x[i4] - x[i3];
        x[i3] = 2.0 * (-t2 - t1);
        x[i4] = 2.0 * (-t2 + t1);
    }
}

// The transpose of forwardTwiddled.
inline void inverseTwiddled(double* x, long n4, long j, const Twiddle& w)
{
    const long i1 = j - 1;
    const long i2 = i1 + n4;
    const long i3 = i2 + n4;
    const long i4 = i3 + n4;
    const long i5 = n4 - j + 1;
    const long i6 = i5 + n4;
    const long i7 = i6 + n4;
    const long i8 = i7 + n4;
    double t1 = x[i1] - x[i6];
    x[i1] += x[i6];
    double t2 = x[i5] - x[i2];
    x[i5] += x[i2];
    const double t3 = x[i8] + x[i3];
    x[i6] = x[i8] - x[i3];
    double t4 = x[i4] + x[i7];
    x[i2] = x[i4] - x[i7];
    const double t5 = t1 - t4;
    t1 += t4;
    t4 = t2 - t3;
    t2 += t3;
    x[i3] = t5 * w.c1 + t4 * w.s1;
    x[i7] = -t4 * w.c1 + t5 * w.s1;
    x[i4] = t1 * w.c3 - t2 * w.s3;
    x[i8] = t2 * w.c3 + t1 * w.s3;
}

// A whole block of length n (bit-reversed input), stage by stage: the
// length-2 butterflies, then the L-shaped stages of lengths 4, 8, ..., n.
void forwardStages(double* x, long n)
{
    lengthTwoButterflies(x, n);
    for (long n2 = 4; n2 <= n; n2 <<= 1) {
        const long n4 = n2 >> 2;
        const long n8 = n2 >> 3;
        long is = 0;
        long id = n2 << 1;
        do {
            for (long i = is; i < n; i += id)
                forwardCorner(x + i, n4, n8);
            is = 2 * id - n2;
            id = 4 * id;
        } while (is < n);
        if (n8 < 2)
            continue;
        const Twiddle* tw = twiddles(n2);
        for (long j = 2; j <= n8; ++j) {
            const Twiddle w = tw[j - 1];
            is = 0;
            id = 2 * n2;
            do {
                for (long i = is; i < n; i += id)
                    forwardTwiddled(x + i, n4, j, w);
                is = 2 * id - n2;
                id = 4 * id;
            } while (is < n);
        }
    }
}

void forwardBlock(double* x, long n)
{
    if (n <= kLeafLength) {
        forwardStages(x, n);
        return;
    }
    forwardBlock(x, n / 2);
    forwardBlock(x + n / 2, n / 4);
    forwardBlock(x + 3 * (n / 4), n / 4);
    const long n4 = n >> 2;
    const long n8 = n >> 3;
    const Twiddle* tw = twiddles(n);
    forwardCorner(x, n4, n8);
    for (long j = 2; j <= n8; ++j)
        forwardTwiddled(x, n4, j, tw[j - 1]);
}

// The forward stages transposed, from the longest length down, then the
// length-2 butterflies.
void inverseStages(double* x, long n)
{
    for (long n2 = n; n2 >= 4; n2 >>= 1) {
        const long n4 = n2 >> 2;
        const long n8 = n4 >> 1;
        long is = 0;
        long id = n2 << 1;
        do {
            for (long i = is; i < n; i += id)
                inverseCorner(x + i, n4, n8);
            is = 2 * id - n2;
            id = 4 * id;
        } while (is < n - 1);
        if (n8 < 2)
            continue;
        const Twiddle* tw = twiddles(n2);
        for (long j = 2; j <= n8; ++j) {
            const Twiddle w = tw[j - 1];
            is = 0;
            id = 2 * n2;
            do {
                for (long i = is; i < n; i += id)
                    inverseTwiddled(x + i, n4, j, w);
                is = 2 * id - n2;
                id = 4 * id;
            } while (is < n - 1);
        }
    }
    lengthTwoButterflies(x, n);
}

void inverseBlock(double* x, long n)
{
    if (n <= kLeafLength) {
        inverseStages(x, n);
        return;
    }
    const long n4 = n >> 2;
    const long n8 = n >> 3;
    const Twiddle* tw = twiddles(n);
    inverseCorner(x, n4, n8);
    for (long j = 2; j <= n8; ++j)
        inverseTwiddled(x, n4, j, tw[j - 1]);
    inverseBlock(x, n / 2);
    inverseBlock(x + n / 2, n / 4);
    inverseBlock(x + 3 * (n / 4), n / 4);
}

} // namespace

bool isFftSize(long n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

void realfft_split(double* x, long n)
{
    if (!isFftSize(n))
        return;
    bitReverse(x, n, 1.0 / double(n));
    forwardBlock(x, n);
}

void irealfft_split(double* x, long n)
{
    if (!isFftSize(n))
        return;
    inverseBlock(x, n);
    bitReverse(x, n, 1.0);
}

void realfft_split_unshuffled(double* data, long n)
{
    if (!isFftSize(n))
        return;
    realfft_split(data, n);
    std::vector<double> packed(data, data + n);
    const long half = n / 2;
    data[0] = packed[0];
    data[1] = packed[size_t(half)];
    for (long k = 1; k < half; ++k) {
        data[2 * k] = packed[size_t(k)];
        data[2 * k + 1] = packed[size_t(n - k)];
    }
}

bool BinCompareAmount(const BinFreqInfo& a, const BinFreqInfo& b)
{
    return a.amount > b.amount;
}

bool BinCompareBin(const BinFreqInfo& a, const BinFreqInfo& b)
{
    return a.bin < b.bin;
}

std::int32_t ChoosePeakBin(const double* magnitudes, std::int32_t count, std::int32_t strongest)
{
    if (count <= 0 || strongest <= 0)
        return 0;
    // A NaN would break the ordering; it counts as no energy.
    auto amount = [magnitudes](std::int32_t k) { return std::isnan(magnitudes[k]) ? 0.0 : magnitudes[k]; };
    // The cut: the magnitude of the `strongest`-th strongest bin, found in
    // linear time (a 12 s take has half a million bins). Every bin above it
    // is among the strongest; of those equal to it, taking the lowest ones
    // is one of the orders the sort by amount allows.
    std::vector<double> sorted(static_cast<size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        sorted[size_t(k)] = amount(k);
    const size_t kept = size_t(std::min(count, strongest));
    std::nth_element(sorted.begin(), sorted.begin() + long(kept - 1), sorted.end(), std::greater<double>());
    const double cut = sorted[kept - 1];
    for (std::int32_t k = 0; k < count; ++k)
        if (amount(k) >= cut)
            return k;
    return 0;
}
