#pragma once
// Version information of our shared libraries: one ELF section holding a record of our own.
//   fixed block   52 bytes, little-endian 32-bit words in this order: signature 0xFEEF04BD,
//                 structure version, file version MS/LS, product version MS/LS, flags mask,
//                 flags, OS, type, subtype, date MS/LS
//   translation   language (16 bits), code page (16 bits)
//   count         number of strings (16 bits)
//   strings       each: name length (16 bits), name, value length (16 bits), value
// Libraries build it at compile time with EncodeVersionRecord; ReadVersionRecord finds and
// checks it in a file without loading the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A macro because the section attribute takes only a literal.
#define QPX_VERSION_SECTION ".qpxversion"

namespace win {

inline constexpr const char* kVersionSection = QPX_VERSION_SECTION;
inline constexpr std::uint32_t kVersionSignature = 0xFEEF04BDu;
inline constexpr std::size_t kFixedVersionBytes = 52;

struct FixedFileInfo {
    std::uint32_t signature = kVersionSignature;
    std::uint32_t strucVersion = 0x00010000u;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0x3F;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 2;  // a library
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

struct VersionRecord {
    FixedFileInfo fixed;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::map<std::string, std::string> strings;
};

struct VersionString {
    std::string_view name;
    std::string_view value;
};

// Bytes the record of these strings takes.
template <std::size_t N>
constexpr std::size_t VersionRecordSize(const std::array<VersionString, N>& strings)
{
    std::size_t n = kFixedVersionBytes + 4 + 2;
    for (const VersionString& s : strings)
        n += 4 + s.name.size() + s.value.size();
    return n;
}

template <std::size_t Size, std::size_t N>
constexpr std::array<unsigned char, Size> EncodeVersionRecord(const FixedFileInfo& f, std::uint16_t language,
                                                              std::uint16_t codePage,
                                                              const std::array<VersionString, N>& strings)
{
    static_assert(N < 0x10000);
    std::array<unsigned char, Size> out{};
    std::size_t at = 0;
    auto put16 = [&](std::size_t v) {
        out[at++] = static_cast<unsigned char>(v & 0xFF);
        out[at++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    for (std::uint32_t v : {f.signature, f.strucVersion, f.fileVersionMS, f.fileVersionLS, f.productVersionMS,
                            f.productVersionLS, f.fileFlagsMask, f.fileFlags, f.fileOS, f.fileType, f.fileSubtype,
                            f.fileDateMS, f.fileDateLS})
        put32(v);
    put16(language);
    put16(codePage);
    put16(N);
    for (const VersionString& s : strings) {
        put16(s.name.size());
        for (char c : s.name)
            out[at++] = static_cast<unsigned char>(c);
        put16(s.value.size());
        for (char c : s.value)
            out[at++] = static_cast<unsigned char>(c);
    }
    return out;
}

// The record of raw record bytes; nullopt when anything is cut short or the signature is wrong.
std::optional<VersionRecord> ParseVersionRecord(std::string_view bytes);
// The record in the bytes of an ELF file; nullopt when the file is no ELF file, has no such
// section or any offset or length points outside it.
std::optional<VersionRecord> FindVersionRecord(std::string_view file);
// Reads the file; nullopt also when it cannot be read.
std::optional<VersionRecord> ReadVersionRecord(const std::string& path);

}  // namespace win
