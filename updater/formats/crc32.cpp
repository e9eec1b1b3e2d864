#include "formats/crc32.h"

#include "formats/param_file.h"

#include <array>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < kSlices; ++k)
        for (std::size_t n = 0; n < 256; ++n)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}

constexpr auto kTables = MakeTables();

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

namespace crc32_detail {

std::uint32_t Sliced(std::uint32_t c, const std::uint8_t* data, std::size_t length)
{
    const auto& t = kTables;
    while (length >= kSlices) {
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
    return c;
}

#if defined(__x86_64__)

#define QPX_CLMUL __attribute__((target("pclmul,sse4.1")))

QPX_CLMUL inline __m128i Load(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// lane * k, both halves, added to next.
QPX_CLMUL inline __m128i Fold(__m128i lane, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folding with carry-less multiplication: four 128-bit lanes are carried forward 64 bytes at a
// time by multiplying with x^(512+64) and x^512 modulo the polynomial, then folded into one
// lane, reduced to 64 bits and, by Barrett reduction, to the 32-bit remainder. The constants
// are those powers of x for the bit-reflected polynomial 0x1DB710641.
QPX_CLMUL std::uint32_t FoldedBody(std::uint32_t c, const std::uint8_t* data,
                                                                  std::size_t length)
{
    const __m128i foldBy4 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
    const __m128i foldBy1 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    const __m128i to64 = _mm_set_epi64x(0, 0x163CD6124);
    const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = Load(data + 16);
    __m128i x3 = Load(data + 32);
    __m128i x4 = Load(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x1 = Fold(x1, foldBy4, Load(data));
        x2 = Fold(x2, foldBy4, Load(data + 16));
        x3 = Fold(x3, foldBy4, Load(data + 32));
        x4 = Fold(x4, foldBy4, Load(data + 48));
        data += 64;
        length -= 64;
    }
    x1 = Fold(x1, foldBy1, x2);
    x1 = Fold(x1, foldBy1, x3);
    x1 = Fold(x1, foldBy1, x4);
    while (length >= 16) {
        x1 = Fold(x1, foldBy1, Load(data));
        data += 16;
        length -= 16;
    }

    // 128 bits to 64.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, foldBy1, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), to64, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction to the 32-bit remainder.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    x = _mm_xor_si128(x, q);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

#undef QPX_CLMUL

bool HasCarryLessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

std::uint32_t Folded(std::uint32_t c, const std::uint8_t* data, std::size_t length)
{
#if defined(__x86_64__)
    if (length >= 64 && HasCarryLessMultiply()) {
        const std::size_t body = length & ~std::size_t{15};
        c = FoldedBody(c, data, body);
        data += body;
        length -= body;
    }
#endif
    return Sliced(c, data, length);
}

}  // namespace crc32_detail

void CCrc32::Update(const std::uint8_t* data, std::size_t length)
{
    value = crc32_detail::Folded(value, data, length);
}

std::uint32_t CCrc32::OverFile(CParamFile& file, std::uint64_t offset)
{
    std::vector<std::uint8_t> buffer(kFileBlock);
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
