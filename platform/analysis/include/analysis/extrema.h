#pragma once
// Largest and smallest element of an array.

#include <cstddef>
#include <span>

#include "analysis/status.h"

namespace analysis {

struct Extrema {
    double max = 0;
    double min = 0;
    std::size_t maxIndex = 0;  // position of the first element equal to max
    std::size_t minIndex = 0;  // position of the first element equal to min
};

// EmptyInput for no elements, InvalidArgument for a NaN among them; out is then left as it was.
Status FindExtrema(std::span<const double> x, Extrema& out);

}  // namespace analysis
