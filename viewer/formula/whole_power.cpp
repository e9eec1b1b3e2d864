#include "formula/whole_power.h"

#include <cmath>

#include "whole_power_products.h"
#ifdef QPX_FMA_BUILD
#include "whole_power_fma.h"
#endif

namespace sentavo {

namespace {

// Without FMA instructions std::fma is a slow library call; both routines give the same bits.
WholePowerRoutine ChooseProductPower()
{
#ifdef QPX_FMA_BUILD
    __builtin_cpu_init();  // a first use inside another file's constructor may come before it
    if (__builtin_cpu_supports("fma"))
        return &ProductPowerWithFma;
#endif
    return &ProductPowerInRange;
}

}  // namespace

WholePowerRoutine ProductRangePower()
{
    static const WholePowerRoutine routine = ChooseProductPower();
    return routine;
}

double WholePower(double x, double n)
{
    if (n == 2)
        return x * x;
    if (n >= kFirstProductExponent && n <= kLastProductExponent && n == std::floor(n))
        return ProductRangePower()(x, n);
    return std::pow(x, n);
}

}  // namespace sentavo
