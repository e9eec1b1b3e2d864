/*
 * Finds the largest and smallest element and their first positions in one pass, writing the result
 * only on success.
 */
#include "analysis/extrema.h"

#include <cmath>

namespace analysis {

Status FindExtrema(std::span<const double> x, Extrema& out)
{
    if (x.empty()) return Status::EmptyInput;
    Extrema e{x[0], x[0], 0, 0};
    // Starts at 0, not 1, so that a NaN in x[0] is refused too.
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double v = x[k];
        if (std::isnan(v)) return Status::InvalidArgument;
        // strict comparisons keep the first of equal elements
        if (v > e.max) {
            e.max = v;
            e.maxIndex = k;
        }
        if (v < e.min) {
            e.min = v;
            e.minIndex = k;
        }
    }
    out = e;
    return Status::Ok;
}

}  // namespace analysis
