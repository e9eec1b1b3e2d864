#pragma once
// Generated sequences and phase continuation.

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/status.h"

namespace analysis {

// count values first, first + step, ... with step = (last - first) / count: the step is exclusive,
// so last itself is not reached (count 4 from 0 to 1 gives 0, 0.25, 0.5, 0.75). Equal first and
// last give count copies of that value. count 0 gives an empty array; a negative count is an
// InvalidArgument.
Status Ramp(std::int64_t count, double first, double last, std::vector<double>& out);

// Removes the 2 pi jumps of a phase array (radians): wherever consecutive samples differ by more
// than pi, the following samples are shifted by the whole number of turns that brings the step
// back into [-pi, pi]. The first sample is kept.
Status UnwrapPhase(std::span<const double> phase, std::vector<double>& out);

// The curve read at each fractional position (0 is its first element), linear between elements
// and held at the first and last element beyond them. EmptyInput for an empty curve,
// InvalidArgument for a NaN position.
Status ReadCurve(std::span<const double> curve, std::span<const double> positions, std::vector<double>& out);

}  // namespace analysis
