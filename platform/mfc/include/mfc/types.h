#pragma once
// The fixed-layout records the updater keeps in its settings archive. Each is written field
// by field in the order given here (see archive.h), never copied as a struct.

#include <cstdint>

namespace mfc {

// 16 bytes in an archive.
struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

// 44 bytes in an archive. A length of 0 marks a placement that was never taken.
struct WINDOWPLACEMENT {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;  // 1 normal, 2 minimised, 3 maximised
    POINT minPosition;
    POINT maxPosition;
    RECT normalPosition;
    friend bool operator==(const WINDOWPLACEMENT&, const WINDOWPLACEMENT&) = default;
};

inline constexpr std::uint32_t kWindowPlacementSize = 44;
inline constexpr std::uint32_t kFaceNameSize = 32;

// A font description, 60 bytes in an archive. height < 0 is a character height in pixels.
struct LOGFONT {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    char faceName[kFaceNameSize] = {};  // zero-terminated
    friend bool operator==(const LOGFONT&, const LOGFONT&) = default;
};

}  // namespace mfc

namespace mfc {

// a * b / c rounded half away from zero, through 64 bits; -1 when c is 0 or the result does
// not fit into 32 bits.
inline std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t num = product < 0 ? static_cast<std::uint64_t>(-product) : static_cast<std::uint64_t>(product);
    const std::uint64_t den = c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c)) : static_cast<std::uint64_t>(c);
    const std::uint64_t q = (num + den / 2) / den;
    if (q > 0x7FFFFFFFull + (negative ? 1u : 0u))
        return -1;
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(q)) : static_cast<std::int32_t>(q);
}

}  // namespace mfc
