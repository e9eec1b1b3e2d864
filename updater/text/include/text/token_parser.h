#pragma once
// Text to number conversions and hexadecimal text to bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace updater {

class CTokenParser {
public:
    CTokenParser() = default;
    explicit CTokenParser(const std::string& text) : text(text) {}
    virtual ~CTokenParser() = default;

    void SetText(const std::string& newText) { text = newText; }
    void Assign(const std::string& newText);
    const std::string& GetText() const { return text; }

    // A given text first replaces the parser's text; then its leading number is read as the
    // C library reads it (0 when the text does not start with one). Whole numbers outside
    // 32 bits stick at the nearest limit.
    double ToDouble(const char* newText = nullptr);
    std::int32_t ToInt(const char* newText = nullptr);
    std::int32_t ToLong(const char* newText = nullptr);

    // The text read as hexadecimal, every character taking a place (a non-digit counts as
    // 0); only the last eight places fit into the 32-bit result.
    std::int32_t ParseNumber(const char* newText = nullptr);
    static std::uint32_t HexValue(const std::string& digits);

    // Cuts at the first character below 0x20: the text, or the zero-terminated buffer.
    void TruncateAtControl(char* buffer = nullptr);

    // Blanks removed, then two characters per byte; a lone last character is dropped. The
    // bytes stay owned by the parser until the next call.
    const std::uint8_t* HexToBytes(std::uint32_t& count, const char* newText = nullptr);

    // '\0' outside the text.
    char CharAt(std::size_t index) const;

    double GetDouble() const { return doubleValue; }
    std::int32_t GetInt() const { return intValue; }
    std::int32_t GetLong() const { return longValue; }

protected:
    std::string text;
    double doubleValue = 0.0;
    std::int32_t intValue = 0;
    std::int32_t longValue = 0;
    std::vector<std::uint8_t> bytes;
};

// The leading whole number of text, clamped to 32 bits (0 when there is none).
std::int32_t ReadInt32(const char* text);

}  // namespace updater
