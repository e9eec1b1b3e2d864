#pragma once
// Descriptive statistics of a sample array.

#include <span>

#include "analysis/status.h"

namespace analysis {

// Arithmetic mean, summed in index order. EmptyInput for no elements.
Status Mean(std::span<const double> x, double& mean);

// Mean and population standard deviation sqrt(sum((x - mean)^2) / n): the spread of the samples
// themselves, not an estimate of a parent population. A single element has deviation 0.
Status MeanAndStdDev(std::span<const double> x, double& mean, double& stdDev);

// Root mean square sqrt(sum(x^2) / n), summed in index order. EmptyInput for no elements.
Status Rms(std::span<const double> x, double& rms);

}  // namespace analysis
