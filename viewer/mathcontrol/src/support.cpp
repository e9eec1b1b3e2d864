/*
 * Bridges the control's Variant arrays and the plain double vectors the calculations work on.
 * ArrayIn::Open recognises a Double or a Variant array, Get and Values read it as doubles, and
 * WriteBack puts results into an existing array. Failures travel as MathStatus, into which
 * FromAnalysis translates the analysis library's own codes. Redim and the text helpers stand apart
 * from that path.
 */
#include "support.h"

#include <charconv>
#include <cstdlib>

namespace mathcontrol::detail {

MathStatus FromAnalysis(analysis::Status s)
{
    switch (s) {
    case analysis::Status::Ok: return MathStatus::Ok;
    case analysis::Status::OutOfRange: return MathStatus::SubscriptOutOfRange;
    case analysis::Status::DivisionByZero: return MathStatus::DivisionByZero;
    case analysis::Status::Overflow: return MathStatus::Overflow;
    case analysis::Status::OutOfMemory: return MathStatus::OutOfMemory;
    case analysis::Status::EmptyInput:
    case analysis::Status::LengthMismatch:
    case analysis::Status::InvalidArgument: return MathStatus::InvalidCall;
    }
    // Reached for a value outside the listed ones, which thus still counts as a failure.
    return MathStatus::InvalidCall;
}

MathStatus ToNumber(const Variant& v, double& out)
{
    const auto n = v.Number();
    if (!n) return MathStatus::TypeMismatch;
    out = *n;
    return MathStatus::Ok;
}

// The view points at the Variant's array without copying the elements, so that Variant must
// outlive it and not be reassigned while it is read. A failure leaves out untouched.
MathStatus ArrayIn::Open(const Variant& v, ArrayIn& out)
{
    ArrayIn a;
    if (const auto* d = v.AsDoubleArray()) {
        a.doubles_ = d;
        a.lower_ = d->lower;
        a.count_ = d->Count();
    } else if (const auto* u = v.AsVariantArray()) {
        a.variants_ = u;
        a.lower_ = u->lower;
        a.count_ = u->Count();
    } else {
        return MathStatus::TypeMismatch;
    }
    out = a;
    return MathStatus::Ok;
}

// i counts in the array's own bounds: with lower bound 1, index 3 is position 2. Elements of a
// Variant array are converted one at a time, so a single non-number fails only when it is read.
MathStatus ArrayIn::Get(std::int64_t i, double& out) const
{
    if (!Holds(i)) return MathStatus::SubscriptOutOfRange;
    const auto pos = static_cast<std::size_t>(i - lower_);
    if (doubles_) {
        out = doubles_->values[pos];
        return MathStatus::Ok;
    }
    return ToNumber(variants_->values[pos], out);
}

MathStatus ArrayIn::Values(std::vector<double>& out) const
{
    std::vector<double> r(static_cast<std::size_t>(count_));
    for (std::int64_t k = 0; k < count_; ++k) MC_TRY(Get(lower_ + k, r[static_cast<std::size_t>(k)]));
    // Handed over once complete, so a failing element leaves the caller's vector as it was.
    out = std::move(r);
    return MathStatus::Ok;
}

// A Double array takes over the new length and keeps its lower bound. A Variant array keeps its
// length, and surplus values are dropped. Anything else is left alone without a report.
void WriteBack(Variant& array, const std::vector<double>& values)
{
    if (auto* d = array.AsDoubleArray()) {
        d->values = values;
    } else if (auto* u = array.AsVariantArray()) {
        for (std::size_t k = 0; k < values.size() && k < u->values.size(); ++k) u->values[k] = Variant(values[k]);
    }
}

std::string WholeNumberText(std::int64_t v) { return std::to_string(v); }

// Rounds the decimal text, half away from zero, instead of the binary value: 2.675 with 2 decimals
// reads as 2.67500000000000 and gives 2.68.
std::string FormatFixed(double value, int minIntDigits, int decimals)
{
    // 15 significant digits as decimal text: d.dddddddddddddde[+-]x
    // (to_chars, unlike printf, never takes the decimal point from the process locale)
    char buf[64];
    const auto conv = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
    *conv.ptr = '\0';
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;

    // digits stand for 0.d1d2d3... * 10^point
    int point = exponent + 1;
    // Small values need their leading zeros: 0.00123 has point = -2, so the digits become 00123...
    // with point 0.
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    const int kept = point + decimals;
    // Makes sure the digit that decides the rounding exists.
    if (static_cast<int>(digits.size()) < kept + 1) digits.append(static_cast<std::size_t>(kept + 1 - static_cast<int>(digits.size())), '0');
    const bool roundUp = digits[static_cast<std::size_t>(kept)] >= '5';
    digits.resize(static_cast<std::size_t>(kept));
    if (roundUp) {
        int k = kept - 1;
        for (; k >= 0; --k) {
            if (digits[static_cast<std::size_t>(k)] == '9') {
                digits[static_cast<std::size_t>(k)] = '0';
            } else {
                ++digits[static_cast<std::size_t>(k)];
                break;
            }
        }
        // The carry ran past the front: 9.996 with 2 decimals goes from 999 to 000, then 1000 with
        // point 2, giving 10.00.
        if (k < 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        }
    }
    std::string intPart = digits.substr(0, static_cast<std::size_t>(point));
    const std::string fracPart = digits.substr(static_cast<std::size_t>(point));
    const auto firstNonZero = intPart.find_first_not_of('0');
    // Zeros are stripped first so that minIntDigits alone decides: 0.5 gives .5 for 0 and 0.5 for
    // 1.
    intPart = firstNonZero == std::string::npos ? std::string() : intPart.substr(firstNonZero);
    if (static_cast<int>(intPart.size()) < minIntDigits)
        intPart.insert(0, static_cast<std::size_t>(minIntDigits - static_cast<int>(intPart.size())), '0');

    // The sign comes from the unrounded value, so -0.001 with 2 decimals gives -0.00.
    std::string text = value < 0 ? "-" : "";
    text += intPart;
    if (decimals > 0) text += "." + fracPart;
    return text;
}

}  // namespace mathcontrol::detail

namespace mathcontrol::detail {

// Keeps existing elements by position and fills new ones with 0: values 1, 2, 3 from index 0, set
// to lower 1 and count 4, become 1, 2, 3, 0 at indices 1 to 4. count must not be negative.
MathStatus Redim(Variant& v, std::int64_t lower, std::int64_t count)
{
    if (v.IsEmpty()) {
        v = NewArray(lower, std::vector<double>(static_cast<std::size_t>(count), 0.0));
        return MathStatus::Ok;
    }
    auto* d = v.AsDoubleArray();
    if (!d) return MathStatus::TypeMismatch;
    d->lower = static_cast<Long>(lower);
    d->values.resize(static_cast<std::size_t>(count), 0.0);
    return MathStatus::Ok;
}

}  // namespace mathcontrol::detail
