// General array members: matching lengths, shaping, rotating, bin mapping, sums and moments.
#include <cmath>
#include <vector>

#include "analysis/array_ops.h"
#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// Beyond this many repeated multiplications a power is taken directly: the product would
// differ only in its last bits, and a huge exponent must not keep the caller waiting.
constexpr double kMaxRepeatedProducts = 1024;

// Splits the values at s and swaps the two pieces. The work runs on copies and output is assigned
// last, so input and output may be the same Variant.
MathStatus Rotate(const Variant& input, Variant& output, Long shift, bool left)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    std::vector<double> v;
    MC_TRY(in.Values(v));
    // Tested before the empty check, so an empty input with shift 0 succeeds and gives an empty
    // array.
    if (shift == 0) {
        output = NewArray(in.Lower(), std::move(v));
        return MathStatus::Ok;
    }
    const std::int64_t n = in.Count();
    if (n == 0) return MathStatus::DivisionByZero;
    // The remainder keeps the sign of shift, so a negative shift turns into a rotation the other
    // way. With n = 5, a left shift of -7 gives s = -2, then a right rotation by 2, then a left
    // rotation by 3: elements 3, 4, 0, 1, 2.
    std::int64_t s = static_cast<std::int64_t>(shift) % n;
    if (s < 0) {
        left = !left;
        s = -s;
    }
    // A right rotation by s is a left rotation by n - s: element LBound + s comes first.
    if (!left) s = (n - s) % n;
    std::vector<double> head, rest;
    MC_TRY(FromAnalysis(analysis::Subset(v, 0, static_cast<std::size_t>(s), head)));
    MC_TRY(FromAnalysis(analysis::Subset(v, static_cast<std::size_t>(s), static_cast<std::size_t>(n - s), rest)));
    const std::vector<double> parts[] = {rest, head};
    output = NewArray(in.Lower(), analysis::Join(parts));
    return MathStatus::Ok;
}

// pa(i) = x(i)^k for a whole k >= 1, as repeated products (or directly for huge k).
MathStatus PowerByProducts(const std::vector<double>& x, double k, std::vector<double>& p)
{
    // Starting from ones makes k passes give x^k; a k that was rounded down to 0 (from 0.5, say)
    // runs no pass and leaves every factor at 1.
    p.assign(x.size(), 1.0);
    if (k > kMaxRepeatedProducts) {
        for (std::size_t i = 0; i < x.size(); ++i) MC_TRY(Pow(x[i], k, p[i]));
        return MathStatus::Ok;
    }
    // Each pass multiplies the whole array by x once, with p as both factor and output. k is whole
    // and at most 1024 here, so the Double counter is exact.
    for (double j = 1; j <= k; ++j) MC_TRY(FromAnalysis(analysis::Multiply(p, x, p)));
    return MathStatus::Ok;
}

}  // namespace

MathStatus MathControl::ArrayAdjustIndex(Variant& a, Variant& b, Variant& result)
{
    ArrayIn A, B;
    MC_TRY(ArrayIn::Open(a, A));
    MC_TRY(ArrayIn::Open(b, B));
    // Bounds are copied out before Redim changes either Variant. When count and lower bound both
    // agree, neither array is touched, so an untyped array stays untyped.
    const auto lowerA = A.Lower(), countA = A.Count(), lowerB = B.Lower(), countB = B.Count();
    if (countA > countB) {
        MC_TRY(Redim(b, lowerA, countA));
    } else if (countB > countA) {
        // The shorter array also takes the longer one's lower bound: a as 1 To 3 and b as 0 To 4
        // make a 0 To 4.
        MC_TRY(Redim(a, lowerB, countB));
    } else if (lowerA != lowerB) {
        MC_TRY(Redim(b, lowerA, countA));
    }
    result = Variant();
    return MathStatus::Ok;
}

MathStatus MathControl::ArraySetDim(const Variant& source, Variant& target, Variant& result)
{
    ArrayIn s;
    MC_TRY(ArrayIn::Open(source, s));
    const auto lower = s.Lower(), count = s.Count();
    MC_TRY(Redim(target, lower, count));
    result = Variant();
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayShiftLeft(const Variant& input, Variant& output, Long shift)
{
    return Rotate(input, output, shift, true);
}

MathStatus MathControl::ArrayShiftRight(const Variant& input, Variant& output, Long shift)
{
    return Rotate(input, output, shift, false);
}

MathStatus MathControl::ArrayGetDisc(const Variant& spectrum, double fs, double f, Long& result)
{
    ArrayIn s;
    MC_TRY(ArrayIn::Open(spectrum, s));
    double q = 0;
    // Frequency 0 lands in the middle: with fs = 1000 and 1000 elements from 0, f = 0 gives bin
    // 500 and f = 100 gives 600. f = fs / 2 maps to LBound + count, one past the last element.
    MC_TRY(Div(fs / 2 + f, fs, q));
    double bin = 0;
    MC_TRY(Checked(q * static_cast<double>(s.Count()) + static_cast<double>(s.Lower()), bin));
    const auto r = runtime::ToLong(bin);
    if (!r) return MathStatus::Overflow;
    result = *r;
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayGetCont(const Variant& spectrum, double span, Long index, double& result)
{
    ArrayIn s;
    MC_TRY(ArrayIn::Open(spectrum, s));
    double q = 0;
    // Divides by the distance between the bounds, not the count, so the two end elements map
    // exactly to the two limits. For bounds 0 To 100 and span 400, index 75 gives 0.25 * 200 = 50.
    // The index is not checked against the bounds.
    MC_TRY(Div(static_cast<double>(index - s.Lower()), static_cast<double>(s.Upper() - s.Lower()), q));
    return Checked((q - 0.5) * (span / 2), result);
}

MathStatus MathControl::ArrayGetPart(const Variant& input, Variant& output, Long first, Long last)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    // Rejecting last < first here also keeps the size passed to reserve positive.
    if (last < first || !in.Holds(first) || !in.Holds(last)) return MathStatus::SubscriptOutOfRange;
    std::vector<double> part;
    part.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(last) - first + 1));
    // The 64-bit index can step past last even when last is the largest Long.
    for (std::int64_t i = first; i <= last; ++i) {
        double v = 0;
        MC_TRY(in.Get(i, v));
        part.push_back(v);
    }
    output = NewArray(in.Lower(), std::move(part));
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayMoment(const Variant& input, const Variant& k, const Variant* weights, Variant& result)
{
    ArrayIn in, w;
    MC_TRY(ArrayIn::Open(input, in));
    double power = 0;
    MC_TRY(ToNumber(k, power));
    if (weights) MC_TRY(ArrayIn::Open(*weights, w));
    double s = 0, sumW = 0;
    // Weights are read with the input's own indices, so they must cover its bounds; weights
    // outside them do not enter sumW.
    for (std::int64_t i = in.Lower(); i <= in.Upper(); ++i) {
        double x = 0, p = 0;
        MC_TRY(in.Get(i, x));
        MC_TRY(Pow(x, power, p));
        if (weights) {
            double wi = 0;
            MC_TRY(w.Get(i, wi));
            MC_TRY(Checked(s + wi * p, s));
            MC_TRY(Checked(sumW + wi, sumW));
        } else {
            MC_TRY(Checked(s + p, s));
        }
    }
    // Values 1, 2 with weights 1, 3 and k = 2 give (1 + 12) / 4 = 3.25.
    if (weights) MC_TRY(Div(s, sumW, s));
    result = Variant(s);
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayMoments(const Variant& input, Variant& output, Integer kMax, Variant& result)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    if (kMax < 0) return MathStatus::SubscriptOutOfRange;
    std::vector<double> x;
    MC_TRY(in.Values(x));
    std::vector<double> m(static_cast<std::size_t>(kMax) + 1, 0.0);
    m[0] = static_cast<double>(in.Count());
    // At the top of pass k, p holds x^k. Values 1, 2, 3 with kMax = 2 give the output 3, 6, 14.
    std::vector<double> p = x;
    for (int k = 1; k <= kMax; ++k) {
        MC_TRY(FromAnalysis(analysis::Sum(p, m[static_cast<std::size_t>(k)])));
        // Skipped on the last pass, so an overflow in the unneeded power kMax + 1 cannot fail the
        // call.
        if (k < kMax) MC_TRY(FromAnalysis(analysis::Multiply(p, x, p)));
    }
    output = NewArray(0, std::move(m));
    result = Variant();
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayMixMoment(Variant& a, Variant& b, const Variant& ka, const Variant& kb, Variant& result)
{
    double ea = 0, eb = 0;
    // Both exponents are read and checked before ArrayAdjustIndex may reshape a or b, so a bad
    // exponent leaves the arrays alone.
    MC_TRY(ToNumber(ka, ea));
    MC_TRY(ToNumber(kb, eb));
    MC_TRY(Check(ea));
    MC_TRY(Check(eb));
    Variant ignored;
    MC_TRY(ArrayAdjustIndex(a, b, ignored));
    ArrayIn A, B;
    // Opened only now, because the step above may have given either array new bounds and storage.
    MC_TRY(ArrayIn::Open(a, A));
    MC_TRY(ArrayIn::Open(b, B));
    std::vector<double> va, vb;
    MC_TRY(A.Values(va));
    MC_TRY(B.Values(vb));
    // An exponent of 0 or less skips PowerByProducts, and these ones stand as its factors, even
    // for zero samples.
    std::vector<double> pa(va.size(), 1.0), pb(vb.size(), 1.0);
    if (ea > 0) MC_TRY(PowerByProducts(va, runtime::RoundHalfEven(ea), pa));
    if (eb > 0) MC_TRY(PowerByProducts(vb, runtime::RoundHalfEven(eb), pb));
    std::vector<double> prod;
    MC_TRY(FromAnalysis(analysis::Multiply(pa, pb, prod)));
    double s = 0;
    MC_TRY(FromAnalysis(analysis::Sum(prod, s)));
    result = Variant(s);
    return MathStatus::Ok;
}

MathStatus MathControl::NumDDT(const Variant& input, Variant& output)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    std::vector<double> x;
    MC_TRY(in.Values(x));
    std::vector<double> d(x.size(), 0.0);
    // All differences are computed before output is reshaped, so an overflow leaves output
    // unchanged and output may be the input itself.
    for (std::size_t i = 1; i < x.size(); ++i) MC_TRY(Checked(x[i] - x[i - 1], d[i]));
    MC_TRY(Redim(output, in.Lower(), in.Count()));
    auto& out = output.AsDoubleArray()->values;
    // Starts at 1 because d[0] is only a placeholder; copying it would wipe the first element that
    // Redim kept.
    for (std::size_t i = 1; i < d.size(); ++i) out[i] = d[i];
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayDivide(Variant& array, double divisor)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(array, in));
    // Element by element, so the first element that cannot be divided names the failure.
    std::vector<double> x(static_cast<std::size_t>(in.Count()));
    for (std::int64_t k = 0; k < in.Count(); ++k) {
        double& v = x[static_cast<std::size_t>(k)];
        MC_TRY(in.Get(in.Lower() + k, v));
        MC_TRY(Div(v, divisor, v));
    }
    // Reached only when every division succeeded, so a failure leaves the array as it was.
    WriteBack(array, x);
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayNormalize(const Variant& input, Variant& output, double level)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    std::vector<double> x;
    MC_TRY(in.Values(x));
    if (x.empty()) return MathStatus::SubscriptOutOfRange;
    // Needs the empty check above, as it reads the first element.
    double m = std::fabs(x[0]);
    for (double v : x)
        if (std::fabs(v) > m) m = std::fabs(v);
    double factor = 0;
    // The largest magnitude becomes |level|: 1, -4, 2 with level 2 gives factor 0.5 and 0.5, -2,
    // 1. A negative level also flips the signs.
    MC_TRY(Div(level, m, factor));
    for (double& v : x) MC_TRY(Checked(v * factor, v));
    output = NewArray(in.Lower(), std::move(x));
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayFunctionSum(const Variant& input, Variant& result)
{
    ArrayIn in;
    double first = 0;
    // Reading the first element also catches an empty array. An unreadable element further on is
    // not covered here: it fails at Values and leaves result as it was.
    if (ArrayIn::Open(input, in) != MathStatus::Ok || in.Get(in.Lower(), first) != MathStatus::Ok) {
        result = Variant();
        return MathStatus::Ok;
    }
    std::vector<double> x;
    MC_TRY(in.Values(x));
    double s = 0;
    MC_TRY(FromAnalysis(analysis::Sum(x, s)));
    result = Variant(s);
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayNegative(Variant& array)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(array, in));
    std::vector<double> x;
    MC_TRY(in.Values(x));
    for (double& v : x) v = 0.0 - v;  // 0 - x keeps zeros positive
    // Written back only once all elements have been read, so a failed read changes nothing.
    WriteBack(array, x);
    return MathStatus::Ok;
}

}  // namespace mathcontrol
