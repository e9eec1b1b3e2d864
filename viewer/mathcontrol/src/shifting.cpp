// Quantising, thinning out, and shifting a record by a fraction of a sample or measuring such a
// shift, through the centred spectrum.
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/array_ops.h"
#include "analysis/complex_ops.h"
#include "analysis/extrema.h"
#include "analysis/signal_ops.h"
#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "fourier.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// 2 pi as the shifting members have always written it.
constexpr double kTwoPi = 6.28318530717958;

// Loads a complex record by position, so the two lower bounds may differ but the lengths may not.
// An empty pair passes.
MathStatus ReadPair(const Variant& re, const Variant& im, std::vector<double>& vr, std::vector<double>& vi)
{
    ArrayIn ar, ai;
    MC_TRY(ArrayIn::Open(re, ar));
    MC_TRY(ArrayIn::Open(im, ai));
    MC_TRY(ar.Values(vr));
    MC_TRY(ai.Values(vi));
    // the halves of an odd record cannot be swapped: refused before anything is transformed
    if (vr.size() % 2 != 0 || vi.size() % 2 != 0) return MathStatus::SubscriptOutOfRange;
    if (vr.size() != vi.size()) return MathStatus::InvalidCall;
    return MathStatus::Ok;
}

// Swapping equal halves twice restores the order, so the same call centres a spectrum and undoes
// it. If the second flip fails the first stays done, which is why callers pass local copies.
MathStatus FlipBoth(std::vector<double>& re, std::vector<double>& im)
{
    MC_TRY(FlipHalves(re));
    return FlipHalves(im);
}

}  // namespace

// Rounds the samples to multiples of peak / 2^(bits - 1). With peak 8 and bits = 3 the step is 2:
// a sample of 3 gives q = 1.5 and becomes 4, while 5 gives q = 2.5, rounds to the even 2 and
// becomes 4 as well. The array is written after the whole loop, so a failure leaves it unchanged.
MathStatus MathControl::SetResolution(Variant& samples, Integer bits)
{
    ArrayIn a;
    MC_TRY(ArrayIn::Open(samples, a));
    std::vector<double> v;
    MC_TRY(a.Values(v));
    analysis::Extrema e;
    MC_TRY(FromAnalysis(analysis::FindExtrema(v, e)));
    // For a constant negative record top is negative, and so is the step; the sign cancels between
    // the division and the product below.
    const double top = std::fabs(e.max) >= std::fabs(e.min) ? e.max : std::fabs(e.min);
    double levels = 0, step = 0;
    MC_TRY(Pow(2, static_cast<double>(bits) - 1, levels));
    MC_TRY(Div(top, levels, step));
    for (double& x : v) {
        double q = 0;
        MC_TRY(Div(x, step, q));
        MC_TRY(Checked(runtime::RoundHalfEven(q) * step, x));
    }
    WriteBack(samples, v);
    return MathStatus::Ok;
}

// Delays or advances the record by turning the phase of each spectral bin in proportion to its
// frequency, which also works for fractions of a sample. At frequency 0.25 a shift of 1 adds pi /
// 2. The discrete spectrum treats the record as periodic, so what leaves one end enters at the
// other.
MathStatus MathControl::ShiftSamples(Variant& re, Variant& im, double shift)
{
    std::vector<double> R, I;
    MC_TRY(ReadPair(re, im, R, I));
    MC_TRY(ControlFft(R, I));
    // The frequency axis is centred, so the spectrum must be too before the ramp is added.
    MC_TRY(FlipBoth(R, I));
    std::vector<double> M, P, axis, ramp;
    MC_TRY(FromAnalysis(analysis::ToPolar(R, I, M, P)));
    MC_TRY(CentredFrequencies(R.size(), axis));
    MC_TRY(FromAnalysis(analysis::Scale(axis, kTwoPi * shift, 0, ramp)));
    MC_TRY(FromAnalysis(analysis::Add(P, ramp, P)));
    MC_TRY(FromAnalysis(analysis::ToRect(M, P, R, I)));
    // Back to the transform's own bin order, which the inverse needs.
    MC_TRY(FlipBoth(R, I));
    MC_TRY(ControlInverseFft(R, I));
    WriteBack(re, R);
    WriteBack(im, I);
    return MathStatus::Ok;
}

// Fits a line to phase over frequency; its slope divided by 2 pi is the shift in samples, so a
// slope of 3.14159 means 0.5. No step here or in ShiftService unwraps the phase: a jump by a whole
// turn enters the fit as it is.
MathStatus MathControl::GetSampleShiftFDom(const Variant& magnitude, const Variant& phase, double& result)
{
    ArrayIn am;
    MC_TRY(ArrayIn::Open(magnitude, am));
    std::vector<double> m;
    MC_TRY(am.Values(m));
    const auto n = static_cast<double>(m.size());
    double bin = 0;
    MC_TRY(Div(1, n, bin));
    std::vector<double> axis, s, ones, sigma;
    // A constant offset of this axis would change the intercept alone, and that is not used here.
    MC_TRY(FromAnalysis(analysis::Ramp(am.Count(), bin - 0.5, bin + 0.5, axis)));
    // The magnitudes relative to the largest weigh the bins (weights 1 / sigma^2 = s^2); the small
    // offset keeps empty bins from dividing by zero.
    analysis::Extrema e;
    MC_TRY(FromAnalysis(analysis::FindExtrema(m, e)));
    // Must come before the plain division 1 / e.max below.
    if (e.max == 0) return MathStatus::DivisionByZero;
    MC_TRY(FromAnalysis(analysis::Scale(m, 1 / e.max, 0, s)));
    MC_TRY(FromAnalysis(analysis::Scale(s, 1, 1e-7, s)));
    MC_TRY(FromAnalysis(analysis::Ramp(am.Count(), 1, 1, ones)));
    MC_TRY(FromAnalysis(analysis::Divide(ones, s, sigma)));
    double slope = 0, intercept = 0;
    MC_TRY(RegressLinW(Variant::Array(std::move(axis)), phase, Variant::Array(std::move(sigma)), slope, intercept));
    return Checked(slope / kTwoPi, result);
}

MathStatus MathControl::GetSampleShift(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                                       double& result)
{
    Variant magnitude, phase;
    MC_TRY(ShiftService(re1, im1, re2, im2, magnitude, phase));
    return GetSampleShiftFDom(magnitude, phase, result);
}

// Unweighted line fit, with each sigma 1, that returns the reciprocal of the slope: a slope of 4
// gives 0.25. The intercept is already set when the division is tried.
MathStatus MathControl::GetSteigung(const Variant& x, const Variant& y, double& intercept, double& result)
{
    ArrayIn ax;
    MC_TRY(ArrayIn::Open(x, ax));
    std::vector<double> ones;
    MC_TRY(FromAnalysis(analysis::Ramp(ax.Count(), 1, 1, ones)));
    double slope = 0;
    MC_TRY(RegressLinW(x, y, Variant::Array(std::move(ones)), slope, intercept));
    return Div(1, slope, result);
}

// Multiplies the conjugate spectrum of the first record by that of the second. The phase is then
// second minus first, and the magnitude, the product of both, later serves as the fit's weight.
MathStatus MathControl::ShiftService(const Variant& re1, const Variant& im1, const Variant& re2, const Variant& im2,
                                     Variant& magnitude, Variant& phase)
{
    std::vector<double> ar, ai, br, bi;
    MC_TRY(ReadPair(re1, im1, ar, ai));
    MC_TRY(ReadPair(re2, im2, br, bi));
    MC_TRY(ControlFft(ar, ai));
    MC_TRY(ControlFft(br, bi));
    for (double& v : ai) v = -v;
    std::vector<double> cr, ci, m, p;
    MC_TRY(FromAnalysis(analysis::ComplexMultiply(ar, ai, br, bi, cr, ci)));
    // Centres the product to suit the frequency axis of GetSampleShiftFDom.
    MC_TRY(FlipBoth(cr, ci));
    MC_TRY(FromAnalysis(analysis::ToPolar(cr, ci, m, p)));
    ArrayIn a1;
    MC_TRY(ArrayIn::Open(re1, a1));
    magnitude = NewArray(a1.Lower(), std::move(m));
    phase = NewArray(a1.Lower(), std::move(p));
    return MathStatus::Ok;
}

// Keeps the first sample and then each one factor further on: 10 samples with factor 3 give
// positions 0, 3, 6 and 9. No filtering or averaging takes place. A negative factor yields an
// empty array.
MathStatus MathControl::SampleDown(const Variant& samples, Variant& output, Integer factor)
{
    ArrayIn a;
    MC_TRY(ArrayIn::Open(samples, a));
    // A step of 0 would never leave the first sample.
    if (factor == 0) return MathStatus::InvalidCall;
    std::vector<double> picked;
    if (factor > 0) {
        picked.reserve(static_cast<std::size_t>(a.Count() / factor + 1));
        for (std::int64_t i = a.Lower(); i <= a.Upper(); i += factor) {
            double v = 0;
            MC_TRY(a.Get(i, v));
            picked.push_back(v);
        }
    }
    output = NewArray(a.Lower(), std::move(picked));
    return MathStatus::Ok;
}

// Unlike ReadPair this accepts arrays of different lengths, since each is flipped by itself.
MathStatus MathControl::FFTFlip(Variant& re, Variant& im)
{
    ArrayIn ar, ai;
    MC_TRY(ArrayIn::Open(re, ar));
    MC_TRY(ArrayIn::Open(im, ai));
    std::vector<double> vr, vi;
    MC_TRY(ar.Values(vr));
    MC_TRY(ai.Values(vi));
    // Odd halves would drop an element or read past the end: refused before either array changes.
    if (vr.size() % 2 != 0 || vi.size() % 2 != 0) return MathStatus::SubscriptOutOfRange;
    MC_TRY(FlipBoth(vr, vi));
    WriteBack(re, vr);
    WriteBack(im, vi);
    return MathStatus::Ok;
}

}  // namespace mathcontrol
