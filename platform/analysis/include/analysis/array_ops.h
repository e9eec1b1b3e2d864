#pragma once
// Whole-array arithmetic. Every element-wise operation works by position (element 0 with element 0),
// needs arrays of equal length and writes a new array; out may be one of the inputs.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/status.h"

namespace analysis {

// Sum in index order (the order matters for the last bits; callers rely on it).
Status Sum(std::span<const double> x, double& sum);

// length elements from position start (0-based). OutOfRange when the part does not lie inside x.
Status Subset(std::span<const double> x, std::size_t start, std::size_t length, std::vector<double>& out);

// The arrays one after another.
std::vector<double> Join(std::span<const std::vector<double>> parts);

std::vector<double> Filled(std::size_t count, double value);

Status Add(std::span<const double> a, std::span<const double> b, std::vector<double>& out);
Status Subtract(std::span<const double> a, std::span<const double> b, std::vector<double>& out);
Status Multiply(std::span<const double> a, std::span<const double> b, std::vector<double>& out);
// DivisionByZero at the first zero divisor.
Status Divide(std::span<const double> a, std::span<const double> b, std::vector<double>& out);
// x * factor + offset.
Status Scale(std::span<const double> x, double factor, double offset, std::vector<double>& out);

// 1 - x(i) / x(last) for every element: applied to running sums of a histogram, the share of the
// total that lies above each bin (the last gives 0). EmptyInput for no elements, DivisionByZero
// when the last element is 0.
Status ComplementOfLast(std::span<const double> x, std::vector<double>& out);

}  // namespace analysis
