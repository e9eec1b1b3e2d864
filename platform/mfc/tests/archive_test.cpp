// The archive byte format: strings, numbers and records, damaged input, file-backed archives and
// deferred commits.

#include "mfc/archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mfc::CArchive;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count)
{
    // Parentheses matter here: with braces this would be a list of two bytes, the count and the
    // value.
    return Bytes(count, value);
}

// Returns the stored bytes of one string, length prefix included. The archive is closed and gone
// before the buffer it refers to is returned.
Bytes StoreString(const std::string& text)
{
    Bytes out;
    {
        CArchive ar(out);
        ar << text;
        EXPECT_TRUE(ar.Close());
    }
    return out;
}

}  // namespace

// The lengths lie on both sides of each change of prefix. Up to 254 the length is one byte; from
// 255 a 0xFF comes first and 16 bits follow, low byte first, so 256 is FF 00 01. From 0xFFFE on,
// FF FF FF announces a 32-bit length, because the 16-bit values 0xFFFE and 0xFFFF are not
// available as lengths.
TEST(ArchiveString, LengthPrefixAtEveryBoundary)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {256, {0xFF, 0x00, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'q');
        const Bytes stored = StoreString(text);
        EXPECT_EQ(stored, Concat({c.prefix, Repeat('q', c.length)})) << c.length;

        CArchive in(stored.data(), stored.size());
        // The old text shows that reading replaces the target, which matters most for length 0,
        // where no characters follow.
        std::string back = "stale";
        EXPECT_TRUE(in.ReadString(back)) << c.length;
        EXPECT_EQ(back, text);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_TRUE(in.IsOk());
    }
}

// The braces fix the type of each value, and with it the number of bytes written.
TEST(ArchiveNumbers, LittleEndianAndIeee)
{
    Bytes out;
    {
        CArchive ar(out);
        ar << std::uint8_t{0xAB} << std::int16_t{-2} << std::uint16_t{0x1234} << std::int32_t{-2}
           << std::uint32_t{0x01020304u} << std::int64_t{-1} << 1.0f << -2.5;
    }
    // Written out by hand with the low byte first. 1.0f is 0x3F800000, so 3F comes last; -2.5 is
    // 0xC004000000000000, so its six zero bytes come first.
    const Bytes expected = {0xAB,                                            // u8
                            0xFE, 0xFF,                                      // i16 -2
                            0x34, 0x12,                                      // u16
                            0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
                            0x04, 0x03, 0x02, 0x01,                          // u32
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // i64 -1
                            0x00, 0x00, 0x80, 0x3F,                          // 1.0f
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}; // -2.5
    EXPECT_EQ(out, expected);

    // Reads the handwritten bytes and not the output above, so a fault shared by writer and reader
    // cannot cancel itself out.
    CArchive in(expected.data(), expected.size());
    std::uint8_t a = 0;
    std::int16_t b = 0;
    std::uint16_t c = 0;
    std::int32_t d = 0;
    std::uint32_t e = 0;
    std::int64_t f = 0;
    float g = 0;
    double h = 0;
    in >> a >> b >> c >> d >> e >> f >> g >> h;
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x1234);
    EXPECT_EQ(d, -2);
    EXPECT_EQ(e, 0x01020304u);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(h, -2.5);
}

// The same three functions store and load, following the direction of the archive. Negative and
// multi-byte values make sign extension and byte order visible in the result.
TEST(ArchiveRecords, RectPlacementAndFontFieldByField)
{
    mfc::RECT rect{1, -2, 0x01020304, -1};
    mfc::WINDOWPLACEMENT placement;
    placement.length = 44;
    placement.flags = 0;
    placement.showCmd = 3;
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-8, 5};
    placement.normalPosition = {10, 20, 310, 220};
    mfc::LOGFONT font;
    font.height = -14;
    font.weight = 400;
    font.underline = 1;
    font.charSet = 255;
    font.pitchAndFamily = 0x31;
    std::snprintf(font.faceName, sizeof font.faceName, "%s", "Courier New");

    Bytes out;
    {
        CArchive ar(out);
        mfc::SerializeRect(ar, rect);
        mfc::SerializePlacement(ar, placement);
        mfc::SerializeFont(ar, font);
    }
    Bytes face = {'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', 'N', 'e', 'w'};
    // The name takes up its full 32 bytes in the archive, filled with zeros after the 11
    // characters.
    face.resize(32, 0);
    // One row for the rectangle, three for the placement, and three for the font. For example, 310
    // is 0x136 and gives 36 01 00 00, -14 gives F2 FF FF FF, and 400 is 0x190 and gives 90 01 00
    // 00. Fields not set above are expected as zeros.
    const Bytes expected = Concat({
        {0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
        {44, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0},
        {10, 0, 0, 0, 20, 0, 0, 0, 0x36, 0x01, 0, 0, 0xDC, 0, 0, 0},
        {0xF2, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x01, 0, 0},
        {0, 1, 0, 0xFF, 0, 0, 0, 0x31},
        face,
    });
    // The rectangle has 4 * 4 bytes, the placement 12 + 16 + 16 and the font 20 + 8 + 32. Checking
    // the total first makes a missing or extra field easy to tell from a wrong value.
    ASSERT_EQ(out.size(), 16u + 44u + 60u);
    EXPECT_EQ(out, expected);

    CArchive in(expected.data(), expected.size());
    mfc::RECT r2;
    mfc::WINDOWPLACEMENT p2;
    mfc::LOGFONT f2;
    mfc::SerializeRect(in, r2);
    mfc::SerializePlacement(in, p2);
    mfc::SerializeFont(in, f2);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(r2, rect);
    EXPECT_EQ(p2, placement);
    EXPECT_EQ(f2, font);
}

TEST(ArchiveRecords, LoadedFaceNameIsAlwaysTerminated)
{
    // The 28 zero bytes are the font fields before the name. The 32 letters then fill the name
    // with no terminator, so loading has to give up the last one, and 31 remain.
    Bytes bytes = Concat({Repeat(0, 28), Repeat('A', 32)});
    CArchive in(bytes.data(), bytes.size());
    mfc::LOGFONT font;
    mfc::SerializeFont(in, font);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(std::string(font.faceName), std::string(31, 'A'));
}

// Each input promises more than it holds or uses the reserved marker. 0x0A promises ten characters
// and three follow; FF 00 01 promises 256 and one follows. A failed read must empty the text, not
// leave the old one or a part of it.
TEST(ArchiveDamage, ShortOrImpossibleInputFailsCleanly)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one-byte length, bytes missing", {0x0A, 'a', 'b', 'c'}},
        {"16-bit length cut", {0xFF, 0x10}},
        {"16-bit length, bytes missing", {0xFF, 0x00, 0x01, 'a'}},
        {"reserved marker 0xFFFE", {0xFF, 0xFE, 0xFF, 'a'}},
        {"32-bit length larger than the input", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"32-bit length cut", {0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        // For the empty case data() may be null, so the archive has to accept a null pointer with
        // size 0.
        CArchive in(c.bytes.data(), c.bytes.size());
        std::string text = "stale";
        EXPECT_FALSE(in.ReadString(text)) << c.what;
        EXPECT_EQ(text, "") << c.what;
        EXPECT_FALSE(in.IsOk()) << c.what;
        // Once failed, everything after fails too and yields zeros.
        std::int32_t after = 77;
        in >> after;
        EXPECT_EQ(after, 0) << c.what;
    }
}

// Three of the four fields are complete, yet none may reach the target: a rectangle is taken as a
// whole or not at all.
TEST(ArchiveDamage, TruncatedRecordLeavesTheTargetAlone)
{
    const mfc::RECT original{1, 2, 3, 4};
    const Bytes bytes = {9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0};  // 15 of 16
    mfc::RECT rect = original;
    CArchive in(bytes.data(), bytes.size());
    mfc::SerializeRect(in, rect);
    EXPECT_FALSE(in.IsOk());
    EXPECT_EQ(rect, original);

    // A record after an earlier failure is not taken either.
    const Bytes full = Repeat(7, 16);
    // There are enough bytes for a whole rectangle here, so only the failed state set by
    // MarkDamaged can keep the sevens out.
    CArchive again(full.data(), full.size());
    again.MarkDamaged();
    mfc::SerializeRect(again, rect);
    EXPECT_EQ(rect, original);
}

namespace {

class FileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("QPX_TEST_TMP");
        // The name of the running test is part of the path, so tests of this fixture do not share
        // a file. QPX_TEST_TMP, when set, takes the place of the system's temporary folder.
        path_ = (fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                 ("mfc_archive_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                    .string();
    }
    // Removing a file that does not exist is no error, so this also works when a test stops before
    // creating it.
    void TearDown() override { fs::remove(path_); }
    std::string path_;
};

}  // namespace

TEST_F(FileArchiveTest, SmallBuffersGiveTheSameBytesAsMemory)
{
    const std::string longText(300, 'x');
    // One writer serves both archives, so a difference in the bytes can only come from the way
    // they are buffered.
    auto write = [&](CArchive& ar) {
        ar << std::uint32_t{92} << std::string("help.hlp") << longText << std::int16_t{-3};
        for (int i = 0; i < 20; ++i)
            ar << std::int32_t{i * 1000};
    };
    Bytes memory;
    {
        CArchive ar(memory);
        write(ar);
    }
    {
        // Declared before the archive that holds its address, so the file is destroyed after it.
        mfc::CFile file;
        ASSERT_TRUE(file.Open(path_, mfc::CFile::modeWrite | mfc::CFile::modeCreate));
        CArchive ar(&file, CArchive::store, 7);  // every item straddles a buffer edge
        write(ar);
        // The bytes still in the buffer must reach the file before it is read back through a
        // separate stream below.
        EXPECT_TRUE(ar.Close());
    }
    std::ifstream stream(path_, std::ios::binary);
    const Bytes onDisk((std::istreambuf_iterator<char>(stream)), {});
    EXPECT_EQ(onDisk, memory);

    mfc::CFile file;
    ASSERT_TRUE(file.Open(path_, mfc::CFile::modeRead));
    CArchive in(&file, CArchive::load, 5);
    std::uint32_t version = 0;
    std::string help, text;
    std::int16_t small = 0;
    in >> version >> help >> text >> small;
    std::int32_t last = 0;
    // Only the last value is kept. A byte lost or read twice at a buffer edge would shift those
    // after it, so 19 * 1000 arriving intact vouches for the ones before.
    for (int i = 0; i < 20; ++i)
        in >> last;
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(version, 92u);
    EXPECT_EQ(help, "help.hlp");
    EXPECT_EQ(text, longText);
    EXPECT_EQ(small, -3);
    EXPECT_EQ(last, 19000);
    EXPECT_EQ(in.Remaining(), 0u);
    // Reading up to the exact end is no failure; asking for one byte more is.
    std::uint8_t extra = 1;
    in >> extra;
    EXPECT_FALSE(in.IsOk());
}

TEST_F(FileArchiveTest, StringLongerThanTheFileFailsBeforeReading)
{
    {
        std::ofstream out(path_, std::ios::binary);
        // The literal is split because "abc" would otherwise be read as further hex digits of
        // \x10. The count of 10 is given since the data contains zero bytes: seven for the prefix
        // and three letters.
        out.write("\xFF\xFF\xFF\x00\x00\x00\x10" "abc", 10);  // claims 256 MiB
    }
    mfc::CFile file;
    ASSERT_TRUE(file.Open(path_, mfc::CFile::modeRead));
    CArchive in(&file, CArchive::load);
    std::string text;
    EXPECT_FALSE(in.ReadString(text));
    EXPECT_FALSE(in.IsOk());
    EXPECT_TRUE(text.empty());
}

TEST(ArchiveDirection, WrongDirectionFails)
{
    Bytes out;
    CArchive ar(out);
    std::int32_t v = 5;
    ar >> v;
    EXPECT_FALSE(ar.IsOk());

    const Bytes bytes = {1, 2, 3, 4};
    CArchive in(bytes.data(), bytes.size());
    in << std::int32_t{1};
    EXPECT_FALSE(in.IsOk());

    // A file that was never opened fails the archive at construction, before anything is read.
    mfc::CFile closed;
    CArchive overClosed(&closed, CArchive::load);
    EXPECT_FALSE(overClosed.IsOk());
}

TEST(ArchiveCommit, DeferredCommitsRunOnlyWhenEverythingWasRead)
{
    const Bytes two = {5, 0, 0, 0, 6, 0, 0, 0};
    // Reads two numbers, hands each one over through Commit, and returns what CommitDeferred
    // reports.
    auto load = [](const Bytes& bytes, bool deferred, int& a, int& b) {
        CArchive in(bytes.data(), bytes.size());
        in.SetDeferredCommit(deferred);
        for (int* target : {&a, &b}) {
            std::int32_t v = 0;
            in >> v;
            // The value is captured by copy because a deferred commit runs after this turn of the
            // loop, when v no longer exists.
            in.Commit([target, v] { *target = v; });
        }
        return in.CommitDeferred();
    };
    int a = 1, b = 2;
    EXPECT_TRUE(load(two, true, a, b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);

    // Six of eight bytes: the first number is complete, the second has only half of its four.
    const Bytes cut(two.begin(), two.begin() + 6);
    a = 1;
    b = 2;
    EXPECT_FALSE(load(cut, true, a, b));
    EXPECT_EQ(a, 1);  // the first value read fine but waits for the whole archive
    EXPECT_EQ(b, 2);

    // Without deferral a sound part is taken at once, a failed part never.
    EXPECT_FALSE(load(cut, false, a, b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 2);
}
