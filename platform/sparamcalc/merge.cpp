/*
 * Builds a new calibration block in memory and writes it out only once the whole merge has
 * succeeded. The exported merge function calls Merge, which parses the base block, puts the
 * two-port's points and sigmas over the old ones, sets limits, default and mnemonic, then
 * serializes, checks the size and writes. Failures travel as exceptions up to the exported
 * function, which packs them into the 64-bit status and stores their text. That text is one string
 * for the whole process, guarded by a mutex, and each status the function returns replaces it, so
 * it should be fetched before the next merge.
 */
#include "sparamcalc/sparamcalc.h"
#include "sparamcalc/touchstone.h"

#include "win/path.h"

#include <tessolin/tessolin.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace sparamcalc {

namespace {

std::mutex lastErrorMutex;
std::string lastError;

// Thrown by the steps of a merge. The code becomes the status's low half and the detail its high
// half: code 4 with detail 3 gives 0x0000000300000004.
struct Failure {
    std::uint32_t code;
    std::uint32_t detail;
    std::string text;
};

// Reads and writes both go through here, while the error texts quote the path as the caller gave
// it.
std::string Resolve(const char* path)
{
    return win::FindPathIgnoringCase(win::MapPath(path));
}

// A whole file; larger ones than limit bytes are refused.
std::string ReadWhole(const char* path, std::size_t limit)
{
    // Opening at the end makes tellg below give the file's size, so the limit is checked before
    // memory is taken.
    std::ifstream file(Resolve(path), std::ios::binary | std::ios::ate);
    if (!file)
        throw Failure{kFileRead, 0, std::string(path) + ": cannot be opened"};
    const std::streamoff size = file.tellg();
    if (size < 0)
        throw Failure{kFileRead, 0, std::string(path) + ": cannot be read"};
    if (static_cast<std::uint64_t>(size) > limit)
        throw Failure{kFileRead, 0, std::string(path) + ": file too large"};
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    file.read(text.data(), size);
    // A file that yields fewer bytes than its measured size is refused rather than parsed with
    // zeros at its end.
    if (file.gcount() != size)
        throw Failure{kFileRead, 0, std::string(path) + ": cannot be read"};
    return text;
}

// 67108864 bytes, which also keeps the casts of a file's size to 32 bits lossless.
constexpr std::size_t kTextLimit = 64 * 1024 * 1024;

CTessolin ReadBase(const char* path)
{
    if (path == nullptr)
        throw Failure{kNoBase, 0, "No calibration data block to start from"};
    const std::string bytes = ReadWhole(path, kTextLimit);
    CTessolin set;
    try {
        set.ParseBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        throw Failure{kBadBase, static_cast<std::uint32_t>(e.type),
                      std::string(path) + ": not a valid calibration data block (error " + std::to_string(e.type) +
                          ")"};
    }
    return set;
}

void MergeSParameters(CTessolin& set, const char* sParameterPath, const char* uncertaintyPath)
{
    TwoPort twoPort;
    std::vector<std::array<float, 4>> sigmas;
    // Only FileError is translated here. A Failure from ReadWhole passes through, so a file that
    // cannot be opened keeps kFileRead and does not become kBadSParameters.
    try {
        twoPort = ReadTouchstone(ReadWhole(sParameterPath, kTextLimit), sParameterPath);
    } catch (const FileError& e) {
        throw Failure{kBadSParameters, static_cast<std::uint32_t>(e.Line()), e.what()};
    }
    if (uncertaintyPath != nullptr) {
        try {
            sigmas = ReadUncertainties(ReadWhole(uncertaintyPath, kTextLimit), uncertaintyPath, twoPort);
        } catch (const FileError& e) {
            throw Failure{kBadUncertainties, static_cast<std::uint32_t>(e.Line()), e.what()};
        }
    } else {
        // One row of zeros for each point, because the loop below indexes the sigmas by point in
        // both cases.
        sigmas.assign(twoPort.points.size(), {0, 0, 0, 0});
    }
    const auto n = static_cast<std::uint32_t>(twoPort.points.size());
    // The count is set before the points, which are then filled in by index from 0 to n - 1.
    set.SetSParaCalPointNumber(n);
    for (std::uint32_t p = 0; p < n; ++p) {
        const TwoPortPoint& point = twoPort.points[p];
        set.SetSParaFreq(p, point.frequencyHz);
        for (std::int32_t k = 0; k < 4; ++k) {
            // The index k serves as both the place in the file's order and the type number, so the
            // two orders must stay the same: 0 is S11, 1 is S21, 2 is S12, 3 is S22.
            const S_PARA_TYPE_T type{k};
            set.SetSParaReal(p, type, static_cast<float>(point.s[static_cast<std::size_t>(k)].real()));
            set.SetSParaImag(p, type, static_cast<float>(point.s[static_cast<std::size_t>(k)].imag()));
            set.SetSParaSigma(p, type, sigmas[p][static_cast<std::size_t>(k)]);
        }
    }
}

std::uint64_t Merge(const char* sParameterPath, const char* uncertaintyPath, const char* basePath,
                    const char* outputPath, float lowerLimit, float upperLimit, int correctionDefault,
                    const char* mnemonic)
{
    CTessolin set = ReadBase(basePath);
    if (sParameterPath != nullptr)
        MergeSParameters(set, sParameterPath, uncertaintyPath);
    // The finite checks are needed because a comparison with NaN is false and would let it
    // through. Equal limits are accepted.
    if (!std::isfinite(lowerLimit) || !std::isfinite(upperLimit) || lowerLimit > upperLimit) {
        std::ostringstream text;
        text << "Lower power limit " << lowerLimit << " W is above the upper limit " << upperLimit << " W";
        if (!std::isfinite(lowerLimit) || !std::isfinite(upperLimit))
            text.str("Power limits are not numbers");
        throw Failure{kBadLimits, 0, text.str()};
    }
    set.SetMinPower(lowerLimit);
    set.SetMaxPower(upperLimit);
    // A default of -1 is stored as 0xFFFFFFFF.
    set.SetSParaCorrDef(static_cast<std::uint32_t>(correctionDefault));
    if (mnemonic != nullptr)
        set.SetSpdMnemonic(mnemonic);
    std::vector<std::uint8_t> block;
    try {
        block = set.WriteBuffer();
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        // A block can parse and still lack data that writing needs, so that case has a status of
        // its own.
        throw Failure{e.type == ERR_INCOMPLETE_DATA ? kIncompleteData : kBadBase, static_cast<std::uint32_t>(e.type),
                      std::string(basePath) + ": the merged calibration data cannot be written (error " +
                          std::to_string(e.type) + ")"};
    }
    // 131071 bytes pass and 131072 are refused.
    if (block.size() >= kMaxBlockSize)
        throw Failure{kBlockTooLarge, 0,
                      "The merged calibration data block (" + std::to_string(block.size()) +
                          " bytes) is too large for the sensor"};
    if (outputPath == nullptr)
        throw Failure{kFileWrite, 0, "No output file"};
    // Writing comes last, so a failure in the steps above leaves an existing output file as it
    // was.
    try {
        tessolin::WriteFile(Resolve(outputPath).c_str(), block);
    } catch (const QPXZXXCALCDLL_ERROR_T&) {
        throw Failure{kFileWrite, 0, std::string(outputPath) + ": cannot be written"};
    }
    return 0;
}

void SetLastError(const std::string& text)
{
    std::lock_guard lock(lastErrorMutex);
    lastError = text;
}

class RealLibrary final : public Library {
public:
    std::uint64_t PerformMergeSPara(const char* sParameterPath, const char* uncertaintyPath, const char* basePath,
                                    const char* outputPath, float lowerLimit, float upperLimit,
                                    int correctionDefault, const char* mnemonic) override
    {
        return perform_merge_s_para(sParameterPath, uncertaintyPath, basePath, outputPath, lowerLimit, upperLimit,
                                    correctionDefault, mnemonic);
    }
    std::uint32_t GetLastErrorText(std::uint32_t statusLow, std::uint32_t statusHigh, char* buffer,
                                   std::uint32_t size) override
    {
        return get_last_error_text(statusLow, statusHigh, buffer, size);
    }
};

RealLibrary realLibrary;
// Not owned and not guarded by a lock, so a replacement should be installed while no other thread
// uses the library.
Library* current = &realLibrary;

}  // namespace

Library& CurrentLibrary()
{
    return *current;
}

// Remembering the previous library lets scopes nest, provided they end in reverse order. The given
// library must outlive the scope.
ScopedLibrary::ScopedLibrary(Library& library) : previous_(current)
{
    current = &library;
}

ScopedLibrary::~ScopedLibrary()
{
    current = previous_;
}

}  // namespace sparamcalc

extern "C" std::uint64_t perform_merge_s_para(const char* sParameterPath, const char* uncertaintyPath,
                                              const char* basePath, const char* outputPath, float lowerLimit,
                                              float upperLimit, int correctionDefault, const char* mnemonic)
{
    using namespace sparamcalc;
    try {
        Merge(sParameterPath, uncertaintyPath, basePath, outputPath, lowerLimit, upperLimit, correctionDefault,
              mnemonic);
        // An empty text stands for no failure, so a success clears what an earlier call left.
        SetLastError("");
        return 0;
    } catch (const Failure& f) {
        SetLastError(f.text);
        return (std::uint64_t{f.detail} << 32) | f.code;
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        SetLastError("Calibration data error " + std::to_string(e.type));
        return (std::uint64_t{static_cast<std::uint32_t>(e.type)} << 32) | kBadBase;
    } catch (const std::bad_alloc&) {
        SetLastError("Out of memory");
        return kFileRead;
    }
}

extern "C" std::uint32_t get_last_error_text(std::uint32_t statusLow, std::uint32_t statusHigh, char* buffer,
                                             std::uint32_t size)
{
    using namespace sparamcalc;
    // The text is copied under the lock, and the rest works on the copy.
    std::string text;
    {
        std::lock_guard lock(lastErrorMutex);
        text = lastError;
    }
    // The status arguments matter only when no text is stored. With 4 and 3 the result is "Error 4
    // (3)".
    if (text.empty())
        text = statusLow == kOk ? std::string("No error")
                                : "Error " + std::to_string(statusLow) + " (" + std::to_string(statusHigh) + ")";
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the terminator: a buffer of 5 takes 4 characters.
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<std::uint32_t>(text.size() + 1);
}
