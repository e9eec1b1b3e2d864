// Helpers shared by the library's sources; not part of the installed header.
#pragma once

#include "tessolin/tessolin.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace tessolin::detail {

// Words of the header image (bytes 20..175 of a block, four bytes each).
enum HeaderWord : std::uint32_t {
    kSensorNameOffset = 0,
    kStockNumberOffset = 1,
    kSerialNumberOffset = 2,
    kCalDateOffset = 3,  // 6 words
    kCalLabOffset = 9,   // 6 words
    kCalEngOffset = 15,  // 6 words
    kNumericOffset = 21,
    kFrequencyOffset = 22,
    kLevelOffset = 23,
    kRecordOffset = 24,
    kTableAOffset = 25,
    kTableBOffset = 26,
    kTableCOffset = 27,
    kLinOffset = 28,
    kSParaOffset = 29,
    kChecksumOffset = 30,
    kFrequencyCount = 31,
    kLevelCount = 32,
    kCountA = 33,
    kCountB = 34,
    kLinCount = 35,
    kSParaCount = 36,
    kChannelCount = 37,
    kMnemonicOffset = 38,
};

// The block's fixed start, by byte: the signature, the format's version and revision (one
// byte each), the block's total length, then the header image of kHeaderWords words.
constexpr std::uint32_t kSignatureStart = 0;
constexpr std::uint32_t kVersionByte = 14;
constexpr std::uint32_t kRevisionByte = 15;
constexpr std::uint32_t kTotalLengthStart = 16;
constexpr std::uint32_t kHeaderImageStart = 20;
constexpr std::uint32_t kHeaderSize = 176;  // the image's end
constexpr std::uint32_t kMaxOrder = 2;

inline std::uint32_t OrderOf(std::uint32_t descriptor) { return (descriptor >> 8) & 0xFFu; }
inline std::uint32_t TypeOf(std::uint32_t descriptor) { return descriptor & 0xFFu; }

// Runs f and turns the allocation failures of the standard containers into error 38.
template <class F>
decltype(auto) GuardAlloc(F&& f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        ThrowError(ERR_OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        ThrowError(ERR_OUT_OF_MEMORY);
    }
}

// Steps of a file write that tests of the internal build can make fail.
enum class FileStep { CreateTemp, Write, Sync, Close, Rename, OpenInPlace };
#ifdef TESSOLIN_FAULT_HOOKS
// Returns true to make the given step fail as the system would.
extern bool (*fileFaultHook)(FileStep step);
#endif

}  // namespace tessolin::detail
