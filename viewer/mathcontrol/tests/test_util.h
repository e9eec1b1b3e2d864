#pragma once
// Small builders and checks for the math control's array values.

#include <gtest/gtest.h>

#include <vector>

#include "mathcontrol/math_control.h"
#include "mathcontrol/variant.h"

namespace mctest {

using mathcontrol::DoubleArray;
using mathcontrol::Long;
using mathcontrol::Variant;
using mathcontrol::VariantArray;

inline Variant Arr(std::vector<double> values, Long lower = 0) { return Variant::Array(std::move(values), lower); }

inline Variant Untyped(std::vector<Variant> values, Long lower = 0)
{
    return Variant(VariantArray{lower, std::move(values)});
}

// The Double array a Variant holds, or a failure.
inline ::testing::AssertionResult IsArray(const Variant& v, std::vector<double> want, Long lower, double tol = 0)
{
    const DoubleArray* a = v.AsDoubleArray();
    if (!a) return ::testing::AssertionFailure() << "not a Double array";
    if (a->lower != lower) return ::testing::AssertionFailure() << "lower bound " << a->lower << ", want " << lower;
    if (a->values.size() != want.size())
        return ::testing::AssertionFailure() << "count " << a->values.size() << ", want " << want.size();
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double d = a->values[i] - want[i];
        if (!(d <= tol && -d <= tol))
            return ::testing::AssertionFailure() << "element " << i << " is " << a->values[i] << ", want " << want[i];
    }
    return ::testing::AssertionSuccess();
}

// The names every math control test reads unqualified, brought in with
// `using namespace mctest::common;`.
namespace common {
using mathcontrol::DoubleMatrix;
using mathcontrol::Integer;
using mathcontrol::Long;
using mathcontrol::MathControl;
using mathcontrol::MathStatus;
using mathcontrol::Variant;
using mathcontrol::VarType;
using mctest::Arr;
using mctest::IsArray;
using mctest::Untyped;
using V = std::vector<double>;

inline constexpr MathStatus kOk = MathStatus::Ok;

// The values of a Double array.
inline V Values(const Variant& v) { return v.AsDoubleArray()->values; }
}  // namespace common

}  // namespace mctest
