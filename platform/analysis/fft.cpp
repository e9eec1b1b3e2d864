#include "analysis/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

// Mixed-radix Stockham transform (no bit reversal: every stage reads one array and writes the other
// in natural order) on split real/imaginary arrays, so the inner loops run over plain contiguous
// doubles the compiler can vectorise. Lengths with a prime factor above 5 go through Bluestein's
// chirp convolution at a 2-3-5 length of at least 2N - 1.
//
// Only the forward kernel exists: the inverse runs it with real and imaginary parts swapped, which
// is the conjugate transform (swap(z) = j conj(z), so Fft(swap(x)) = swap(unscaled inverse of x)).

namespace analysis {

namespace {

using Index = std::size_t;

struct Stage {
    int radix;
    Index m;       // length of each sub-transform after this stage
    Index s;       // number of interleaved sub-transforms before this stage
    Index offset;  // start of this stage's twiddles: (radix - 1) rows of m values
};

struct Plan {
    Index n = 0;
    std::vector<Stage> stages;
    std::vector<double> twRe, twIm;
    // Bluestein: chirp c(n) = e^(-j pi n^2 / N) and the transformed conjugate chirp, 1/M folded in.
    std::shared_ptr<const Plan> inner;
    std::vector<double> chirpRe, chirpIm, kernelRe, kernelIm;

    Index Bytes() const
    {
        return sizeof(double) * (twRe.size() + twIm.size() + chirpRe.size() + chirpIm.size() + kernelRe.size() +
                                 kernelIm.size());
    }
};

// e^(-j 2 pi k / n) for 0 <= k < n, computed from the reduced fraction for accuracy.
void Twiddle(Index k, Index n, double& re, double& im)
{
    const long double a = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(k) /
                          static_cast<long double>(n);
    re = static_cast<double>(std::cos(a));
    im = static_cast<double>(-std::sin(a));
}

// Factors of n in the order the stages run: fours first, then a two, threes, fives. Empty when n has
// another prime factor.
std::vector<int> Radices(Index n)
{
    std::vector<int> r;
    while (n % 4 == 0) { r.push_back(4); n /= 4; }
    if (n % 2 == 0) { r.push_back(2); n /= 2; }
    while (n % 3 == 0) { r.push_back(3); n /= 3; }
    while (n % 5 == 0) { r.push_back(5); n /= 5; }
    if (n != 1) r.clear();
    return r;
}

// Smallest 2^a 3^b 5^c that is >= n.
Index SmoothAtLeast(Index n)
{
    Index best = 1;
    while (best < n) best *= 2;
    for (Index p5 = 1; p5 < 2 * n; p5 *= 5)
        for (Index p35 = p5; p35 < 2 * n; p35 *= 3) {
            Index v = p35;
            while (v < n) v *= 2;
            best = std::min(best, v);
        }
    return best;
}

// ---- butterflies: in-place forward DFT of P points ----

template <int P>
inline void Butterfly(double* ar, double* ai);

template <>
inline void Butterfly<2>(double* ar, double* ai)
{
    const double r = ar[0] - ar[1], i = ai[0] - ai[1];
    ar[0] += ar[1];
    ai[0] += ai[1];
    ar[1] = r;
    ai[1] = i;
}

template <>
inline void Butterfly<4>(double* ar, double* ai)
{
    const double s0r = ar[0] + ar[2], s0i = ai[0] + ai[2];
    const double d0r = ar[0] - ar[2], d0i = ai[0] - ai[2];
    const double s1r = ar[1] + ar[3], s1i = ai[1] + ai[3];
    const double d1r = ar[1] - ar[3], d1i = ai[1] - ai[3];
    ar[0] = s0r + s1r;
    ai[0] = s0i + s1i;
    ar[2] = s0r - s1r;
    ai[2] = s0i - s1i;
    // -j (d1) = d1i - j d1r
    ar[1] = d0r + d1i;
    ai[1] = d0i - d1r;
    ar[3] = d0r - d1i;
    ai[3] = d0i + d1r;
}

template <>
inline void Butterfly<3>(double* ar, double* ai)
{
    constexpr double h = 0.86602540378443864676;  // sin(2 pi / 3)
    const double tr = ar[1] + ar[2], ti = ai[1] + ai[2];
    const double mr = ar[0] - 0.5 * tr, mi = ai[0] - 0.5 * ti;
    const double nr = h * (ai[1] - ai[2]), ni = -h * (ar[1] - ar[2]);  // -j h (a1 - a2)
    ar[0] += tr;
    ai[0] += ti;
    ar[1] = mr + nr;
    ai[1] = mi + ni;
    ar[2] = mr - nr;
    ai[2] = mi - ni;
}

template <>
inline void Butterfly<5>(double* ar, double* ai)
{
    constexpr double c1 = 0.30901699437494742410;   // cos(2 pi / 5)
    constexpr double c2 = -0.80901699437494742410;  // cos(4 pi / 5)
    constexpr double s1 = 0.95105651629515357212;   // sin(2 pi / 5)
    constexpr double s2 = 0.58778525229247312917;   // sin(4 pi / 5)
    const double t1r = ar[1] + ar[4], t1i = ai[1] + ai[4];
    const double t2r = ar[2] + ar[3], t2i = ai[2] + ai[3];
    const double t3r = ar[1] - ar[4], t3i = ai[1] - ai[4];
    const double t4r = ar[2] - ar[3], t4i = ai[2] - ai[3];
    const double m1r = ar[0] + c1 * t1r + c2 * t2r, m1i = ai[0] + c1 * t1i + c2 * t2i;
    const double m2r = ar[0] + c2 * t1r + c1 * t2r, m2i = ai[0] + c2 * t1i + c1 * t2i;
    const double n1r = s1 * t3r + s2 * t4r, n1i = s1 * t3i + s2 * t4i;
    const double n2r = s2 * t3r - s1 * t4r, n2i = s2 * t3i - s1 * t4i;
    ar[0] += t1r + t2r;
    ai[0] += t1i + t2i;
    // m -/+ j n
    ar[1] = m1r + n1i;
    ai[1] = m1i - n1r;
    ar[4] = m1r - n1i;
    ai[4] = m1i + n1r;
    ar[2] = m2r + n2i;
    ai[2] = m2i - n2r;
    ar[3] = m2r - n2i;
    ai[3] = m2i + n2r;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// The stage loops are built twice, for the baseline and for AVX2 with FMA, picked at load time.
#define QPX_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define QPX_FFT_INLINE [[gnu::always_inline]] inline
#else
#define QPX_FFT_CLONES
#define QPX_FFT_INLINE inline
#endif

// One stage: for each of s interleaved sequences of length P*m, element j + r*m of sequence q
// (at x[q + s*(j + r*m)]) feeds output t of butterfly j, which lands twiddled by w^(j t) at
// y[q + s*(P*j + t)]. The loop over q runs innermost (contiguous, one twiddle per j) except in
// the first stage, where s is 1 and the loop over j is the long one.
template <int P>
QPX_FFT_INLINE void RunStage(const double* __restrict xr, const double* __restrict xi, double* __restrict yr,
                             double* __restrict yi, Index m, Index s, const double* __restrict twr,
                             const double* __restrict twi)
{
    const Index rowStep = s * m;
    if (s == 1) {
        for (Index j = 0; j < m; ++j) {
            double ar[P], ai[P];
            for (int r = 0; r < P; ++r) {
                ar[r] = xr[j + r * rowStep];
                ai[r] = xi[j + r * rowStep];
            }
            Butterfly<P>(ar, ai);
            yr[P * j] = ar[0];
            yi[P * j] = ai[0];
            for (int t = 1; t < P; ++t) {
                const double wr = twr[(t - 1) * m + j], wi = twi[(t - 1) * m + j];
                yr[P * j + t] = ar[t] * wr - ai[t] * wi;
                yi[P * j + t] = ar[t] * wi + ai[t] * wr;
            }
        }
        return;
    }
    for (Index j = 0; j < m; ++j) {
        double wr[P], wi[P];
        for (int t = 1; t < P; ++t) {
            wr[t] = twr[(t - 1) * m + j];
            wi[t] = twi[(t - 1) * m + j];
        }
        const double* __restrict x0r = xr + s * j;
        const double* __restrict x0i = xi + s * j;
        double* __restrict y0r = yr + s * P * j;
        double* __restrict y0i = yi + s * P * j;
        for (Index q = 0; q < s; ++q) {
            double ar[P], ai[P];
            for (int r = 0; r < P; ++r) {
                ar[r] = x0r[q + r * rowStep];
                ai[r] = x0i[q + r * rowStep];
            }
            Butterfly<P>(ar, ai);
            y0r[q] = ar[0];
            y0i[q] = ai[0];
            for (int t = 1; t < P; ++t) {
                y0r[q + s * t] = ar[t] * wr[t] - ai[t] * wi[t];
                y0i[q + s * t] = ar[t] * wi[t] + ai[t] * wr[t];
            }
        }
    }
}

// Forward transform of a 2-3-5 length in place; the scratch arrays hold n values each.
QPX_FFT_CLONES
void ExecuteStages(const Plan& plan, double* re, double* im, double* scratchRe, double* scratchIm)
{
    double* xr = re;
    double* xi = im;
    double* yr = scratchRe;
    double* yi = scratchIm;
    for (const Stage& st : plan.stages) {
        const double* twr = plan.twRe.data() + st.offset;
        const double* twi = plan.twIm.data() + st.offset;
        switch (st.radix) {
        case 2: RunStage<2>(xr, xi, yr, yi, st.m, st.s, twr, twi); break;
        case 3: RunStage<3>(xr, xi, yr, yi, st.m, st.s, twr, twi); break;
        case 4: RunStage<4>(xr, xi, yr, yi, st.m, st.s, twr, twi); break;
        default: RunStage<5>(xr, xi, yr, yi, st.m, st.s, twr, twi); break;
        }
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    if (xr != re) {
        std::copy(xr, xr + plan.n, re);
        std::copy(xi, xi + plan.n, im);
    }
}

// Work arrays kept per thread between calls, so that repeated transforms of one length do not
// fault in fresh pages each time; a very long transform's arrays are given back afterwards.
struct Workspace {
    std::vector<double> re, im, scratchRe, scratchIm;

    static constexpr std::size_t kKeep = std::size_t{1} << 20;

    void Reserve(std::size_t work, std::size_t scratch)
    {
        if (re.size() < work) {
            re.resize(work);
            im.resize(work);
        }
        if (scratchRe.size() < scratch) {
            scratchRe.resize(scratch);
            scratchIm.resize(scratch);
        }
    }
    void Trim()
    {
        if (re.size() > kKeep || scratchRe.size() > kKeep) *this = Workspace{};
    }
};

// Bluestein: X(k) = c(k) * sum over t of (x(t) c(t)) conj(c(k - t)), the sum a circular
// convolution of length M done with the inner plan.
QPX_FFT_CLONES
void ChirpMultiply(const double* __restrict xr, const double* __restrict xi, const double* __restrict cr,
                   const double* __restrict ci, double* __restrict outR, double* __restrict outI, Index n)
{
    for (Index k = 0; k < n; ++k) {
        outR[k] = xr[k] * cr[k] - xi[k] * ci[k];
        outI[k] = xr[k] * ci[k] + xi[k] * cr[k];
    }
}

QPX_FFT_CLONES
void MultiplyInPlace(double* __restrict ar, double* __restrict ai, const double* __restrict br,
                     const double* __restrict bi, Index n)
{
    for (Index k = 0; k < n; ++k) {
        const double r = ar[k] * br[k] - ai[k] * bi[k];
        ai[k] = ar[k] * bi[k] + ai[k] * br[k];
        ar[k] = r;
    }
}

void ExecuteBluestein(const Plan& plan, double* re, double* im, Workspace& ws)
{
    const Plan& in = *plan.inner;
    const Index n = plan.n, m = in.n;
    ws.Reserve(m, m);
    double* ar = ws.re.data();
    double* ai = ws.im.data();
    ChirpMultiply(re, im, plan.chirpRe.data(), plan.chirpIm.data(), ar, ai, n);
    std::fill(ar + n, ar + m, 0.0);
    std::fill(ai + n, ai + m, 0.0);
    ExecuteStages(in, ar, ai, ws.scratchRe.data(), ws.scratchIm.data());
    MultiplyInPlace(ar, ai, plan.kernelRe.data(), plan.kernelIm.data(), m);
    ExecuteStages(in, ai, ar, ws.scratchIm.data(), ws.scratchRe.data());  // swapped: the inverse
    ChirpMultiply(ar, ai, plan.chirpRe.data(), plan.chirpIm.data(), re, im, n);
}

void Execute(const Plan& plan, double* re, double* im, Workspace& ws)
{
    if (plan.inner) {
        ExecuteBluestein(plan, re, im, ws);
    } else {
        ws.Reserve(0, plan.n);
        ExecuteStages(plan, re, im, ws.scratchRe.data(), ws.scratchIm.data());
    }
}

// ---- plans and their cache ----

std::shared_ptr<const Plan> GetPlan(Index n);

std::shared_ptr<const Plan> MakePlan(Index n)
{
    auto plan = std::make_shared<Plan>();
    plan->n = n;
    const std::vector<int> radices = Radices(n);
    if (!radices.empty() || n == 1) {
        Index len = n, s = 1;
        for (int p : radices) {
            const Index m = len / static_cast<Index>(p);
            Stage st{p, m, s, plan->twRe.size()};
            for (int t = 1; t < p; ++t)
                for (Index j = 0; j < m; ++j) {
                    double wr, wi;
                    Twiddle(j * static_cast<Index>(t) % len, len, wr, wi);
                    plan->twRe.push_back(wr);
                    plan->twIm.push_back(wi);
                }
            plan->stages.push_back(st);
            len = m;
            s *= static_cast<Index>(p);
        }
        return plan;
    }
    // The kernel spans lags -(N-1) .. N-1; with M = 2N - 2 only the two ends share a slot, and
    // they hold the same value, so 2N - 2 is long enough.
    const Index m = SmoothAtLeast(2 * n - 2);
    plan->inner = GetPlan(m);
    plan->chirpRe.resize(n);
    plan->chirpIm.resize(n);
    const Index twoN = 2 * n;
    for (Index k = 0; k < n; ++k) {
        // n^2 mod 2N keeps the angle small and exact
        const Index r = static_cast<Index>((static_cast<unsigned __int128>(k) * k) % twoN);
        Twiddle(r, twoN, plan->chirpRe[k], plan->chirpIm[k]);
    }
    std::vector<double> kr(m, 0.0), ki(m, 0.0);
    const double scale = 1.0 / static_cast<double>(m);
    for (Index k = 0; k < n; ++k) {
        kr[k] = plan->chirpRe[k] * scale;
        ki[k] = -plan->chirpIm[k] * scale;
        if (k != 0) {
            kr[m - k] = kr[k];
            ki[m - k] = ki[k];
        }
    }
    Workspace ws;
    Execute(*plan->inner, kr.data(), ki.data(), ws);
    plan->kernelRe = std::move(kr);
    plan->kernelIm = std::move(ki);
    return plan;
}

// A few plans stay: at most kCachePlans of them and kCacheBytes of tables, the newest always.
constexpr std::size_t kCachePlans = 16;
constexpr std::size_t kCacheBytes = std::size_t{64} << 20;

std::shared_ptr<const Plan> GetPlan(Index n)
{
    static std::mutex mutex;
    static std::list<std::shared_ptr<const Plan>> recent;  // most recent first
    {
        std::lock_guard lock(mutex);
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if ((*it)->n == n) {
                recent.splice(recent.begin(), recent, it);
                return recent.front();
            }
    }
    // Made outside the lock: a Bluestein plan asks the cache for its inner length.
    std::shared_ptr<const Plan> plan = MakePlan(n);
    std::lock_guard lock(mutex);
    recent.push_front(plan);
    std::size_t bytes = 0, count = 0;
    for (auto it = recent.begin(); it != recent.end();) {
        bytes += (*it)->Bytes();
        ++count;
        if (it != recent.begin() && (count > kCachePlans || bytes > kCacheBytes))
            it = recent.erase(it);
        else
            ++it;
    }
    return plan;
}

// The largest magnitude among the values; infinite or NaN when one of them is not finite.
QPX_FFT_CLONES
double Peak(const double* __restrict re, const double* __restrict im, Index n)
{
    // four independent lanes, so that the comparisons do not wait on one another
    double peak[4] = {0, 0, 0, 0}, probe[4] = {0, 0, 0, 0};  // probe: NaN once a value is not finite
    Index k = 0;
    for (; k + 4 <= n; k += 4)
        for (int l = 0; l < 4; ++l) {
            const double a = std::fabs(re[k + l]), b = std::fabs(im[k + l]);
            peak[l] = a > peak[l] ? a : peak[l];
            peak[l] = b > peak[l] ? b : peak[l];
            probe[l] += (a - a) + (b - b);
        }
    for (; k < n; ++k) {
        const double a = std::fabs(re[k]), b = std::fabs(im[k]);
        peak[0] = std::max({peak[0], a, b});
        probe[0] += (a - a) + (b - b);
    }
    if (probe[0] != 0 || probe[1] != 0 || probe[2] != 0 || probe[3] != 0) return std::numeric_limits<double>::quiet_NaN();
    return std::max({peak[0], peak[1], peak[2], peak[3]});
}

Status Transform(std::span<double> re, std::span<double> im, bool inverse)
{
    if (re.size() != im.size()) return Status::LengthMismatch;
    const Index n = re.size();
    if (n == 0) return Status::Ok;
    if (n > kMaxFftLength) return Status::OutOfMemory;
    const double peak = Peak(re.data(), im.data(), n);
    if (!(peak <= std::numeric_limits<double>::max())) return Status::InvalidArgument;
    thread_local Workspace ws;
    try {
        std::shared_ptr<const Plan> plan = GetPlan(n);
        // No value on the way grows beyond about n * M * peak (M the chirp convolution's length).
        // Below that bound the results are surely finite and the transform runs in the caller's
        // arrays; above it, on copies that replace them only when every result is finite.
        const double m = plan->inner ? static_cast<double>(plan->inner->n) : 1.0;
        const bool safe = peak * static_cast<double>(n) * m * 4 < std::numeric_limits<double>::max();
        std::vector<double> copyRe, copyIm;
        double* r = re.data();
        double* i = im.data();
        if (!safe) {
            copyRe.assign(re.begin(), re.end());
            copyIm.assign(im.begin(), im.end());
            r = copyRe.data();
            i = copyIm.data();
        }
        if (inverse)
            Execute(*plan, i, r, ws);
        else
            Execute(*plan, r, i, ws);
        ws.Trim();
        if (inverse) {
            const double scale = 1.0 / static_cast<double>(n);
            for (Index k = 0; k < n; ++k) {
                r[k] *= scale;
                i[k] *= scale;
            }
        }
        if (!safe) {
            // from finite inputs, a NaN too is an overflow (infinities cancelling)
            for (Index k = 0; k < n; ++k)
                if (!std::isfinite(r[k]) || !std::isfinite(i[k])) return Status::Overflow;
            std::copy(copyRe.begin(), copyRe.end(), re.begin());
            std::copy(copyIm.begin(), copyIm.end(), im.begin());
        }
    } catch (const std::bad_alloc&) {
        ws = Workspace{};
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace

Status Fft(std::span<double> re, std::span<double> im) { return Transform(re, im, false); }

Status InverseFft(std::span<double> re, std::span<double> im) { return Transform(re, im, true); }

}  // namespace analysis
