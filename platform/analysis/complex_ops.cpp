/*
 * Multiplies complex numbers held as separate real and imaginary parts, and converts arrays of
 * them to and from magnitude and phase. Both conversions hand a small function to Pairwise, and
 * the array product calls the scalar one for each element. Results gather in locals and reach the
 * caller only after every value has passed CheckValue, so a failure leaves the caller's outputs as
 * they were.
 */
#include "analysis/complex_ops.h"

#include <cmath>

namespace analysis {

namespace {

Status Check2(double a, double b)
{
    if (Status s = CheckValue(a); s != Status::Ok) return s;
    return CheckValue(b);
}

template <typename Op>
Status Pairwise(std::span<const double> x, std::span<const double> y, std::vector<double>& outA,
                std::vector<double>& outB, Op op)
{
    if (x.size() != y.size()) return Status::LengthMismatch;
    std::vector<double> a(x.size()), b(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        op(x[i], y[i], a[i], b[i]);
        if (Status s = Check2(a[i], b[i]); s != Status::Ok) return s;
    }
    outA = std::move(a);
    outB = std::move(b);
    return Status::Ok;
}

}  // namespace

Status ComplexMultiply(double re1, double im1, double re2, double im2, double& re, double& im)
{
    // For (1 + 2j)(3 + 4j) this is 3 - 8 = -5, and the imaginary part is 4 + 6 = 10.
    const double r = re1 * re2 - im1 * im2;
    const double i = re1 * im2 + im1 * re2;
    if (Status s = Check2(r, i); s != Status::Ok) return s;
    re = r;
    im = i;
    return Status::Ok;
}

Status ComplexMultiply(std::span<const double> re1, std::span<const double> im1, std::span<const double> re2,
                       std::span<const double> im2, std::vector<double>& re, std::vector<double>& im)
{
    const std::size_t n = re1.size();
    if (im1.size() != n || re2.size() != n || im2.size() != n) return Status::LengthMismatch;
    std::vector<double> r(n), i(n);
    for (std::size_t k = 0; k < n; ++k)
        if (Status s = ComplexMultiply(re1[k], im1[k], re2[k], im2[k], r[k], i[k]); s != Status::Ok) return s;
    re = std::move(r);
    im = std::move(i);
    return Status::Ok;
}

Status ToPolar(std::span<const double> re, std::span<const double> im, std::vector<double>& magnitude,
               std::vector<double>& phase)
{
    return Pairwise(re, im, magnitude, phase, [](double x, double y, double& m, double& p) {
        // hypot avoids overflow in the intermediate squares, and atan2 uses the signs of both
        // parts, giving a phase in radians from -pi to pi: -1 + 0j has magnitude 1 and phase pi.
        m = std::hypot(x, y);
        p = std::atan2(y, x);
    });
}

Status ToRect(std::span<const double> magnitude, std::span<const double> phase, std::vector<double>& re,
              std::vector<double>& im)
{
    return Pairwise(magnitude, phase, re, im, [](double m, double p, double& x, double& y) {
        x = m * std::cos(p);
        y = m * std::sin(p);
    });
}

}  // namespace analysis
