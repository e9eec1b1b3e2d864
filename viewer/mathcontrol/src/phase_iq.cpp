// Phase and I/Q members: amplitude and phase of I/Q pairs, wrapped phase sums and differences,
// phase continuation, crest factor, array level conversions, scaling, limiting and record level.
#include <cmath>
#include <vector>

#include "analysis/complex_ops.h"
#include "analysis/statistics.h"
#include "mathcontrol/math_control.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

constexpr double kTwoPi = 2 * MathControl::kPi;

// Brings a phase in radians into [-pi, pi] by whole turns. A remainder, so that no value, however
// large, keeps a loop going; the result is the one repeated subtraction of turns would reach.
MathStatus WrapRadians(double p, double& out)
{
    MC_TRY(Check(p));
    if (std::fabs(p) > MathControl::kPi) {
        p = std::fmod(p, kTwoPi);
        if (p > MathControl::kPi) p -= kTwoPi;
        else if (p < -MathControl::kPi) p += kTwoPi;
    }
    out = p;
    return MathStatus::Ok;
}

// Applies f to every element of input; output gets the input's bounds.
template <typename F>
MathStatus EachIntoOutput(MathControl& mc, const Variant& input, Variant& output, F f)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(input, in));
    std::vector<double> x;
    MC_TRY(in.Values(x));
    for (double& v : x) MC_TRY(f(v, v));
    Variant ignored;
    MC_TRY(mc.ArraySetDim(input, output, ignored));
    WriteBack(output, x);
    return MathStatus::Ok;
}

}  // namespace

template <typename F>
MathStatus MathControl::PairwiseIntoOutput(Variant& a, Variant& b, Variant& output, F f)
{
    Variant ignored;
    // An array that is not a Double array cannot be grown; it is then read as it is, and a
    // second input that stays shorter than the first fails on its missing elements.
    if (MathStatus s = ArrayAdjustIndex(a, b, ignored); s != MathStatus::Ok && s != MathStatus::TypeMismatch)
        return s;
    ArrayIn A, B;
    MC_TRY(ArrayIn::Open(a, A));
    MC_TRY(ArrayIn::Open(b, B));
    std::vector<double> r;
    r.reserve(static_cast<std::size_t>(A.Count()));
    for (std::int64_t i = A.Lower(); i <= A.Upper(); ++i) {
        double x = 0, y = 0, v = 0;
        MC_TRY(A.Get(i, x));
        MC_TRY(B.Get(i, y));
        MC_TRY(f(x, y, v));
        r.push_back(v);
    }
    MC_TRY(ArraySetDim(a, output, ignored));
    WriteBack(output, r);
    return MathStatus::Ok;
}

MathStatus MathControl::ConvertAmpPhaIQ(double amplitude, double phaseDeg, double& i, double& q)
{
    const double rad = phaseDeg / 180 * kPi;
    double vi = 0, vq = 0;
    MC_TRY(Checked(amplitude * std::cos(rad), vi));
    MC_TRY(Checked(amplitude * std::sin(rad), vq));
    i = vi;
    q = vq;
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayConvertIQtoAmp(Variant& i, Variant& q, Variant& output)
{
    return PairwiseIntoOutput(i, q, output, [this](double x, double y, double& r) { return ConvertIQtoAmp(x, y, r); });
}

MathStatus MathControl::ConvertIQtoAmp(double i, double q, double& result)
{
    double s = 0;
    MC_TRY(Checked(i * i + q * q, s));
    return Sqrt(std::fabs(s), result);
}

MathStatus MathControl::ArrayPhase(Variant& i, Variant& q, Variant& output)
{
    return PairwiseIntoOutput(i, q, output, [this](double x, double y, double& r) { return ConvertIQtoPhase(x, y, r); });
}

MathStatus MathControl::ArrayPhaseAdd(Variant& a, Variant& b, Variant& output)
{
    return PairwiseIntoOutput(a, b, output, [this](double x, double y, double& r) { return PhaseAdd(x, y, r); });
}

MathStatus MathControl::ArrayPhaseAddConst(const Variant& a, Variant& output, double c)
{
    return EachIntoOutput(*this, a, output, [this, c](double x, double& r) { return PhaseAdd(x, c, r); });
}

MathStatus MathControl::PhaseAdd(double p1, double p2, double& result)
{
    double s = 0;
    MC_TRY(Checked(p1 + p2, s));
    if (std::fabs(s) > 180) {
        s = s >= 180 ? s - 360 : s + 360;
        // "\xB0" is the degree sign in the viewer's 8-bit text.
        if (std::fabs(s) > 180) RaiseMathMessage("phase > 180 \xB0 after adding phases!!!");
    }
    result = s;
    return MathStatus::Ok;
}

MathStatus MathControl::ConvertIQtoPhase(double i, double q, double& result)
{
    if (std::isnan(i) || std::isnan(q)) return MathStatus::InvalidCall;
    if (i == 0) {
        result = q > 0 ? 90 : -90;
        return MathStatus::Ok;
    }
    double a = 0;
    MC_TRY(Checked(std::atan(std::fabs(q) / std::fabs(i)) / kPi * 180, a));
    if (i > 0) result = q >= 0 ? a : -a;
    else result = q >= 0 ? 180 - a : a - 180;
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayPhaseDiff(Variant& a, Variant& b, Variant& output)
{
    return PairwiseIntoOutput(a, b, output, [this](double x, double y, double& r) { return PhaseDiff(x, y, r); });
}

MathStatus MathControl::PhaseDiff(double p1, double p2, double& result)
{
    MC_TRY(WrapRadians(p1, p1));
    MC_TRY(WrapRadians(p2, p2));
    return WrapRadians(p2 - p1, result);
}

MathStatus MathControl::ArrayKontPhase(const Variant& phase, Variant& output)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(phase, in));
    std::vector<double> p;
    MC_TRY(in.Values(p));
    std::vector<double> out(p.size());
    if (!p.empty()) out[0] = p[0];
    for (std::size_t i = 1; i < p.size(); ++i) {
        double d = 0;
        MC_TRY(PhaseDiff(p[i - 1], p[i], d));
        // Each step with the minus sign, as the control has always continued phases.
        MC_TRY(Checked(out[i - 1] - d, out[i]));
    }
    output = NewArray(in.Lower(), std::move(out));
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayFunctionCrestIQ(const Variant& i, const Variant& q, double& result)
{
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    if (ai.Count() == 0) return MathStatus::SubscriptOutOfRange;
    double peak = 0, total = 0;
    for (std::int64_t k = ai.Lower(); k <= ai.Upper(); ++k) {
        double x = 0, y = 0, p = 0;
        MC_TRY(ai.Get(k, x));
        MC_TRY(aq.Get(k, y));
        MC_TRY(Checked(x * x + y * y, p));
        if (k == ai.Lower() || p > peak) peak = p;
        MC_TRY(Checked(total + p, total));
    }
    if (total == 0) {
        result = 0;
        return MathStatus::Ok;
    }
    double mean = 0;
    MC_TRY(Div(total, static_cast<double>(ai.Count()), mean));
    return Div(peak, mean, result);
}

MathStatus MathControl::ArrayConvertAmptoDB(const Variant& input, Variant& output)
{
    return EachIntoOutput(*this, input, output, [this](double x, double& r) {
        Variant v;
        MC_TRY(ConvertAmpToDB(Variant(x), v));
        r = *v.Number();
        return MathStatus::Ok;
    });
}

MathStatus MathControl::ArrayConvertDBtoAmp(const Variant& input, Variant& output)
{
    return EachIntoOutput(*this, input, output, [this](double x, double& r) {
        Variant v;
        MC_TRY(ConvertDBToPower(Variant(x), v));
        r = *v.Number();
        return MathStatus::Ok;
    });
}

MathStatus MathControl::IQPower(const Variant& i, const Variant& q, float offset, double& result)
{
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    std::vector<double> vi, vq, m, p;
    MC_TRY(ai.Values(vi));
    MC_TRY(aq.Values(vq));
    MC_TRY(FromAnalysis(analysis::ToPolar(vi, vq, m, p)));
    // The record's statistic is the mean magnitude.
    double mean = 0;
    MC_TRY(FromAnalysis(analysis::Mean(m, mean)));
    Variant level;
    MC_TRY(ConvertAmpToDB(Variant(mean), level));
    return Checked(*level.Number() + static_cast<double>(offset), result);
}

MathStatus MathControl::ArrayNormalizeIQ(const Variant& i, const Variant& q, Variant& outI, Variant& outQ,
                                         double power)
{
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    // Pairs of different bounds cannot be scaled together: a clear failure instead of doing
    // nothing and leaving the outputs as they were.
    if (ai.Lower() != aq.Lower() || ai.Count() != aq.Count()) return MathStatus::SubscriptOutOfRange;
    std::vector<double> vi, vq;
    MC_TRY(ai.Values(vi));
    MC_TRY(aq.Values(vq));
    double m = 0;
    for (std::size_t k = 0; k < vi.size(); ++k) {
        double mag = 0;
        MC_TRY(ConvertIQtoAmp(vi[k], vq[k], mag));
        if (mag > m) m = mag;
    }
    double root = 0, f = 0;
    if (m == 0) return MathStatus::DivisionByZero;
    MC_TRY(Sqrt(power, root));
    MC_TRY(Div(root, m, f));
    for (std::size_t k = 0; k < vi.size(); ++k) {
        MC_TRY(Checked(vi[k] * f, vi[k]));
        MC_TRY(Checked(vq[k] * f, vq[k]));
    }
    const auto lower = ai.Lower();
    outI = NewArray(lower, std::move(vi));
    outQ = NewArray(lower, std::move(vq));
    return MathStatus::Ok;
}

MathStatus MathControl::ArrayLimitIQ(Variant& i, Variant& q, double, double limit)
{
    ArrayIn ai, aq;
    MC_TRY(ArrayIn::Open(i, ai));
    MC_TRY(ArrayIn::Open(q, aq));
    std::vector<double> vi, vq;
    MC_TRY(ai.Values(vi));
    MC_TRY(aq.Values(vq));
    for (std::int64_t k = ai.Lower(); k <= ai.Upper(); ++k) {
        if (!aq.Holds(k)) return MathStatus::SubscriptOutOfRange;
        double& x = vi[static_cast<std::size_t>(k - ai.Lower())];
        double& y = vq[static_cast<std::size_t>(k - aq.Lower())];
        // Only the positive side is limited, as the control has always done.
        if (x > limit) {
            double f = 0;
            MC_TRY(Div(limit, x, f));
            MC_TRY(Checked(x * f, x));
            MC_TRY(Checked(y * f, y));
        }
        if (y > limit) {
            double f = 0;
            MC_TRY(Div(limit, y, f));
            MC_TRY(Checked(x * f, x));
            MC_TRY(Checked(y * f, y));
        }
    }
    WriteBack(i, vi);
    WriteBack(q, vq);
    return MathStatus::Ok;
}

}  // namespace mathcontrol
