// Fixed point, linearisation and its inverse, interpolation of the calibration factor and the
// low-level sensitivity.
#include "internal.h"

#include <algorithm>
#include <cmath>

using namespace tessolin::detail;

namespace tessolin {

namespace {

// Evaluates a calibration set: fixed-point conversion, the linearity polynomial and its inverse,
// and magnitudes between table frequencies. Linearising uses the fixed-point form of the input to
// pick a point, then runs that point's polynomial on the input itself; the inverse calls it
// repeatedly. The searches expect levels and frequencies in ascending order. The sensitivity
// divides by the magnitude interpolated at the set's reference frequency.
constexpr double kFixedOne = 1073741824.0;       // 2^30
constexpr double kFixedUnit = 1.0 / 1073741824.0;  // 2^-30
// At this limit the scaled value is about 2147482574, under the int32 maximum of 2147483647, so
// the cast cannot overflow.
constexpr double kFixedLimit = 1.999999;

}  // namespace

std::int32_t ConvertToFixedPoint(double x, bool clip)
{
    // NaN would slip past both limit comparisons, and casting it is undefined, so it is refused
    // even when clip is set.
    if (std::isnan(x))
        ThrowError(ERR_FIXED_POINT_RANGE);
    if (x < -kFixedLimit) {
        if (!clip)
            ThrowError(ERR_FIXED_POINT_RANGE);
        x = -kFixedLimit;
    }
    if (x > kFixedLimit) {
        if (!clip)
            ThrowError(ERR_FIXED_POINT_RANGE);
        x = kFixedLimit;
    }
    // Truncation toward zero after adding one half: negative values are not rounded to nearest.
    return static_cast<std::int32_t>(x * kFixedOne + 0.5);
}

double ConvertFromFixedPoint(std::int32_t v)
{
    return v * kFixedUnit;
}

double KVTLinPolynomial(const CTessolin& set, double x, std::uint32_t point)
{
    const std::uint32_t descriptor = set.GetIntPolyDescr();
    const std::uint32_t type = TypeOf(descriptor);
    if (type != 1 && type != 2)
        ThrowError(ERR_POLYNOMIAL_TYPE);
    const std::uint32_t order = OrderOf(descriptor);
    // Coefficients 0.5 and 1 with order 1 and x = 0.5 give 0.5 + 0.5 = 1. An order above 2 ends in
    // error 32 from GetLinCoeff.
    double r = set.GetLinCoeff(point, 0) * kFixedUnit;
    double power = 1.0;
    for (std::uint32_t i = 1; i <= order; ++i) {
        power *= x;
        r += set.GetLinCoeff(point, i) * kFixedUnit * power;
    }
    return type == 2 ? std::sqrt(r) : r;
}

double KVTGetLinearized(const CTessolin& set, double x, bool clip)
{
    const std::uint32_t n = set.GetLinCalPointNumber();
    if (n == 0 || !(x >= 0))
        return x;
    // With clip set, the limit affects the choice of point alone; the polynomial still gets the
    // unclipped x.
    const std::int32_t c = ConvertToFixedPoint(x, clip);
    std::uint32_t point;
    if (c <= set.GetLinLevel(0)) {
        point = 0;
    } else if (c >= set.GetLinLevel(n - 1)) {
        point = n - 1;
    } else {
        // Finds the last point whose level is not above c: levels 10, 20, 30 and c = 25 give point
        // 1. Here n is at least 2, so n - 2 cannot wrap.
        point = 0;
        while (point < n - 2 && !(c < set.GetLinLevel(point + 1)))
            ++point;
    }
    return KVTLinPolynomial(set, x, point);
}

double KVTGetDelinearized(const CTessolin& set, double y, bool clip)
{
    double x = y;
    double d = 0;
    // Each round subtracts the residual from x. For a curve 1.1x and y = 1, x goes 1, 0.9, 0.91
    // and the residual shrinks tenfold each time.
    for (int round = 0; round < 100; ++round) {
        x -= d;
        d = KVTGetLinearized(set, x, clip) - y;
        if (std::fabs(d) <= 1e-10)
            return x;
    }
    ThrowError(ERR_NO_CONVERGENCE);
}

std::int32_t KVTGetAbsoCFMagnInterp(const CTessolin& set, float frequency, std::int32_t /*level*/,
                                    std::uint32_t channel)
{
    if (channel >= set.GetChannelNumber())
        ThrowError(ERR_INDEX_RANGE);
    // Only the first level's magnitude takes part.
    auto m = [&](std::uint32_t i) { return set.GetAbsoCFMagn(i, 0, channel); };
    const std::uint32_t n = set.GetAbsoReflFreqNumber();
    if (frequency <= set.GetAbsoReflFreq(0))
        return m(0);
    if (frequency >= set.GetAbsoReflFreq(n - 1))
        return m(n - 1);
    std::uint32_t i = 0;
    while (i + 2 < n && !(set.GetAbsoReflFreq(i + 1) > frequency))
        ++i;
    const float lower = set.GetAbsoReflFreq(i);
    if (frequency == lower)
        return m(i);
    // The distance is rounded to float, the rest is computed in double.
    const float distance = frequency - lower;
    const double t = distance / (static_cast<double>(set.GetAbsoReflFreq(i + 1)) - lower);
    if (!std::isfinite(t))
        ThrowError(ERR_FIXED_POINT_RANGE);
    // Widened to 64 bits, as the difference of two int32 values can overflow 32. Magnitudes 100
    // and 200 with t = 0.25 give 125.
    const std::int64_t m0 = m(i);
    const std::int64_t step = static_cast<std::int64_t>(static_cast<double>(m(i + 1) - m0) * t);
    const std::int64_t result = m0 + step;
    // Rounding the distance may leave t a hair outside [0, 1]; the result stays between the two entries.
    const std::int64_t lo = std::min<std::int64_t>(m0, m(i + 1));
    const std::int64_t hi = std::max<std::int64_t>(m0, m(i + 1));
    return static_cast<std::int32_t>(std::clamp(result, lo, hi));
}

double KVTGetLowLevelSens(const CTessolin& set, std::uint32_t type, double x, double y, std::uint32_t channel)
{
    // A channel out of range yields 0 here, whereas the interpolation throws for it.
    if (channel >= set.GetChannelNumber())
        return 0.0;
    double factor = 0;
    if (type == 0) {
        const double rNull = set.GetRNullRef(0);
        factor = rNull * x /
                 (static_cast<double>(set.GetRefTemperature()) * set.GetNRef(channel) * (rNull + 2 * x) * 0.00025852);
    } else if (type == 1) {
        factor = 0.1964636542;
    }
    const double magnitude = KVTGetAbsoCFMagnInterp(set, set.GetRefFrequency(), 0, channel) * kFixedUnit;
    return y / magnitude * factor;
}

}  // namespace tessolin
