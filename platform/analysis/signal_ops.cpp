/*
 * Builds sequences and reworks arrays element by element. Each function fills a local vector,
 * checks values with CheckValue and moves the vector into out only once the loop has finished. A
 * failure therefore leaves out as it was, and out may own the storage an input span views.
 */
#include "analysis/signal_ops.h"

#include <cmath>
#include <numbers>

namespace analysis {

Status Ramp(std::int64_t count, double first, double last, std::vector<double>& out)
{
    if (count < 0) return Status::InvalidArgument;
    if (count == 0) {
        out.clear();
        return Status::Ok;
    }
    const double step = (last - first) / static_cast<double>(count);
    std::vector<double> r(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Computed from the index, not by repeated addition, so rounding errors do not pile up
        // along the ramp.
        const double v = first + static_cast<double>(i) * step;
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[i] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

Status UnwrapPhase(std::span<const double> phase, std::vector<double>& out)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    std::vector<double> r(phase.size());
    double correction = 0;
    for (std::size_t i = 0; i < phase.size(); ++i) {
        if (Status s = CheckValue(phase[i]); s != Status::Ok) return s;
        if (i > 0) {
            const double step = phase[i] - phase[i - 1];
            // Steps compare raw samples, so correction carries earlier turns forward. Phases 3, -3
            // step by -6, which rounds to -1 turn; correction becomes 2 pi and the second sample
            // about 3.283.
            if (std::fabs(step) > std::numbers::pi) correction -= kTwoPi * std::round(step / kTwoPi);
        }
        const double v = phase[i] + correction;
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[i] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

}  // namespace analysis

namespace analysis {

Status ReadCurve(std::span<const double> curve, std::span<const double> positions, std::vector<double>& out)
{
    if (curve.empty()) return Status::EmptyInput;
    const double last = static_cast<double>(curve.size() - 1);
    std::vector<double> r(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const double p = positions[k];
        // NaN fails both comparisons below and would reach the integer cast, which is undefined
        // for it.
        if (std::isnan(p)) return Status::InvalidArgument;
        double v;
        if (p <= 0) {
            v = curve.front();
        } else if (p >= last) {
            v = curve.back();
        } else {
            // Here 0 < p < last, so i + 1 is a valid index. Curve 10, 20, 40 at 1.25 gives i = 1,
            // f = 0.25 and 25.
            const auto i = static_cast<std::size_t>(p);
            const double f = p - static_cast<double>(i);
            v = curve[i] + f * (curve[i + 1] - curve[i]);
        }
        if (Status s = CheckValue(v); s != Status::Ok) return s;
        r[k] = v;
    }
    out = std::move(r);
    return Status::Ok;
}

}  // namespace analysis
