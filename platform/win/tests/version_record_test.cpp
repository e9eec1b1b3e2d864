// Version records in built libraries: reading the fixed block and strings, the encoder's layout,
// broken records.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "win/version_record.h"

namespace {

// Record bytes written by hand, word by word, as the layout describes them.
struct Bytes {
    std::string b;
    Bytes& U16(unsigned v)
    {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
    Bytes& Str(const std::string& s) { U16(static_cast<unsigned>(s.size())); b += s; return *this; }
    Bytes& Raw(const std::string& s) { b += s; return *this; }
};

// 1.2.3.4, product 5.6.7.8, flags 3, a system driver, language 0409 code page 04B0.
std::string DriverRecord()
{
    Bytes r;
    for (std::uint32_t v : {0xFEEF04BDu, 0x10000u, 0x00010002u, 0x00030004u, 0x00050006u, 0x00070008u, 0x3Fu, 3u,
                            0x40004u, 3u, 7u, 0u, 0u})
        r.U32(v);
    r.U16(0x0409).U16(0x04B0).U16(3);
    r.Str("CompanyName").Str("Maker {Ltd}");
    r.Str("FileDescription").Str("System driver");
    r.Str("CompanyName").Str("second twin");
    return r.b;
}

// A minimal 64-bit ELF file: a null section, the name table and one data section.
std::string Elf(const std::string& sectionName, const std::string& data, std::uint32_t type = 1)
{
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
    const std::uint64_t namesAt = 64, dataAt = namesAt + names.size(), shoff = dataAt + data.size();
    Bytes e;
    e.Raw(std::string("\x7f" "ELF\x02\x01\x01", 7)).Raw(std::string(9, '\0'));
    e.U16(3).U16(62).U32(1).U64(0).U64(0).U64(shoff).U32(0).U16(64).U16(56).U16(0).U16(64).U16(3).U16(1);
    e.Raw(names).Raw(data);
    auto header = [&](std::uint32_t name, std::uint32_t t, std::uint64_t off, std::uint64_t size) {
        e.U32(name).U32(t).U64(0).U64(0).U64(off).U64(size).U32(0).U32(0).U64(1).U64(0);
    };
    header(0, 0, 0, 0);
    header(1, 3, namesAt, names.size());
    header(11, type, dataAt, data.size());
    return e.b;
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
    high[54] = '\x01';
    high[55] = '\x80';
    EXPECT_EQ(win::ParseVersionRecord(high)->codePage, 0x8001);
}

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
    std::string badSignature = record;
    badSignature[0] = 'X';
    std::string shoffOut = elf;
    shoffOut[0x28] = '\xF0';
    shoffOut[0x2F] = '\x7F';
    std::string namesOut = elf;
    // Size of the name table section: huge.
    namesOut[elf.size() - 64 * 2 + 0x20 + 7] = '\x7F';
    std::string dataOut = elf;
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
    std::fclose(f);
    const auto rec = win::ReadVersionRecord(path);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->fixed.fileSubtype, 7u);
    std::remove(path.c_str());
}

}  // namespace
