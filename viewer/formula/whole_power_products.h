#pragma once
// Whole powers as products carried with about 100 bits and rounded once. Included by the two
// files that compile it with and without FMA instructions: internal linkage keeps the two
// copies apart, so the linker cannot hand one file's code to the other.

#include <cmath>

namespace sentavo {
namespace {

// A value as the unevaluated sum hi + lo with |lo| at most half an ulp of hi.
struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b)
{
    const double product = a.hi * b.hi;
    // fma gives the rounding error of the product exactly.
    double error = std::fma(a.hi, b.hi, -product);
    error += a.hi * b.lo + a.lo * b.hi;
    const double sum = product + error;
    return {sum, error - (sum - product)};
}

// x^3 = (p + e) x with x^2 = p + e exactly: one rounding of p x + e x, where e x itself is
// off by at most 2^-106 of the result.
double Cube(double x)
{
    const double p = x * x;
    const double e = std::fma(x, x, -p);
    return std::fma(p, x, e * x);
}

// Below this magnitude the low parts of a product could fall into the subnormal range and
// lose the bits the single final rounding depends on.
constexpr double kSmallestProductResult = 0x1p-900;

// x^n for n >= 3 by squaring and multiplying.
double ProductPower(double x, unsigned n)
{
    if (n == 3)
        return Cube(x);
    DoubleDouble base{x, 0.0};
    DoubleDouble result{1.0, 0.0};
    for (;;) {
        if ((n & 1U) != 0)
            result = Multiply(result, base);
        n >>= 1U;
        if (n == 0)
            return result.hi;
        base = Multiply(base, base);
    }
}

// x^n for a whole n from 3 to 8; pow where the result nears the ends of the double range.
double ProductPowerInRange(double x, double n)
{
    const double power = ProductPower(x, static_cast<unsigned>(n));
    // NaN (an overflow inside the product) fails the comparison as well.
    if (std::fabs(power) >= kSmallestProductResult && std::isfinite(power))
        return power;
    return std::pow(x, n);
}

}  // namespace
}  // namespace sentavo
