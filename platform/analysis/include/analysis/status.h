#pragma once
// Outcome of an analysis operation. Operations never throw for bad input and never hand back a
// non-finite value made from finite inputs: such a result is reported as Overflow (an infinity)
// or InvalidArgument (a NaN, e.g. a NaN among the inputs).

#include <cmath>

namespace analysis {

enum class Status {
    Ok,
    EmptyInput,       // the operation needs at least one element
    LengthMismatch,   // element-wise operation on arrays of different lengths
    OutOfRange,       // a start or length outside the array
    DivisionByZero,
    Overflow,
    InvalidArgument,
    OutOfMemory,      // the work arrays for this length cannot be had
};

// Classifies one computed value.
inline Status CheckValue(double v) {
    if (std::isnan(v)) return Status::InvalidArgument;
    if (std::isinf(v)) return Status::Overflow;
    return Status::Ok;
}

}  // namespace analysis
