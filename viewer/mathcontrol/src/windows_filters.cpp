// Windows, band power, FIR filters and amplitude/phase distortion.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/array_ops.h"
#include "analysis/complex_ops.h"
#include "analysis/signal_ops.h"
#include "analysis/window.h"
#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

struct WindowGain {
    const char* name;
    float gain;  // held in single precision, as the table always was
};

constexpr WindowGain kWindowGains[] = {
    {"none", 1.0f},
    {"Triangular", 0.5f},
    {"Hanning", 0.5f},
    {"Hamming", 0.54f},
    {"Blackman", 0.42f},
    {"Kaiser", 0.4f},
    {"Blackman-Harris", 0.42323f},
    {"Tapered Cosine", 0.9f},
    {"Exact Blackman", 7938.0f / 18608.0f},
    {"Exponential", 0.4f},
    {"Flat Top", 0.2155789f},
    {"Force", 0.4f},
};

// Flat over the middle half, a half cosine down to 0 over each outer quarter.
std::vector<double> TaperedCosine(std::int64_t n, double pi)
{
    std::vector<double> w(static_cast<std::size_t>(n));
    const double h = static_cast<double>(n) / 2;
    const double c = runtime::RoundHalfEven(h * 0.5);
    for (std::int64_t i = 0; i < n; ++i) {
        const double d = runtime::RoundHalfEven(std::fabs(static_cast<double>(i) - h));
        w[static_cast<std::size_t>(i)] = d <= c ? 1 : 0.5 * std::cos(pi * (d - c) / (h - c)) + 0.5;
    }
    return w;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// Built for the baseline and for AVX2 (without FMA, which would change the sums' last bits);
// not under the thread sanitizer, whose runtime is not up yet when the build is picked at load.
#define QPX_FILTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QPX_FILTER_CLONES
#endif

// Outputs are made in blocks small enough to stay in the first-level cache while every tap
// passes over them.
constexpr std::int64_t kFilterBlock = 1024;

// Calls step(first, last, kk, lag) for each block of outputs and each tap kk from the last down:
// outputs first .. last - 1 (positions) take tap kk times x at position p - lag. Every output
// is so summed from the last tap down, whatever the blocking.
template <typename Step>
inline void ForEachTapRun(std::int64_t n, std::int64_t taps, std::int64_t hLower, Step step)
{
    for (std::int64_t b0 = 0; b0 < n; b0 += kFilterBlock) {
        const std::int64_t b1 = std::min(n, b0 + kFilterBlock);
        for (std::int64_t kk = taps - 1; kk >= 0; --kk) {
            const std::int64_t lag = hLower + kk;
            const std::int64_t first = std::max(b0, lag), last = std::min(b1, n + lag);
            if (first < last) step(first, last, kk, lag);
        }
    }
}

// y(i) = sum of h(k) * x(i - k); only h's lower bound matters, as x and y share their bounds.
// Inside a block, outputs that all of four consecutive taps reach take the four in one pass
// (the running sum kept in a register, still added tap by tap from the last down); the
// outputs near the record's ends take the taps one by one.
QPX_FILTER_CLONES
void Convolve(const std::vector<double>& x, const std::vector<double>& h, std::int64_t hLower, std::vector<double>& y)
{
    const auto n = static_cast<std::int64_t>(x.size());
    y.assign(x.size(), 0.0);
    double* const yd = y.data();
    const double* const xd = x.data();
    // tap kk on output positions [from, to), clipped to where x(i - k) exists
    auto oneTap = [&](std::int64_t kk, std::int64_t from, std::int64_t to) {
        const std::int64_t lag = hLower + kk;
        from = std::max(from, lag);
        to = std::min(to, n + lag);
        const double hk = h[static_cast<std::size_t>(kk)];
        for (std::int64_t p = from; p < to; ++p) yd[p] += hk * xd[p - lag];
    };
    for (std::int64_t b0 = 0; b0 < n; b0 += kFilterBlock) {
        const std::int64_t b1 = std::min(n, b0 + kFilterBlock);
        std::int64_t kk = static_cast<std::int64_t>(h.size()) - 1;
        for (; kk >= 3; kk -= 4) {
            const std::int64_t lag = hLower + kk;  // the group's lags are lag, lag - 1, lag - 2, lag - 3
            const std::int64_t lo = std::min(b1, std::max(b0, lag)), hi = std::max(lo, std::min(b1, n + lag - 3));
            for (int d = 0; d < 4; ++d) oneTap(kk - d, b0, lo);
            const double h0 = h[static_cast<std::size_t>(kk)], h1 = h[static_cast<std::size_t>(kk - 1)];
            const double h2 = h[static_cast<std::size_t>(kk - 2)], h3 = h[static_cast<std::size_t>(kk - 3)];
            if (lo < hi) {
                const double* __restrict in = xd + (lo - lag);
                double* __restrict out = yd + lo;
                const std::int64_t count = hi - lo;
                for (std::int64_t t = 0; t < count; ++t) {
                    double o = out[t];
                    o += h0 * in[t];
                    o += h1 * in[t + 1];
                    o += h2 * in[t + 2];
                    o += h3 * in[t + 3];
                    out[t] = o;
                }
            }
            for (int d = 0; d < 4; ++d) oneTap(kk - d, hi, b1);
        }
        for (; kk >= 0; --kk) oneTap(kk, b0, b1);
    }
}

QPX_FILTER_CLONES
void ConvolveComplex(const std::vector<double>& xr, const std::vector<double>& xi, const std::vector<double>& hr,
                     const std::vector<double>& hi, std::int64_t hLower, std::vector<double>& yr,
                     std::vector<double>& yi)
{
    yr.assign(xr.size(), 0.0);
    yi.assign(xr.size(), 0.0);
    ForEachTapRun(static_cast<std::int64_t>(xr.size()), static_cast<std::int64_t>(hr.size()), hLower,
                  [&](std::int64_t first, std::int64_t last, std::int64_t kk, std::int64_t lag) {
                      const double a = hr[static_cast<std::size_t>(kk)], b = hi[static_cast<std::size_t>(kk)];
                      double* __restrict outR = yr.data() + first;
                      double* __restrict outI = yi.data() + first;
                      const double* __restrict inR = xr.data() + (first - lag);
                      const double* __restrict inI = xi.data() + (first - lag);
                      const std::int64_t count = last - first;
                      for (std::int64_t t = 0; t < count; ++t) {
                          outR[t] += a * inR[t] - b * inI[t];
                          outI[t] += a * inI[t] + b * inR[t];
                      }
                  });
}

MathStatus CheckAll(const std::vector<double>& v)
{
    for (double x : v) MC_TRY(Check(x));
    return MathStatus::Ok;
}

}  // namespace

MathStatus MathControl::SignalDistore(Variant& i, Variant& q, const Variant* amCurve, const Variant* pmCurve,
                                      double scale, std::optional<bool> amplitudeFirst)
{
    RaiseMathMessage("distoring, please wait...");
    const bool amplitudeLeads = amplitudeFirst.value_or(true);
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    std::vector<double> vi, vq, am, pm;
    MC_TRY(ai.Values(vi));
    MC_TRY(aq.Values(vq));
    auto curveValues = [](const Variant* curve, std::vector<double>& out) -> MathStatus {
        ArrayIn a;
        MC_TRY(ArrayIn::Open(*curve, a));
        return a.Values(out);
    };
    if (amCurve) MC_TRY(curveValues(amCurve, am));
    if (pmCurve) MC_TRY(curveValues(pmCurve, pm));

    std::vector<double> m, p;
    MC_TRY(FromAnalysis(analysis::ToPolar(vi, vq, m, p)));
    // The curves are read at the magnitudes times scale.
    auto lookUp = [scale](const std::vector<double>& magnitudes, const std::vector<double>& curve,
                          std::vector<double>& out) -> MathStatus {
        std::vector<double> positions;
        MC_TRY(FromAnalysis(analysis::Scale(magnitudes, scale, 0, positions)));
        return FromAnalysis(analysis::ReadCurve(curve, positions, out));
    };
    std::vector<double> newM = m, phaseShift;
    if (amplitudeLeads) {
        if (amCurve) MC_TRY(lookUp(m, am, newM));
        if (pmCurve) MC_TRY(lookUp(newM, pm, phaseShift));
    } else {
        if (pmCurve) MC_TRY(lookUp(m, pm, phaseShift));
        if (amCurve) MC_TRY(lookUp(m, am, newM));
    }
    if (pmCurve)
        for (std::size_t k = 0; k < p.size(); ++k) MC_TRY(PhaseAdd(p[k], phaseShift[k], p[k]));
    MC_TRY(FromAnalysis(analysis::ToRect(newM, p, vi, vq)));
    WriteBack(i, vi);
    WriteBack(q, vq);
    return MathStatus::Ok;
}

MathStatus MathControl::SignalWindowCoher(const std::string& name, float& result)
{
    double gain = 0;  // an unknown name takes the logarithm of 0
    for (const auto& w : kWindowGains)
        if (name == w.name) gain = w.gain;
    double level = 0;
    MC_TRY(Log10(gain, level));
    const double r = -20 * level;
    MC_TRY(Check(r));
    result = static_cast<float>(r);
    return MathStatus::Ok;
}

MathStatus MathControl::SignalUseWindow(const Variant& i, const Variant& q, Variant& outI, Variant& outQ,
                                        Integer type, double /*spare*/)
{
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    std::vector<double> vi, vq;
    MC_TRY(ai.Values(vi));
    MC_TRY(aq.Values(vq));
    MC_TRY(Redim(outI, ai.Lower(), ai.Count()));
    MC_TRY(Redim(outQ, aq.Lower(), aq.Count()));

    std::vector<double> w(vi.size(), 1.0);
    static constexpr analysis::WindowType kTypes[] = {analysis::WindowType::Triangular, analysis::WindowType::Hann,
                                                      analysis::WindowType::Hamming,
                                                      analysis::WindowType::BlackmanHarris};
    if (type >= 1 && type <= 4)
        MC_TRY(FromAnalysis(analysis::ApplyWindow(w, kTypes[type - 1])));
    else if (type == 5)
        w = TaperedCosine(ai.Count(), kPi);

    // Q is read and written at I's indices.
    std::vector<double> ri(vi.size()), rq(vi.size());
    for (std::int64_t k = ai.Lower(); k <= ai.Upper(); ++k) {
        if (!aq.Holds(k)) return MathStatus::SubscriptOutOfRange;
        const auto p = static_cast<std::size_t>(k - ai.Lower());
        const double root = std::sqrt(w[p]);
        MC_TRY(Checked(vi[p] * root, ri[p]));
        MC_TRY(Checked(vq[static_cast<std::size_t>(k - aq.Lower())] * root, rq[p]));
    }
    outI.AsDoubleArray()->values = std::move(ri);
    DoubleArray* oq = outQ.AsDoubleArray();
    for (std::int64_t k = ai.Lower(); k <= ai.Upper(); ++k) oq->At(k) = rq[static_cast<std::size_t>(k - ai.Lower())];
    return MathStatus::Ok;
}

MathStatus MathControl::SignalPower(const Variant& spectrum, double fs, double fCenter, double bandwidth, Long window,
                                    Variant& result)
{
    ArrayIn a;
    MC_TRY(ArrayIn::Open(spectrum, a));
    const auto n = static_cast<double>(a.Count());
    const auto lower = static_cast<double>(a.Lower()), upper = static_cast<double>(a.Upper());
    double fFirst = 0, fLast = 0;
    MC_TRY(Div(fs / 2 + fCenter - bandwidth / 2, fs, fFirst));
    MC_TRY(Div(fs / 2 + fCenter + bandwidth / 2, fs, fLast));
    auto bin = [&](double f, std::int64_t& out) -> MathStatus {
        double b = 0;
        MC_TRY(Checked(runtime::RoundHalfEven(f * n + lower), b));
        if (b < lower) b = lower;
        if (b > upper) b = upper;
        out = static_cast<std::int64_t>(b);
        return MathStatus::Ok;
    };
    std::int64_t first = 0, last = 0;
    MC_TRY(bin(fFirst, first));
    MC_TRY(bin(fLast, last));
    double s = 0;
    for (std::int64_t k = first; k <= last; ++k) {
        double v = 0;
        MC_TRY(a.Get(k, v));
        MC_TRY(Checked(s + v * v, s));
    }
    double p = -400;
    if (s != 0) {
        double level = 0;
        MC_TRY(Log10(s * 1000 / 50, level));
        p = 10 * level;
    }
    double bw = 0, correction = 0;
    MC_TRY(SignalGetNoiseBW(window, bw));
    MC_TRY(Log10(bw, correction));
    result = Variant(p - 10 * correction);
    return MathStatus::Ok;
}

MathStatus MathControl::SignalFilterReal(const Variant& x, const Variant& h, Variant& output)
{
    ArrayIn ax, ah;
    MC_TRY(ArrayIn::Open(x, ax));
    MC_TRY(ArrayIn::Open(h, ah));
    std::vector<double> vx, vh, y;
    MC_TRY(ax.Values(vx));
    MC_TRY(ah.Values(vh));
    Convolve(vx, vh, ah.Lower(), y);
    MC_TRY(CheckAll(y));
    output = NewArray(ax.Lower(), std::move(y));
    return MathStatus::Ok;
}

MathStatus MathControl::SignalFilterComplex(const Variant& xRe, const Variant& xIm, const Variant& hRe,
                                            const Variant& hIm, Variant& outRe, Variant& outIm)
{
    ArrayIn axr, axi, ahr, ahi;
    MC_TRY(ArrayIn::Open({{xRe, axr}, {xIm, axi}, {hRe, ahr}, {hIm, ahi}}));
    // The imaginary parts are read at the real parts' indices.
    std::vector<double> xr, xi, hr, hi;
    MC_TRY(axr.Values(xr));
    MC_TRY(ahr.Values(hr));
    xi.resize(xr.size());
    hi.resize(hr.size());
    for (std::int64_t k = axr.Lower(); k <= axr.Upper(); ++k)
        MC_TRY(axi.Get(k, xi[static_cast<std::size_t>(k - axr.Lower())]));
    for (std::int64_t k = ahr.Lower(); k <= ahr.Upper(); ++k)
        MC_TRY(ahi.Get(k, hi[static_cast<std::size_t>(k - ahr.Lower())]));

    std::vector<double> yr, yi;
    ConvolveComplex(xr, xi, hr, hi, ahr.Lower(), yr, yi);
    MC_TRY(CheckAll(yr));
    MC_TRY(CheckAll(yi));
    outRe = NewArray(axr.Lower(), std::move(yr));
    outIm = NewArray(axr.Lower(), std::move(yi));
    return MathStatus::Ok;
}

MathStatus MathControl::SignalGetNoiseBW(Long window, double& result)
{
    if (window < 0 || window >= kNoiseBandwidthEntries) return MathStatus::SubscriptOutOfRange;
    return ToNumber(noiseBandwidth_[static_cast<std::size_t>(window)], result);
}

}  // namespace mathcontrol
