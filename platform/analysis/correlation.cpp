#include "analysis/correlation.h"

#include <cmath>
#include <new>

#include "analysis/fft.h"

namespace analysis {

namespace {

// Below this length the n^2 direct sums cost less than the transforms.
constexpr std::size_t kDirectLength = 48;

Status Direct(std::span<const double> a, std::span<const double> b, std::vector<double>& r)
{
    const std::size_t n = a.size();
    r.assign(n, 0.0);
    for (std::size_t m = 0; m < n; ++m) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) s += a[i] * b[(i + m) % n];
        r[m] = s / static_cast<double>(n);
    }
    return Status::Ok;
}

// Both records ride in one complex transform z = a + j b. With Z its spectrum and
// Z'(k) = conj(Z(n - k)): A = (Z + Z') / 2, B = (Z - Z') / 2j, and the spectrum of r is
// conj(A) B / n, whose inverse is real.
Status ThroughFft(std::span<const double> a, std::span<const double> b, std::vector<double>& r)
{
    const std::size_t n = a.size();
    std::vector<double> zr(a.begin(), a.end()), zi(b.begin(), b.end());
    if (Status s = Fft(zr, zi); s != Status::Ok) return s;
    std::vector<double> pr(n), pi(n);
    const double scale = 0.25 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t c = k == 0 ? 0 : n - k;
        const double ar = zr[k] + zr[c], ai = zi[k] - zi[c];  // 2A
        const double br = zi[k] + zi[c], bi = zr[c] - zr[k];  // 2B
        pr[k] = (ar * br + ai * bi) * scale;                   // conj(2A) 2B / 4n
        pi[k] = (ar * bi - ai * br) * scale;
    }
    if (Status s = InverseFft(pr, pi); s != Status::Ok) return s;
    r = std::move(pr);
    return Status::Ok;
}

}  // namespace

Status CircularCrossCorrelation(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    if (a.size() != b.size()) return Status::LengthMismatch;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!std::isfinite(a[i]) || !std::isfinite(b[i])) return Status::InvalidArgument;
    std::vector<double> r;
    try {
        const Status s = a.size() <= kDirectLength ? Direct(a, b, r) : ThroughFft(a, b, r);
        if (s != Status::Ok) return s;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    for (double v : r)
        if (!std::isfinite(v)) return Status::Overflow;
    out = std::move(r);
    return Status::Ok;
}

}  // namespace analysis
