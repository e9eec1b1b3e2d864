// The image checksum: known values, the file form with a start offset, agreement with zlib's
// common CRC-32 (whose complement it is) and the block form against the byte form.

#include "formats/crc32.h"
#include "formats/param_file.h"

#include "qpx_test/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace updater {
namespace {

std::uint32_t ByteByByte(const std::string& text)
{
    CCrc32 crc;
    for (unsigned char c : text)
        crc.Update(static_cast<std::uint8_t>(c));
    return crc.Value();
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(engine());
    return bytes;
}

TEST(Crc32, KnownValues)
{
    struct Case {
        std::string input;
        std::uint32_t expected;
    };
    // Empty: the start value untouched. "123456789" is the usual check input: the common
    // CRC-32 of it is 0xCBF43926, and this one is its complement.
    const Case cases[] = {{"", 0xFFFFFFFF}, {"abc", 0xCADBBE3D}, {"123456789", 0x340BC6D9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ByteByByte(c.input), c.expected);
        CCrc32 block;
        block.Update(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size());
        EXPECT_EQ(block.Value(), c.expected);
    }
}

TEST(Crc32, ResetStartsOverAndValueIsNotInverted)
{
    CCrc32 crc;
    crc.Update('x');
    crc.Reset();
    EXPECT_EQ(crc.Value(), 0xFFFFFFFFu);
    crc.Update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    EXPECT_EQ(crc.Value(), 0xCADBBE3Du);
    EXPECT_EQ(crc.Value(), 0xCADBBE3Du);  // reading it changes nothing
}

TEST(Crc32, IsTheComplementOfZlibsCrc32)
{
    for (std::size_t size : {1u, 15u, 16u, 17u, 1000u, 65536u + 7u}) {
        SCOPED_TRACE(size);
        const auto bytes = RandomBytes(size, static_cast<unsigned>(size));
        CCrc32 crc;
        crc.Update(bytes.data(), bytes.size());
        const auto zlib = static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(crc.Value(), ~zlib);
        EXPECT_EQ(crc32_detail::Sliced(0xFFFFFFFF, bytes.data(), bytes.size()), ~zlib);
    }
}

TEST(Crc32, BlockFormEqualsByteFormAtEveryLengthAndAlignment)
{
    // Past 64 bytes the folding form runs: lengths up to 300 take it through several 64-byte
    // rounds, single 16-byte folds and a tail.
    const auto bytes = RandomBytes(320, 7);
    for (std::size_t start = 0; start < 16; ++start) {
        CCrc32 bytewise;
        for (std::size_t length = 0; start + length <= 316; ++length) {
            CCrc32 block;
            block.Update(bytes.data() + start, length);
            ASSERT_EQ(block.Value(), bytewise.Value()) << "start " << start << " length " << length;
            ASSERT_EQ(crc32_detail::Sliced(0xFFFFFFFF, bytes.data() + start, length), bytewise.Value())
                << "start " << start << " length " << length;
            if (start + length < bytes.size())
                bytewise.Update(bytes[start + length]);
        }
    }
    // Pieces of any size continue one another.
    CCrc32 pieces;
    pieces.Update(bytes.data(), 5);
    pieces.Update(bytes.data() + 5, 100);
    pieces.Update(bytes.data() + 105, 215);
    CCrc32 whole;
    whole.Update(bytes.data(), bytes.size());
    EXPECT_EQ(pieces.Value(), whole.Value());
}

TEST(Crc32, OverFileStartsAtTheOffsetAndReadsToTheEnd)
{
    qpx_test::TempFolder folder("crc32");
    const auto body = RandomBytes(70000, 3);  // several read blocks and a partial one
    const std::string header(236, 'H');
    qpx_test::WriteBytes(folder.File("image.qpx"), header + std::string(body.begin(), body.end()));

    CParamFile file;
    file.SetPath(folder.File("image.qpx"));
    ASSERT_TRUE(file.Open(true, false));
    CCrc32 crc;
    crc.Update('z');  // the file form starts afresh
    const auto zlib = static_cast<std::uint32_t>(::crc32(0L, body.data(), static_cast<uInt>(body.size())));
    EXPECT_EQ(crc.OverFile(file, 236), ~zlib);
    // Offset 0 reads from wherever the file is: here, its start again after a rewind.
    file.Rewind();
    std::string all = header + std::string(body.begin(), body.end());
    const auto zlibAll = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(all.data()), static_cast<uInt>(all.size())));
    EXPECT_EQ(crc.OverFile(file, 0), ~zlibAll);
    // An offset at the end: the empty image.
    EXPECT_EQ(crc.OverFile(file, all.size()), 0xFFFFFFFFu);
    file.Close();
}

}  // namespace
}  // namespace updater
