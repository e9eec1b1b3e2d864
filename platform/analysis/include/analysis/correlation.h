#pragma once
// Cross-correlation of two records of equal length.

#include <span>
#include <vector>

#include "analysis/status.h"

namespace analysis {

// Circular cross-correlation r(m) = (1/n) * sum over i of a(i) * b((i + m) mod n), m = 0 .. n - 1:
// r(m) is largest where b is a delayed by m. Short records are summed directly, longer ones go
// through one complex FFT of both records and one inverse. LengthMismatch for records of
// different lengths; two empty records give an empty result. out is written only on success.
Status CircularCrossCorrelation(std::span<const double> a, std::span<const double> b, std::vector<double>& out);

}  // namespace analysis
