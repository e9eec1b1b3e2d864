// The math control's frame (size, tap and noise-bandwidth tables, error status) and its scalar members.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;
#include "runtime/basic.h"

namespace {

// The control is fixed at 480 by 480. Resize accepts a request without changing anything, so the
// host has to read the size back instead of assuming its own.
TEST(MathControlFrame, KeepsItsSizeWhateverTheHostAsks)
{
    MathControl mc;
    EXPECT_EQ(mc.Width(), 480);
    EXPECT_EQ(mc.Height(), 480);
    // Besides zero, negative and huge sizes, 480 by 481 checks that a request only one off is not
    // taken over either.
    const std::pair<int, int> requests[] = {{1000, 20}, {0, 0}, {-15, 99999}, {480, 481}};
    for (auto [w, h] : requests) {
        mc.Resize(w, h);
        EXPECT_EQ(mc.Width(), 480) << w << "x" << h;
        EXPECT_EQ(mc.Height(), 480) << w << "x" << h;
    }
}

TEST(MathControlFrame, TapTableRows)
{
    MathControl mc;
    // Row 8: cells 4, 5, 6 and 8 and no others.
    const std::vector<bool> want8{false, false, false, true, true, true, false, true};
    // Cell k is at position k - 1, so the true entries at 3, 4, 5 and 7 are cells 4, 5, 6 and 8.
    EXPECT_EQ(mc.TapRow(8), want8);
    // Every row L has L cells, and its last cell always feeds back (a maximal-length register
    // needs it); a row built off by one would fail here.
    int total = 0;
    for (int length = 1; length <= 24; ++length) {
        const auto& row = mc.TapRow(length);
        // The size must be right before back() is read, hence an ASSERT here and an EXPECT for the
        // tap itself.
        ASSERT_EQ(row.size(), static_cast<std::size_t>(length));
        EXPECT_TRUE(row.back()) << length;
        for (bool b : row) total += b;
    }
    // 2 taps for the lengths with two, 4 for 8, 12, 13, 14, 16, 19 and 24, 1 for length 1.
    EXPECT_EQ(total, 1 + 2 * 16 + 4 * 7);
}

TEST(MathControlFrame, NoiseBandwidthTableKeepsItsIntegerEntries)
{
    MathControl mc;
    const auto& t = mc.NoiseBandwidthTable();
    EXPECT_EQ(t[0], Variant(Integer{1}));
    EXPECT_EQ(t[4], Variant(Integer{2}));
    // Positions 0 and 4 only keep the numbering in step with the table. The loop skips them, as
    // those two entries are Integers and are checked above.
    const double doubles[] = {0, 1.33, 1.5, 1.36, 0, 1.22, 1.93};
    for (int i : {1, 2, 3, 5, 6}) {
        ASSERT_EQ(t[static_cast<std::size_t>(i)].Type(), VarType::Double) << i;
        EXPECT_EQ(*t[static_cast<std::size_t>(i)].AsDouble(), doubles[i]) << i;
    }
}

TEST(MathControlFrame, ErrorStatusIsStickyAndFftUnchangedStaysFalse)
{
    MathControl mc;
    // Both start at 99, so the zeros below must come from the calls.
    Integer e = 99, f = 99;
    ASSERT_EQ(mc.ErrorStatus(e), kOk);
    ASSERT_EQ(mc.FFTUnchanged(f), kOk);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(f, 0);

    const Variant five = Variant::Array({1, 2, 3, 4, 5});
    const Variant six = Variant::Array({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(mc.LoadInterpolation(five, five, false), kOk);
    ASSERT_EQ(mc.ErrorStatus(e), kOk);
    EXPECT_EQ(e, 0);
    // Unequal lengths still return kOk and show only in the error status. The equal pair loaded
    // afterwards does not clear it, so -1 says that some earlier call went wrong, not that the
    // last one did.
    ASSERT_EQ(mc.LoadInterpolation(five, six, false), kOk);
    ASSERT_EQ(mc.ErrorStatus(e), kOk);
    EXPECT_EQ(e, -1);
    ASSERT_EQ(mc.LoadInterpolation(six, six, false), kOk);
    ASSERT_EQ(mc.ErrorStatus(e), kOk);
    EXPECT_EQ(e, -1);

    // A run of other calls, failing ones included, never sets the FFT flag.
    std::string text;
    double d = 0;
    Variant x = Variant::Array({0, 1, 2}), y = Variant::Array({1, 3, 5}), c;
    // The statuses are ignored on purpose: only the FFT flag matters here, and MathFak(500) is the
    // call that fails with Overflow.
    mc.ZeitString(Variant(12.0), text);
    mc.RegressPoly(x, y, 1, c);
    mc.MathFak(500, d);
    ASSERT_EQ(mc.FFTUnchanged(f), kOk);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(mc.LoadInterpolation(Variant(1.0), five, false), MathStatus::TypeMismatch);
}

TEST(MathControlScalar, ZeitStringPicksItsUnit)
{
    struct Case {
        Variant time;
        const char* want;
    };
    // Below a minute the unit follows the magnitude and the sign is kept. From a minute on the
    // text is built from whole seconds without a sign, so -7200 reads like 7200. Hours are padded
    // to three digits but may grow: 2147483647 s is 596523 h with 847 s left, which is 14m 07s.
    // Empty counts as 0 and falls into the smallest unit.
    const Case cases[] = {
        {Variant(0.0), "0.000 as"},
        {Variant(-0.002), "-2.000 ms"},
        {Variant(0.0015), "1.500 ms"},
        {Variant(1e-6), "1.000 us"},
        {Variant(2.5e-7), "250.000 ns"},
        {Variant(4e-12), "4.000 ps"},
        {Variant(3e-13), "300.000 fs"},
        {Variant(5e-16), "500.000 as"},
        {Variant(1.0), "1.000 s"},
        {Variant(-12.3456), "-12.346 s"},
        // 15 significant digits first, then halves away from zero
        {Variant(1.0005), "1.001 s"},
        {Variant(59.5), "59.500 s"},
        // the seconds branch may still read 60
        {Variant(59.9996), "60.000 s"},
        {Variant(60.0), "01m 00s"},
        {Variant(Long{90}), "01m 30s"},
        {Variant(3599.4), "59m 59s"},
        {Variant(3725.4), "001h 02m 05s"},
        {Variant(-7200.0), "002h 00m 00s"},
        {Variant(36000000.0), "10000h 00m 00s"},
        {Variant(2147483647.4), "596523h 14m 07s"},
        {Variant("12.5"), "12.500 s"},
        {Variant(), "0.000 as"},
    };
    MathControl mc;
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(mc.ZeitString(c.time, text), kOk) << c.want;
        EXPECT_EQ(text, c.want);
    }
}

TEST(MathControlScalar, ZeitStringRoundsToWholeSecondsBeforeSplitting)
{
    // Rounded first and the unit chosen after rounding: no "60m", no negative seconds.
    struct Case {
        double time;
        const char* want;
    };
    // 119.5 becomes 120 s first and then splits into 2m 0s; splitting first would leave 59.5 s to
    // be shown as 60. In the same way 3599.6 becomes 3600 and takes the hour form, and 3659.7
    // becomes 3660, which is 1h 1m 0s.
    const Case cases[] = {
        {119.5, "02m 00s"},          // halves away from zero
        {119.4999, "01m 59s"},
        {3599.6, "001h 00m 00s"},    // rounds into the hour branch
        {3599.5, "001h 00m 00s"},
        {3659.7, "001h 01m 00s"},
        {7199.9, "002h 00m 00s"},
        {-3599.6, "001h 00m 00s"},
    };
    MathControl mc;
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(mc.ZeitString(Variant(c.time), text), kOk) << c.time;
        EXPECT_EQ(text, c.want) << c.time;
    }
}

TEST(MathControlScalar, ZeitStringFailures)
{
    MathControl mc;
    std::string text = "kept";
    // One more than the largest Long, so the whole seconds no longer fit; 2147483647.4 in the
    // table above still rounds down to a value that does.
    EXPECT_EQ(mc.ZeitString(Variant(2147483648.0), text), MathStatus::Overflow);
    EXPECT_EQ(mc.ZeitString(Variant(1e300), text), MathStatus::Overflow);
    EXPECT_EQ(mc.ZeitString(Variant("ten"), text), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ZeitString(Variant::Array({1}), text), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ZeitString(Variant(std::numeric_limits<double>::quiet_NaN()), text), MathStatus::InvalidCall);
    EXPECT_EQ(text, "kept");
}

TEST(MathControlScalar, NumberTextsIgnoreTheNumberLocale)
{
    // With a comma as decimal sign in force, a text made by the locale's rules would read "12,500
    // s", and "2.5" could be read as something other than 2.5.
    runtime::ScopedNumberLocale german({',', '.'});
    MathControl mc;
    std::string text;
    ASSERT_EQ(mc.ZeitString(Variant(12.5), text), kOk);
    EXPECT_EQ(text, "12.500 s");
    double v = 0;
    ASSERT_EQ(mc.Value("2.5", v), kOk);
    EXPECT_EQ(v, 2.5);
}

TEST(MathControlScalar, ValueReadsTheFirstCommaAsThePoint)
{
    struct Case {
        const char* text;
        double want;
    };
    // Only the first comma becomes a point, so "3,5,7" is read as "3.5,7" and stops at the second
    // comma. Leading blanks are skipped, and reading ends at the first character that does not
    // belong to a number. A text without a number gives 0 with kOk, so the status does not tell it
    // from a real zero.
    const Case cases[] = {
        {"3,5,7", 3.5}, {"1,5", 1.5},   {"  12.25xyz", 12.25}, {"-2,5e2", -250},
        {"abc", 0},     {"", 0},        {"7", 7},              {",5", 0.5},
    };
    MathControl mc;
    for (const auto& c : cases) {
        double v = -1;
        ASSERT_EQ(mc.Value(c.text, v), kOk) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
    }
    double v = 0;
    EXPECT_EQ(mc.Value("1e400", v), MathStatus::Overflow);
}

TEST(MathControlScalar, AngleConversionsUseTheControlsPi)
{
    MathControl mc;
    Variant r;
    ASSERT_EQ(mc.ConvertGradToRad(Variant(180.0), r), kOk);
    // The control's pi has 15 significant digits and differs from the nearest double to pi. Exact
    // comparison is intended: replacing it with std::numbers::pi would fail here and change
    // converted values in their last digits.
    EXPECT_EQ(*r.AsDouble(), 3.14159265358979);
    EXPECT_NE(*r.AsDouble(), std::numbers::pi);
    ASSERT_EQ(mc.ConvertGradToRad(Variant(Integer{90}), r), kOk);
    EXPECT_EQ(*r.AsDouble(), 3.14159265358979 / 2);
    ASSERT_EQ(mc.ConvertRadToGrad(Variant(3.14159265358979), r), kOk);
    EXPECT_EQ(*r.AsDouble(), 180.0);
    ASSERT_EQ(mc.ConvertRadToGrad(Variant("1"), r), kOk);
    EXPECT_NEAR(*r.AsDouble(), 57.2957795130823, 1e-12);
    EXPECT_EQ(mc.ConvertGradToRad(Variant("x"), r), MathStatus::TypeMismatch);
    double pi = 0;
    ASSERT_EQ(mc.ConstPi(pi), kOk);
    EXPECT_EQ(pi, 3.14159265358979);
}

TEST(MathControlScalar, LevelConversions)
{
    MathControl mc;
    struct Case {
        Variant x;
        bool amplitude;
        double want;
    };
    // The sign is dropped before the logarithm. Power uses 10 * log10, so 0.001 gives -30, and
    // amplitude uses 20 * log10, so -0.1 gives -20.
    const Case cases[] = {
        {Variant(100.0), false, 20},  {Variant(-100.0), false, 20}, {Variant(0.001), false, -30},
        {Variant(Integer{10}), false, 10}, {Variant(10.0), true, 20}, {Variant(-0.1), true, -20},
        {Variant("1000"), true, 60},
    };
    for (const auto& c : cases) {
        Variant r;
        ASSERT_EQ(c.amplitude ? mc.ConvertAmpToDB(c.x, r) : mc.ConvertPowerToDB(c.x, r), kOk) << c.want;
        ASSERT_EQ(r.Type(), VarType::Double);
        EXPECT_NEAR(*r.AsDouble(), c.want, 1e-12);
    }
    // Zero (and Empty, which counts as zero) gives the Integer -1000, not a Double.
    for (const Variant& zero : {Variant(0.0), Variant(Integer{0}), Variant()}) {
        Variant p, a;
        ASSERT_EQ(mc.ConvertPowerToDB(zero, p), kOk);
        ASSERT_EQ(mc.ConvertAmpToDB(zero, a), kOk);
        EXPECT_EQ(p, Variant(Integer{-1000}));
        EXPECT_EQ(a, Variant(Integer{-1000}));
    }
    Variant r = Variant(5.0);
    EXPECT_EQ(mc.ConvertPowerToDB(Variant("loud"), r), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ConvertAmpToDB(Variant::Array({1}), r), MathStatus::TypeMismatch);
    EXPECT_EQ(r, Variant(5.0));
}

TEST(MathControlScalar, DbToPowerGivesTheAmplitudeRatio)
{
    MathControl mc;
    Variant r;
    // The result is 10^(dB / 20), so 20 dB gives 10 where a power ratio would be 100. It therefore
    // undoes ConvertAmpToDB, up to the sign, and not ConvertPowerToDB.
    ASSERT_EQ(mc.ConvertDBToPower(Variant(20.0), r), kOk);
    EXPECT_DOUBLE_EQ(*r.AsDouble(), 10);
    ASSERT_EQ(mc.ConvertDBToPower(Variant(10.0), r), kOk);
    EXPECT_NEAR(*r.AsDouble(), 3.16227766016838, 1e-12);
    ASSERT_EQ(mc.ConvertDBToPower(Variant(-20.0), r), kOk);
    EXPECT_DOUBLE_EQ(*r.AsDouble(), 0.1);
    EXPECT_EQ(mc.ConvertDBToPower(Variant(1e6), r), MathStatus::Overflow);
}

TEST(MathControlScalar, SignumSiAndFactorial)
{
    MathControl mc;
    Integer s = 0;
    struct SignCase {
        double x;
        Integer want;
    };
    // Zero counts as positive, negative zero included, so the result is 1 or -1 and not 0. -1e-300
    // checks that tiny negative values are not taken for zero.
    for (auto c : {SignCase{0, 1}, SignCase{-0.0, 1}, SignCase{5, 1}, SignCase{-1e-300, -1}, SignCase{-7, -1}}) {
        ASSERT_EQ(mc.MathSignum(c.x, s), kOk);
        EXPECT_EQ(s, c.want) << c.x;
    }

    double r = 0;
    // sin(x) / x would be 0 / 0 here, so the limit 1 has to be given separately. The function is
    // even, which is why -2 is compared with sin(2) / 2.
    ASSERT_EQ(mc.MathSi(0, r), kOk);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(mc.MathSi(std::numbers::pi / 2, r), kOk);
    EXPECT_NEAR(r, 2 / std::numbers::pi, 1e-15);
    ASSERT_EQ(mc.MathSi(-2, r), kOk);
    EXPECT_NEAR(r, std::sin(2.0) / 2, 1e-15);

    struct FakCase {
        Long n;
        double want;
    };
    // Negative arguments give 1 like 0 does, without an error.
    for (auto c : {FakCase{0, 1}, FakCase{1, 1}, FakCase{-5, 1}, FakCase{2, 2}, FakCase{5, 120}, FakCase{10, 3628800}}) {
        ASSERT_EQ(mc.MathFak(c.n, r), kOk);
        EXPECT_EQ(r, c.want) << c.n;
    }
    ASSERT_EQ(mc.MathFak(170, r), kOk);
    // 170! is the largest factorial a double can hold. The ratio is compared with 1, because an
    // absolute tolerance means nothing at a size of 1e306.
    EXPECT_NEAR(r / 7.257415615307999e306, 1, 1e-12);
    r = 3;
    EXPECT_EQ(mc.MathFak(171, r), MathStatus::Overflow);
    EXPECT_EQ(mc.MathFak(std::numeric_limits<Long>::max(), r), MathStatus::Overflow);
    EXPECT_EQ(r, 3);
}

}  // namespace
