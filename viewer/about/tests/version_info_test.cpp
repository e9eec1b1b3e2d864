/*
 * Tests version reports and system names, mostly from data built in memory. Record supplies
 * version data directly to VersionReportOf, while the file test writes small files and reads them
 * through GetFileVersionReport. The name formatters get fixed inputs; the last check alone asks
 * the running machine, so it tests just the number of commas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "about/version_info.h"
#include "qpx_test/temp_folder.h"
#include "qpx_test/version_fixture.h"

namespace {

win::VersionRecord Record(std::uint32_t type, std::uint32_t subtype, std::uint32_t flags)
{
    win::VersionRecord r;
    // Each half of the version numbers is different, so swapped halves would show: these two
    // values must read 1.2.3.4.
    r.fixed.fileVersionMS = 0x00010002u;
    r.fixed.fileVersionLS = 0x00030004u;
    r.fixed.productVersionMS = 0x00050006u;
    r.fixed.productVersionLS = 0x00070008u;
    r.fixed.fileType = type;
    r.fixed.fileSubtype = subtype;
    r.fixed.fileFlags = flags;
    r.fixed.fileOS = 262148;
    r.language = 0x0409;
    r.codePage = 0x04B0;
    // The explicit length 8 keeps the NUL and the text behind it in the string; a plain literal
    // would stop at "cut" and test nothing.
    r.strings = {{"CompanyName", "Maker"}, {"Comments", std::string("cut\0here", 8)}};
    return r;
}

TEST(VersionReport, NumbersTypesAndWords)
{
    const about::VersionReport dll = about::VersionReportOf(Record(2, 0, 3));
    EXPECT_EQ(dll.Summary, "1.2.3.4 (type: DLL)");
    EXPECT_EQ(dll.FileVersion, "1.2.3.4");
    EXPECT_EQ(dll.ProductVersion, "5.6.7.8");
    // Flags 3 set bits 0 and 1. Each word brings its own trailing blank, so the text ends in one.
    EXPECT_EQ(dll.FileFlags, "Debug PreRel ");
    EXPECT_EQ(dll.FileOS, "NT-Win32");
    EXPECT_EQ(dll.FileSubtype, "");
    EXPECT_EQ(dll.CompanyName, "Maker");
    EXPECT_EQ(dll.Comments, "cut");
    EXPECT_EQ(dll.SpecialBuild, "");

    const about::VersionReport driver = about::VersionReportOf(Record(3, 7, 0x3F));
    EXPECT_EQ(driver.FileType, "Device Driver");
    EXPECT_EQ(driver.FileSubtype, "System drv");
    EXPECT_EQ(driver.FileFlags, "Debug PreRel Patched Private Info Special ");
    // Subtype 12 is one past the last driver name and must give an empty text, not read beyond the
    // table.
    EXPECT_EQ(about::VersionReportOf(Record(3, 12, 0)).FileSubtype, "");
    EXPECT_EQ(about::VersionReportOf(Record(4, 3, 0)).FileSubtype, "TrueType Font");
    EXPECT_EQ(about::VersionReportOf(Record(6, 0, 0)).FileType, "Unknown");

    EXPECT_EQ(about::TranslationKey(0x0409, 0x04B0), "040904B0");
    // A code page with its top bit set must not disturb the language half of the key.
    EXPECT_EQ(about::TranslationKey(0x0409, 0x8001), "04098001");
}

TEST(VersionReport, MissingFileAndFileWithoutRecord)
{
    // The path ends in a blank, which the message drops.
    const about::VersionReport missing = about::GetFileVersionReport("/nonexistent/libtvx.so ");
    EXPECT_EQ(missing.Summary, "File /nonexistent/libtvx.so not found!");
    EXPECT_EQ(missing.FileVersion, "");

    const char* dir = std::getenv("QPX_TEST_TMP");
    const std::string path = std::string(dir ? dir : "/tmp") + "/no_record.so";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library", f);
    std::fclose(f);
    // The file exists, so there is no "not found" message: an empty Summary is what tells a file
    // without a record from a missing one.
    const about::VersionReport empty = about::GetFileVersionReport(path);
    EXPECT_EQ(empty.Summary, "");
    EXPECT_EQ(empty.FileVersion, "");
    EXPECT_EQ(empty.CompanyName, "");

    // A record cut short inside its strings counts as no record at all.
    qpx_test::Bytes r;
    for (std::uint32_t v : {0xFEEF04BDu, 0x10000u, 0x10002u, 0x30004u, 0x10002u, 0x30004u, 0x3Fu, 0u, 0u, 2u, 0u, 0u, 0u})
        r.U32(v);
    // The string announces a length of 40 but only the five bytes of "short" follow. The fixed
    // numbers before it are complete, yet they must not be reported either.
    r.U16(0x0409).U16(0x04B0).U16(1).Str("CompanyName").U16(40).Raw("short");
    qpx_test::WriteBytes(path, qpx_test::Elf(".qpxversion", r.b));
    const about::VersionReport cut = about::GetFileVersionReport(path);
    EXPECT_EQ(cut.Summary, "");
    EXPECT_EQ(cut.CompanyName, "");
    std::remove(path.c_str());
}

TEST(OsName, WindowsTable)
{
    struct Case {
        about::OsVersionData v;
        const char* name;
    };
    // Platform 0 ignores the other fields, and an unknown platform gives an empty text. A platform
    // 2 version without a name still keeps its commas and build number, as 6.2 shows.
    const Case cases[] = {
        {{0, 3, 10, 5, "x"}, "Win32s on Windows 3.1"},
        {{1, 4, 0, 950, "A"}, "Windows 95, A, build 950"},
        {{1, 4, 10, 1998, ""}, "Windows 98, , build 1998"},
        {{1, 4, 90, 3000, ""}, "Windows Me, , build 3000"},
        {{2, 4, 0, 1381, "Service Pack 6"}, "Windows NT 4.0, Service Pack 6, build 1381"},
        {{2, 5, 0, 2195, ""}, "Windows 2000, , build 2195"},
        {{2, 5, 1, 2600, std::string("SP2\0junk", 8)}, "Windows XP / .NET Server, SP2, build 2600"},
        {{2, 3, 51, 1057, ""}, "Windows NT 3.51, , build 1057"},
        {{2, 6, 2, 9200, ""}, ", , build 9200"},
        {{3, 1, 0, 1, ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(about::WindowsOSName(c.v), c.name) << c.name;
}

// Commas inside the parts become blanks, so "6.1.76-1, (" turns into "6.1.76-1  (" with two
// blanks, and only the separating commas remain.
TEST(OsName, LinuxGivesThreeLinesWhenSplitAtCommas)
{
    const about::UnameData u{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1, (2024-02-01)"};
    EXPECT_EQ(about::LinuxOSName("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", u),
              "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, build #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1  "
              "(2024-02-01)");
    // A value without quotes is accepted as well.
    EXPECT_EQ(about::LinuxOSName("PRETTY_NAME=Plain, Name", u).substr(0, 19), "Plain  Name, Linux ");
    // Without a PRETTY_NAME line the system name takes its place.
    EXPECT_EQ(about::LinuxOSName("", u).substr(0, 7), "Linux, ");
    // This machine's text has exactly two separating commas.
    const std::string here = about::GetOSName();
    EXPECT_EQ(std::count(here.begin(), here.end(), ','), 2) << here;
}

}  // namespace
