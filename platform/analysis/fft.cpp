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
// chirp convolution at a 2-3-5 length of at least 2N - 2.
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

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// The stage loops are built twice, for the baseline and for AVX2 with FMA, picked at load time
// (not under the thread sanitizer, whose runtime is not up yet when the choice is made).
#define QPX_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define QPX_FFT_INLINE [[gnu::always_inline]] inline
#else
#define QPX_FFT_CLONES
#define QPX_FFT_INLINE inline
#endif
#if defined(__GNUC__) && !defined(__clang__)
// The rows a stage reads and writes never overlap, which the compiler cannot see through the
// run-time strides.
#define QPX_FFT_INDEPENDENT _Pragma("GCC ivdep")
#else
#define QPX_FFT_INDEPENDENT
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
        QPX_FFT_INDEPENDENT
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
        QPX_FFT_INDEPENDENT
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

struct Pair {
    double* re;
    double* im;
};

// Forward transform of a 2-3-5 length from (xr, xi), which it leaves alone, through the two work
// pairs a and b (n values each, neither of them x); gives the pair that holds the result.
QPX_FFT_CLONES
Pair ExecuteStages(const Plan& plan, const double* xr, const double* xi, Pair a, Pair b)
{
    if (plan.stages.empty()) {
        std::copy(xr, xr + plan.n, a.re);
        std::copy(xi, xi + plan.n, a.im);
        return a;
    }
    const double* sr = xr;
    const double* si = xi;
    Pair dst = a, other = b;
    for (const Stage& st : plan.stages) {
        const double* twr = plan.twRe.data() + st.offset;
        const double* twi = plan.twIm.data() + st.offset;
        switch (st.radix) {
        case 2: RunStage<2>(sr, si, dst.re, dst.im, st.m, st.s, twr, twi); break;
        case 3: RunStage<3>(sr, si, dst.re, dst.im, st.m, st.s, twr, twi); break;
        case 4: RunStage<4>(sr, si, dst.re, dst.im, st.m, st.s, twr, twi); break;
        default: RunStage<5>(sr, si, dst.re, dst.im, st.m, st.s, twr, twi); break;
        }
        sr = dst.re;
        si = dst.im;
        std::swap(dst, other);
    }
    return other;
}

// Work arrays kept per thread between calls, so that repeated transforms of one length do not
// fault in fresh pages each time; a very long transform's arrays are given back afterwards.
struct Workspace {
    std::vector<double> data;  // three pairs of `size` values
    std::size_t size = 0;

    static constexpr std::size_t kKeep = std::size_t{1} << 20;

    void Reserve(std::size_t n)
    {
        if (size < n) {
            data.assign(6 * n, 0.0);
            size = n;
        }
    }
    Pair At(int k) { return {data.data() + 2 * k * size, data.data() + (2 * k + 1) * size}; }
    void Trim()
    {
        if (size > kKeep) *this = Workspace{};
    }
};

QPX_FFT_CLONES
void Multiply(const double* __restrict xr, const double* __restrict xi, const double* __restrict cr,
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

// Bluestein: X(k) = c(k) * sum over t of (x(t) c(t)) conj(c(k - t)), the sum a circular
// convolution of length M done with the inner plan.
Pair ExecuteBluestein(const Plan& plan, const double* re, const double* im, Workspace& ws)
{
    const Plan& in = *plan.inner;
    const Index n = plan.n, m = in.n;
    ws.Reserve(m);
    Pair p[3] = {ws.At(0), ws.At(1), ws.At(2)};
    Multiply(re, im, plan.chirpRe.data(), plan.chirpIm.data(), p[0].re, p[0].im, n);
    std::fill(p[0].re + n, p[0].re + m, 0.0);
    std::fill(p[0].im + n, p[0].im + m, 0.0);
    Pair r = ExecuteStages(in, p[0].re, p[0].im, p[1], p[2]);
    MultiplyInPlace(r.re, r.im, plan.kernelRe.data(), plan.kernelIm.data(), m);
    const Pair free1 = r.re == p[1].re ? p[2] : p[1];
    // swapped parts: the inverse
    Pair s = ExecuteStages(in, r.im, r.re, {free1.im, free1.re}, {p[0].im, p[0].re});
    std::swap(s.re, s.im);
    const Pair out = s.re == p[0].re ? free1 : p[0];
    Multiply(s.re, s.im, plan.chirpRe.data(), plan.chirpIm.data(), out.re, out.im, n);
    return out;
}

// The forward transform of (re, im) into the workspace; gives where it is.
Pair Execute(const Plan& plan, const double* re, const double* im, Workspace& ws)
{
    if (plan.inner) return ExecuteBluestein(plan, re, im, ws);
    ws.Reserve(plan.n);
    return ExecuteStages(plan, re, im, ws.At(0), ws.At(1));
}

// Scales the result in place; false when any value of it is not finite.
QPX_FFT_CLONES
bool ScaleAndCheck(double* __restrict re, double* __restrict im, double scale, Index n)
{
    // four lanes of (v - v): 0 while the values are finite, NaN after any that is not
    double probe[4] = {0, 0, 0, 0};
    Index k = 0;
    for (; k + 4 <= n; k += 4)
        for (int l = 0; l < 4; ++l) {
            const double a = re[k + l] * scale, b = im[k + l] * scale;
            re[k + l] = a;
            im[k + l] = b;
            probe[l] += (a - a) + (b - b);
        }
    for (; k < n; ++k) {
        re[k] *= scale;
        im[k] *= scale;
        probe[0] += (re[k] - re[k]) + (im[k] - im[k]);
    }
    return probe[0] == 0 && probe[1] == 0 && probe[2] == 0 && probe[3] == 0;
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
    const Pair k = Execute(*plan->inner, kr.data(), ki.data(), ws);
    std::copy(k.re, k.re + m, kr.begin());
    std::copy(k.im, k.im + m, ki.begin());
    plan->kernelRe = std::move(kr);
    plan->kernelIm = std::move(ki);
    return plan;
}

// A few plans stay: at most kCachePlans of them and kCacheBytes of tables, the newest always
// unless it alone is larger than that.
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
    if (plan->Bytes() > kCacheBytes) return plan;  // used once and given back, never kept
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

Status Transform(std::span<double> re, std::span<double> im, bool inverse)
{
    if (re.size() != im.size()) return Status::LengthMismatch;
    const Index n = re.size();
    if (n == 0) return Status::Ok;
    if (n > kMaxFftLength) return Status::OutOfMemory;
    thread_local Workspace ws;
    try {
        std::shared_ptr<const Plan> plan = GetPlan(n);
        // The transform runs into the workspace and replaces the caller's arrays only when every
        // result is finite.
        const Pair r = inverse ? Execute(*plan, im.data(), re.data(), ws) : Execute(*plan, re.data(), im.data(), ws);
        const double* outRe = inverse ? r.im : r.re;
        const double* outIm = inverse ? r.re : r.im;
        const bool finite = ScaleAndCheck(r.re, r.im, inverse ? 1.0 / static_cast<double>(n) : 1.0, n);
        if (!finite) {
            ws.Trim();
            for (Index k = 0; k < n; ++k)
                if (!std::isfinite(re[k]) || !std::isfinite(im[k])) return Status::InvalidArgument;
            // from finite inputs, a NaN too is an overflow (infinities cancelling)
            return Status::Overflow;
        }
        std::copy(outRe, outRe + n, re.begin());
        std::copy(outIm, outIm + n, im.begin());
        ws.Trim();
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
