#include "formula/whole_power.h"

#include <atomic>
#include <cmath>

#include "whole_power_products.h"
#ifdef QPX_FMA_BUILD
#include "whole_power_fma.h"
#endif

namespace sentavo {

namespace {

using ProductPowerRoutine = double (*)(double, unsigned);

// Without FMA instructions std::fma is a slow library call; both routines give the same bits.
ProductPowerRoutine ChooseProductPower()
{
#ifdef QPX_FMA_BUILD
    __builtin_cpu_init();  // a first use inside another file's constructor may come before it
    if (__builtin_cpu_supports("fma"))
        return &ProductPowerWithFma;
#endif
    return &ProductPowerInRange;
}

double ChooseOnFirstUse(double x, unsigned n);

// Set on first use rather than by a constructor, which another file's constructor could precede.
std::atomic<ProductPowerRoutine> productPower{&ChooseOnFirstUse};

double ChooseOnFirstUse(double x, unsigned n)
{
    const ProductPowerRoutine routine = ChooseProductPower();
    productPower.store(routine, std::memory_order_relaxed);
    return routine(x, n);
}

double ProductPowerHere(double x, unsigned n) { return productPower.load(std::memory_order_relaxed)(x, n); }

}  // namespace

double WholePower(double x, double n)
{
    if (n == 2)
        return x * x;
    if (n >= kFirstProductExponent && n <= kLastProductExponent && n == std::floor(n))
        return ProductPowerHere(x, static_cast<unsigned>(n));
    return std::pow(x, n);
}

double ProductRangePower(double x, unsigned n) { return ProductPowerHere(x, n); }

}  // namespace sentavo
