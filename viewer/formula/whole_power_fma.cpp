// The product path built with FMA instructions: std::fma becomes one instruction instead of a
// library call. Called only where the processor has them.
#include "whole_power_fma.h"

#include "whole_power_products.h"

namespace sentavo {

double ProductPowerWithFma(double x, double n) { return ProductPowerInRange(x, n); }

}  // namespace sentavo
