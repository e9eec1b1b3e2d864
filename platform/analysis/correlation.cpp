#include "analysis/correlation.h"

#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "analysis/fft.h"

namespace analysis {

namespace {

// Below this length the n^2 direct sums cost less than the transforms.
constexpr std::size_t kDirectLength = 48;

void Direct(std::span<const double> a, std::span<const double> b, std::vector<double>& r)
{
    const std::size_t n = a.size();
    r.assign(n, 0.0);
    for (std::size_t m = 0; m < n; ++m) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) s += a[i] * b[(i + m) % n];
        r[m] = s / static_cast<double>(n);
    }
}

// e^(+j 2 pi k / n) for k < n / 2, the last length's table kept for the next call.
std::shared_ptr<const std::vector<std::complex<double>>> HalfTurn(std::size_t n)
{
    static std::mutex mutex;
    static std::shared_ptr<const std::vector<std::complex<double>>> last;
    {
        std::lock_guard lock(mutex);
        if (last && last->size() == n / 2 && n != 0 && 2 * last->size() == n) return last;
    }
    auto table = std::make_shared<std::vector<std::complex<double>>>(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const long double a = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(k) /
                              static_cast<long double>(n);
        (*table)[k] = {static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a))};
    }
    std::lock_guard lock(mutex);
    last = table;
    return table;
}

// Both records ride in one complex transform z = a + j b. With Z its spectrum and
// Z'(k) = conj(Z(n - k)): A = (Z + Z') / 2, B = (Z - Z') / 2j, and the spectrum of r is
// P = conj(A) B / n, whose inverse is real. For even n that inverse is one transform of half the
// length: with E(k) = P(k) + P(k + n/2) and O(k) = (P(k) - P(k + n/2)) e^(j 2 pi k / n), the
// inverse of E + jO holds the even samples of r in its real part and the odd ones in its
// imaginary part.
Status ThroughFft(std::span<const double> a, std::span<const double> b, std::vector<double>& r)
{
    const std::size_t n = a.size();
    std::vector<double> zr(a.begin(), a.end()), zi(b.begin(), b.end());
    if (Status s = Fft(zr, zi); s != Status::Ok) return s;
    const double scale = 0.25 / static_cast<double>(n);
    // P(k) from Z(k) and Z(n - k)
    auto spectrum = [&](std::size_t k, double& pr, double& pi) {
        const std::size_t c = k == 0 ? 0 : n - k;
        const double ar = zr[k] + zr[c], ai = zi[k] - zi[c];  // 2A
        const double br = zi[k] + zi[c], bi = zr[c] - zr[k];  // 2B
        pr = (ar * br + ai * bi) * scale;                      // conj(2A) 2B / 4n
        pi = (ar * bi - ai * br) * scale;
    };
    Status s = Status::Ok;
    if (n % 2 != 0) {
        std::vector<double> pr(n), pi(n);
        for (std::size_t k = 0; k < n; ++k) spectrum(k, pr[k], pi[k]);
        s = InverseFft(pr, pi);
        if (s == Status::Ok) r = std::move(pr);
    } else {
        const std::size_t h = n / 2;
        const auto turn = HalfTurn(n);
        std::vector<double> er(h), ei(h);
        for (std::size_t k = 0; k < h; ++k) {
            double p0r, p0i, p1r, p1i;
            spectrum(k, p0r, p0i);
            spectrum(k + h, p1r, p1i);
            const double dr = p0r - p1r, di = p0i - p1i;
            const double wr = (*turn)[k].real(), wi = (*turn)[k].imag();
            const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
            // E + jO; the half-length inverse has 1/h where r needs 1/n
            er[k] = 0.5 * (p0r + p1r - oi);
            ei[k] = 0.5 * (p0i + p1i + orr);
        }
        s = InverseFft(er, ei);
        if (s == Status::Ok) {
            r.resize(n);
            for (std::size_t u = 0; u < h; ++u) {
                r[2 * u] = er[u];
                r[2 * u + 1] = ei[u];
            }
        }
    }
    // the forward transform took finite records: a value that is not finite now overflowed
    return s == Status::InvalidArgument ? Status::Overflow : s;
}

}  // namespace

Status CircularCrossCorrelation(std::span<const double> a, std::span<const double> b, std::vector<double>& out)
{
    if (a.size() != b.size()) return Status::LengthMismatch;
    std::vector<double> r;
    try {
        if (a.size() <= kDirectLength) {
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!std::isfinite(a[i]) || !std::isfinite(b[i])) return Status::InvalidArgument;
            Direct(a, b, r);
            for (double v : r)
                if (!std::isfinite(v)) return Status::Overflow;
        } else if (Status s = ThroughFft(a, b, r); s != Status::Ok) {
            return s;
        }
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    out = std::move(r);
    return Status::Ok;
}

}  // namespace analysis
