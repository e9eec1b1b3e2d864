#pragma once
// Checked arithmetic and array access shared by the method bodies. Doubles do not trap here, so
// every operation that the control's runtime would have stopped on (overflow, division by zero,
// logarithm or root of a bad value, a subscript outside the bounds, a value that is no number)
// is turned into that status instead of a non-finite value or an out-of-bounds access.

#include <initializer_list>
#include <utility>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/status.h"
#include "mathcontrol/math_control.h"

namespace mathcontrol::detail {

#define MC_TRY(expr)                                                      \
    do {                                                                  \
        if (::mathcontrol::MathStatus s_ = (expr); s_ != ::mathcontrol::MathStatus::Ok) return s_; \
    } while (0)

// NaN: an invalid argument; an infinity: an overflow.
inline MathStatus Check(double v)
{
    if (std::isnan(v)) return MathStatus::InvalidCall;
    if (std::isinf(v)) return MathStatus::Overflow;
    return MathStatus::Ok;
}

inline MathStatus Checked(double v, double& out)
{
    MC_TRY(Check(v));
    out = v;
    return MathStatus::Ok;
}

inline MathStatus Div(double a, double b, double& out)
{
    if (b == 0) return MathStatus::DivisionByZero;
    return Checked(a / b, out);
}

// The language's power operator: 0 to a negative power divides by zero, a negative base to a
// fractional power is an invalid argument.
inline MathStatus Pow(double x, double k, double& out)
{
    if (x == 0 && k < 0) return MathStatus::DivisionByZero;
    return Checked(std::pow(x, k), out);
}

inline MathStatus Log10(double x, double& out)
{
    if (!(x > 0)) return MathStatus::InvalidCall;
    return Checked(std::log(x) / std::log(10.0), out);
}

inline MathStatus Sqrt(double x, double& out)
{
    if (!(x >= 0)) return MathStatus::InvalidCall;
    return Checked(std::sqrt(x), out);
}

MathStatus FromAnalysis(analysis::Status s);

// The number a scalar Variant stands for; TypeMismatch for text that is no number and arrays.
MathStatus ToNumber(const Variant& v, double& out);

// A read view of a one-dimensional array Variant of any element type.
class ArrayIn {
public:
    // TypeMismatch unless v holds a one-dimensional array.
    static MathStatus Open(const Variant& v, ArrayIn& out);
    // Opens each array of a member's inputs in turn; the first that fails gives the status.
    static MathStatus Open(std::initializer_list<std::pair<const Variant&, ArrayIn&>> arrays)
    {
        for (const auto& [v, out] : arrays)
            if (const MathStatus s = Open(v, out); s != MathStatus::Ok)
                return s;
        return MathStatus::Ok;
    }

    std::int64_t Lower() const { return lower_; }
    std::int64_t Upper() const { return lower_ + count_ - 1; }
    std::int64_t Count() const { return count_; }
    bool Holds(std::int64_t i) const { return i >= lower_ && i <= Upper(); }
    // SubscriptOutOfRange outside the bounds, TypeMismatch for an element that is no number.
    MathStatus Get(std::int64_t i, double& out) const;
    // All elements in order.
    MathStatus Values(std::vector<double>& out) const;
    // The elements of several arrays in turn; the first that fails gives the status.
    static MathStatus Values(std::initializer_list<std::pair<const ArrayIn&, std::vector<double>&>> arrays)
    {
        for (const auto& [in, out] : arrays)
            if (const MathStatus s = in.Values(out); s != MathStatus::Ok)
                return s;
        return MathStatus::Ok;
    }

private:
    const DoubleArray* doubles_ = nullptr;
    const VariantArray* variants_ = nullptr;
    std::int64_t lower_ = 0;
    std::int64_t count_ = 0;
};

// Writes new element values, in order, into an array Variant of the same count, keeping its
// element kind (elements of an untyped array become Doubles).
void WriteBack(Variant& array, const std::vector<double>& values);

// Text of a whole number without blanks.
std::string WholeNumberText(std::int64_t v);

// value with 15 significant digits, rounded half away from zero to `decimals` places, with at
// least `minIntDigits` integer digits; "." as the decimal point whatever the process locale. A
// negative value keeps its sign even when it rounds to zero.
std::string FormatFixed(double value, int minIntDigits, int decimals);

}  // namespace mathcontrol::detail

namespace mathcontrol::detail {

// Re-dimensions v as a Double array lower .. lower + count - 1, its values kept by position and
// new elements 0; Empty becomes a fresh zero array. TypeMismatch for anything else.
MathStatus Redim(Variant& v, std::int64_t lower, std::int64_t count);

inline Variant NewArray(std::int64_t lower, std::vector<double> values)
{
    return Variant(DoubleArray{static_cast<Long>(lower), std::move(values)});
}

}  // namespace mathcontrol::detail
