#pragma once
// The S-parameter calculation library: merges a two-port's S-parameters (a Touchstone file), their
// uncertainties and the power limits into a sensor's calibration data block.
//
// perform_merge_s_para reads the block at basePath, replaces what the arguments name and writes
// the result to outputPath (replaced as a whole, untouched on failure). A null S-parameter path
// keeps the block's points and sigmas (the uncertainty path is then ignored); a null uncertainty
// path beside an S-parameter file sets every sigma to 0; a null mnemonic keeps the block's.
// The status's low 32 bits are 0 on success; otherwise get_last_error_text tells what went wrong,
// naming the file and line.

#include <cstdint>

extern "C" {

std::uint64_t perform_merge_s_para(const char* sParameterPath, const char* uncertaintyPath, const char* basePath,
                                   const char* outputPath, float lowerLimit, float upperLimit, int correctionDefault,
                                   const char* mnemonic);

// The size the text of the last failure needs, terminator included, on every call; with a
// buffer (size > 0) it is filled with as much as fits, terminated.
std::uint32_t get_last_error_text(std::uint32_t statusLow, std::uint32_t statusHigh, char* buffer,
                                  std::uint32_t size);
}

namespace sparamcalc {

// Status codes (low half); the high half carries the line or the calibration library's error.
enum Status : std::uint32_t {
    kOk = 0,
    kNoBase = 1,
    kFileRead = 2,
    kFileWrite = 3,
    kBadSParameters = 4,
    kBadUncertainties = 5,
    kBadBase = 6,
    kBadLimits = 7,
    kBlockTooLarge = 8,
    kIncompleteData = 10,
};

// A merged block must stay below this size (the sensor's memory).
inline constexpr std::uint32_t kMaxBlockSize = 0x20000;

// The library as its callers reach it, so tests can put a fake in its place.
class Library {
public:
    virtual ~Library() = default;
    virtual std::uint64_t PerformMergeSPara(const char* sParameterPath, const char* uncertaintyPath,
                                            const char* basePath, const char* outputPath, float lowerLimit,
                                            float upperLimit, int correctionDefault, const char* mnemonic) = 0;
    virtual std::uint32_t GetLastErrorText(std::uint32_t statusLow, std::uint32_t statusHigh, char* buffer,
                                           std::uint32_t size) = 0;
};

// The real library unless a ScopedLibrary has put another in its place.
Library& CurrentLibrary();

class ScopedLibrary {
public:
    explicit ScopedLibrary(Library& library);
    ~ScopedLibrary();
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

private:
    Library* previous_;
};

}  // namespace sparamcalc
