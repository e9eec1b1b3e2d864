#include "fourier.h"

#include <algorithm>

#include "analysis/fft.h"
#include "analysis/signal_ops.h"
#include "support.h"

namespace mathcontrol::detail {

// Swapping real and imaginary parts turns the library's e^(-j) transform into the e^(+j) one
// and its inverse into the e^(-j) one with 1/N.
MathStatus ControlFft(std::vector<double>& re, std::vector<double>& im)
{
    return FromAnalysis(analysis::Fft(im, re));
}

MathStatus ControlInverseFft(std::vector<double>& re, std::vector<double>& im)
{
    return FromAnalysis(analysis::InverseFft(im, re));
}

MathStatus FlipHalves(std::vector<double>& x)
{
    if (x.size() % 2 != 0) return MathStatus::SubscriptOutOfRange;
    std::rotate(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2), x.end());
    return MathStatus::Ok;
}

MathStatus CentredFrequencies(std::size_t n, std::vector<double>& out)
{
    return FromAnalysis(analysis::Ramp(static_cast<std::int64_t>(n), -0.5, 0.5, out));
}

}  // namespace mathcontrol::detail
