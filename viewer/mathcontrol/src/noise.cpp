// Test signals: band-limited complex noise (as samples or as a spectrum) and the pseudo-noise
// shift register.
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/complex_ops.h"
#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "fourier.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// Longest noise record: beyond it the arrays (and the transform's work arrays) are not attempted.
constexpr Long kMaxNoiseSamples = Long{1} << 24;

// Record length check shared by both noise members, done before the generator is touched so that
// a refused call changes nothing.
MathStatus CheckNoiseLength(Long n)
{
    if (n > kMaxNoiseSamples) return MathStatus::OutOfMemory;
    if (n < 1) return MathStatus::SubscriptOutOfRange;
    return MathStatus::Ok;
}

// Half the band in bins: round(bandwidth / fs / 2 * n).
MathStatus HalfBandBins(double bandwidth, double fs, Long n, double& k)
{
    double q = 0;
    MC_TRY(Div(bandwidth, fs, q));
    double bins = 0;
    MC_TRY(Checked(q / 2 * static_cast<double>(n), bins));
    k = runtime::RoundHalfEven(bins);
    return MathStatus::Ok;
}

// Unit magnitude and a random phase for bins lo to hi, zeros elsewhere. The phase spans -180 to
// 180 as if in degrees; callers that convert to I/Q read it as radians, as the control always has.
void RandomPhaseSpectrum(Long n, double lo, double hi, std::vector<double>& magnitude, std::vector<double>& phase)
{
    magnitude.assign(static_cast<std::size_t>(n), 0.0);
    phase.assign(static_cast<std::size_t>(n), 0.0);
    for (Long i = 0; i < n; ++i) {
        const auto d = static_cast<double>(i);
        if (lo <= d && d <= hi) {
            magnitude[static_cast<std::size_t>(i)] = 1;
            phase[static_cast<std::size_t>(i)] = (static_cast<double>(runtime::Rnd()) - 0.5) * 360;
        }
    }
}

}  // namespace

MathStatus MathControl::SignalNoise(double bandwidth, double fs, Long n, float seed, bool removeMean, Variant& i,
                                    Variant& q)
{
    MC_TRY(CheckNoiseLength(n));
    // The spectrum's halves are swapped before the transform: an odd record has no halves.
    if (n % 2 != 0) return MathStatus::SubscriptOutOfRange;
    double k = 0;
    MC_TRY(HalfBandBins(bandwidth, fs, n, k));
    const double half = static_cast<double>(n) / 2;
    const double lo = runtime::RoundHalfEven(half - k), hi = runtime::RoundHalfEven(half + k);

    // Reset, then seed: equal seeds give equal noise whatever was drawn before.
    runtime::Rnd(-1);
    runtime::Randomize(static_cast<double>(seed));
    std::vector<double> re, im;
    {
        std::vector<double> m, p;
        RandomPhaseSpectrum(n, lo, hi, m, p);
        MC_TRY(FromAnalysis(analysis::ToRect(m, p, re, im)));
    }
    MC_TRY(FlipHalves(re));
    MC_TRY(FlipHalves(im));
    if (removeMean) {
        // The record's mean is its zero-frequency bin, now the first: clearing it before the
        // transform removes the mean exactly, where subtracting it afterwards leaves rounding
        // residue that the normalisation below would blow up to full scale (a band of that bin
        // alone must come out as zeros, which cannot be normalised).
        re[0] = 0;
        im[0] = 0;
    }
    MC_TRY(ControlInverseFft(re, im));
    Variant vi = NewArray(0, std::move(re)), vq = NewArray(0, std::move(im));
    MC_TRY(ArrayNormalizeIQ(vi, vq, vi, vq, 1));
    i = std::move(vi);
    q = std::move(vq);
    return MathStatus::Ok;
}

MathStatus MathControl::SignalNoiseFDom(double bandwidth, double fs, Long n, float seed, Variant& magnitude,
                                        Variant& phase)
{
    MC_TRY(CheckNoiseLength(n));
    double k = 0;
    MC_TRY(HalfBandBins(bandwidth, fs, n, k));
    // Seeding alone mixes the seed into the current state: repeated calls differ.
    runtime::Randomize(static_cast<double>(seed));
    const double half = static_cast<double>(n) / 2;
    std::vector<double> m, p;
    RandomPhaseSpectrum(n, half - k, half + k, m, p);
    magnitude = NewArray(0, std::move(m));
    phase = NewArray(0, std::move(p));
    return MathStatus::Ok;
}

MathStatus MathControl::PNInit(Integer length)
{
    if (length > kTapRows) return MathStatus::Ok;
    pnLength_ = length;
    if (length < 1) return MathStatus::Ok;
    const std::vector<bool>& row = TapRow(length);
    for (int i = 1; i <= length; ++i) pnTaps_[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(i - 1)];
    for (int i = 2; i <= length; ++i) pnRegister_[static_cast<std::size_t>(i)] = !(runtime::Rnd() > 0.5f);
    // Never all zeros, which the register could not leave.
    pnRegister_[1] = true;
    return MathStatus::Ok;
}

MathStatus MathControl::PNGetNext(std::optional<bool> bitOnly, Long& result)
{
    const int length = pnLength_;
    bool feedback = false;
    for (int i = 1; i <= length; ++i)
        feedback = feedback != (pnRegister_[static_cast<std::size_t>(i)] && pnTaps_[static_cast<std::size_t>(i)]);
    for (int i = length - 1; i >= 1; --i) pnRegister_[static_cast<std::size_t>(i + 1)] = pnRegister_[static_cast<std::size_t>(i)];
    pnRegister_[1] = feedback;

    Long value = 0;
    for (int i = 1; i <= length; ++i)
        if (pnRegister_[static_cast<std::size_t>(i)]) value += Long{1} << (length - i);
    if (bitOnly.value_or(false)) {
        // The top share rounded half to even: exactly one half (cell 1 alone) gives 0.
        result = static_cast<Long>(runtime::RoundHalfEven(std::ldexp(static_cast<double>(value), -length)));
        return MathStatus::Ok;
    }
    result = value;
    return MathStatus::Ok;
}

MathStatus MathControl::PNGetNextFloat(double lo, double hi, double& result)
{
    Long v = 0;
    MC_TRY(PNGetNext(false, v));
    return Checked(std::ldexp(static_cast<double>(v), -pnLength_) * (hi - lo) + lo, result);
}

}  // namespace mathcontrol
