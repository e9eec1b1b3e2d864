// W/dBm conversions, array slicing and number display with SI prefixes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/basic.h"
#include "conversions/numeric.h"
#include "conversions/power_calc.h"

namespace sentavo {
namespace {

using namespace SpecialCalc;
using Numeric::FormatEngValue;

// The cases separate the floor from small powers: 0 and negative values give -970 dBm, while the
// positive 1e-120 W is converted as it is, to -1170 dBm.
TEST(PowerConversion, WattsToDecibelMilliwatts)
{
    const struct {
        double w, dBm;
    } cases[] = {
        {0, -970}, {-0.001, -970}, {-5, -970}, {1e-120, -1170}, {0.001, 0},
        {1, 30},   {2, 33.010299956639813},     {1e-6, -30},    {100, 50},
    };
    for (const auto& c : cases) EXPECT_NEAR(PowerWTodBm(c.w), c.dBm, 1e-12) << c.w;
}

// The tolerances shrink with the expected power, because a fixed one would let a result near
// 1e-100 W pass with any small value.
TEST(PowerConversion, DecibelMilliwattsToWattsAndBack)
{
    EXPECT_NEAR(PowerdBmToW(-30), 1e-6, 1e-21);
    EXPECT_NEAR(PowerdBmToW(0), 0.001, 1e-18);
    EXPECT_NEAR(PowerdBmToW(30), 1, 1e-15);
    EXPECT_NEAR(PowerdBmToW(-970), 1e-100, 1e-112);
    // The way there and back is compared with a relative tolerance of 1e-13, which suits powers
    // from 1e-15 to 1e6 W alike.
    for (double p : {1e-15, 3.7e-9, 0.5, 1.0, 42.0, 1e6})
        EXPECT_NEAR(PowerdBmToW(PowerWTodBm(p)), p, p * 1e-13) << p;
}

// The array form drops the sign first: -0.001 W becomes 0 dBm here, while PowerWTodBm alone would
// give -970.
TEST(PowerConversion, ArrayTakesTheMagnitudeOfEveryElement)
{
    std::vector<double> v{-0.001, 0, 0.001, 1, -1};
    ArrayWTodBm(v);
    const double expected[] = {0, -970, 0, 30, 30};
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-12) << i;

    // a window of a larger array (as an array indexed from 1): only its elements change
    std::vector<double> w{5, 1, 0.01};
    // The span starts at element 1 and writes through to w, so the 5 in front of it must stay a
    // power.
    ArrayWTodBm(std::span<double>(w).subspan(1));
    EXPECT_EQ(w[0], 5.0);
    EXPECT_NEAR(w[1], 30, 1e-12);
    EXPECT_NEAR(w[2], 10, 1e-12);
}

TEST(ArrayRange, CopiesAndCutsAtTheEnd)
{
    const std::vector<int> source{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A count of 2147483647 from start 2 puts the last index at 2147483648, beyond 32 bits; the
    // sum is made in long long and then cut to index 9.
    const struct {
        int start, count;
        std::vector<int> expected;
    } cases[] = {
        {2, 3, {2, 3, 4}}, {8, 5, {8, 9}}, {9, 1, {9}}, {0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // outside what callers pass: nothing is copied, nothing is read out of bounds
        {10, 1, {}}, {-1, 3, {}}, {3, 0, {}}, {2, 2147483647, {2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        // The destination starts filled so that an empty result proves the old elements are
        // dropped.
        std::vector<int> destination{99, 98};
        ArrayGetRange(source, c.start, c.count, destination);
        EXPECT_EQ(destination, c.expected) << c.start << "," << c.count;
    }
    // The template also has to copy elements that are not numbers: start 1 and count 2 take
    // indexes 1 and 2.
    std::vector<std::string> texts{"a", "b", "c"};
    std::vector<std::string> out;
    ArrayGetRange(texts, 1, 2, out);
    EXPECT_EQ(out, (std::vector<std::string>{"b", "c"}));
}

TEST(EngineeringFormat, PrefixModeScalesIntoOneToThousand)
{
    // Fixes the decimal separator for the expected texts, independent of the machine's settings.
    runtime::ScopedNumberLocale point({'.', ','});
    // The lower limit of each range belongs to it: 1000 already reads as 1.00 k and 0.001 as 1.00
    // m, while 999 stays unscaled. 5e-13 lies below the smallest prefix, so two decimals show it
    // as 0.00.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0025, "2.50 mW"},  {1000, "1.00 kW"},      {-2500, "-2.50 kW"},    {0, "0 W"},
        {5e13, "50000000000000.00 W"},                {12.5, "12.50 W"},       {1, "1.00 W"},
        {999, "999.00 W"},    {2e6, "2.00 MW"},       {3e9, "3.00 GW"},        {3e-6, "3.00 \xB5W"},
        {-4.5e-9, "-4.50 nW"}, {7e-12, "7.00 pW"},     {5e-13, "0.00 W"},       {0.001, "1.00 mW"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatEngValue(c.value, "W", "0.00", true), c.text) << c.value;
    EXPECT_EQ(FormatEngValue(0.0, "W", "0.000E+00", true), "0 W");
    EXPECT_EQ(FormatEngValue(0.0025, "", "0.0", true), "2.5 m");  // the blank before no unit is trimmed
}

TEST(EngineeringFormat, PlainModeAndTextValues)
{
    {
        runtime::ScopedNumberLocale point({'.', ','});
        // Without prefix mode the pattern rounds the small value away.
        EXPECT_EQ(FormatEngValue(0.0025, "W", "0.00", false), "0.00 W");
        EXPECT_EQ(FormatEngValue(-0.5, "", "", false), "-0.5");  // what a recording line holds
        EXPECT_EQ(FormatEngValue("1,5", "", "", false), "1.5");
        // Parsing skips the leading blank and stops after 2.5; the "mW" in the text neither scales
        // the value nor reaches the result.
        EXPECT_EQ(FormatEngValue(" 2.5 mW", "", "", false), "2.5");
        EXPECT_EQ(FormatEngValue("no number", "", "", false), "0");
        EXPECT_EQ(FormatEngValue("2500", "Hz", "0.0", true), "2.5 kHz");
    }
    // The locale affects just the output: "1,5" is parsed as 1.5 and then written with a comma
    // again.
    runtime::ScopedNumberLocale comma({',', '.'});
    EXPECT_EQ(FormatEngValue("1,5", "", "", false), "1,5");
    EXPECT_EQ(FormatEngValue(0.0025, "W", "0.00", true), "2,50 mW");
}

}  // namespace
}  // namespace sentavo
