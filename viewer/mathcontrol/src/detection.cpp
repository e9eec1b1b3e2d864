// Finding things in a sampled signal: threshold span, first crossing of a polynomial, strongest
// peaks, block detectors, circular cross-correlation, the complementary distribution of a
// histogram and the step lengths of an I/Q trajectory.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "analysis/array_ops.h"
#include "analysis/correlation.h"
#include "analysis/extrema.h"
#include "analysis/statistics.h"
#include "mathcontrol/math_control.h"
#include "conversions/power_calc.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// Refinements of SignalFindFirst's grid: steps of 0.001, 1e-4, ... 1e-8.
constexpr int kFindFirstLevels = 6;
// Steps one walk of SignalFindFirst may take (x up to 100 on the coarsest grid, far beyond the
// small values the fine grid is made for) before it gives up: a polynomial that stays in
// [0, target) would otherwise be walked forever.
constexpr std::int64_t kFindFirstMaxSteps = 100'000;

// Detector modes of SignalDetector.
enum DetectorMode : Long { kDetectMaximum = 0, kDetectMinimum = 1, kDetectMean = 2, kDetectRms = 3 };

// An index handed back to the caller, who holds it as a Long.
MathStatus ToIndex(std::int64_t i, Long& out)
{
    if (i < std::numeric_limits<Long>::min() || i > std::numeric_limits<Long>::max()) return MathStatus::Overflow;
    out = static_cast<Long>(i);
    return MathStatus::Ok;
}

// The value of one detector block.
MathStatus DetectBlock(const std::vector<double>& block, Long mode, double& value)
{
    analysis::Extrema e;
    switch (mode) {
    case kDetectMaximum:
        MC_TRY(FromAnalysis(analysis::FindExtrema(block, e)));
        value = e.max;
        return MathStatus::Ok;
    case kDetectMinimum:
        MC_TRY(FromAnalysis(analysis::FindExtrema(block, e)));
        value = e.min;
        return MathStatus::Ok;
    case kDetectMean: return FromAnalysis(analysis::Mean(block, value));
    case kDetectRms: return FromAnalysis(analysis::Rms(block, value));
    default:
        // An unknown mode has never produced a value; the block reads 0.
        value = 0;
        return MathStatus::Ok;
    }
}

}  // namespace

MathStatus MathControl::SignalSchwellDetect(const Variant& x, const Variant& fraction, Long& first, Long& last)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(x, in));
    std::vector<double> v;
    MC_TRY(in.Values(v));
    analysis::Extrema e;
    MC_TRY(FromAnalysis(analysis::FindExtrema(v, e)));
    double f = 0, t = 0;
    MC_TRY(ToNumber(fraction, f));
    MC_TRY(Checked((e.max - e.min) * f + e.min, t));
    const auto above = [&](std::int64_t i) { return v[static_cast<std::size_t>(i - in.Lower())] > t; };

    // The end samples are never tested; the results lie one sample inside the span.
    std::int64_t j = in.Upper() - 1;
    for (; in.Holds(j) && !above(j); --j) {}
    if (!in.Holds(j)) return MathStatus::SubscriptOutOfRange;
    MC_TRY(ToIndex(j - 1, last));

    std::int64_t k = in.Lower() + 1;
    for (; in.Holds(k) && !above(k); ++k) {}
    if (!in.Holds(k)) return MathStatus::SubscriptOutOfRange;
    return ToIndex(k + 1, first);
}

MathStatus MathControl::SignalFindFirst(const Variant& coefficients, double target, bool& found, double& result)
{
    double x = 0, step = 0.01, y = 0;
    for (int level = 0; level < kFindFirstLevels; ++level) {
        step /= 10;
        std::int64_t steps = 0;
        do {
            if (++steps > kFindFirstMaxSteps) {
                found = false;
                result = 0;
                return MathStatus::Ok;
            }
            x += step;
            MC_TRY(PolyCalc(coefficients, x, y));
        } while (!(y < 0 || y >= target));
    }
    found = y >= 0;
    result = found ? x : 0;
    return MathStatus::Ok;
}

MathStatus MathControl::SignalPeakDetect(const Variant& x, Integer count, Variant& peaks, std::optional<Long> width,
                                         std::optional<Long> first, std::optional<Long> last)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(x, in));
    std::vector<double> v;
    MC_TRY(in.Values(v));
    analysis::Extrema e;
    MC_TRY(FromAnalysis(analysis::FindExtrema(v, e)));
    const double m = e.min;
    const std::int64_t lower = in.Lower(), n = in.Count();
    const std::int64_t from = first && in.Holds(*first) ? *first : lower;
    const std::int64_t to = last && in.Holds(*last) ? *last : in.Upper();
    const std::int64_t w = width.value_or(0);

    if (count < 1) {
        peaks = NewArray(0, {0});
        return MathStatus::Ok;
    }

    // Outside first..last and around each peak found the record reads as its minimum m, so the
    // next peak is the largest sample not yet blanked, the first of equals; once none above m is
    // left the whole record is flat and every further peak is its first index. Taking candidates
    // in falling order gives the same peaks as searching the whole record each time.
    std::vector<bool> blanked(static_cast<std::size_t>(n), false);
    for (std::int64_t i = 0; i < n; ++i) blanked[static_cast<std::size_t>(i)] = i + lower < from || i + lower > to;
    std::vector<std::size_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] > v[b]; });
    // nextOpen[i]: the first position from i on not yet blanked (n when none), so that each
    // sample is blanked once however wide and overlapping the neighbourhoods are.
    std::vector<std::int64_t> nextOpen(static_cast<std::size_t>(n) + 1);
    std::iota(nextOpen.begin(), nextOpen.end(), std::int64_t{0});
    const auto findOpen = [&](std::int64_t i) {
        std::int64_t r = i;
        while (nextOpen[static_cast<std::size_t>(r)] != r) r = nextOpen[static_cast<std::size_t>(r)];
        while (nextOpen[static_cast<std::size_t>(i)] != r) {
            const std::int64_t next = nextOpen[static_cast<std::size_t>(i)];
            nextOpen[static_cast<std::size_t>(i)] = r;
            i = next;
        }
        return r;
    };
    for (std::int64_t i = 0; i < n; ++i)
        if (blanked[static_cast<std::size_t>(i)]) nextOpen[static_cast<std::size_t>(i)] = i + 1;

    std::vector<double> found(static_cast<std::size_t>(count));
    std::size_t candidate = 0;
    for (auto& peak : found) {
        while (candidate < order.size() && blanked[order[candidate]]) ++candidate;
        std::int64_t p = 0;  // position in the record
        if (candidate < order.size() && v[order[candidate]] > m) p = static_cast<std::int64_t>(order[candidate]);
        Long index = 0;
        MC_TRY(ToIndex(lower + p, index));
        peak = index;
        if (w < 0) continue;
        const std::int64_t hi = std::min(n - 1, p + w);
        for (std::int64_t i = findOpen(std::max<std::int64_t>(0, p - w)); i <= hi; i = findOpen(i + 1)) {
            blanked[static_cast<std::size_t>(i)] = true;
            nextOpen[static_cast<std::size_t>(i)] = i + 1;
        }
    }
    peaks = NewArray(0, std::move(found));
    return MathStatus::Ok;
}

MathStatus MathControl::HistoToCCDF(const Variant& histogram, Variant& output)
{
    ArrayIn in;
    MC_TRY(ArrayIn::Open(histogram, in));
    std::vector<double> sums;
    MC_TRY(in.Values(sums));
    if (sums.empty()) return MathStatus::SubscriptOutOfRange;
    double s = 0;
    for (double& h : sums) {
        MC_TRY(Checked(s + h, s));
        h = s;
    }
    std::vector<double> ccdf;
    MC_TRY(FromAnalysis(analysis::ComplementOfLast(sums, ccdf)));
    output = NewArray(in.Lower(), std::move(ccdf));
    return MathStatus::Ok;
}

MathStatus MathControl::SignalCrossCorr(const Variant& a, const Variant& b, Variant& output)
{
    ArrayIn A, B;
    MC_TRY(ArrayIn::Open(a, A));
    MC_TRY(ArrayIn::Open(b, B));
    if (A.Count() != B.Count()) {
        RaiseMathMessage("not equal field length!!!");
        return MathStatus::Ok;
    }
    if (A.Count() == 0) return MathStatus::SubscriptOutOfRange;
    std::vector<double> va, vb, r;
    MC_TRY(A.Values(va));
    MC_TRY(B.Values(vb));
    MC_TRY(FromAnalysis(analysis::CircularCrossCorrelation(va, vb, r)));
    output = NewArray(A.Lower(), std::move(r));
    return MathStatus::Ok;
}

MathStatus MathControl::SignalAnalogIQ(const Variant& i, const Variant& q, Variant& output)
{
    ArrayIn I, Q;
    MC_TRY(ArrayIn::Open(i, I));
    MC_TRY(ArrayIn::Open(q, Q));
    if (I.Count() == 0) return MathStatus::SubscriptOutOfRange;
    std::vector<double> d(static_cast<std::size_t>(I.Count() - 1));
    for (std::int64_t k = I.Lower(); k < I.Upper(); ++k) {
        double i0 = 0, i1 = 0, q0 = 0, q1 = 0, di = 0, dq = 0, s = 0;
        MC_TRY(I.Get(k, i0));
        MC_TRY(I.Get(k + 1, i1));
        MC_TRY(Q.Get(k, q0));
        MC_TRY(Q.Get(k + 1, q1));
        MC_TRY(Checked(i1 - i0, di));
        MC_TRY(Checked(q1 - q0, dq));
        MC_TRY(Checked(di * di + dq * dq, s));
        MC_TRY(Sqrt(s, d[static_cast<std::size_t>(k - I.Lower())]));
    }
    output = NewArray(I.Lower(), std::move(d));
    return MathStatus::Ok;
}

MathStatus MathControl::SignalDetector(const Variant& x, Variant& output, Long mode, Long blockLength)
{
    if (blockLength == 0) return MathStatus::DivisionByZero;
    ArrayIn in;
    MC_TRY(ArrayIn::Open(x, in));
    // No blocks to dimension the values for.
    if (in.Count() == 0 || blockLength < 0) return MathStatus::SubscriptOutOfRange;
    std::vector<double> v;
    MC_TRY(in.Values(v));
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>((in.Count() + blockLength - 1) / blockLength));
    std::vector<double> block;
    for (std::int64_t s = in.Lower(); s <= in.Upper(); s += blockLength) {
        // The last block is cut at the end of the record.
        sentavo::SpecialCalc::ArrayGetRange(v, static_cast<Long>(s - in.Lower()), blockLength, block);
        double value = 0;
        MC_TRY(DetectBlock(block, mode, value));
        values.push_back(value);
    }
    output = NewArray(0, std::move(values));
    return MathStatus::Ok;
}

}  // namespace mathcontrol
