// Version records in built libraries: reading the fixed block and strings, the encoder's layout,
// broken records.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qpx_test/version_fixture.h"
#include "win/version_record.h"

namespace {

using qpx_test::Bytes;
using qpx_test::Elf;

// 1.2.3.4, product 5.6.7.8, flags 3, a system driver, language 0409 code page 04B0.
std::string DriverRecord()
{
    // The 13 words go in the order ParseVersionRecord reads them and fill bytes 0 to 51. Other
    // tests change or cut the record at fixed offsets, so they depend on this layout.
    Bytes r;
    for (std::uint32_t v : {0xFEEF04BDu, 0x10000u, 0x00010002u, 0x00030004u, 0x00050006u, 0x00070008u, 0x3Fu, 3u,
                            0x40004u, 3u, 7u, 0u, 0u})
        r.U32(v);
    // Language lies at bytes 52 and 53, code page at 54 and 55, the count at 56 and 57. The count
    // is of name and value pairs, so 3 means that six strings follow.
    r.U16(0x0409).U16(0x04B0).U16(3);
    r.Str("CompanyName").Str("Maker {Ltd}");
    r.Str("FileDescription").Str("System driver");
    r.Str("CompanyName").Str("second twin");
    return r.b;
}

TEST(VersionRecord, ReadsTheFixedBlockTranslationAndStrings)
{
    const auto rec = win::FindVersionRecord(Elf(".qpxversion", DriverRecord()));
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->fixed.fileVersionMS, 0x00010002u);
    EXPECT_EQ(rec->fixed.fileVersionLS, 0x00030004u);
    EXPECT_EQ(rec->fixed.productVersionLS, 0x00070008u);
    EXPECT_EQ(rec->fixed.fileFlags, 3u);
    EXPECT_EQ(rec->fixed.fileOS, 0x40004u);
    EXPECT_EQ(rec->fixed.fileType, 3u);
    EXPECT_EQ(rec->fixed.fileSubtype, 7u);
    EXPECT_EQ(rec->language, 0x0409);
    EXPECT_EQ(rec->codePage, 0x04B0);
    EXPECT_EQ(rec->strings.at("CompanyName"), "Maker {Ltd}");  // the first of twins
    EXPECT_EQ(rec->strings.at("FileDescription"), "System driver");
    EXPECT_EQ(rec->strings.count("Comments"), 0u);

    // A code page with the high bit set stays unsigned.
    std::string high = DriverRecord();
    // Bytes 54 and 55 hold the code page, low byte first, so 01 80 must read as 0x8001.
    high[54] = '\x01';
    high[55] = '\x80';
    EXPECT_EQ(win::ParseVersionRecord(high)->codePage, 0x8001);
}

// f is given no signature, structure version, flags mask or dates, so the byte comparison holds
// only if these come out as in DriverRecord without the caller setting them. Both CompanyName
// entries must be written too: dropping the second is left to the parser.
TEST(VersionRecord, TheEncoderWritesTheSameLayout)
{
    win::FixedFileInfo f;
    f.fileVersionMS = 0x00010002u;
    f.fileVersionLS = 0x00030004u;
    f.productVersionMS = 0x00050006u;
    f.productVersionLS = 0x00070008u;
    f.fileFlags = 3;
    f.fileOS = 0x40004u;
    f.fileType = 3;
    f.fileSubtype = 7;
    // These must be constexpr because VersionRecordSize(strings) is a template argument below,
    // worked out at compile time.
    constexpr std::array<win::VersionString, 3> strings{
        {{"CompanyName", "Maker {Ltd}"}, {"FileDescription", "System driver"}, {"CompanyName", "second twin"}}};
    const auto bytes = win::EncodeVersionRecord<win::VersionRecordSize(strings)>(f, 0x0409, 0x04B0, strings);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), DriverRecord());
}

TEST(VersionRecord, BrokenOrMissingRecordsGiveNothing)
{
    const std::string record = DriverRecord();
    const std::string elf = Elf(".qpxversion", record);
    struct Case {
        const char* what;
        std::string file;
    };
    // Only the lowest byte of the signature changes, from BD to 58; one wrong byte must be enough
    // to refuse the record.
    std::string badSignature = record;
    badSignature[0] = 'X';
    std::string shoffOut = elf;
    // The eight bytes from 0x28 are the section table's offset, low byte first, so 7F in the last
    // one puts the table far beyond the file.
    shoffOut[0x28] = '\xF0';
    shoffOut[0x2F] = '\x7F';
    std::string namesOut = elf;
    // Size of the name table section: huge.
    namesOut[elf.size() - 64 * 2 + 0x20 + 7] = '\x7F';
    std::string dataOut = elf;
    // 64 bytes back from the end starts the last section header, the record's own; 0x20 is its
    // size field and 7 the highest byte of it. The name table's header stands just before, hence
    // 64 * 2 above.
    dataOut[elf.size() - 64 + 0x20 + 7] = '\x7F';
    const Case cases[] = {
        {"empty file", ""},
        {"not ELF", std::string(200, 'x')},
        {"other section", Elf(".rodata", record)},
        {"section without bytes", Elf(".qpxversion", record, 8)},
        {"truncated record", Elf(".qpxversion", record.substr(0, record.size() - 3))},
        {"fixed block cut", Elf(".qpxversion", record.substr(0, 40))},
        {"wrong signature", Elf(".qpxversion", badSignature)},
        {"section table beyond the file", shoffOut},
        {"name table beyond the file", namesOut},
        {"data beyond the file", dataOut},
        {"file cut in the section table", elf.substr(0, elf.size() - 10)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(win::FindVersionRecord(c.file).has_value()) << c.what;
    EXPECT_FALSE(win::ReadVersionRecord("/nonexistent/libnothing.so").has_value());
}

TEST(VersionRecord, ReadsFromAFile)
{
    const char* dir = std::getenv("QPX_TEST_TMP");
    const std::string path = std::string(dir ? dir : "/tmp") + "/version_record_fixture.so";
    const std::string elf = Elf(".qpxversion", DriverRecord());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(elf.data(), 1, elf.size(), f);
    // Closing writes out what is still buffered, so it must come before the file is read back.
    std::fclose(f);
    const auto rec = win::ReadVersionRecord(path);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->fixed.fileSubtype, 7u);
    std::remove(path.c_str());
}

}  // namespace
