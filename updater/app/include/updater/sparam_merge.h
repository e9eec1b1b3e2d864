#pragma once
// The S-parameter calculation library as the S-parameter update dialog calls it: one merge
// of an S-parameter file, an uncertainty file and limits into a calibration block, and the
// text of its last error. Tests put a recording fake in its place.

#include <cstdint>
#include <string>

namespace updater {

class ISParamMerge {
public:
    virtual ~ISParamMerge() = default;
    // Null paths and mnemonic mean "not given". A status whose low 32 bits are 0 is success;
    // output then holds the new block.
    virtual std::uint64_t Merge(const char* sParameterPath, const char* uncertaintyPath, const char* basePath,
                                const char* outputPath, float lowerLimit, float upperLimit, int correctionDefault,
                                const char* mnemonic) = 0;
    // The size the text needs with its terminator; fills buffer when it is given.
    virtual std::uint32_t ErrorText(std::uint32_t low, std::uint32_t high, char* buffer, std::uint32_t size) = 0;
};

// The library the program is built with.
ISParamMerge& DefaultSParamMerge();

// The error text of a status, asked for its size first.
std::string MergeErrorText(ISParamMerge& merge, std::uint64_t status);

}  // namespace updater
