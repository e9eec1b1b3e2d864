/*
 * Reduces a sample array to its mean, spread or root mean square. MeanAndStdDev builds on Mean,
 * which also rejects empty input before any division by the size. Outputs are assigned only after
 * the last check passes.
 */
#include "analysis/statistics.h"

#include <cmath>

#include "analysis/array_ops.h"

namespace analysis {

Status Mean(std::span<const double> x, double& mean)
{
    if (x.empty()) return Status::EmptyInput;
    double sum = 0;
    if (Status s = Sum(x, sum); s != Status::Ok) return s;
    const double m = sum / static_cast<double>(x.size());
    if (Status s = CheckValue(m); s != Status::Ok) return s;
    mean = m;
    return Status::Ok;
}

Status MeanAndStdDev(std::span<const double> x, double& mean, double& stdDev)
{
    double m = 0;
    if (Status s = Mean(x, m); s != Status::Ok) return s;
    double squares = 0;
    // Needs the finished mean, hence a second pass. For 1, 3 the mean is 2, squares reaches 2 and
    // the deviation is 1.
    for (double v : x) {
        const double d = v - m;
        squares += d * d;
    }
    const double sd = std::sqrt(squares / static_cast<double>(x.size()));
    if (Status s = CheckValue(sd); s != Status::Ok) return s;
    mean = m;
    stdDev = sd;
    return Status::Ok;
}

Status Rms(std::span<const double> x, double& rms)
{
    if (x.empty()) return Status::EmptyInput;
    double squares = 0;
    for (double v : x) squares += v * v;
    const double r = std::sqrt(squares / static_cast<double>(x.size()));
    // An infinity or NaN from the loop survives the root, so one check covers it.
    if (Status s = CheckValue(r); s != Status::Ok) return s;
    rms = r;
    return Status::Ok;
}

}  // namespace analysis
