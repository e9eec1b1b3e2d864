// ASCII letter case: the 26 letters each way, and every other byte left alone.

#include <gtest/gtest.h>

#include <string>

#include "platform/ascii.h"

namespace {

TEST(Ascii, LettersChangeCaseAndEveryOtherByteStays)
{
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(platform::AsciiUpper(lower), upper);
    EXPECT_EQ(platform::AsciiLower(upper), lower);
    // The expected class comes from the integer b, not from c, because char may be signed and
    // bytes from 128 up would then be negative.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool isUpper = b >= 'A' && b <= 'Z';
        const bool isLower = b >= 'a' && b <= 'z';
        SCOPED_TRACE(b);
        // Upper and lower case letters lie 32 apart in ASCII: 'a' is 97 and 'A' is 65.
        EXPECT_EQ(platform::AsciiUpper(c), isLower ? static_cast<char>(b - 32) : c);
        EXPECT_EQ(platform::AsciiLower(c), isUpper ? static_cast<char>(b + 32) : c);
    }
    // Neighbours of the letters and Windows-1252 letters (é, ÿ, š) keep their case.
    EXPECT_EQ(platform::AsciiUpper(std::string("@[`{\xE9\xFF\x9A")), "@[`{\xE9\xFF\x9A");
    EXPECT_EQ(platform::AsciiLower(std::string("@[`{\xC9\x9F\x8A")), "@[`{\xC9\x9F\x8A");
}

TEST(Ascii, EqualNoCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // '@' and '`', like '[' and '{', are also 32 apart but are not letters, so ignoring that one
    // bit would wrongly make them equal. The last row does the same for a byte pair above 0x7F.
    for (const Case& c : {Case{"INSTR", "instr", true}, Case{"Fenwold.INI", "fenwold.ini", true}, Case{"", "", true},
                          Case{"abc", "abcd", false}, Case{"@", "`", false}, Case{"[", "{", false},
                          Case{"\xE9", "\xC9", false}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(platform::AsciiEqualNoCase(c.a, c.b), c.equal);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(platform::AsciiEqualNoCase(c.b, c.a), c.equal);
    }
    // This holds the comparison to being usable in constant expressions.
    static_assert(platform::AsciiEqualNoCase("Zeta", "zETA"));
}

}  // namespace
