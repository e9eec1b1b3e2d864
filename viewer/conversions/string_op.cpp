/*
 * Pads and trims text and recognises unsigned decimal numbers. The functions keep no state and
 * work byte by byte, so a width counts bytes of the text.
 */
#include "conversions/string_op.h"

namespace sentavo::StringOp {

std::string StrPadAlign(std::string_view text, runtime::Integer width, runtime::Long mode,
                        std::string_view fill)
{
    const long length = static_cast<long>(text.size());
    if (length >= width) return std::string(text);
    // At least 1 here, which keeps the conversions to size_t below from wrapping.
    const long n = width - length;
    const char padChar = fill.empty() ? ' ' : fill.front();
    std::string out;
    switch (mode) {
    case 0:
        out = std::string(text) + std::string(static_cast<std::size_t>(n), padChar);
        break;
    case 1:
        out = std::string(static_cast<std::size_t>(n), padChar) + std::string(text);
        break;
    case 2: {
        // The right side takes the remainder, so the width always comes out exact: 5 blanks split
        // into 2 and 3 (2.5 to 2), 3 into 2 and 1 (1.5 to 2).
        const long left = static_cast<long>(runtime::RoundHalfEven(n / 2.0));
        out = std::string(static_cast<std::size_t>(left), padChar) + std::string(text) +
              std::string(static_cast<std::size_t>(n - left), padChar);
        break;
    }
    default:
        break;
    }
    return out;
}

std::string StrTrimCrLf(std::string_view text)
{
    // Blanks go first and are not trimmed again, so "a \r\n " becomes "a \r\n" and then "a ".
    std::string s = runtime::Trim(text);
    if (s.empty()) return s;
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    std::size_t end = s.size();
    while (end > 0 && isBreak(s[end - 1])) --end;
    // Stopping at end covers a text of nothing but line breaks, which gives "".
    std::size_t begin = 0;
    while (begin < end && isBreak(s[begin])) ++begin;
    return s.substr(begin, end - begin);
}

bool IsPlainNumber(std::string_view t)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." fails.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        // An exponent mark needs at least one digit after it: "1E" and "1E+" fail.
        if (expDigits == 0) return false;
    }
    // Anything left over, such as a second point or a blank, makes the text no plain number.
    return i == t.size();
}

}  // namespace sentavo::StringOp
