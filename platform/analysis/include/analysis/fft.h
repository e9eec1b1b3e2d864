#pragma once
// Discrete Fourier transform of a complex array held as real and imaginary parts, in place.
//
// Fft is X(k) = sum over n of x(n) e^(-j 2 pi k n / N), unscaled; InverseFft is
// x(n) = (1/N) sum over k of X(k) e^(+j 2 pi k n / N), so InverseFft(Fft(x)) = x. Any length works:
// lengths made of the factors 2, 3 and 5 run directly, others through a chirp convolution of a
// 2-3-5 length, so every length costs O(N log N). The tables for a length are made on first use and
// kept in a small cache shared by all threads.
//
// Errors leave both arrays as they were: LengthMismatch when re and im differ in length,
// InvalidArgument for a NaN or an infinity among the inputs, Overflow when a result would not
// be finite, OutOfMemory when the work arrays for the length cannot be had. An empty array is a valid, empty transform.

#include <cstddef>
#include <span>

#include "analysis/status.h"

namespace analysis {

Status Fft(std::span<double> re, std::span<double> im);
Status InverseFft(std::span<double> re, std::span<double> im);

// The longest array either transform takes; longer ones fail with OutOfMemory.
inline constexpr std::size_t kMaxFftLength = std::size_t{1} << 24;

}  // namespace analysis
