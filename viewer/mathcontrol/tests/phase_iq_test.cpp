// Phase and I/Q members: scalar conversions, phase arithmetic, continuous phase, crest, levels and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// Pi cut to 15 digits, about 3e-15 below the true value. The PhaseDiff test compares its results
// with this bound without a tolerance, so a different number of digits here can matter.
constexpr double kPi = 3.14159265358979;

TEST(IQScalars, PhaseOfIQByQuadrant)
{
    struct Case {
        double i, q, want;
    };
    const Case cases[] = {
        {0, 0, -90},  {0, 1, 90},     {0, -1, -90},   {-1, 0, 180}, {1, 0, 0},
        {1, 1, 45},   {1, -1, -45},   {-1, 1, 135},   {-1, -1, -135},
        {-1, -0.000001, -179.999942704220}, {2, 2 * std::sqrt(3.0), 60},
    };
    MathControl mc;
    for (const auto& c : cases) {
        double r = 999;
        ASSERT_EQ(mc.ConvertIQtoPhase(c.i, c.q, r), kOk);
        EXPECT_NEAR(r, c.want, 1e-9) << c.i << ", " << c.q;
    }
}

TEST(IQScalars, AmplitudeAndPolarToIQ)
{
    MathControl mc;
    double r = 0;
    ASSERT_EQ(mc.ConvertIQtoAmp(3, -4, r), kOk);
    EXPECT_EQ(r, 5);
    ASSERT_EQ(mc.ConvertIQtoAmp(0, 0, r), kOk);
    EXPECT_EQ(r, 0);
    // The amplitude, about 1.4e200, would fit a Double, but the squares on the way to it do not.
    EXPECT_EQ(mc.ConvertIQtoAmp(1e200, 1e200, r), MathStatus::Overflow);

    struct Case {
        double amp, deg, i, q;
    };
    const Case cases[] = {
        {2, 90, 0, 2}, {1, 180, -1, 0}, {2, -30, std::sqrt(3.0), -1}, {0, 45, 0, 0}, {3, 0, 3, 0},
    };
    for (const auto& c : cases) {
        double i = 0, q = 0;
        ASSERT_EQ(mc.ConvertAmpPhaIQ(c.amp, c.deg, i, q), kOk);
        // The tolerance is absolute because the cosine of 90 degrees in radians comes out as a
        // tiny number, not exactly 0.
        EXPECT_NEAR(i, c.i, 1e-13) << c.amp << " " << c.deg;
        EXPECT_NEAR(q, c.q, 1e-13) << c.amp << " " << c.deg;
    }
    double i = 5, q = 6;
    // An infinite angle fails as an invalid call, and both outputs keep their old values.
    EXPECT_EQ(mc.ConvertAmpPhaIQ(1, std::numeric_limits<double>::infinity(), i, q), MathStatus::InvalidCall);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(q, 6);
}

TEST(PhaseAdd, WrapsOnceAndWarnsBeyond)
{
    struct Case {
        double p1, p2, want;
        bool warns;
    };
    // A sum above 180 loses 360 once and a sum below -180 gains 360 once; exactly 180 or -180
    // stays. 400 + 300 = 700 becomes 340, still outside the range, so the result is returned as it
    // is together with a warning.
    const Case cases[] = {
        {170, 20, -170, false}, {180, 0, 180, false},  {-180, 0, -180, false}, {10, 20, 30, false},
        {-100, -100, 160, false}, {400, 300, 340, true}, {-400, -300, -340, true}, {-200, 0, 160, false},
    };
    MathControl mc;
    std::vector<std::string> messages;
    mc.SetMathMessageHandler([&](const std::string& t) { messages.push_back(t); });
    for (const auto& c : cases) {
        messages.clear();
        double r = 0;
        ASSERT_EQ(mc.PhaseAdd(c.p1, c.p2, r), kOk);
        EXPECT_EQ(r, c.want) << c.p1 << " + " << c.p2;
        // The same text is sent for results below -180. The degree sign is the single byte B0, so
        // the text is not UTF-8 and has to be compared byte for byte.
        if (c.warns)
            EXPECT_EQ(messages, std::vector<std::string>{"phase > 180 \xB0 after adding phases!!!"});
        else
            EXPECT_TRUE(messages.empty()) << c.p1 << " + " << c.p2;
    }
}

// The result is p2 - p1 brought into -pi to pi. From 0 to 4 the direct way is longer than pi, so
// the result is 4 - 2 pi, about -2.283. A difference of exactly pi is kept.
TEST(PhaseDiff, TakesTheShorterWay)
{
    struct Case {
        double p1, p2, want;
    };
    const Case cases[] = {
        {3, -3, 2 * kPi - 6},  // about 0.283
        {-3, 3, 6 - 2 * kPi},
        {0, 1, 1},
        {1, 0, -1},
        {0, 4, 4 - 2 * kPi},
        {10, 0, 2 * kPi * 2 - 10 + 0},  // 10 wraps to 10 - 4 pi, so the difference is 4 pi - 10
        {0, kPi, kPi},
        {1e6 * 2 * kPi + 0.5, 0.25, -0.25},
    };
    MathControl mc;
    for (const auto& c : cases) {
        double r = 0;
        ASSERT_EQ(mc.PhaseDiff(c.p1, c.p2, r), kOk);
        // The tolerance leaves room for the case a million turns away. There a change in the last
        // digits of pi is multiplied by two million, which makes about 6e-9.
        EXPECT_NEAR(r, c.want, 1e-8) << c.p1 << " -> " << c.p2;
        EXPECT_LE(std::fabs(r), kPi);
    }
    // Huge phases finish at once; non-finite ones fail.
    double r = 7;
    // Doubles near 1e300 lie much further apart than 2 pi. Subtracting 2 pi step by step would not
    // change the value at all, and the resulting angle means nothing, so only its range is
    // checked.
    ASSERT_EQ(mc.PhaseDiff(1e300, -1e300, r), kOk);
    EXPECT_LE(std::fabs(r), kPi);
    r = 7;
    // Infinity and NaN report different errors, and neither call writes r.
    EXPECT_EQ(mc.PhaseDiff(std::numeric_limits<double>::infinity(), 0, r), MathStatus::Overflow);
    EXPECT_EQ(mc.PhaseDiff(0, std::numeric_limits<double>::quiet_NaN(), r), MathStatus::InvalidCall);
    EXPECT_EQ(r, 7);
}

// The first value is kept, and each further one is the previous output minus the wrapped step.
// From 0, 0.1, 0.3 the steps 0.1 and 0.2 give 0, -0.1, -0.3, so a rising input falls in the
// output.
TEST(ArrayKontPhase, ContinuesWithTheMinusSign)
{
    MathControl mc;
    Variant out;
    ASSERT_EQ(mc.ArrayKontPhase(Arr({0, 0.1, 0.3}, 4), out), kOk);
    EXPECT_TRUE(IsArray(out, {0, -0.1, -0.3}, 4, 1e-15));
    // a step across the wrap counts the short way: 3 -> -3 is +0.283
    ASSERT_EQ(mc.ArrayKontPhase(Arr({3, -3}), out), kOk);
    EXPECT_TRUE(IsArray(out, {3, 3 - (2 * kPi - 6)}, 0, 1e-12));
    ASSERT_EQ(mc.ArrayKontPhase(Arr({}), out), kOk);
    EXPECT_TRUE(IsArray(out, {}, 0));
    EXPECT_EQ(mc.ArrayKontPhase(Untyped({Variant(1.0), Variant("x")}), out), MathStatus::TypeMismatch);
}

// The crest is the largest power divided by the mean power, as a plain ratio without a root or dB.
// A single sample of power 1 among four gives 1 / 0.25 = 4.
TEST(ArrayFunctionCrestIQ, PeakOverMeanPower)
{
    MathControl mc;
    double r = -1;
    ASSERT_EQ(mc.ArrayFunctionCrestIQ(Arr({1, 0, -1, 0}), Arr({0, 1, 0, -1}), r), kOk);
    EXPECT_DOUBLE_EQ(r, 1);
    ASSERT_EQ(mc.ArrayFunctionCrestIQ(Arr({1, 0, 0, 0}), Arr({0, 0, 0, 0}), r), kOk);
    EXPECT_DOUBLE_EQ(r, 4);
    // With no power at all the ratio would be 0 / 0; the member returns 0 instead of an error.
    ASSERT_EQ(mc.ArrayFunctionCrestIQ(Arr({0, 0}), Arr({0, 0}), r), kOk);
    EXPECT_EQ(r, 0);
    r = 9;
    EXPECT_EQ(mc.ArrayFunctionCrestIQ(Arr({}), Arr({}), r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayFunctionCrestIQ(Arr({1, 2}), Arr({1}), r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(r, 9);
}

TEST(ArrayLevels, AmpToDbAndBack)
{
    MathControl mc;
    Variant out;
    ASSERT_EQ(mc.ArrayConvertAmptoDB(Arr({0, 10, 0.1, -100}, 2), out), kOk);
    // The level is 20 * log10 of the absolute value, so -100 gives 40. Zero has no logarithm and
    // is given as -1000 dB.
    EXPECT_TRUE(IsArray(out, {-1000, 20, -20, 40}, 2, 1e-12));
    ASSERT_EQ(mc.ArrayConvertDBtoAmp(Arr({0, 20, -20}, 1), out), kOk);
    EXPECT_TRUE(IsArray(out, {1, 10, 0.1}, 1, 1e-15));
    // 1e6 dB would be 10^50000. The failed call leaves the array from the conversion before it in
    // place.
    EXPECT_EQ(mc.ArrayConvertDBtoAmp(Arr({1e6}), out), MathStatus::Overflow);
    EXPECT_TRUE(IsArray(out, {1, 10, 0.1}, 1, 1e-15));
}

TEST(ArrayPairs, ElementWiseAfterMatchingLengths)
{
    MathControl mc;
    Variant out;
    Variant i = Arr({3, 0}), q = Arr({4, 1});
    ASSERT_EQ(mc.ArrayConvertIQtoAmp(i, q, out), kOk);
    EXPECT_TRUE(IsArray(out, {5, 1}, 0));

    // the shorter Double array grows to the first's bounds
    i = Arr({0, 1, -1}, 1);
    q = Arr({1});
    ASSERT_EQ(mc.ArrayPhase(i, q, out), kOk);
    EXPECT_TRUE(IsArray(out, {90, 0, 180}, 1, 1e-12));
    // The growth happens in the caller's own variable, and values move by position: the 1 from
    // index 0 is now at index 1, followed by zeros.
    EXPECT_TRUE(IsArray(q, {1, 0, 0}, 1));

    Variant a = Arr({170, 10}), b = Untyped({Variant(Integer{20}), Variant("20")});
    // The Integer 20 and the text "20" are both converted to numbers: 170 + 20 = 190 wraps to
    // -170, and 10 + 20 = 30.
    ASSERT_EQ(mc.ArrayPhaseAdd(a, b, out), kOk);
    EXPECT_TRUE(IsArray(out, {-170, 30}, 0));

    a = Arr({3, 0});
    b = Arr({-3, 1});
    ASSERT_EQ(mc.ArrayPhaseDiff(a, b, out), kOk);
    EXPECT_TRUE(IsArray(out, {2 * kPi - 6, 1}, 0, 1e-12));

    ASSERT_EQ(mc.ArrayPhaseAddConst(Arr({170, 10}, 3), out, 20), kOk);
    EXPECT_TRUE(IsArray(out, {-170, 30}, 3));
}

TEST(ArrayPairs, AShorterUntypedSecondInputFailsOnItsMissingElement)
{
    MathControl mc;
    Variant out = Variant("kept");
    Variant a = Arr({1, 2, 3}), b = Untyped({Variant(1.0), Variant(2.0)});
    // An untyped array is not grown as a Double array is, so reading its third element fails. The
    // two elements that could be computed do not reach the output.
    EXPECT_EQ(mc.ArrayPhaseAdd(a, b, out), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayPhaseDiff(a, b, out), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayConvertIQtoAmp(a, b, out), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayPhase(a, b, out), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(out, Variant("kept"));

    // a shorter untyped first input just bounds the work
    Variant c = Untyped({Variant(3.0)}), d = Arr({4, 9});
    out = Variant();
    // The first array sets the count, so only the pair (3, 4) is used and the 9 is ignored.
    ASSERT_EQ(mc.ArrayConvertIQtoAmp(c, d, out), kOk);
    EXPECT_TRUE(IsArray(out, {5}, 0));

    Variant notArray = Variant(1.0);
    EXPECT_EQ(mc.ArrayPhase(a, notArray, out), MathStatus::TypeMismatch);
}

TEST(ArrayNormalizeIQ, LargestMagnitudeBecomesRootOfPower)
{
    MathControl mc;
    Variant oi, oq;
    // The factor is the root of the power divided by the largest magnitude: 2 / 5 = 0.4, so (3, 4)
    // becomes (1.2, 1.6) and (0, 1) becomes (0, 0.4).
    ASSERT_EQ(mc.ArrayNormalizeIQ(Arr({3, 0}, 1), Arr({4, 1}, 1), oi, oq, 4), kOk);
    EXPECT_TRUE(IsArray(oi, {1.2, 0}, 1, 1e-15));
    EXPECT_TRUE(IsArray(oq, {1.6, 0.4}, 1, 1e-15));

    const Variant before = oi;
    // The lengths match here but the lower bounds are 0 and 1, which is refused too; this member
    // does not align its inputs.
    EXPECT_EQ(mc.ArrayNormalizeIQ(Arr({3, 0}), Arr({4, 1}, 1), oi, oq, 4), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayNormalizeIQ(Arr({3, 0}), Arr({4}), oi, oq, 4), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayNormalizeIQ(Arr({0, 0}), Arr({0, 0}), oi, oq, 4), MathStatus::DivisionByZero);
    // A negative power has no real root, so the call is invalid even though the samples are
    // usable.
    EXPECT_EQ(mc.ArrayNormalizeIQ(Arr({1}), Arr({1}), oi, oq, -1), MathStatus::InvalidCall);
    EXPECT_EQ(oi, before);
}

TEST(ArrayLimitIQ, LimitsThePositiveSideInPlace)
{
    MathControl mc;
    // (2, 1) -> (1, 0.5); (-5, 0) stays; (0.5, 4) -> (0.125, 1); (3, 6) -> (1, 2) -> (0.5, 1)
    Variant i = Arr({2, -5, 0.5, 3}, 1), q = Arr({1, 0, 4, 6}, 1);
    ASSERT_EQ(mc.ArrayLimitIQ(i, q, 0, 1), kOk);
    EXPECT_TRUE(IsArray(i, {1, -5, 0.125, 0.5}, 1));
    EXPECT_TRUE(IsArray(q, {0.5, 0, 1, 1}, 1));

    Variant si = Arr({2, 2}), sq = Arr({1});
    // The first pair (2, 1) is over the limit and could have been scaled. It stays as it was, so a
    // length mismatch is found before anything is written in place.
    EXPECT_EQ(mc.ArrayLimitIQ(si, sq, 0, 1), MathStatus::SubscriptOutOfRange);
    EXPECT_TRUE(IsArray(si, {2, 2}, 0));
    EXPECT_TRUE(IsArray(sq, {1}, 0));
}

TEST(IQPower, MeanMagnitudeInDbPlusOffset)
{
    MathControl mc;
    double r = 0;
    // magnitudes 5 and 10: the mean 7.5 (not the RMS, 7.9)
    ASSERT_EQ(mc.IQPower(Arr({3, 0}), Arr({4, 10}), 1.5f, r), kOk);
    EXPECT_NEAR(r, 20 * std::log10(7.5) + 1.5, 1e-12);
    ASSERT_EQ(mc.IQPower(Arr({0, 0}), Arr({0, 0}), 0.25f, r), kOk);
    // The offset is added after zero has been replaced by -1000 dB, so it still shows in the
    // result.
    EXPECT_EQ(r, -1000 + 0.25);
    r = 3;
    // Empty and unequal arrays give InvalidCall here, while ArrayFunctionCrestIQ reports
    // SubscriptOutOfRange for the same inputs.
    EXPECT_EQ(mc.IQPower(Arr({}), Arr({}), 0, r), MathStatus::InvalidCall);
    EXPECT_EQ(mc.IQPower(Arr({1, 2}), Arr({1}), 0, r), MathStatus::InvalidCall);
    EXPECT_EQ(r, 3);
}

}  // namespace
