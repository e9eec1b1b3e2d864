// Writes a sample firmware file that the default simulated sensor (QPX-W83, serial 100001)
// accepts: every check of the header is on, with limits that sensor lies within.
// Usage: qpx_sample_firmware <output file>

#include "formats/firmware_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fh = updater::firmware_header;

// Writes the lowest byte first and drops bits beyond the field's width: 236 in a 2-byte field
// becomes EC 00. Fields may be at most 4 bytes wide, because a larger shift of a 32-bit value is
// undefined.
void PutNumber(std::vector<std::uint8_t>& header, const fh::Field& field, std::uint32_t value)
{
    for (std::size_t i = 0; i < field.size; ++i)
        header[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& header, const fh::Field& field, const std::string& text)
{
    // Copies no closing zero but leaves room for one, so a 10-byte field takes 9 characters. The
    // terminator is there only because main fills the header with zeros first.
    std::memcpy(header.data() + field.offset, text.data(), std::min<std::size_t>(text.size(), field.size - 1));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    constexpr std::size_t kImageSize = 64 * 1024;
    std::vector<std::uint8_t> header(fh::kSize, 0);
    // The magic fills its 8 bytes exactly, without a closing zero, so PutText would cut its last
    // character.
    std::memcpy(header.data() + fh::kMagic.offset, fh::kMagicText, fh::kMagic.size);
    // The image is written straight after the header, so its start equals the header size.
    PutNumber(header, fh::kHeaderLength, fh::kSize);
    PutNumber(header, fh::kCheckFlags, updater::kAllChecks);
    PutNumber(header, fh::kParameterA, 0x00010000);
    PutNumber(header, fh::kParameterB, 0x00000000);
    PutNumber(header, fh::kVendorId, 0x2A5C);
    PutNumber(header, fh::kProductId, 0x0101);
    PutText(header, fh::kManufacturer, "Tavrek (simulated sensor)");
    PutText(header, fh::kProduct, "QPX-W83");
    PutText(header, fh::kLowestSerial, "100000");
    PutText(header, fh::kHighestSerial, "199999");
    PutText(header, fh::kLowestVersion, "1.00");
    PutText(header, fh::kHighestVersion, "1.99");
    PutText(header, fh::kLowestVariant, "W83");
    PutText(header, fh::kHighestVariant, "W83");
    PutText(header, fh::kLowestSubvariant, "A");
    PutText(header, fh::kHighestSubvariant, "Z");
    PutNumber(header, fh::kPermissionMask, 0x00000001);
    PutNumber(header, fh::kRefuseMask, 0xFFFFFFFF);
    PutNumber(header, fh::kModeWord, 0);

    std::vector<std::uint8_t> image(kImageSize);
    // The fixed start value makes every run write the same image. The arithmetic wraps at 32 bits,
    // and the top byte is taken because the low bits of such a generator repeat quickly.
    std::uint32_t x = 0x2A5C0101;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open keeps the stream in its failed state through both writes, so a bad path ends
    // in 1.
    return out ? 0 : 1;
}
