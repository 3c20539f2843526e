#include "sound/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

void bitReverse(double* x, long n)
{
    long j = 0;
    for (long i = 0; i < n - 1; ++i) {
        if (i < j)
            std::swap(x[i], x[j]);
        long k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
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

} // namespace

bool isFftSize(long n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

void realfft_split(double* x, long n)
{
    if (!isFftSize(n))
        return;

    bitReverse(x, n);
    lengthTwoButterflies(x, n);

    // L-shaped butterflies, stage lengths 4, 8, ..., n.
    long n2 = 2;
    for (long k = n; k > 2; k >>= 1) {
        n2 <<= 1;
        const long n4 = n2 >> 2;
        const long n8 = n2 >> 3;
        const double e = 2.0 * M_PI / double(n2);

        long is = 0;
        long id = n2 << 1;
        do {
            for (long i = is; i < n; i += id) {
                long i1 = i;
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
            is = 2 * id - n2;
            id = 4 * id;
        } while (is < n);

        for (long j = 2; j <= n8; ++j) {
            const double a = e * double(j - 1);
            const double cc1 = std::cos(a);
            const double ss1 = std::sin(a);
            const double cc3 = std::cos(3.0 * a);
            const double ss3 = std::sin(3.0 * a);
            is = 0;
            id = 2 * n2;
            do {
                for (long i = is; i < n; i += id) {
                    const long i1 = i + j - 1;
                    const long i2 = i1 + n4;
                    const long i3 = i2 + n4;
                    const long i4 = i3 + n4;
                    const long i5 = i + n4 - j + 1;
                    const long i6 = i5 + n4;
                    const long i7 = i6 + n4;
                    const long i8 = i7 + n4;
                    double t1 = x[i3] * cc1 + x[i7] * ss1;
                    double t2 = x[i7] * cc1 - x[i3] * ss1;
                    double t3 = x[i4] * cc3 + x[i8] * ss3;
                    double t4 = x[i8] * cc3 - x[i4] * ss3;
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
                is = 2 * id - n2;
                id = 4 * id;
            } while (is < n);
        }
    }

    const double scale = 1.0 / double(n);
    for (long i = 0; i < n; ++i)
        x[i] *= scale;
}

void irealfft_split(double* x, long n)
{
    if (!isFftSize(n))
        return;

    // The forward stages transposed, from the longest length down.
    long n2 = n << 1;
    for (long k = n; k > 2; k >>= 1) {
        long is = 0;
        long id = n2;
        n2 >>= 1;
        const long n4 = n2 >> 2;
        const long n8 = n4 >> 1;
        const double e = 2.0 * M_PI / double(n2);
        do {
            for (long i = is; i < n; i += id) {
                long i1 = i;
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
            is = 2 * id - n2;
            id = 4 * id;
        } while (is < n - 1);

        for (long j = 2; j <= n8; ++j) {
            const double a = e * double(j - 1);
            const double cc1 = std::cos(a);
            const double ss1 = std::sin(a);
            const double cc3 = std::cos(3.0 * a);
            const double ss3 = std::sin(3.0 * a);
            is = 0;
            id = 2 * n2;
            do {
                for (long i = is; i < n; i += id) {
                    const long i1 = i + j - 1;
                    const long i2 = i1 + n4;
                    const long i3 = i2 + n4;
                    const long i4 = i3 + n4;
                    const long i5 = i + n4 - j + 1;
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
                    x[i3] = t5 * cc1 + t4 * ss1;
                    x[i7] = -t4 * cc1 + t5 * ss1;
                    x[i4] = t1 * cc3 - t2 * ss3;
                    x[i8] = t2 * cc3 + t1 * ss3;
                }
                is = 2 * id - n2;
                id = 4 * id;
            } while (is < n - 1);
        }
    }

    lengthTwoButterflies(x, n);
    bitReverse(x, n);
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
