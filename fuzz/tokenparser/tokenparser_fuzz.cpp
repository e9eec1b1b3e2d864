// Arbitrary text through the updater's token parser as the terminal and the power viewer use
// it: numbers read from the start of the text, the text read as hexadecimal, cut at its first
// control character, and read as hexadecimal byte pairs. Each result must agree with what the
// text holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/token_parser.h"

#include "../fuzz_check.h"

namespace {

using qpx_fuzz::Check;

std::uint32_t DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint32_t>(c - 'a' + 10);
    return 0;
}

void CheckNumbers(const std::string& text)
{
    updater::CTokenParser parser;
    const std::int32_t whole = parser.ToInt(text.c_str());
    Check(parser.ToLong() == whole && parser.GetInt() == whole, "both whole-number readers agree");
    const long long read = std::strtoll(text.c_str(), nullptr, 10);
    const long long clamped = read > INT32_MAX ? INT32_MAX : read < INT32_MIN ? INT32_MIN : read;
    Check(whole == clamped, "a whole number sticks at the nearest 32-bit limit");
    (void)parser.ToDouble();
}

void CheckHexNumber(const std::string& text)
{
    updater::CTokenParser parser(text);
    // Only the last eight places fit; every other character counts as the digit 0.
    std::uint32_t expected = 0;
    const std::size_t from = text.size() > 8 ? text.size() - 8 : 0;
    for (std::size_t i = from; i < text.size(); ++i)
        expected = expected * 16 + DigitValue(text[i]);
    Check(static_cast<std::uint32_t>(parser.ParseNumber()) == expected, "the last eight places make the number");
}

void CheckCut(const std::string& text)
{
    updater::CTokenParser parser(text);
    parser.TruncateAtControl();
    const std::string& cut = parser.GetText();
    Check(text.compare(0, cut.size(), cut) == 0, "the cut text is the start of the text");
    for (const char c : cut)
        Check(static_cast<unsigned char>(c) >= 0x20, "no control character survives the cut");
    Check(cut.size() == text.size() || static_cast<unsigned char>(text[cut.size()]) < 0x20,
          "the cut lies at a control character");
    Check(parser.CharAt(cut.size()) == '\0', "nothing beyond the text");

    // The same on a zero-terminated buffer, as the terminal's line buffer is cut.
    std::string buffer = text;
    parser.TruncateAtControl(buffer.data());
    Check(std::string(buffer.c_str()) == cut, "a buffer is cut where the text is");
}

void CheckBytes(const std::string& text)
{
    updater::CTokenParser parser;
    std::string digits;
    for (const char c : std::string(text.c_str()))  // the bytes end at the first zero
        if (c != ' ')
            digits += c;
    std::uint32_t count = 0;
    const std::uint8_t* bytes = parser.HexToBytes(count, text.c_str());
    Check(count == digits.size() / 2, "two characters a byte, a lone last one dropped");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t expected = DigitValue(digits[2 * i]) * 16 + DigitValue(digits[2 * i + 1]);
        Check(bytes[i] == expected, "each byte is its two digits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckNumbers(text);
    CheckHexNumber(text);
    CheckCut(text);
    CheckBytes(text);
    return 0;
}
