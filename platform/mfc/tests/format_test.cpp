// printf-style formatting with the framework's 32-bit long conversions and bounded buffers.

#include "mfc/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using mfc::Format;
using mfc::FormatString;

TEST(Format, LongConversionsTakeThirtyTwoBitValues)
{
    // Negative values and values with the top bit set show whether the argument was read as
    // 32 bits: read as a 64-bit long, -1 would come out as 4294967295.
    EXPECT_EQ(FormatString("%ld", std::int32_t{-1}), "-1");
    EXPECT_EQ(FormatString("%li|%ld", std::int32_t{-2147483647 - 1}, std::int32_t{7}), "-2147483648|7");
    EXPECT_EQ(FormatString("%lu", std::uint32_t{0xFFFFFFFFu}), "4294967295");
    EXPECT_EQ(FormatString("%lx", std::uint32_t{0xDEADBEEFu}), "deadbeef");
    EXPECT_EQ(FormatString("%08lX", std::uint32_t{0xBEEFu}), "0000BEEF");
    EXPECT_EQ(FormatString("%-6ld|", std::int32_t{42}), "42    |");
    EXPECT_EQ(FormatString("%*ld|", 5, std::int32_t{-3}), "   -3|");
    EXPECT_EQ(FormatString("%04ldms %02d:%02d:%02d.%03d", std::int32_t{7}, 9, 5, 3, 12),
              "0007ms 09:05:03.012");
    // Arguments after a 32-bit long stay in step.
    EXPECT_EQ(FormatString("%ld %s %lu", std::int32_t{-5}, "x", std::uint32_t{6}), "-5 x 6");
}

TEST(Format, OtherConversionsAreUntouched)
{
    EXPECT_EQ(FormatString("%lld", std::int64_t{-9000000000}), "-9000000000");
    EXPECT_EQ(FormatString("%llu", std::uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(FormatString("%.2lf %5.1f", 3.14159, 2.25), "3.14   2.2");
    EXPECT_EQ(FormatString("100%% %ld%%", std::int32_t{5}), "100% 5%");
    EXPECT_EQ(FormatString("%%ld"), "%ld");
    EXPECT_EQ(FormatString("%hd", 70000), "4464");
    EXPECT_EQ(FormatString("Error code 0x%08X: %s", 0xE0001000u, "x"), "Error code 0xE0001000: x");
}

TEST(Format, BoundedBufferCutsTheResult)
{
    const std::string long400(400, 'a');
    char buffer[300];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(Format(buffer, sizeof buffer, "%s", long400.c_str()), 299u);
    EXPECT_EQ(std::string(buffer), std::string(299, 'a'));

    char small[8];
    EXPECT_EQ(Format(small, sizeof small, "%ld-%ld", std::int32_t{1234}, std::int32_t{5678}), 7u);
    EXPECT_STREQ(small, "1234-56");
    EXPECT_EQ(Format(small, sizeof small, "%s", "abc"), 3u);
    EXPECT_STREQ(small, "abc");

    char untouched = 'Q';
    EXPECT_EQ(Format(&untouched, 0, "%s", "abc"), 0u);
    EXPECT_EQ(untouched, 'Q');
}
