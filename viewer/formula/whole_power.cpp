#include "formula/whole_power.h"

#include <cmath>

namespace sentavo {

namespace {

// The exponents the product path is checked for against an exact reference.
constexpr double kFirstProductExponent = 3;
constexpr double kLastProductExponent = 8;

// Below this magnitude the low parts of a product could fall into the subnormal range and
// lose the bits the single final rounding depends on.
constexpr double kSmallestProductResult = 0x1p-900;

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

// x^n for n >= 1 by squaring and multiplying.
DoubleDouble ProductPower(double x, unsigned n)
{
    DoubleDouble base{x, 0.0};
    DoubleDouble result{1.0, 0.0};
    for (;;) {
        if ((n & 1U) != 0)
            result = Multiply(result, base);
        n >>= 1U;
        if (n == 0)
            return result;
        base = Multiply(base, base);
    }
}

}  // namespace

double WholePower(double x, double n)
{
    if (n == 2)
        return x * x;
    if (n >= kFirstProductExponent && n <= kLastProductExponent && n == std::floor(n)) {
        const double power = ProductPower(x, static_cast<unsigned>(n)).hi;
        // NaN (an overflow inside the product) fails the comparison as well.
        if (std::fabs(power) >= kSmallestProductResult && std::isfinite(power))
            return power;
    }
    return std::pow(x, n);
}

}  // namespace sentavo
