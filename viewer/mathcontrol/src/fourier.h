#pragma once
// The control's own transform pair and spectrum helpers, shared by the shifting, noise and
// correlation members.
//
// The control's forward transform is the unscaled e^(+j 2 pi k n / N) kernel and its inverse the
// e^(-j) kernel with 1/N: with these, turning the centred spectrum's phase by
// +2 pi * shift * f delays the record by shift samples, and the phase slope of
// conj(F(a)) * F(b) over f measures b's delay against a. The usual e^(-j) forward transform
// would turn both signs around.

#include <vector>

#include "mathcontrol/math_control.h"

namespace mathcontrol::detail {

// In place; re and im of equal length (else InvalidCall).
MathStatus ControlFft(std::vector<double>& re, std::vector<double>& im);
MathStatus ControlInverseFft(std::vector<double>& re, std::vector<double>& im);

// Swaps the halves of an even-length array: the half that starts half way comes first. An odd
// length fails with SubscriptOutOfRange, the array unchanged.
MathStatus FlipHalves(std::vector<double>& x);

// n values from -0.5 in steps of 1 / n: the frequency of each bin of a flipped spectrum, in
// units of the sample rate.
MathStatus CentredFrequencies(std::size_t n, std::vector<double>& out);

}  // namespace mathcontrol::detail
