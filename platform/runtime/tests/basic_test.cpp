// Number conversions of the BASIC runtime: rounding into Integer and Long, Str, Val, Hex,
// trimming and the date and time texts.

#include "runtime/basic.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace runtime;

namespace {
// NaN compares unequal even to itself, so a result that should be NaN is tested with std::isnan or
// by its text, never with EXPECT_EQ against this constant.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The value 4503599627370497
// (2^52 + 1) also catches a floor(x + .5) method: the sum is not representable, rounds to the even
// 4503599627370498, and the result is one too high.
TEST(Rounding, HalfGoesToTheEvenNeighbour)
{
    struct Case { double in, out; };
    const std::vector<Case> cases = {
        {2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4}, {0.5, 0},   {1.5, 2},
        {2.4, 2},   {2.6, 3},   {-2.6, -3}, {-2.4, -2}, {7, 7},     {0, 0},
        // The largest double below .5: floor(x + .5) would give 1.
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497.0},  // beyond 2^52: already whole
        {1e300, 1e300},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    // The table cannot show this, because -0.0 == 0.0 holds; only the sign bit tells the two
    // apart.
    EXPECT_FALSE(std::signbit(RoundHalfEven(-0.5)));  // no negative zero
    EXPECT_TRUE(std::isnan(RoundHalfEven(kNaN)));
}

// The range check applies to the rounded value, not to the input. 32767.5 rounds to the even 32768
// and is refused, while -32768.5 rounds to -32768 and still fits; -32768.6 becomes -32769 and is
// refused.
TEST(Rounding, IntegerConversionReportsOutOfRange)
{
    struct Case { double in; std::optional<Integer> out; };
    const std::vector<Case> cases = {
        {32766.5, 32766},   {32767.4, 32767},  {32767.5, std::nullopt}, {32768, std::nullopt},
        {-32768.5, -32768}, {-32768.6, std::nullopt}, {-32769.5, std::nullopt},
        {2.5, 2}, {-2.5, -2}, {kNaN, std::nullopt}, {kInf, std::nullopt}, {-kInf, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToInteger(c.in), c.out) << c.in;
}

TEST(Rounding, LongConversionReportsOutOfRange)
{
    struct Case { double in; std::optional<Long> out; };
    // At the upper end 2147483646.5 rounds down to the even 2147483646, but 2147483647.5 rounds up
    // to 2147483648, one past the range. The lowest Long is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit a 32-bit int.
    const std::vector<Case> cases = {
        {2147483646.5, 2147483646}, {2147483647.5, std::nullopt}, {2147483647.0, 2147483647},
        {-2147483648.5, -2147483647 - 1}, {-2147483649.0, std::nullopt}, {1e10, std::nullopt},
        {3.5, 4}, {-3.5, -4}, {40000.5, 40000}, {kNaN, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToLong(c.in), c.out) << c.in;
}

// The text has at most 15 significant digits, no zero before the point, and a blank where a minus
// sign would stand. Plain notation runs from .0001 up to 999999999999999; 0.00001 and 1e15 already
// take an exponent, which has at least two digits.
TEST(Str, InvariantShortestFormWithSignBlank)
{
    struct Case { double in; const char* out; };
    const std::vector<Case> cases = {
        {0, " 0"},
        {-0.0, " 0"},
        {1, " 1"},
        {3, " 3"},
        {-1, "-1"},
        {0.1, " .1"},
        {-0.5, "-.5"},
        {100, " 100"},
        {-30, "-30"},
        {50000000, " 50000000"},
        {12.5, " 12.5"},
        {1234.5678, " 1234.5678"},
        {0.1 + 0.2, " .3"},                         // 15 digits hide the binary error
        {1.0 / 3, " .333333333333333"},
        {2.0 / 3, " .666666666666667"},
        {0.0001, " .0001"},
        {0.000123, " .000123"},
        {0.00001, " 1E-05"},
        {1e-6, " 1E-06"},
        {-1.5e-7, "-1.5E-07"},
        {999999999999999, " 999999999999999"},
        {1e15, " 1E+15"},
        {1e20, " 1E+20"},
        {123456789012345678.0, " 1.23456789012346E+17"},
        {1e100, " 1E+100"},
        {-1e-300, "-1E-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(c.in), c.out) << c.in;
    // Not BASIC values, but never a sign blank before a text that is no number.
    EXPECT_EQ(Str(kNaN), "NaN");
    EXPECT_EQ(Str(kInf), " Inf");
    EXPECT_EQ(Str(-kInf), "-Inf");
}

TEST(Str, SingleUsesSevenDigitsAndTrimRemovesTheSignBlank)
{
    EXPECT_EQ(StrSingle(0.1f), " .1");
    EXPECT_EQ(StrSingle(1.0f / 3), " .3333333");
    EXPECT_EQ(StrSingle(1234567.0f), " 1234567");
    // 16777216 has eight digits, one more than a Single shows, so it is rounded to seven and moves
    // to exponent form; 1234567 above just fits.
    EXPECT_EQ(StrSingle(16777216.0f), " 1.677722E+07");
    EXPECT_EQ(StrSingle(-2.5f), "-2.5");
    EXPECT_EQ(StrTrim(0.1), ".1");
    EXPECT_EQ(StrTrim(-0.5), "-.5");
    EXPECT_EQ(StrTrim(50000000), "50000000");
}

// Reading stops at the first character that cannot continue the number and keeps what came before,
// so "1.2.3" gives 1.2 and "1e+" gives 1. Blanks, tabs and line feeds are skipped even between
// digits: "2.5E+ 2x" is 2.5E+2. Hex wraps at two widths: &HFFFF is 65535 - 65536 = -1, &H10000 is
// 65536, &HFFFFFFFF is -1 again, and &H100000000 is plain 4294967296.
TEST(Val, InvariantReadingRule)
{
    struct Case { const char* in; double out; };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 0},
        {"12.5", 12.5},
        {"1,5", 1},
        {"12,5", 12},
        {" 1 2 3", 123},
        {"\t-\n4.5", -4.5},
        {"1.2.3", 1.2},
        {"-.5", -0.5},
        {".5", 0.5},
        {"+7", 7},
        {"--1", 0},
        {"-", 0},
        {".", 0},
        {"12abc", 12},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5E+ 2x", 250},
        {"1e", 1},
        {"1e+", 1},
        {"1ex", 1},
        {"1d2", 1},  // only E starts an exponent
        {"1e-400", 0},
        {"0.1", 0.1},
        {"\r5", 0},  // CR is not skipped
        {"&H10", 16},
        {"&hff", 255},
        {"& H 1 0", 16},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H7FFF", 32767},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&H80000000", -2147483648.0},
        {"&H100000000", 4294967296.0},
        {"&O17", 15},
        {"&o777", 511},
        {"&O8", 0},
        {"&Hx", 0},
        {"&", 0},
        {"&X1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Val(c.in), c.out) << '"' << c.in << '"';
    // Too large an exponent gives infinity with the sign of the text, whereas the too small 1e-400
    // in the table gives 0.
    EXPECT_EQ(Val("1e400"), HUGE_VAL);
    EXPECT_EQ(Val("-1e400"), -HUGE_VAL);
    EXPECT_FALSE(std::signbit(Val("-0")));
    EXPECT_EQ(Val("123456789012345678901234567890"), 1.2345678901234568e29);
    // A long run of digits is read whole, not cut.
    EXPECT_EQ(Val(std::string(400, '0') + "42"), 42);
}

TEST(Val, RoundTripsStr)
{
    for (double x : {0.1, -0.5, 12.5, 1e-6, 1.5e20, 123456.789, -2.0 / 3}) {
        const double back = Val(Str(x));
        // Str keeps 15 digits, so the value comes back close but not always equal. The error is at
        // most about 5e-15 of the value, which the relative tolerance of 1e-14 covers. The sign
        // blank needs no trimming, since Val skips it.
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-14) << x;
    }
}

TEST(StrVal, IgnoreTheCLocale)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* set = nullptr;
    // The name is copied into a string because later setlocale calls may overwrite the text that
    // the returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* n : names) {
        // A successful call has already switched the whole process; a failed one returns null and
        // changes nothing, so the skip below has nothing to restore.
        if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
    }
    if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(Str(1.5), " 1.5");
    EXPECT_EQ(Val("1.5"), 1.5);
    EXPECT_EQ(Val("1,5"), 1);
    // EXPECT_EQ carries on after a failure, so this line is reached either way and later tests get
    // their old locale back.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(Text, TrimRemovesBlanksOnly)
{
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(LTrim("  a b  "), "a b  ");
    EXPECT_EQ(RTrim("  a b  "), "  a b");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(Trim("    "), "");
    EXPECT_EQ(LTrim(""), "");
    EXPECT_EQ(RTrim(" "), "");
}

TEST(Hex, UpperCaseAndTwosComplementForNegatives)
{
    // The input is 64 bits wide so that the table can hold values above 32 bits: 4294967296 + 10
    // loses its upper half and prints as A, and -1 prints the same as 4294967295.
    struct Case { std::int64_t in; const char* out; };
    const std::vector<Case> cases = {
        {0, "0"},
        {255, "FF"},
        {2748, "ABC"},
        {65535, "FFFF"},
        {2147483647, "7FFFFFFF"},
        {-1, "FFFFFFFF"},
        {-2, "FFFFFFFE"},
        {-256, "FFFFFF00"},
        {-2147483648LL, "80000000"},
        {4294967295LL, "FFFFFFFF"},
        {4294967296LL + 10, "A"},  // only the low 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.in), c.out) << c.in;
}

TEST(DateTimeText, MonthDayYearAndTwentyFourHourTime)
{
    EXPECT_EQ(DateText(platform::DateTime{2005, 9, 19, 0, 0, 0, 0}), "9/19/2005");
    EXPECT_EQ(DateText(platform::DateTime{2005, 7, 4, 0, 0, 0, 0}), "7/4/2005");
    EXPECT_EQ(DateText(platform::DateTime{2024, 12, 31, 0, 0, 0, 0}), "12/31/2024");
    // The 999 milliseconds are dropped, not rounded up to 09:05:04. Time fields are padded to two
    // digits, unlike the month and day above.
    EXPECT_EQ(TimeText(platform::DateTime{2024, 1, 1, 9, 5, 3, 999}), "09:05:03");
    EXPECT_EQ(TimeText(platform::DateTime{2024, 1, 1, 23, 59, 59, 0}), "23:59:59");
    EXPECT_EQ(TimeText(platform::DateTime{2024, 1, 1, 0, 0, 0, 0}), "00:00:00");
    EXPECT_EQ(DateTimeText(platform::DateTime{2005, 9, 19, 14, 7, 0, 0}), "9/19/2005 14:07:00");
}

TEST(DateTimeText, CurrentDateAndTimeComeFromTheClock)
{
    platform::VirtualClock clock(0, platform::DateTime{2024, 2, 28, 23, 59, 58, 0});
    // Declared after the clock, so it is destroyed first, while the clock it was given still
    // exists.
    platform::ScopedClock use(clock);
    EXPECT_EQ(DateText(), "2/28/2024");
    EXPECT_EQ(TimeText(), "23:59:58");
    // 2.5 seconds after 23:59:58 is half a second past midnight; 2024 is a leap year, so the date
    // becomes February 29.
    platform::Sleep(2500);
    EXPECT_EQ(DateText(), "2/29/2024");
    EXPECT_EQ(TimeText(), "00:00:00");
}
