#pragma once
// Complex arithmetic on scalars and on arrays held as real and imaginary parts. Phases are radians.

#include <span>
#include <vector>

#include "analysis/status.h"

namespace analysis {

// (re1 + j im1) * (re2 + j im2).
Status ComplexMultiply(double re1, double im1, double re2, double im2, double& re, double& im);
Status ComplexMultiply(std::span<const double> re1, std::span<const double> im1, std::span<const double> re2,
                       std::span<const double> im2, std::vector<double>& re, std::vector<double>& im);

// Magnitude and phase (atan2, in (-pi, pi]) of each element.
Status ToPolar(std::span<const double> re, std::span<const double> im, std::vector<double>& magnitude,
               std::vector<double>& phase);
// Real and imaginary part of magnitude * e^(j phase).
Status ToRect(std::span<const double> magnitude, std::span<const double> phase, std::vector<double>& re,
              std::vector<double>& im);

}  // namespace analysis
