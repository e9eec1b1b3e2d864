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

// y(i) += h(k) * x(i - k) for k from the last tap down, each output summed in that order. The
// loop over k runs outside so the inner loop is a plain vectorisable axpy. Only h's lower bound
// matters: output position p reads x at position p - (hLower + kk).
void Convolve(const std::vector<double>& x, const std::vector<double>& h, std::int64_t hLower, std::vector<double>& y)
{
    const auto n = static_cast<std::int64_t>(x.size());
    y.assign(x.size(), 0.0);
    for (auto kk = static_cast<std::int64_t>(h.size()) - 1; kk >= 0; --kk) {
        const std::int64_t lag = hLower + kk;
        const std::int64_t first = std::max<std::int64_t>(0, lag), last = std::min<std::int64_t>(n, n + lag);
        if (first >= last) continue;
        const double hk = h[static_cast<std::size_t>(kk)];
        double* out = y.data() + first;
        const double* in = x.data() + (first - lag);
        const std::int64_t count = last - first;
        for (std::int64_t t = 0; t < count; ++t) out[t] += hk * in[t];
    }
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
    MC_TRY(ArrayIn::Open(xRe, axr));
    MC_TRY(ArrayIn::Open(xIm, axi));
    MC_TRY(ArrayIn::Open(hRe, ahr));
    MC_TRY(ArrayIn::Open(hIm, ahi));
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

    const auto n = static_cast<std::int64_t>(xr.size());
    std::vector<double> yr(xr.size(), 0.0), yi(xr.size(), 0.0);
    for (auto kk = static_cast<std::int64_t>(hr.size()) - 1; kk >= 0; --kk) {
        const std::int64_t lag = ahr.Lower() + kk;
        const std::int64_t first = std::max<std::int64_t>(0, lag), last = std::min<std::int64_t>(n, n + lag);
        if (first >= last) continue;
        const double a = hr[static_cast<std::size_t>(kk)], b = hi[static_cast<std::size_t>(kk)];
        double* outR = yr.data() + first;
        double* outI = yi.data() + first;
        const double* inR = xr.data() + (first - lag);
        const double* inI = xi.data() + (first - lag);
        const std::int64_t count = last - first;
        for (std::int64_t t = 0; t < count; ++t) {
            outR[t] += a * inR[t] - b * inI[t];
            outI[t] += a * inI[t] + b * inR[t];
        }
    }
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
