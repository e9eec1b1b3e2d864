// The updater's small helpers: the token parser and the stopwatch across the tick wrap.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "text/stopwatch.h"
#include "text/token_parser.h"

using updater::CTokenParser;

// A character that is no hex digit counts as zero but still takes up a place, so "-1" gives 1 and
// not a negative number.
TEST(TokenParser, ParseNumberReadsEveryCharacterAsAHexPlace)
{
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"1F", 31},
        {"g1", 1},                 // g is a zero digit in the sixteens place
        {"1g", 16},
        {"ff", 255},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", 0x23456789u},  // a ninth place falls out of 32 bits
        {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFu},
        {"", 0},
        {"-1", 1},
    };
    // A fresh parser for each case keeps a stored value from an earlier case from hiding a
    // failure.
    for (const Case& c : cases) {
        CTokenParser parser;
        EXPECT_EQ(static_cast<std::uint32_t>(parser.ParseNumber(c.text)), c.value) << c.text;
        // The result is also stored, so the getter must agree without parsing again.
        EXPECT_EQ(static_cast<std::uint32_t>(parser.GetInt()), c.value) << c.text;
        // Parsing leaves the text as it was given, characters without a hex value included.
        EXPECT_EQ(parser.GetText(), c.text);
    }
    // Without an argument the text given to the constructor is parsed: 10 * 16 + 0 = 160.
    CTokenParser own("a0");
    EXPECT_EQ(own.ParseNumber(), 160);
}

// Parsing stops at the first character that doesn't fit. For "2.5e3x" the integer ends at the
// point and gives 2, while the double takes the exponent too and gives 2500. Integers outside 32
// bits are clamped to the nearest limit, but doubles keep their size.
TEST(TokenParser, DecimalConversionsReadTheLeadingNumber)
{
    struct Case {
        const char* text;
        std::int32_t whole;
        double real;
    };
    const Case cases[] = {
        {"42abc", 42, 42.0},
        {"  -7", -7, -7.0},
        {"2.5e3x", 2, 2500.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"99999999999", INT32_MAX, 99999999999.0},
        {"-99999999999", INT32_MIN, -99999999999.0},
    };
    for (const Case& c : cases) {
        CTokenParser parser;
        EXPECT_EQ(parser.ToInt(c.text), c.whole) << c.text;
        EXPECT_EQ(parser.ToLong(c.text), c.whole) << c.text;
        EXPECT_DOUBLE_EQ(parser.ToDouble(c.text), c.real) << c.text;
        // ToInt and ToLong each store their own result, so both getters are checked after all
        // conversions have run.
        EXPECT_EQ(parser.GetInt(), c.whole);
        EXPECT_EQ(parser.GetLong(), c.whole);
    }
    CTokenParser parser("12");
    EXPECT_EQ(parser.ToInt(), 12);  // no text given: the parser's own
}

// Blanks are removed before the digits are paired, which is why "7 F" becomes the single byte
// 0x7F. Characters without a hex value count as zero, so "zz" gives 0x00.
TEST(TokenParser, HexToBytes)
{
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"0A 1b2", {0x0A, 0x1B}},  // blank removed, lone trailing digit dropped
        {"  ff00 7 F", {0xFF, 0x00, 0x7F}},
        {"", {}},
        {"x", {}},
        {"zz41", {0x00, 0x41}},
    };
    CTokenParser parser;
    for (const Case& c : cases) {
        // Starts at a wrong value to prove that the call sets the count even when it finds no
        // bytes.
        std::uint32_t count = 99;
        const std::uint8_t* bytes = parser.HexToBytes(count, c.text);
        // Has to stop the test on a mismatch, because the next line reads count bytes through the
        // pointer.
        ASSERT_EQ(count, c.bytes.size()) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + count), c.bytes) << c.text;
    }
    parser.SetText("c0 01");
    std::uint32_t count = 0;
    const std::uint8_t* bytes = parser.HexToBytes(count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[1], 0x01);
    // The blanks are removed from a copy, not from the parser's own text.
    EXPECT_EQ(parser.GetText(), "c0 01");
}

// The cut falls at the first byte below 0x20. The 0xE9 case checks that bytes are compared as
// unsigned, since a signed char would make it negative and cut there.
TEST(TokenParser, TruncateAtControlAndCharAt)
{
    struct Case {
        const char* text;
        const char* cut;
    };
    const Case cases[] = {
        {"*IDN?\r\n", "*IDN?"},
        {"plain", "plain"},
        {"\x01rest", ""},
        {"tab\there", "tab"},
        {"caf\xE9 ok\x1F", "caf\xE9 ok"},  // bytes above 0x7F are text, not control
    };
    for (const Case& c : cases) {
        CTokenParser parser(c.text);
        parser.TruncateAtControl();
        EXPECT_EQ(parser.GetText(), c.cut) << c.text;

        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        CTokenParser other("untouched");
        // Given a buffer, the call shortens that buffer in place and leaves the parser's own text
        // alone.
        other.TruncateAtControl(buffer);
        EXPECT_STREQ(buffer, c.cut);
        EXPECT_EQ(other.GetText(), "untouched");
    }
    CTokenParser parser("ab");
    EXPECT_EQ(parser.CharAt(1), 'b');
    // Index 2 is one past the end of "ab", where the answer is a null character, just as for
    // indexes far outside.
    EXPECT_EQ(parser.CharAt(2), '\0');
    EXPECT_EQ(parser.CharAt(1000), '\0');
}

// The 32-bit tick count goes from 2^32 - 10 to 10 during the first advance, and the unsigned
// difference is still 20.
TEST(Stopwatch, CountsAcrossTheTickWrap)
{
    platform::VirtualClock clock(0x100000000ull - 10);  // 10 ms before the 32-bit wrap
    platform::ScopedClock scope(clock);
    // The watch runs from its construction, as no Start() comes before the first reading.
    updater::CStopwatch watch;
    clock.Advance(20);
    EXPECT_EQ(watch.Elapsed(), 20u);
    EXPECT_EQ(watch.LastElapsed(), 20u);
    clock.Advance(5);
    EXPECT_EQ(watch.LastElapsed(), 20u);  // not updated
    EXPECT_EQ(watch.Elapsed(), 25u);

    watch.Start();
    // A second Start() takes a new starting point and drops the 25 ms counted before.
    EXPECT_EQ(watch.Elapsed(), 0u);
    clock.Advance(7);
    watch.Stop();
    EXPECT_TRUE(watch.IsStopped());
    // A stopped watch reports 0, not the 7 ms that passed before the stop.
    EXPECT_EQ(watch.Elapsed(), 0u);
    EXPECT_EQ(watch.LastElapsed(), 0u);
    watch.Start();
    clock.Advance(3);
    EXPECT_FALSE(watch.IsStopped());
    // Only the time since the restart counts; the 7 ms before the stop are not added.
    EXPECT_EQ(watch.Elapsed(), 3u);
}
