#pragma once

namespace sentavo {

// ProductPower compiled for processors with FMA instructions.
double ProductPowerWithFma(double x, double n);

}  // namespace sentavo
