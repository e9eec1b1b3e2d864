/*
 * Multiplies a signal in place by a window shape computed from each element's index and the
 * signal's length, after checking that all samples are finite.
 */
#include "analysis/window.h"

#include <cmath>
#include <numbers>

namespace analysis {

namespace {

double WindowValue(WindowType type, std::size_t i, std::size_t n)
{
    // Dividing by n rather than n - 1 makes the window periodic: with n = 8 the peak falls on i =
    // 4.
    const double x = static_cast<double>(i) / static_cast<double>(n);
    const double a = 2 * std::numbers::pi * x;
    switch (type) {
    case WindowType::Triangular: return 1 - std::fabs(2 * x - 1);
    case WindowType::Hann: return 0.5 - 0.5 * std::cos(a);
    case WindowType::Hamming: return 0.54 - 0.46 * std::cos(a);
    case WindowType::BlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    }
    return 1;
}

}  // namespace

Status ApplyWindow(std::span<double> x, WindowType type)
{
    // A separate pass, so a refused signal is left wholly unscaled.
    for (double v : x)
        if (!std::isfinite(v)) return Status::InvalidArgument;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= WindowValue(type, i, x.size());
    return Status::Ok;
}

}  // namespace analysis
