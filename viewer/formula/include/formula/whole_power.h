#pragma once
// Powers with a whole exponent, as the "^" operator computes them once its domain is checked.

namespace sentavo {

// The whole exponents computed as products; the others are std::pow's.
constexpr unsigned kFirstProductExponent = 3;
constexpr unsigned kLastProductExponent = 8;

// x^n, never further from the exact power than std::pow(x, n): x*x for n = 2 (one correctly
// rounded product), a product carried with about 100 bits and rounded once for n = 3 to 8, and
// std::pow for every other n and wherever the result is near the ends of the double range.
double WholePower(double x, double n);

// The routine WholePower uses for an n from kFirstProductExponent to kLastProductExponent, for
// callers that know n beforehand: the same bits, without the tests of n.
using WholePowerRoutine = double (*)(double x, double n);
WholePowerRoutine ProductRangePower();

}  // namespace sentavo
