// The library's version record, read by tools from the file without loading it.

#include "win/version_record.h"

namespace {

constexpr std::uint32_t Words(unsigned high, unsigned low)
{
    return (static_cast<std::uint32_t>(high) << 16) | (low & 0xFFFFu);
}

constexpr win::FixedFileInfo kFixed = [] {
    win::FixedFileInfo f;
    f.fileVersionMS = f.productVersionMS = Words(QPX_VERSION_MAJOR, QPX_VERSION_MINOR);
    f.fileVersionLS = f.productVersionLS = Words(QPX_VERSION_PATCH, 0);
    return f;
}();

constexpr std::array<win::VersionString, 8> kStrings{{
    {"Comments", "Simulated sensor library for development and tests"},
    {"CompanyName", "QPX toolkit developers"},
    {"FileDescription", QPX_VERSION_DESCRIPTION},
    {"InternalName", QPX_VERSION_FILE},
    {"LegalCopyright", "Copyright (C) QPX toolkit developers"},
    {"LegalTrademarks", ""},
    {"OriginalFileName", QPX_VERSION_FILE},
    {"ProductName", "QPX sensor simulation"},
}};

}  // namespace

// Kept by the linker although nothing refers to it.
[[gnu::used, gnu::section(QPX_VERSION_SECTION)]] extern const std::array<unsigned char, win::VersionRecordSize(kStrings)>
    qpx_version_record =
    win::EncodeVersionRecord<win::VersionRecordSize(kStrings)>(kFixed, 0x0409, 0x04E4, kStrings);
