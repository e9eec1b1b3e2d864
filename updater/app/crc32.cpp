/*
 * Computes a table-driven CRC-32 over single bytes, memory blocks or the rest of a file. The
 * tables are built at compile time, and the running value carries over between updates, so data
 * may be split anywhere without changing the result.
 */
#include "updater/crc32.h"

#include "updater/param_file.h"

#include <array>
#include <vector>

namespace updater {

namespace {

// Table k gives the effect of a byte followed by k zero bytes, so sixteen bytes are folded in
// with sixteen independent look-ups instead of a chain of sixteen.
constexpr std::size_t kSlices = 16;

constexpr std::array<std::array<std::uint32_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<std::uint32_t, 256>, kSlices> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Eight shifts with the reflected CRC-32 polynomial: the lowest bit leaves first.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Each table pushes the entry of the one before through one more zero byte, so they must be
    // filled in ascending order.
    for (std::size_t k = 1; k < kSlices; ++k)
        for (std::size_t n = 0; n < 256; ++n)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}

constexpr auto kTables = MakeTables();

// Assembles the word from bytes, lowest first, so neither alignment nor the machine's byte order
// matters.
inline std::uint32_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The file is read in blocks this large; the result does not depend on it.
constexpr std::size_t kFileBlock = 64 * 1024;

}  // namespace

void CCrc32::Update(std::uint8_t byte)
{
    value = kTables[0][(value ^ byte) & 0xFF] ^ (value >> 8);
}

void CCrc32::Update(const std::uint8_t* data, std::size_t length)
{
    std::uint32_t c = value;
    const auto& t = kTables;
    while (length >= kSlices) {
        // The old CRC is 32 bits wide and therefore mixes only with the first four bytes. The
        // first byte has fifteen behind it and uses table 15; the last uses table 0.
        const std::uint32_t a = Word(data) ^ c;
        const std::uint32_t b = Word(data + 4);
        const std::uint32_t d = Word(data + 8);
        const std::uint32_t e = Word(data + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        data += kSlices;
        length -= kSlices;
    }
    while (length-- > 0)
        c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    value = c;
}

std::uint32_t CCrc32::OverFile(CParamFile& file, std::uint64_t offset)
{
    std::vector<std::uint8_t> buffer(kFileBlock);
    // With offset 0 reading starts at the file's current position.
    if (offset != 0) {
        file.Rewind();
        file.Skip(static_cast<std::int64_t>(offset));
    }
    Reset();
    for (;;) {
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        Update(buffer.data(), got);
    }
    return value;
}

}  // namespace updater
