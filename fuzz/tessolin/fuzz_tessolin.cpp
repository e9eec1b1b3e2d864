// Arbitrary bytes as a calibration block and as a calibration file. Whatever parses must write
// back and parse again to the same bytes.
#include "tessolin/tessolin.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Queries a set that has already parsed, then checks its write-back. Each group of calls has its
// own handler, so an error in one does not skip the next; an error from Visualize goes to the
// caller's handler instead.
void Exercise(CTessolin& set, const std::uint8_t* data, std::size_t size)
{
    (void)set.Visualize();
    double x = 0.5;
    // The last eight input bytes become the argument, so it can be a NaN, an infinity or any
    // magnitude; shorter input keeps 0.5.
    if (size >= 8)
        std::memcpy(&x, data + size - 8, sizeof x);
    try {
        (void)tessolin::KVTGetDelinearized(set, x, true);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
    try {
        (void)tessolin::KVTGetLowLevelSens(set, 0, x, 1.0, 0);
        (void)tessolin::KVTGetAbsoCFMagnInterp(set, static_cast<float>(x), 0, 0);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
    try {
        // The second write is compared with the first, not with the input, so input bytes the set
        // does not keep cannot cause an abort.
        const std::vector<std::uint8_t> block = set.WriteBuffer();
        CTessolin again;
        again.ParseBuffer(block);
        if (again.WriteBuffer() != block)
            std::abort();
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
}

// The same bytes through the file reader, from an anonymous in-memory file.
void LoadAsFile(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("tessolin-fuzz", 0);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Opening this path starts reading at offset 0, though fd itself stands at the end of what was
    // written; fd must stay open until the load is done.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CTessolin set;
    try {
        tessolin::LoadKVTFromFile(set, path.c_str());
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        if (!e.text || *e.text != path)
            std::abort();
    }
    ::close(fd);
}

// A copy with a correct checksum pair, so mutations reach the parser behind the checksum.
std::vector<char> Resealed(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> copy(data, data + size);
    if (size < 176)
        return copy;
    const auto* b = reinterpret_cast<const unsigned char*>(copy.data());
    // A little-endian offset: bytes 10 01 00 00 give 0x110, so the bytes before 272 are summed and
    // the pair goes to 272..279.
    const std::uint32_t at = std::uint32_t(b[140]) | std::uint32_t(b[141]) << 8 | std::uint32_t(b[142]) << 16 |
                             std::uint32_t(b[143]) << 24;
    // Widened to 64 bits, as an offset near 2^32 would otherwise wrap and pass the test.
    if (std::uint64_t(at) + 8 > size)
        return copy;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < at; ++i)
        sum += b[i];
    for (int i = 0; i < 4; ++i) {
        // A sum of 0x123 is stored as 23 01 00 00, its complement as DC FE FF FF.
        copy[at + i] = static_cast<char>(sum >> (8 * i));
        copy[at + 4 + i] = static_cast<char>(~sum >> (8 * i));
    }
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x30000)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = static_cast<std::uint32_t>(size);
    CTessolin set;
    try {
        set.ValidateBuffer(bytes, length);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
    try {
        set.ParseBuffer(bytes, length);
        Exercise(set, data, size);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
    const std::vector<char> sealed = Resealed(data, size);
    // A fresh set, so nothing left by the first parse reaches the second.
    CTessolin fromSealed;
    try {
        fromSealed.ParseBuffer(sealed.data(), length);
        Exercise(fromSealed, data, size);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
    }
    LoadAsFile(data, size);
    return 0;
}
