#pragma once
// Version words of library files and the operating system's name for the system report.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "win/version_record.h"

namespace about {

struct VersionReport {
    std::string Comments, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        LegalTrademarks, OriginalFileName, ProductName, ProductVersion, PrivateBuild, SpecialBuild, FileFlags,
        FileOS, FileType, FileSubtype, Summary;
};

// The report of a file's version record. A missing file gives only the not-found Summary; a
// file without a record gives all fields empty.
VersionReport GetFileVersionReport(const std::string& path);
// The same from a record already read (nullopt: no record).
VersionReport VersionReportOf(const std::optional<win::VersionRecord>& record);

// Key of the string table: language and code page as 8 upper-case hex digits.
std::string TranslationKey(std::uint16_t language, std::uint16_t codePage);

// The Windows name table over the OS version data.
struct OsVersionData {
    std::uint32_t platformId = 0, major = 0, minor = 0, build = 0;
    std::string servicePack;
};
std::string WindowsOSName(const OsVersionData& v);

// This machine: PRETTY_NAME of os-release (else the kernel name), kernel name and release,
// ", build " and the kernel version; commas inside a part become blanks.
struct UnameData {
    std::string sysname, release, version;
};
std::string LinuxOSName(const std::string& osReleaseText, const UnameData& u);
// The os-release text is read from the first of the files that opens.
std::string GetOSName(std::initializer_list<const char*> osReleasePaths = {"/etc/os-release",
                                                                           "/usr/lib/os-release"});

}  // namespace about
