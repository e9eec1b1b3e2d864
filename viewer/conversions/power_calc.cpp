/*
 * Converts with natural logarithms divided by ln 10; the factor 1000 between W and mW is +30 dB
 * one way and -3 in the exponent the other.
 */
#include "conversions/power_calc.h"

#include <cmath>

namespace sentavo::SpecialCalc {

double PowerWTodBm(double powerW)
{
    // Keeps the logarithm finite: 10 * (-100) + 30 = -970. Smaller positive powers are not raised,
    // so 1e-120 gives -1170.
    if (powerW <= 0) powerW = 1e-100;
    return 10.0 * std::log(powerW) / std::log(10.0) + 30.0;
}

double PowerdBmToW(double leveldBm) { return std::pow(10.0, leveldBm / 10.0 - 3.0); }

void ArrayWTodBm(std::span<double> values)
{
    for (double& v : values) v = PowerWTodBm(std::fabs(v));
}

}  // namespace sentavo::SpecialCalc
