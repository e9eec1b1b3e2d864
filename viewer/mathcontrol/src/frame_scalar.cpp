// The control itself (start-up tables, size, flags) and its scalar members.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "support.h"

namespace mathcontrol {

using namespace detail;

namespace {

// Register cells (1-based) whose feedback tap is set, for register lengths 1 to 24.
const std::vector<int> kTaps[MathControl::kTapRows] = {
    {1},          {1, 2},          {2, 3},          {3, 4},          {3, 5},          {5, 6},
    {6, 7},       {4, 5, 6, 8},    {5, 9},          {7, 10},         {9, 11},         {6, 8, 11, 12},
    {9, 10, 12, 13}, {9, 11, 13, 14}, {14, 15},    {11, 13, 14, 16}, {14, 17},        {11, 18},
    {14, 17, 18, 19}, {17, 20},     {19, 21},        {21, 22},        {18, 23},        {20, 21, 23, 24},
};

// Both level conversions: factor * log10(|x|), with 0 standing for -1000 dB.
MathStatus LevelOf(const Variant& x, double factor, Variant& result)
{
    double v = 0;
    MC_TRY(ToNumber(x, v));
    // Zero is caught before the logarithm, which has no finite value there. This branch stores an
    // Integer in the Variant, whereas every other level is stored as a double.
    if (v == 0) {
        result = Variant(Integer{-1000});
        return MathStatus::Ok;
    }
    double lg = 0;
    // The sign is dropped, so a negative input gets the level of its magnitude: -100 with factor
    // 10 gives log10(100) = 2 and a result of 20.
    MC_TRY(Log10(std::fabs(v), lg));
    double r = 0;
    MC_TRY(Checked(factor * lg, r));
    result = Variant(r);
    return MathStatus::Ok;
}

}  // namespace

MathControl::MathControl()
{
    width_ = kSizeTwips;
    height_ = kSizeTwips;

    noiseBandwidth_ = {Variant(Integer{1}), Variant(1.33), Variant(1.5), Variant(1.36),
                       Variant(Integer{2}), Variant(1.22), Variant(1.93)};

    tapTable_.reserve(kTapRows);
    for (int length = 1; length <= kTapRows; ++length) {
        std::vector<bool> row(static_cast<std::size_t>(length), false);
        // Cells count from 1 and the row's elements from 0, hence the shift by one. Length 4 lists
        // cells 3 and 4, so its row becomes false, false, true, true. PNInit applies the opposite
        // shift when it copies a row into the register's taps, so the two must change together.
        for (int cell : kTaps[length - 1]) row[static_cast<std::size_t>(cell - 1)] = true;
        tapTable_.push_back(std::move(row));
    }
}

// The requested size is ignored and the fixed one restored, so the control cannot be stretched.
void MathControl::Resize(int, int)
{
    width_ = kSizeTwips;
    height_ = kSizeTwips;
}

void MathControl::RaiseMathMessage(const std::string& text)
{
    // Without a handler the message is dropped. SignalCrossCorr returns Ok after reporting unequal
    // lengths and leaves its output alone, so the handler is the only sign of that case.
    if (mathMessage_) mathMessage_(text);
}

MathStatus MathControl::ZeitString(const Variant& time, std::string& result)
{
    double t = 0;
    MC_TRY(ToNumber(time, t));
    MC_TRY(Check(t));
    const double a = std::fabs(t);

    if (a >= 60) {
        // Whole seconds first, so that the minutes never read 60 and the seconds never go
        // negative; the unit is chosen from the rounded time.
        const double whole = std::round(a);
        // The limit is tested while the value is still a double, because converting an
        // out-of-range double to an integer is undefined.
        if (whole > static_cast<double>(std::numeric_limits<Long>::max())) return MathStatus::Overflow;
        const auto total = static_cast<std::int64_t>(whole);
        std::string text;
        // The rest shrinks as each unit is taken out: 3725.4 rounds to 3725, giving 1 hour with
        // 125 left, then 2 minutes with 5 seconds left. Likewise 119.6 rounds to 120 and reads 2
        // minutes 0 seconds.
        std::int64_t rest = total;
        if (total >= 3600) {
            const std::int64_t h = rest / 3600;
            rest -= 3600 * h;
            text = FormatFixed(static_cast<double>(h), 3, 0) + "h ";
        }
        const std::int64_t m = rest / 60;
        rest -= 60 * m;
        text += FormatFixed(static_cast<double>(m), 2, 0) + "m ";
        text += FormatFixed(static_cast<double>(rest), 2, 0) + "s";
        result = text;
        return MathStatus::Ok;
    }
    if (a >= 1) {
        result = FormatFixed(t, 1, 3) + " s";
        return MathStatus::Ok;
    }
    struct Range {
        double from, factor;
        const char* unit;
    };
    // The order must stay from largest to smallest, since the first lower bound that the magnitude
    // reaches wins: 0.0025 stops at the first entry and is scaled to 2.5 ms.
    static constexpr Range kRanges[] = {
        {0.001, 1000, " ms"}, {1e-6, 1e6, " us"}, {1e-9, 1e9, " ns"}, {1e-12, 1e12, " ps"}, {1e-15, 1e15, " fs"},
    };
    // These defaults serve magnitudes below 1e-15, zero included, which match no entry.
    double factor = 1e18;
    const char* unit = " as";
    for (const auto& r : kRanges) {
        if (a >= r.from) {
            factor = r.factor;
            unit = r.unit;
            break;
        }
    }
    result = FormatFixed(t * factor, 1, 3) + unit;
    return MathStatus::Ok;
}

MathStatus MathControl::Value(std::string_view text, double& result)
{
    std::string copy(text);
    // Only the first comma becomes a point: "1,5" is parsed as "1.5", while a second comma stays
    // in the text.
    if (const auto comma = copy.find(','); comma != std::string::npos) copy[comma] = '.';
    const double v = runtime::Val(copy);
    return Checked(v, result);
}

MathStatus MathControl::ConvertGradToRad(const Variant& x, Variant& result)
{
    double v = 0;
    MC_TRY(ToNumber(x, v));
    double r = 0;
    MC_TRY(Checked(v / 180 * kPi, r));
    result = Variant(r);
    return MathStatus::Ok;
}

MathStatus MathControl::ConvertRadToGrad(const Variant& x, Variant& result)
{
    double v = 0;
    MC_TRY(ToNumber(x, v));
    double r = 0;
    MC_TRY(Checked(v * 180 / kPi, r));
    result = Variant(r);
    return MathStatus::Ok;
}

MathStatus MathControl::ConvertPowerToDB(const Variant& x, Variant& result) { return LevelOf(x, 10, result); }

// An amplitude of 100 gives 40 here, twice the 20 that ConvertPowerToDB gives for the same number.
MathStatus MathControl::ConvertAmpToDB(const Variant& x, Variant& result) { return LevelOf(x, 20, result); }

MathStatus MathControl::ConvertDBToPower(const Variant& x, Variant& result)
{
    double v = 0;
    MC_TRY(ToNumber(x, v));
    double r = 0;
    MC_TRY(Pow(10, v / 20, r));
    result = Variant(r);
    return MathStatus::Ok;
}

MathStatus MathControl::LoadInterpolation(const Variant& x, const Variant& y, bool keep)
{
    ArrayIn ax, ay;
    // Both arrays are opened before any member is written, so a failure here leaves the stored
    // state as it was.
    MC_TRY(ArrayIn::Open(x, ax));
    MC_TRY(ArrayIn::Open(y, ay));
    // The counts are kept whatever happens next.
    interpolationCountX_ = static_cast<Long>(ax.Count());
    interpolationCountY_ = static_cast<Long>(ay.Count());
    // A length mismatch still returns Ok and shows only through ErrorStatus. The arrays stored
    // earlier stay in place.
    if (ax.Count() != ay.Count()) {
        errorStatus_ = -1;
        return MathStatus::Ok;
    }
    if (!keep) {
        interpolationX_ = x;
        interpolationY_ = y;
    }
    return MathStatus::Ok;
}

MathStatus MathControl::MathSignum(double x, Integer& result)
{
    // NaN needs its own test: it fails every comparison and would otherwise come out as -1. Zero
    // counts as positive and gives 1.
    if (std::isnan(x)) return MathStatus::InvalidCall;
    result = x >= 0 ? 1 : -1;
    return MathStatus::Ok;
}

MathStatus MathControl::MathSi(double x, double& result)
{
    // At zero the quotient would be 0/0, so its limit 1 is returned directly. The argument is in
    // radians with no factor of pi applied.
    if (x == 0) {
        result = 1;
        return MathStatus::Ok;
    }
    return Checked(std::sin(x) / x, result);
}

MathStatus MathControl::MathFak(Long n, double& result)
{
    double f = 1;
    // The loop does not run for n below 2, so 0, 1 and negative numbers all give 1. In double
    // precision 170! is the last finite factorial; from 171 on the product turns infinite and the
    // call stops there with Overflow, leaving the result unwritten.
    for (Long k = 2; k <= n; ++k) {
        f *= k;
        if (std::isinf(f)) return MathStatus::Overflow;
    }
    result = f;
    return MathStatus::Ok;
}

MathStatus MathControl::ConstPi(double& result)
{
    result = kPi;
    return MathStatus::Ok;
}

MathStatus MathControl::ErrorStatus(Integer& result)
{
    // Reading does not clear the status, so a -1 set by LoadInterpolation can be read repeatedly.
    result = errorStatus_;
    return MathStatus::Ok;
}

MathStatus MathControl::FFTUnchanged(Integer& result)
{
    result = fftUnchanged_;
    return MathStatus::Ok;
}

}  // namespace mathcontrol
