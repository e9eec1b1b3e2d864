// Tessolin: one power sensor's calibration data set in memory, its block and file format,
// and the numerics that evaluate it. Every failure is a thrown QPXZXXCALCDLL_ERROR_T.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Declares the calibration set that the library fills, serialises and evaluates. The tables sit in
// vectors whose sizes are mirrored by count words in the header image, so sizes change through the
// resizers, and a table is sized before its entries are written. Element accessors check their
// indices first and throw on a bad one. The numeric functions read a set through its public
// getters: linearisation picks a linearity point and evaluates its polynomial, the inverse
// iterates over that, and the sensitivity builds on the interpolated magnitude.
#define TESSOLIN_API __attribute__((visibility("default")))

// The underlying type is fixed, so the codes keep a 32-bit size. The values are explicit and have
// gaps, so a new code must not renumber the old ones.
enum QPXZXXCALCDLL_ERROR_TYPE_T : std::int32_t {
    ERR_FILE_READ = 1,
    ERR_FILE_WRITE = 2,
    ERR_READ_PAST_END = 3,
    ERR_WRITE_PAST_END = 4,
    ERR_BAD_BUFFER = 5,
    ERR_BAD_SIGNATURE = 6,
    ERR_BAD_VERSION = 7,
    ERR_NEWER_REVISION = 8,
    ERR_BAD_CHECKSUM = 9,
    ERR_INCOMPLETE_DATA = 10,
    // KVTGetDelinearized throws this when 100 rounds have not brought the residual down to 1e-10.
    ERR_NO_CONVERGENCE = 11,
    // Thrown for a value beyond ±1.999999 without clipping, for NaN, and for an interpolation
    // weight that is not finite.
    ERR_FIXED_POINT_RANGE = 12,
    // A frequency must be strictly above the entry before it; an equal value or NaN is refused
    // too.
    ERR_FREQUENCY_ORDER = 30,
    ERR_LEVEL_ORDER = 31,
    // Also thrown when more channels are requested than there are slots, and when a level is
    // written while the level list is empty.
    ERR_INDEX_RANGE = 32,
    // The low byte of the polynomial descriptor must be 1 or 2 when a polynomial is evaluated.
    ERR_POLYNOMIAL_TYPE = 33,
    // GuardAlloc turns both bad_alloc and length_error from the containers into this code.
    ERR_OUT_OF_MEMORY = 38,
};

// Thrown by value. `text` is the file path for failures of the file functions, empty otherwise.
struct TESSOLIN_API QPXZXXCALCDLL_ERROR_T {
    QPXZXXCALCDLL_ERROR_TYPE_T type;
    // Stays empty when no text was given, and also when copying the text ran out of memory.
    std::optional<std::string> text;
};

// Measurement index of the calibration history strings, 0..5.
enum MEAS_T : std::int32_t {};
// Chopper phase of a zero default, 0..1.
enum CHOPPER_T : std::int32_t {};
// S-parameter of an S-parameter point, 0..3.
enum S_PARA_TYPE_T : std::int32_t {};

struct TESSOLIN_CONFIG_T {
    std::uint8_t reserved[4];
};

// One rule holds the class together: the count words in header_ equal the sizes of the matching
// vectors. The range checks trust the counts and then index the vectors directly, so whatever
// changes one must change the other.
class TESSOLIN_API CTessolin {
public:
    CTessolin();
    CTessolin(const CTessolin&);
    // The source is left as an empty set with zero counts, so it can be resized and filled again.
    CTessolin(CTessolin&&) noexcept;
    CTessolin& operator=(const CTessolin&);
    CTessolin& operator=(CTessolin&&) noexcept;
    virtual ~CTessolin();

    // Counts and resizers. Level count 0 means one implicit level per frequency.
    std::uint32_t GetAbsoReflFreqNumber() const;
    // Returns the stored count, which is 0 for the implicit level, although level index 0 is still
    // valid for record access then.
    std::uint32_t GetAbsoReflLevelNumber() const;
    // Entries whose indices exist before and after the resize keep their values; new ones are
    // zero.
    void SetAbsoReflCalPointNumber(std::uint32_t frequencies, std::uint32_t levels);
    std::uint32_t GetLinCalPointNumber() const;
    void SetLinCalPointNumber(std::uint32_t points);
    std::uint32_t GetSParaCalPointNumber() const;
    void SetSParaCalPointNumber(std::uint32_t points);
    std::uint32_t GetChannelNumber() const;
    // Accepts 0 to 3. The per-channel arrays have a fixed size, so this moves the limit of the
    // index checks and clears nothing.
    void SetChannelNumber(std::uint32_t channels);

    // Information strings; the setters keep the first 63 characters (the mnemonic 127).
    const std::string& GetSensorName() const;
    void SetSensorName(const std::string& value);
    const std::string& GetStockNumber() const;
    void SetStockNumber(const std::string& value);
    const std::string& GetSerialNumber() const;
    void SetSerialNumber(const std::string& value);
    // The returned reference points into the set, so a later SetCalDate for the same index shows
    // through it.
    const std::string& GetCalDate(MEAS_T index) const;
    void SetCalDate(MEAS_T index, const std::string& value);
    const std::string& GetCalLab(MEAS_T index) const;
    void SetCalLab(MEAS_T index, const std::string& value);
    const std::string& GetCalEng(MEAS_T index) const;
    void SetCalEng(MEAS_T index, const std::string& value);
    const std::string& GetSpdMnemonic() const;
    void SetSpdMnemonic(const std::string& value);

    // Scalars.
    std::int32_t GetDitherParameter() const;
    void SetDitherParameter(std::int32_t value);
    float GetRefTemperature() const;
    void SetRefTemperature(float value);
    float GetRefFrequency() const;
    void SetRefFrequency(float value);
    float GetMinPower() const;
    void SetMinPower(float value);
    float GetMaxPower() const;
    void SetMaxPower(float value);
    float GetMinPowerPadded() const;
    void SetMinPowerPadded(float value);
    float GetMaxPowerPadded() const;
    void SetMaxPowerPadded(float value);
    std::uint32_t GetIntPolyDescr() const;
    // Bits 0 to 7 hold the polynomial type and bits 8 to 15 its order: 0x0201 means type 1, order
    // 2. Set it before the coefficients, because their index check reads the order from here.
    void SetIntPolyDescr(std::uint32_t value);
    std::uint32_t GetSParaCorrDef() const;
    void SetSParaCorrDef(std::uint32_t value);

    // Per channel.
    std::int32_t GetZeroDefault(std::uint32_t channel, CHOPPER_T chopper) const;
    void SetZeroDefault(std::uint32_t channel, CHOPPER_T chopper, std::int32_t value);
    float GetRNullRef(std::uint32_t channel) const;
    void SetRNullRef(std::uint32_t channel, float value);
    float GetRSerRef(std::uint32_t channel) const;
    void SetRSerRef(std::uint32_t channel, float value);
    float GetNRef(std::uint32_t channel) const;
    void SetNRef(std::uint32_t channel, float value);
    float GetATherm(std::uint32_t channel) const;
    void SetATherm(std::uint32_t channel, float value);
    float GetBTherm(std::uint32_t channel) const;
    void SetBTherm(std::uint32_t channel, float value);
    float GetCTherm(std::uint32_t channel) const;
    void SetCTherm(std::uint32_t channel, float value);
    float GetDTherm(std::uint32_t channel) const;
    void SetDTherm(std::uint32_t channel, float value);
    float GetCJ(std::uint32_t channel) const;
    void SetCJ(std::uint32_t channel, float value);

    // Abso/refl table.
    float GetAbsoReflFreq(std::uint32_t frequency) const;
    // Compares with the preceding entry, so fill the table from index 0 upward.
    void SetAbsoReflFreq(std::uint32_t frequency, float value);
    std::int32_t GetAbsoReflLevel(std::uint32_t level) const;
    // Needs a non-zero level count and strictly ascending values, written from index 0 upward.
    void SetAbsoReflLevel(std::uint32_t level, std::int32_t value);
    // The raw fixed-point value with 30 fraction bits: 536870912 stands for 0.5.
    std::int32_t GetAbsoCFMagn(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const;
    void SetAbsoCFMagn(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel, std::int32_t value);
    float GetAbsoCFSigma(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const;
    void SetAbsoCFSigma(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel, float value);
    float GetReflReal(std::uint32_t frequency, std::uint32_t level) const;
    void SetReflReal(std::uint32_t frequency, std::uint32_t level, float value);
    float GetReflImag(std::uint32_t frequency, std::uint32_t level) const;
    void SetReflImag(std::uint32_t frequency, std::uint32_t level, float value);
    float GetReflSigma(std::uint32_t frequency, std::uint32_t level) const;
    void SetReflSigma(std::uint32_t frequency, std::uint32_t level, float value);

    // Linearity table.
    std::int32_t GetLinLevel(std::uint32_t point) const;
    // The level is in the same fixed-point form that KVTGetLinearized compares its converted input
    // with.
    void SetLinLevel(std::uint32_t point, std::int32_t value);
    // Coefficient i belongs to the i-th power of x. The index may not exceed the order in the
    // descriptor, nor 2.
    std::int32_t GetLinCoeff(std::uint32_t point, std::uint32_t coefficient) const;
    void SetLinCoeff(std::uint32_t point, std::uint32_t coefficient, std::int32_t value);
    float GetLinSigma(std::uint32_t point) const;
    void SetLinSigma(std::uint32_t point, float value);

    // S-parameter table.
    float GetSParaFreq(std::uint32_t point) const;
    void SetSParaFreq(std::uint32_t point, float value);
    float GetSParaReal(std::uint32_t point, S_PARA_TYPE_T type) const;
    void SetSParaReal(std::uint32_t point, S_PARA_TYPE_T type, float value);
    float GetSParaImag(std::uint32_t point, S_PARA_TYPE_T type) const;
    void SetSParaImag(std::uint32_t point, S_PARA_TYPE_T type, float value);
    float GetSParaSigma(std::uint32_t point, S_PARA_TYPE_T type) const;
    void SetSParaSigma(std::uint32_t point, S_PARA_TYPE_T type, float value);

    // Text dump of the whole data set, lines ending in CR LF.
    std::string Visualize() const;

    // Block format. WriteBuffer needs a size greater than the total length it returns.
    void ValidateBuffer(const char* data, std::uint32_t length) const;
    void ValidateBuffer(const std::vector<std::uint8_t>& data) const;
    void ParseBuffer(const char* data, std::uint32_t length);
    void ParseBuffer(const std::vector<std::uint8_t>& data);
    std::uint32_t WriteBuffer(char* data, std::uint32_t size);
    // Returns exactly the block.
    std::vector<std::uint8_t> WriteBuffer();

protected:
    void CheckMeasurementRange(MEAS_T index) const;
    void CheckChannelRange(std::uint32_t channel) const;
    void CheckChopperRange(CHOPPER_T chopper) const;
    void CheckAbsoReflFrequencyIndexRange(std::uint32_t frequency) const;
    // The limit is at least 1 even with an empty level list, because of the implicit level.
    void CheckAbsoReflLevelIndexRange(std::uint32_t level) const;
    void CheckAbsoReflIndexRange(std::uint32_t frequency, std::uint32_t level) const;
    void CheckAbsoReflIndexRange(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const;
    void CheckLinIndexRange(std::uint32_t point) const;
    // Checks the coefficient against the descriptor's order as well as the three stored places.
    void CheckLinIndexRange(std::uint32_t point, std::uint32_t coefficient) const;
    void CheckSParaIndexRange(std::uint32_t point) const;
    void CheckSParaIndexRange(std::uint32_t point, S_PARA_TYPE_T type) const;

    static const TESSOLIN_CONFIG_T defaultConfig;
    // Fourteen characters without a terminating zero, so it must be handled with its length and
    // not as a C string.
    static const char defaultSignature[14];
    static const char latestKvtVersion;
    static const char latestKvtRevision;
    static const std::uint32_t maxInfoStringLength;
    static const std::uint32_t maxMnemonicLength;

private:
    // The size of each per-channel array. SetChannelNumber keeps the channel count within it,
    // which lets CheckChannelRange guard those arrays.
    static constexpr std::uint32_t kChannelSlots = 3;
    // 39 words of four bytes are 156 bytes, exactly the span from byte 20 to byte 175.
    static constexpr std::uint32_t kHeaderWords = 39;

    struct ChannelCal {
        std::int32_t magnitude;
        float sigma;
    };
    // One table cell for a frequency and level. It has room for three channels whatever the
    // channel count; the reflection values are shared by the channels.
    struct AbsoReflRecord {
        ChannelCal channel[kChannelSlots];
        float reflReal;
        float reflImag;
        float reflSigma;
    };
    // One linearity point: the fixed-point level from which it applies, its polynomial
    // coefficients in fixed point, and a float sigma.
    struct LinPoint {
        std::int32_t level;
        std::int32_t coeff[3];
        float sigma;
    };
    struct SParaValue {
        float real;
        float imag;
        float sigma;
    };
    // One frequency with its four S-parameters, indexed directly by S_PARA_TYPE_T.
    struct SParaPoint {
        float frequency;
        SParaValue value[4];
    };

    // The friend can reach the members without the setters' checks, so the agreement of counts and
    // vector sizes has to hold there too.
    friend class TessolinCodec;

    void Swap(CTessolin& other) noexcept;
    std::uint32_t RecordsPerFrequency() const;
    // Does no range check; callers run CheckAbsoReflIndexRange first.
    const AbsoReflRecord& Record(std::uint32_t frequency, std::uint32_t level) const;
    AbsoReflRecord& Record(std::uint32_t frequency, std::uint32_t level);

    // Offsets and counts exactly as bytes 20..175 of a block; the counts are live.
    std::uint32_t header_[kHeaderWords];

    std::string sensorName_;
    std::string stockNumber_;
    std::string serialNumber_;
    std::string calDate_[6];
    std::string calLab_[6];
    std::string calEng_[6];
    std::string mnemonic_;

    // Indexed by channel, then by chopper phase.
    std::int32_t zeroDefault_[kChannelSlots][2];

    std::int32_t dither_;
    float refTemperature_;
    float refFrequency_;
    float minPower_;
    float maxPower_;
    float minPowerPadded_;
    float maxPowerPadded_;

    float rNull_[kChannelSlots];
    float rSer_[kChannelSlots];
    float nRef_[kChannelSlots];
    float aTherm_[kChannelSlots];
    float bTherm_[kChannelSlots];
    std::uint32_t intPolyDescr_;
    std::uint32_t sParaCorrDef_;
    float cTherm_[kChannelSlots];
    float dTherm_[kChannelSlots];
    // The text dump multiplies this by 1e12 to print picofarads.
    float cJ_[kChannelSlots];

    std::vector<float> frequencies_;
    // Empty when the level count is 0; the records then still hold one entry per frequency.
    std::vector<std::int32_t> levels_;
    std::vector<AbsoReflRecord> records_;  // frequency-major, RecordsPerFrequency() per frequency
    std::vector<LinPoint> linPoints_;
    std::vector<SParaPoint> sParaPoints_;
};

namespace tessolin {

// Does not return, so callers need no return statement after it. A null text leaves the error's
// text empty.
[[noreturn]] TESSOLIN_API void ThrowError(QPXZXXCALCDLL_ERROR_TYPE_T type, const char* text = nullptr);

// Byte sum modulo 2^32.
TESSOLIN_API std::uint32_t GetChecksum(const char* data, std::uint32_t length);
TESSOLIN_API std::uint32_t GetChecksum(const std::vector<std::uint8_t>& data);

// Copy count bytes and advance position; 3 (4) unless position + count stays below the length.
TESSOLIN_API void ReadBin(void* destination, std::uint32_t count, const char* source, std::uint32_t sourceLength,
                          std::uint32_t& position);
TESSOLIN_API void ReadBin(void* destination, std::uint32_t count, const std::vector<std::uint8_t>& source,
                          std::uint32_t& position);
TESSOLIN_API void WriteBin(const void* source, std::uint32_t count, char* destination, std::uint32_t destinationSize,
                           std::uint32_t& position);
TESSOLIN_API void WriteBin(const void* source, std::uint32_t count, std::vector<std::uint8_t>& destination,
                           std::uint32_t& position);

// Characters from position up to the terminator (consumed) or the end, without carriage returns.
TESSOLIN_API std::string GetString(const char* data, std::uint32_t length, std::uint32_t& position,
                                   QPXZXXCALCDLL_ERROR_TYPE_T error, char terminator);
TESSOLIN_API std::string GetString(const std::vector<std::uint8_t>& data, std::uint32_t& position,
                                   QPXZXXCALCDLL_ERROR_TYPE_T error, char terminator);

// Reads at most count bytes; returns the number read.
TESSOLIN_API std::uint32_t ReadFile(const char* path, char* buffer, std::uint32_t count);
TESSOLIN_API std::vector<std::uint8_t> ReadFile(const char* path, std::uint32_t maxCount);
// Replaces the file as a whole: the previous content survives any failure.
TESSOLIN_API void WriteFile(const char* path, std::uint32_t count, const char* data);
TESSOLIN_API void WriteFile(const char* path, const std::vector<std::uint8_t>& data);

TESSOLIN_API void LoadKVTFromFile(CTessolin& set, const char* path);
TESSOLIN_API void StoreKVTToFile(CTessolin& set, const char* path);

// Fixed point: 30 fraction bits, range ±1.999999.
TESSOLIN_API std::int32_t ConvertToFixedPoint(double x, bool clip);
TESSOLIN_API double ConvertFromFixedPoint(std::int32_t v);

TESSOLIN_API double KVTLinPolynomial(const CTessolin& set, double x, std::uint32_t point);
TESSOLIN_API double KVTGetLinearized(const CTessolin& set, double x, bool clip);
// Solves KVTGetLinearized(x) = y by iteration. With no linearity points it returns y at once.
TESSOLIN_API double KVTGetDelinearized(const CTessolin& set, double y, bool clip);
// The level argument is ignored. Frequencies beyond either end of the table get the end entry's
// magnitude.
TESSOLIN_API std::int32_t KVTGetAbsoCFMagnInterp(const CTessolin& set, float frequency, std::int32_t level,
                                                 std::uint32_t channel);
TESSOLIN_API double KVTGetLowLevelSens(const CTessolin& set, std::uint32_t type, double x, double y,
                                       std::uint32_t channel);

}  // namespace tessolin
