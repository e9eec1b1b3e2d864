// Fixed point, linearisation, delinearisation, interpolation and low-level sensitivity.
#include "common.h"

#include <array>
#include <cmath>
#include <limits>

using namespace tessolin_test;
using tessolin::ConvertFromFixedPoint;
using tessolin::ConvertToFixedPoint;

namespace {

// NaN compares false with both numbers and itself, so tests check a NaN result with isnan and not
// with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One step of the fixed-point format, in which 1.0 is stored as 2^30. It also serves as the
// tolerance where a rounded coefficient is the only source of error.
constexpr double kUnit = 9.313225746154785e-10;  // 2^-30

// Linearity points at the given levels; point p has coefficients c[p][0..2].
CTessolin Linearity(std::uint32_t descriptor, std::initializer_list<double> levels,
                    std::initializer_list<std::array<double, 3>> coefficients)
{
    // The low byte of the descriptor is the polynomial type and the next byte its order, so 0x0201
    // is type 1 with coefficients c0 to c2. Coefficients above the order are left unset even when
    // the caller lists them.
    CTessolin d;
    d.SetIntPolyDescr(descriptor);
    d.SetLinCalPointNumber(std::uint32_t(levels.size()));
    std::uint32_t p = 0;
    for (double level : levels)
        d.SetLinLevel(p++, Fixed(level));
    const std::uint32_t order = (descriptor >> 8) & 0xFF;
    p = 0;
    for (const auto& c : coefficients) {
        // The cap of three lets a test pass an order the point cannot hold, such as 3 in 0x0301,
        // and still build the object; the error is then raised by the function under test and not
        // by this helper. A coefficient must stay below 2 in magnitude for its scaled value to fit
        // 32 bits.
        for (std::uint32_t i = 0; i <= order && i < 3; ++i)
            d.SetLinCoeff(p, i, std::int32_t(std::lround(c[i] * 1073741824.0)));
        ++p;
    }
    return d;
}

CTessolin Table(std::initializer_list<float> frequencies, std::initializer_list<std::int32_t> magnitudes)
{
    CTessolin d;
    // Two channels are set up so that the magnitudes under test sit in channel 1, and a lookup
    // that ignored its channel argument would hit the decoy in channel 0.
    d.SetChannelNumber(2);
    d.SetAbsoReflCalPointNumber(std::uint32_t(frequencies.size()), 0);
    std::uint32_t i = 0;
    for (float f : frequencies)
        d.SetAbsoReflFreq(i++, f);
    i = 0;
    for (std::int32_t m : magnitudes) {
        d.SetAbsoCFMagn(i, 0, 1, m);
        d.SetAbsoCFMagn(i, 0, 0, -12345);  // another channel, never used below
        ++i;
    }
    return d;
}

}  // namespace

TEST(FixedPoint, Conversions)
{
    struct Case {
        double x;
        bool clip;
        std::int32_t expected;
    };
    // The rule behind the table is x * 2^30 + 0.5, truncated toward zero, which is asymmetric: 0.5
    // units become 1, while -1.0 units become -0.5 and then 0. Clipping limits x to plus or minus
    // 1.999999, so 2.5 clipped and 1.999999 unclipped both give 2147482574, which is 0x7FFFFBCE.
    const Case cases[] = {
        {1.0, false, 0x40000000},
        {-1.0, false, -0x3FFFFFFF},    // -2^30 + 0.5 truncated toward zero
        {0.0, false, 0},
        {2.5, true, 0x7FFFFBCE},
        {-2.5, true, std::int32_t(0x80000433u)},
        {kInf, true, 0x7FFFFBCE},
        {-kInf, true, std::int32_t(0x80000433u)},
        {1.999999, false, 2147482574},
        {-1.999999, false, -2147482573},
        {0.5 * kUnit, false, 1},       // rounds up
        {0.4 * kUnit, false, 0},
        {-1.2 * kUnit, false, 0},      // truncation toward zero, not rounding
        {-1.0 * kUnit, false, 0},
        {-2.0 * kUnit, false, -1},
        {-1.6 * kUnit, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertToFixedPoint(c.x, c.clip), c.expected) << c.x << (c.clip ? " clipped" : "");

    // 1.9999995 would still fit a 32-bit integer after scaling, yet it is refused: the accepted
    // range ends at the clip limit and not at the limit of the type.
    for (double x : {2.5, -2.5, 1.9999995, kInf, -kInf, kNaN})
        EXPECT_TESSOLIN_ERROR(ConvertToFixedPoint(x, false), ERR_FIXED_POINT_RANGE);
    // Clipping cannot place NaN on either side of the range, so it stays an error even with the
    // flag set.
    EXPECT_TESSOLIN_ERROR(ConvertToFixedPoint(kNaN, true), ERR_FIXED_POINT_RANGE);

    // Converting back is a plain division by 2^30, exact in a double, hence the strict
    // comparisons. It covers the whole integer range down to -2.0, a value the other direction
    // refuses. A round trip of -1.0 comes back one unit higher.
    EXPECT_EQ(ConvertFromFixedPoint(0x40000000), 1.0);
    EXPECT_EQ(ConvertFromFixedPoint(-0x40000000), -1.0);
    EXPECT_EQ(ConvertFromFixedPoint(1), kUnit);
    EXPECT_EQ(ConvertFromFixedPoint(std::numeric_limits<std::int32_t>::min()), -2.0);
}

TEST(Linearize, PassesThroughWithoutPointsOrForNegativeInput)
{
    CTessolin none;
    none.SetIntPolyDescr(0x0101);
    EXPECT_EQ(tessolin::KVTGetLinearized(none, 0.7, false), 0.7);
    EXPECT_EQ(tessolin::KVTGetLinearized(none, 5.0, false), 5.0);  // no range check without points

    // The only point is the constant 0.3, so an input that was evaluated by mistake would show up
    // as 0.3. NaN and minus infinity must also come back unchanged, without a range error.
    CTessolin d = Linearity(0x0001, {0.1}, {{0.3, 0, 0}});
    EXPECT_EQ(tessolin::KVTGetLinearized(d, -0.1, false), -0.1);
    EXPECT_TRUE(std::isnan(tessolin::KVTGetLinearized(d, kNaN, false)));
    EXPECT_EQ(tessolin::KVTGetLinearized(d, -kInf, false), -kInf);
}

// Point p returns (p + 1) / 10, so the result names the chosen point.
TEST(Linearize, ChoosesThePoint)
{
    // The choice falls on the last level that is not above the input, and equality already selects
    // the new point: 0.3 takes level 0.1, 0.5 takes level 0.5. Inputs below the first level use
    // the first point, and those above the last use the last. Zero is not negative, so it is
    // evaluated too.
    CTessolin d = Linearity(0x0001, {0.1, 0.5, 0.9}, {{0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}});
    struct Case {
        double x;
        double expected;
    };
    for (const Case c : {Case{0.05, 0.1}, Case{0.1, 0.1}, Case{0.3, 0.1}, Case{0.5, 0.2}, Case{0.7, 0.2},
                         Case{0.9, 0.3}, Case{1.5, 0.3}, Case{0.0, 0.1}})
        EXPECT_NEAR(tessolin::KVTGetLinearized(d, c.x, false), c.expected, 2 * kUnit) << c.x;

    // Four points: the scan stops at the second-last one.
    CTessolin four = Linearity(0x0001, {0.1, 0.2, 0.3, 0.4}, {{1, 0, 0}, {0.9, 0, 0}, {0.8, 0, 0}, {0.7, 0, 0}});
    // The three inputs fall in the middle interval, in the last interval and exactly on the last
    // level, where an early stop of the scan would return 0.8 in place of 0.7.
    EXPECT_NEAR(tessolin::KVTGetLinearized(four, 0.25, false), 0.9, 2 * kUnit);
    EXPECT_NEAR(tessolin::KVTGetLinearized(four, 0.35, false), 0.8, 2 * kUnit);
    EXPECT_NEAR(tessolin::KVTGetLinearized(four, 0.4, false), 0.7, 2 * kUnit);
}

TEST(Linearize, PolynomialEvaluatedAtTheUnclippedInput)
{
    // 0.1 + 0.5 x + 0.25 x^2
    CTessolin d = Linearity(0x0201, {0.0}, {{0.1, 0.5, 0.25}});
    // 0.1 + 0.5 * 0.4 + 0.25 * 0.16 is 0.34. The tolerance leaves room for the rounding of each
    // coefficient to a fixed-point step.
    EXPECT_NEAR(tessolin::KVTGetLinearized(d, 0.4, false), 0.34, 1e-8);
    // Called directly with a point index, the polynomial accepts 2.0, which lies outside the
    // fixed-point range; the range check belongs to the choice of the point.
    EXPECT_NEAR(tessolin::KVTLinPolynomial(d, 2.0, 0), 1.1 + 1.0, 1e-8);
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetLinearized(d, 3.0, false), ERR_FIXED_POINT_RANGE);
    // Clipping affects only the choice of the point. Had the clipped value gone into the
    // polynomial as well, the result would be about 2.1 and not 3.85.
    EXPECT_NEAR(tessolin::KVTGetLinearized(d, 3.0, true), 0.1 + 1.5 + 2.25, 1e-8);

    // Type 2 takes the square root.
    CTessolin root = Linearity(0x0002, {0.0}, {{0.25, 0, 0}});
    EXPECT_NEAR(tessolin::KVTGetLinearized(root, 0.3, false), 0.5, 1e-9);
}

TEST(Linearize, RefusesUnknownPolynomialTypes)
{
    // The low bytes 0, 3 and 0xFF lie just outside the types 1 and 2 used elsewhere and at the far
    // end; the order is 1 in each case, so the type alone causes the error.
    for (std::uint32_t descriptor : {0x0100u, 0x0103u, 0x01FFu}) {
        CTessolin d = Linearity(descriptor, {0.1}, {{0.1, 1, 0}});
        EXPECT_TESSOLIN_ERROR(tessolin::KVTGetLinearized(d, 0.5, false), ERR_POLYNOMIAL_TYPE);
        EXPECT_TESSOLIN_ERROR(tessolin::KVTLinPolynomial(d, 0.5, 0), ERR_POLYNOMIAL_TYPE);
        EXPECT_EQ(tessolin::KVTGetLinearized(d, -0.5, false), -0.5);  // the type is never looked at
    }
    CTessolin d = Linearity(0x0101, {0.1}, {{0.1, 1, 0}});
    // There is one point, so index 1 is the first one out of range.
    EXPECT_TESSOLIN_ERROR(tessolin::KVTLinPolynomial(d, 0.5, 1), ERR_INDEX_RANGE);
    // An order beyond the three coefficients a point holds.
    CTessolin tooHigh = Linearity(0x0301, {0.1}, {{0.1, 1, 0}});
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetLinearized(tooHigh, 0.5, false), ERR_INDEX_RANGE);
}

TEST(Delinearize, InvertsTheLinearisation)
{
    // With y = x the answer equals the input, so exact equality can be asked for.
    CTessolin identity = Linearity(0x0101, {0.0}, {{0, 1, 0}});
    for (double y : {0.0, 0.3, 1.25})
        EXPECT_EQ(tessolin::KVTGetDelinearized(identity, y, false), y);

    // The inputs 0.05 and 0.4 are solved on the first point, 0.8 and 1.2 on the second. Both
    // directions use the same rounded coefficients, so their rounding cancels out and the
    // tolerance can be much finer than a fixed-point step.
    CTessolin d = Linearity(0x0201, {0.0, 0.5}, {{0.01, 0.9, 0.05}, {0.02, 0.85, 0.1}});
    for (double y : {0.05, 0.4, 0.8, 1.2}) {
        const double x = tessolin::KVTGetDelinearized(d, y, false);
        EXPECT_NEAR(tessolin::KVTGetLinearized(d, x, false), y, 1e-10) << y;
    }
    // Negative values pass through here as they do in the forward direction, so the two stay
    // inverse to each other.
    EXPECT_EQ(tessolin::KVTGetDelinearized(d, -0.2, false), -0.2);
}

TEST(Delinearize, ReportsNonConvergence)
{
    // y = -x drives the fixed-point iteration away.
    CTessolin diverging = Linearity(0x0101, {0.0}, {{0, -1, 0}});
    // The clip flag decides how the divergence ends. With clipping, the growing iterate raises no
    // range error and the search gives up without converging; without it, the iterate leaves the
    // fixed-point range first.
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetDelinearized(diverging, 0.5, true), ERR_NO_CONVERGENCE);
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetDelinearized(diverging, 0.5, false), ERR_FIXED_POINT_RANGE);
    CTessolin identity = Linearity(0x0101, {0.0}, {{0, 1, 0}});
    // Linearising NaN returns NaN without an error, so no range error stops the iteration and no
    // comparison with a tolerance ever succeeds.
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetDelinearized(identity, kNaN, false), ERR_NO_CONVERGENCE);
}

TEST(Interpolate, SeveralFrequencies)
{
    CTessolin d = Table({1e9f, 2e9f, 4e9f}, {10, 15, -5});
    struct Case {
        float f;
        std::int32_t expected;
    };
    const Case cases[] = {
        {1e9f, 10},   {2e9f, 15},   {4e9f, -5},    // table entries
        {5e8f, 10},   {8e9f, -5},                  // outside the table
        {1.5e9f, 12},                              // halfway: 12.5 truncated
        {3e9f, 5},                                 // halfway downwards: 15 - 10
        {3.5e9f, 0},                               // 15 - 15
        {1.2e9f, 11},                              // 10 + 1 (5 * 0.2)
        {2.2e9f, 13},                              // 15 + trunc(-2), toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(d, c.f, 0, 1), c.expected) << c.f;
}

// Only the distance f - frequency i is a float; the position and the product are doubles, so
// large magnitudes interpolate to the last unit.
TEST(Interpolate, PositionInDoublePrecision)
{
    struct Case {
        std::initializer_list<float> frequencies;
        std::initializer_list<std::int32_t> magnitudes;
        float f;
        std::int32_t expected;
    };
    // The third row tells truncating the product from truncating the sum: 2^30 - 357913941 is
    // 715827883, whereas the exact sum 715827882.67 would truncate to 715827882. A float near
    // these values has steps of 32 or more and would miss them. In the last row the distance 3e38
    // still fits a float, but the span 6e38 does not.
    const Case cases[] = {
        {{0.0f, 3.0f}, {0, 0x40000000}, 1.0f, 357913941},           // trunc(2^30 / 3)
        {{0.0f, 3.0f}, {0, 0x40000000}, 2.0f, 715827882},           // trunc(2^31 / 3)
        {{0.0f, 3.0f}, {0x40000000, 0}, 1.0f, 715827883},           // 2^30 - trunc(2^30 / 3)
        {{-3e38f, 3e38f}, {0, 1000}, 0.0f, 500},                    // the span exceeds the float range
    };
    for (const Case& c : cases) {
        CTessolin d = Table(c.frequencies, c.magnitudes);
        EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(d, c.f, 0, 1), c.expected) << c.f;
    }
}

TEST(Interpolate, SingleFrequencyAndLevelIgnored)
{
    // A single entry has no span to divide by, so its magnitude is returned below, at and above
    // its frequency.
    CTessolin one = Table({1e9f}, {77});
    for (float f : {0.0f, 1e9f, 5e9f})
        EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(one, f, 0, 1), 77);

    // Only level index 0 takes part, whatever level is asked for.
    CTessolin d;
    d.SetChannelNumber(1);
    // Two frequencies and two levels; the 9999 stored at level 1 would pull the midpoint away from
    // 150 if that level were read.
    d.SetAbsoReflCalPointNumber(2, 2);
    d.SetAbsoReflFreq(0, 1.0f);
    d.SetAbsoReflFreq(1, 3.0f);
    d.SetAbsoCFMagn(0, 0, 0, 100);
    d.SetAbsoCFMagn(1, 0, 0, 200);
    d.SetAbsoCFMagn(0, 1, 0, 9999);
    d.SetAbsoCFMagn(1, 1, 0, 9999);
    EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(d, 2.0f, 1, 0), 150);
    // Level 5000 is far beyond the two that exist and still raises no index error.
    EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(d, 2.0f, 5000, 0), 150);
}

TEST(Interpolate, ExtremeMagnitudesAndBadPositions)
{
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // The difference hi - lo is 2^32 - 1, which overflows 32 bits and has to be formed in a wider
    // type. Half of it is 2147483647.5, truncated before it is added to the lower entry.
    CTessolin d = Table({0.0f, 2.0f}, {lo, hi});
    EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(d, 1.0f, 0, 1), -1);  // lo + trunc((2^32 - 1) / 2)
    CTessolin down = Table({0.0f, 2.0f}, {hi, lo});
    EXPECT_EQ(tessolin::KVTGetAbsoCFMagnInterp(down, 1.0f, 0, 1), 0);  // hi + trunc(-(2^32 - 1) / 2)

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is neither below nor above the table, so it reaches the position calculation and must be
    // stopped before the conversion to an integer.
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetAbsoCFMagnInterp(d, nan, 0, 1), ERR_FIXED_POINT_RANGE);
    // The frequency lies inside the table, but its distance from the first entry is 6.3e38, which
    // becomes infinity as a float.
    CTessolin wide = Table({-3e38f, 3.4e38f}, {1, 2});
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetAbsoCFMagnInterp(wide, 3.3e38f, 0, 1), ERR_FIXED_POINT_RANGE);
    // Distance and span are both infinite here, and their quotient is NaN.
    CTessolin infinite = Table({-std::numeric_limits<float>::infinity(), 0.0f}, {1, 2});
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetAbsoCFMagnInterp(infinite, -5.0f, 0, 1), ERR_FIXED_POINT_RANGE);
}

TEST(Interpolate, RangeErrors)
{
    // A channel exists but no frequency does, so there is no entry to fall back on.
    CTessolin empty;
    empty.SetChannelNumber(1);
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetAbsoCFMagnInterp(empty, 1.0f, 0, 0), ERR_INDEX_RANGE);
    // The helper creates channels 0 and 1, which makes 2 the first invalid channel.
    CTessolin d = Table({1.0f}, {1});
    EXPECT_TESSOLIN_ERROR(tessolin::KVTGetAbsoCFMagnInterp(d, 1.0f, 0, 2), ERR_INDEX_RANGE);
}

TEST(LowLevelSensitivity, Factors)
{
    // The two channels hold different reference values, so each expected number shows which
    // channel a value was taken from: 1000 from channel 0 and 1.25 from channel 1.
    CTessolin d;
    d.SetChannelNumber(2);
    d.SetRefTemperature(300.0f);
    d.SetRefFrequency(2e9f);
    d.SetRNullRef(0, 1000.0f);
    d.SetRNullRef(1, 2000.0f);  // never used: r_null comes from channel 0
    d.SetNRef(0, 2.0f);
    d.SetNRef(1, 1.25f);
    d.SetAbsoReflCalPointNumber(2, 0);
    d.SetAbsoReflFreq(0, 1e9f);
    d.SetAbsoReflFreq(1, 3e9f);
    d.SetAbsoCFMagn(0, 0, 1, 0x10000000);  // 0.25
    d.SetAbsoCFMagn(1, 0, 1, 0x30000000);  // 0.75; 0.5 at the reference frequency

    // 1000 * 0.01 / (300 * 1.25 * (1000 + 0.02) * 0.00025852), worked out by hand
    EXPECT_NEAR(tessolin::KVTGetLowLevelSens(d, 0, 0.01, 0.5, 1), 0.10314920835525217, 1e-12);
    EXPECT_NEAR(tessolin::KVTGetLowLevelSens(d, 1, 0.01, 0.5, 1), 0.1964636542, 1e-12);
    // Halving the fourth argument halves the result, and changing the third from 0.01 to 0 leaves
    // no trace, so this factor depends on the fourth alone of the two.
    EXPECT_NEAR(tessolin::KVTGetLowLevelSens(d, 1, 0.0, 0.25, 1), 0.0982318271, 1e-12);
    // An unknown factor number or a channel beyond the two gives 0 without an error, unlike the
    // interpolation, which raises an index error for a bad channel.
    EXPECT_EQ(tessolin::KVTGetLowLevelSens(d, 2, 0.01, 0.5, 1), 0.0);
    EXPECT_EQ(tessolin::KVTGetLowLevelSens(d, 0, 0.01, 0.5, 2), 0.0);
    EXPECT_EQ(tessolin::KVTGetLowLevelSens(d, 1, 0.01, 0.5, 7), 0.0);
}
