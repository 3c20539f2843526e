#pragma once
// In-place split-radix FFT of real data (n a power of two, at least 2), and
// the bin records of the base-frequency estimate. These run on the GUI
// thread during sample analysis and are free to allocate.
//
// Packed spectrum order of the forward transform:
//   re(0), re(1), ..., re(n/2), im(n/2 - 1), ..., im(1)
// of X(k) = (1/n) * sum_j x_j * exp(-2 pi i j k / n).

#include <cstdint>

// Forward transform, scaled by 1/n, result in the packed order above.
void realfft_split(double* data, long n);
// Inverse of realfft_split, unscaled:
//   y_j = re(0) + (-1)^j re(n/2) + 2 sum_{k=1}^{n/2-1} (re(k) cos(2pi jk/n) - im(k) sin(2pi jk/n)),
// so realfft_split followed by irealfft_split gives the input back.
void irealfft_split(double* data, long n);
// realfft_split, then reordered into re(0), re(n/2), re(1), im(1), ...,
// re(n/2 - 1), im(n/2 - 1).
void realfft_split_unshuffled(double* data, long n);

// Any n that is not a power of two of at least 2 leaves the data untouched
// (a 1-value transform is its own result).
bool isFftSize(long n);

// One bin of a magnitude spectrum.
struct BinFreqInfo {
    std::int32_t bin = 0;
    double amount = 0.0; // magnitude
};

// Sort orders: strongest first, and lowest bin first.
bool BinCompareAmount(const BinFreqInfo& a, const BinFreqInfo& b);
bool BinCompareBin(const BinFreqInfo& a, const BinFreqInfo& b);

// The estimate's choice of bin: the lowest bin among the `strongest`
// largest magnitudes (all of them when there are fewer); 0 for no bins.
// Among equal magnitudes at the cut the choice is not fixed.
std::int32_t ChoosePeakBin(const double* magnitudes, std::int32_t count,
                           std::int32_t strongest = 50);
