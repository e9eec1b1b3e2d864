/*
 * Converts text to numbers and bytes, by leading decimal number or by hex digits. CTokenParser
 * keeps one text: most calls that are handed a new one store it first, then convert it and keep
 * the result for the getters, while null means the stored text. HexToBytes and the buffer form of
 * TruncateAtControl work on what they are given and leave the stored text alone.
 */
#include "text/token_parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace updater {

// Null or text without a leading number gives 0. The number is read in 64 bits so that one too
// large for 32 can be clamped: "99999999999" gives INT32_MAX.
std::int32_t ReadInt32(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

void CTokenParser::Assign(const std::string& newText)
{
    // Assigning the parser's own text to itself is skipped.
    if (&newText != &text)
        text = newText;
}

double CTokenParser::ToDouble(const char* newText)
{
    if (newText != nullptr)
        text = newText;
    doubleValue = std::strtod(text.c_str(), nullptr);
    return doubleValue;
}

std::int32_t CTokenParser::ToInt(const char* newText)
{
    if (newText != nullptr)
        text = newText;
    intValue = ReadInt32(text.c_str());
    return intValue;
}

// Converts just as ToInt does but stores into its own field, so the last ToInt result survives.
std::int32_t CTokenParser::ToLong(const char* newText)
{
    if (newText != nullptr)
        text = newText;
    longValue = ReadInt32(text.c_str());
    return longValue;
}

std::uint32_t CTokenParser::HexValue(const std::string& digits)
{
    // Unsigned, so places beyond the eighth wrap away instead of overflowing.
    std::uint32_t value = 0;
    std::uint32_t place = 1;
    // Runs from the last digit to the first, with the test before the decrement so that the
    // unsigned index ends cleanly at 0. For "1F" that adds 15 * 1 and then 1 * 16, giving 31.
    for (std::size_t i = digits.size(); i-- > 0;) {
        const char c = digits[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        value += digit * place;
        place *= 16;
    }
    return value;
}

std::int32_t CTokenParser::ParseNumber(const char* newText)
{
    if (newText != nullptr)
        text = newText;
    // Values from 0x80000000 up come out negative: "FFFFFFFF" becomes -1.
    intValue = static_cast<std::int32_t>(HexValue(text));
    return intValue;
}

void CTokenParser::TruncateAtControl(char* buffer)
{
    auto cut = [](const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (static_cast<unsigned char>(s[i]) < 0x20)
                return s.substr(0, i);
        return s;
    };
    if (buffer == nullptr) {
        text = cut(text);
        return;
    }
    const std::string result = cut(buffer);
    // The result is never longer than what the buffer held, so it fits, and the extra byte copies
    // the terminator.
    std::memcpy(buffer, result.c_str(), result.size() + 1);
}

const std::uint8_t* CTokenParser::HexToBytes(std::uint32_t& count, const char* newText)
{
    std::string digits;
    for (const char* p = newText != nullptr ? newText : text.c_str(); *p != '\0'; ++p)
        if (*p != ' ')
            digits += *p;
    // Integer division drops a lone last digit: five digits make two bytes.
    count = static_cast<std::uint32_t>(digits.size() / 2);
    bytes.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(HexValue(digits.substr(2 * i, 2)));
    // The bytes belong to the parser and hold until the next HexToBytes call. With a count of 0
    // the pointer must not be read.
    return bytes.data();
}

char CTokenParser::CharAt(std::size_t index) const
{
    return index < text.size() ? text[index] : '\0';
}

}  // namespace updater
