// Transform, filter and correlation speed against FFTW on the same data, each pair side by side
// (compare the real_time columns). FFTW plans are made with FFTW_MEASURE before timing starts;
// real data goes through FFTW's real-input transforms.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "analysis/correlation.h"
#include "analysis/fft.h"
#include "mathcontrol/math_control.h"

namespace {

// Normally distributed values with mean 0 and deviation 1. The same seed gives the same sequence,
// which is how both sides of each pair get identical data.
std::vector<double> Noise(std::size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    std::vector<double> x(n);
    for (double& v : x) v = g(rng);
    return x;
}

// ---- complex FFT ----

void OurFft(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> re = Noise(n, 1), im = Noise(n, 2);
    // An untimed transform checks that this length is accepted, since the calls in the loop ignore
    // their status. It works in place, so the timed loop starts from the spectrum of the noise.
    if (analysis::Fft(re, im) != analysis::Status::Ok) state.SkipWithError("transform failed");
    for (auto _ : state) {
        // forward then inverse keeps the data's size steady; counted as two transforms
        analysis::Fft(re, im);
        analysis::InverseFft(re, im);
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}

void FftwFft(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    auto* in = fftw_alloc_complex(static_cast<std::size_t>(n));
    auto* out = fftw_alloc_complex(static_cast<std::size_t>(n));
    // Planning with FFTW_MEASURE runs trial transforms that overwrite in and out. Both plans must
    // therefore exist before the data is filled in below.
    fftw_plan forward = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_dft_1d(n, out, in, FFTW_BACKWARD, FFTW_MEASURE);
    const std::vector<double> re = Noise(static_cast<std::size_t>(n), 1), im = Noise(static_cast<std::size_t>(n), 2);
    for (int k = 0; k < n; ++k) {
        in[k][0] = re[static_cast<std::size_t>(k)];
        in[k][1] = im[static_cast<std::size_t>(k)];
    }
    // FFTW does not normalise, so forward then backward returns n times the input. Without this
    // factor, values at n = 1024 would grow by 2^10 per iteration and overflow a double after
    // about 100 iterations. The scaling is timed because our inverse does the same work.
    const double scale = 1.0 / n;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        for (int k = 0; k < n; ++k) {  // the 1/N ours includes
            in[k][0] *= scale;
            in[k][1] *= scale;
        }
        benchmark::DoNotOptimize(in);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(in);
    fftw_free(out);
}

// ---- real FIR filter: 10^5 samples, 64 taps ----

constexpr std::size_t kFilterSamples = 100000;
constexpr std::size_t kFilterTaps = 64;

void OurFilterReal(benchmark::State& state)
{
    mathcontrol::MathControl mc;
    // The inputs are wrapped once before the loop, so building them is not part of the filter's
    // time.
    const mathcontrol::Variant x = mathcontrol::Variant::Array(Noise(kFilterSamples, 3));
    const mathcontrol::Variant h = mathcontrol::Variant::Array(Noise(kFilterTaps, 4));
    mathcontrol::Variant y;
    for (auto _ : state) {
        if (mc.SignalFilterReal(x, h, y) != mathcontrol::MathStatus::Ok) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(y);
    }
}

// Linear convolution through one real transform of the padded record, the taps' spectrum made
// beforehand (as a fixed filter would be).
void FftwFilterReal(benchmark::State& state)
{
    // The full convolution has 100,000 + 64 - 1 = 100,063 samples. A shorter transform would wrap
    // the tail round onto the first outputs. Lengths made of small factors such as 2 and 5 are
    // fast in FFTW.
    const int n = 102400;  // 2^12 * 5^2, at least samples + taps - 1
    // The spectrum of real data is conjugate symmetric, so n/2 + 1 bins, here 51,201, hold all of
    // it.
    const int bins = n / 2 + 1;
    double* buf = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* spec = fftw_alloc_complex(static_cast<std::size_t>(bins));
    fftw_complex* taps = fftw_alloc_complex(static_cast<std::size_t>(bins));
    // Both plans are made before buf receives the taps, because measuring overwrites buf and spec.
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, buf, spec, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_dft_c2r_1d(n, spec, buf, FFTW_MEASURE);
    const std::vector<double> x = Noise(kFilterSamples, 3), h = Noise(kFilterTaps, 4);
    std::fill(buf, buf + n, 0.0);
    std::copy(h.begin(), h.end(), buf);
    fftw_execute(forward);
    // The taps' spectrum needs an array of its own, since each forward transform in the loop
    // writes spec again.
    for (int k = 0; k < bins; ++k) {
        taps[k][0] = spec[k][0];
        taps[k][1] = spec[k][1];
    }
    std::vector<double> y(kFilterSamples);
    const double scale = 1.0 / n;
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), buf);
        // The inverse left the last result in the whole of buf, so the 2,400 samples of padding
        // must be cleared again each time, not just the record copied in.
        std::fill(buf + kFilterSamples, buf + n, 0.0);
        fftw_execute(forward);
        for (int k = 0; k < bins; ++k) {
            // Complex product of the two bins: (1+2i)(3+4i) gives r = 3 - 8 = -5 and i = 4 + 6 =
            // 10. Both parts are worked out before spec is overwritten, and the 1/n is applied
            // here to save a separate pass.
            const double r = spec[k][0] * taps[k][0] - spec[k][1] * taps[k][1];
            const double i = spec[k][0] * taps[k][1] + spec[k][1] * taps[k][0];
            spec[k][0] = r * scale;
            spec[k][1] = i * scale;
        }
        fftw_execute(backward);
        // Only the first 100,000 samples are kept; the 63 of the filter's tail are dropped.
        std::copy(buf, buf + kFilterSamples, y.begin());
        benchmark::DoNotOptimize(y.data());
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(buf);
    fftw_free(spec);
    fftw_free(taps);
}

// ---- circular cross-correlation, n = 4096 ----

constexpr std::size_t kCorrLength = 4096;

void OurCrossCorrelation(benchmark::State& state)
{
    const std::vector<double> a = Noise(kCorrLength, 5), b = Noise(kCorrLength, 6);
    std::vector<double> r;
    for (auto _ : state) {
        if (analysis::CircularCrossCorrelation(a, b, r) != analysis::Status::Ok) state.SkipWithError("failed");
        benchmark::DoNotOptimize(r.data());
    }
}

void FftwCrossCorrelation(benchmark::State& state)
{
    const int n = static_cast<int>(kCorrLength);
    const int bins = n / 2 + 1;
    double* buf = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* sa = fftw_alloc_complex(static_cast<std::size_t>(bins));
    fftw_complex* sb = fftw_alloc_complex(static_cast<std::size_t>(bins));
    // Both forward plans read the same buf, so a must be transformed into sa before b is copied
    // over it. The inverse reads sa and writes its result back to buf.
    fftw_plan fa = fftw_plan_dft_r2c_1d(n, buf, sa, FFTW_MEASURE);
    fftw_plan fb = fftw_plan_dft_r2c_1d(n, buf, sb, FFTW_MEASURE);
    fftw_plan back = fftw_plan_dft_c2r_1d(n, sa, buf, FFTW_MEASURE);
    const std::vector<double> a = Noise(kCorrLength, 5), b = Noise(kCorrLength, 6);
    std::vector<double> r(kCorrLength);
    // One 1/n belongs to the correlation and one undoes the unscaled inverse: 1/4096^2, about
    // 6e-8.
    const double scale = 1.0 / (static_cast<double>(n) * n);
    for (auto _ : state) {
        std::copy(a.begin(), a.end(), buf);
        fftw_execute(fa);
        std::copy(b.begin(), b.end(), buf);
        fftw_execute(fb);
        for (int k = 0; k < bins; ++k) {  // conj(A) B / n, and the inverse's 1/n
            // With A = 1+2i and B = 3+4i, conj(A) B gives re = 3 + 8 = 11 and im = 4 - 6 = -2.
            // Conjugating A rather than B sets the direction of the lag: r[m] averages a[j]
            // b[j+m], with j+m taken modulo n.
            const double re = sa[k][0] * sb[k][0] + sa[k][1] * sb[k][1];
            const double im = sa[k][0] * sb[k][1] - sa[k][1] * sb[k][0];
            // The product replaces A in sa, where the inverse plan expects its input. That is
            // harmless, as the next iteration computes sa afresh.
            sa[k][0] = re * scale;
            sa[k][1] = im * scale;
        }
        fftw_execute(back);
        std::copy(buf, buf + n, r.begin());
        benchmark::DoNotOptimize(r.data());
    }
    fftw_destroy_plan(fa);
    fftw_destroy_plan(fb);
    fftw_destroy_plan(back);
    fftw_free(buf);
    fftw_free(sa);
    fftw_free(sb);
}

}  // namespace

// Two powers of two, then 1000 = 2^3 * 5^3, then the prime 65537. The prime is just one above
// 65536, so those two rows show what a length without small factors costs.
BENCHMARK(OurFft)->Arg(1024)->Arg(65536)->Arg(1000)->Arg(65537)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwFft)->Arg(1024)->Arg(65536)->Arg(1000)->Arg(65537)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurFilterReal)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwFilterReal)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurCrossCorrelation)->Unit(benchmark::kMicrosecond);
BENCHMARK(FftwCrossCorrelation)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
