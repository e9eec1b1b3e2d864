// The data set object: construction, accessors, resizers, range checks and the text dump.
#include "internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

using namespace tessolin::detail;

// Holds a calibration set in memory and guards access to it. An element accessor first checks its
// indices against the live counts in the header image, then touches the array or vector directly,
// so the counts and the vector sizes must change together. The resizers do that, allocating before
// they update a count. Setters for frequencies and levels also keep those columns strictly
// ascending, which the numeric searches depend on. The text dump walks the same members and
// changes nothing.
const TESSOLIN_CONFIG_T CTessolin::defaultConfig = {{0, 0, 0, 0}};
// The array has exactly 14 elements and no terminating zero. Its length equals kVersionByte, so
// the version byte follows directly after it in a block.
const char CTessolin::defaultSignature[14] = {'T', 'V', 'R', '_', 'C', 'A', 'L', 'I', 'B', '_', 'D', 'A', 'T', 'A'};
// The character '2', not the number 2; the same goes for the revision.
const char CTessolin::latestKvtVersion = '2';
const char CTessolin::latestKvtRevision = '2';
// Counted in bytes of the std::string, without a terminator.
const std::uint32_t CTessolin::maxInfoStringLength = 63;
const std::uint32_t CTessolin::maxMnemonicLength = 127;

namespace tessolin {

void ThrowError(QPXZXXCALCDLL_ERROR_TYPE_T type, const char* text)
{
    // Starts without text, so the error stays valid if the copy below fails.
    QPXZXXCALCDLL_ERROR_T error{type, std::nullopt};
    if (text != nullptr) {
        try {
            error.text = text;
        } catch (const std::bad_alloc&) {
            // The type matters more than the path; report the failure without it.
        }
    }
    throw error;
}

}  // namespace tessolin

using tessolin::ThrowError;

// Zero counts match the empty vectors, so a new set is consistent at once and every table access
// throws until a resizer has run. No allocation is requested here, which suits the noexcept move
// constructor that starts from this one.
CTessolin::CTessolin()
    : header_{},
      zeroDefault_{},
      dither_(0),
      refTemperature_(0),
      refFrequency_(0),
      minPower_(0),
      maxPower_(0),
      minPowerPadded_(0),
      maxPowerPadded_(0),
      rNull_{},
      rSer_{},
      nRef_{},
      aTherm_{},
      bTherm_{},
      intPolyDescr_(0),
      sParaCorrDef_(0),
      cTherm_{},
      dTherm_{},
      cJ_{}
{
}

// Member-wise copying is enough: the counts travel with the vectors, and no member points into
// another.
CTessolin::CTessolin(const CTessolin&) = default;
CTessolin& CTessolin::operator=(const CTessolin&) = default;

// A member-wise move would leave the counts behind with the tables gone; the source becomes an
// empty set instead.
CTessolin::CTessolin(CTessolin&& other) noexcept : CTessolin()
{
    // This object is an empty set at this point, so the exchange hands that empty state to the
    // source.
    Swap(other);
}

CTessolin& CTessolin::operator=(CTessolin&& other) noexcept
{
    if (this != &other) {
        // The temporary takes over the source's data and leaves the source empty. After the swap
        // it holds this object's former content and releases it on leaving the block.
        CTessolin taken(std::move(other));
        Swap(taken);
    }
    return *this;
}

CTessolin::~CTessolin() = default;

// Must name every data member. Both move operations rest on it, so a member left out would stay
// behind in the source when a set is moved.
void CTessolin::Swap(CTessolin& other) noexcept
{
    using std::swap;
    // Carries the counts, so it has to change hands together with the vectors swapped further
    // down.
    swap(header_, other.header_);
    swap(sensorName_, other.sensorName_);
    swap(stockNumber_, other.stockNumber_);
    swap(serialNumber_, other.serialNumber_);
    swap(calDate_, other.calDate_);
    swap(calLab_, other.calLab_);
    swap(calEng_, other.calEng_);
    swap(mnemonic_, other.mnemonic_);
    swap(zeroDefault_, other.zeroDefault_);
    swap(dither_, other.dither_);
    swap(refTemperature_, other.refTemperature_);
    swap(refFrequency_, other.refFrequency_);
    swap(minPower_, other.minPower_);
    swap(maxPower_, other.maxPower_);
    swap(minPowerPadded_, other.minPowerPadded_);
    swap(maxPowerPadded_, other.maxPowerPadded_);
    swap(rNull_, other.rNull_);
    swap(rSer_, other.rSer_);
    swap(nRef_, other.nRef_);
    swap(aTherm_, other.aTherm_);
    swap(bTherm_, other.bTherm_);
    swap(intPolyDescr_, other.intPolyDescr_);
    swap(sParaCorrDef_, other.sParaCorrDef_);
    swap(cTherm_, other.cTherm_);
    swap(dTherm_, other.dTherm_);
    swap(cJ_, other.cJ_);
    swap(frequencies_, other.frequencies_);
    swap(levels_, other.levels_);
    swap(records_, other.records_);
    swap(linPoints_, other.linPoints_);
    swap(sParaPoints_, other.sParaPoints_);
}

// ---- range checks ------------------------------------------------------------------------

void CTessolin::CheckMeasurementRange(MEAS_T index) const
{
    // The enum has no named values and a signed 32-bit base, so a caller can pass any int32; both
    // ends are tested because the index goes straight into six-element arrays.
    if (index < 0 || index > 5)
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckChannelRange(std::uint32_t channel) const
{
    // Compares with the channels in use and not with the slots: with a count of 2, channel 2 is
    // refused although storage for it exists.
    if (channel >= header_[kChannelCount])
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckChopperRange(CHOPPER_T chopper) const
{
    // The phase is the second index of zeroDefault_, which has two columns.
    if (chopper != 0 && chopper != 1)
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckAbsoReflFrequencyIndexRange(std::uint32_t frequency) const
{
    // With a count of 0 every index is refused, so an empty table cannot be read.
    if (frequency >= header_[kFrequencyCount])
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckAbsoReflLevelIndexRange(std::uint32_t level) const
{
    // With no level list every frequency still has its one implicit level 0.
    if (level >= RecordsPerFrequency())
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckAbsoReflIndexRange(std::uint32_t frequency, std::uint32_t level) const
{
    // Both checks must pass before Record is called, since a level that is too large would land in
    // the next frequency's records.
    CheckAbsoReflFrequencyIndexRange(frequency);
    CheckAbsoReflLevelIndexRange(level);
}

void CTessolin::CheckAbsoReflIndexRange(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const
{
    CheckAbsoReflIndexRange(frequency, level);
    CheckChannelRange(channel);
}

void CTessolin::CheckLinIndexRange(std::uint32_t point) const
{
    if (point >= header_[kLinCount])
        ThrowError(ERR_INDEX_RANGE);
}

// With order byte 1, coefficients 0 and 1 are accepted and 2 is refused. With order byte 5 the
// limit is still 2.
void CTessolin::CheckLinIndexRange(std::uint32_t point, std::uint32_t coefficient) const
{
    CheckLinIndexRange(point);
    // A point holds three coefficients whatever the order byte claims.
    if (coefficient > OrderOf(intPolyDescr_) || coefficient > kMaxOrder)
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckSParaIndexRange(std::uint32_t point) const
{
    if (point >= header_[kSParaCount])
        ThrowError(ERR_INDEX_RANGE);
}

void CTessolin::CheckSParaIndexRange(std::uint32_t point, S_PARA_TYPE_T type) const
{
    CheckSParaIndexRange(point);
    // Tested at both ends because the type is signed and indexes a four-element array.
    if (type < 0 || type > 3)
        ThrowError(ERR_INDEX_RANGE);
}

// ---- counts and resizers ------------------------------------------------------------------

std::uint32_t CTessolin::RecordsPerFrequency() const
{
    // An empty level list counts as one, so 4 frequencies own 4 records with no levels and 12
    // records with 3 levels.
    return std::max<std::uint32_t>(header_[kLevelCount], 1);
}

const CTessolin::AbsoReflRecord& CTessolin::Record(std::uint32_t frequency, std::uint32_t level) const
{
    // Unchecked; callers validate the indices. With 3 records per frequency, frequency 2 and level
    // 1 give 2 * 3 + 1 = 7. The frequency is widened first so that the product is formed in
    // size_t.
    return records_[std::size_t(frequency) * RecordsPerFrequency() + level];
}

CTessolin::AbsoReflRecord& CTessolin::Record(std::uint32_t frequency, std::uint32_t level)
{
    return records_[std::size_t(frequency) * RecordsPerFrequency() + level];
}

std::uint32_t CTessolin::GetAbsoReflFreqNumber() const { return header_[kFrequencyCount]; }
std::uint32_t CTessolin::GetAbsoReflLevelNumber() const { return header_[kLevelCount]; }

// Changes both dimensions at once, because the level count sets the stride of the record table.
// Existing values are kept where old and new sizes overlap, and the rest is zero.
void CTessolin::SetAbsoReflCalPointNumber(std::uint32_t frequencies, std::uint32_t levels)
{
    // Everything is built aside and swapped in, so a failed allocation changes nothing.
    GuardAlloc([&] {
        // Zero levels still need one record per frequency, the same rule as in
        // RecordsPerFrequency.
        const std::size_t newPer = std::max<std::uint32_t>(levels, 1);
        const std::size_t oldPer = RecordsPerFrequency();
        // Divides instead of multiplying, so the test itself cannot overflow. A size that does not
        // fit takes the same way out as a failed allocation and becomes error 38.
        if (std::size_t(frequencies) > std::numeric_limits<std::size_t>::max() / newPer / sizeof(AbsoReflRecord))
            throw std::bad_alloc();
        std::vector<float> newFrequencies(frequencies, 0.0f);
        std::vector<std::int32_t> newLevels(levels, 0);
        std::vector<AbsoReflRecord> newRecords(std::size_t(frequencies) * newPer, AbsoReflRecord{});

        // The smaller of the old and new counts, so the copies read nothing beyond the old tables
        // and write nothing beyond the new ones.
        const std::size_t keepF = std::min<std::size_t>(frequencies, frequencies_.size());
        std::copy_n(frequencies_.begin(), keepF, newFrequencies.begin());
        std::copy_n(levels_.begin(), std::min<std::size_t>(levels, levels_.size()), newLevels.begin());
        // Going from no levels to three keeps the implicit level's record as level 0; going back
        // to none keeps level 0 as the implicit one.
        const std::size_t keepL = std::min(newPer, oldPer);
        // Copied per frequency because the stride may change: from 2 to 3 levels, the first record
        // of frequency 1 moves from index 2 to index 3.
        for (std::size_t f = 0; f < keepF; ++f)
            std::copy_n(records_.begin() + f * oldPer, keepL, newRecords.begin() + f * newPer);

        // From here on nothing can throw, so the tables and counts change together. The old tables
        // are released when the lambda ends.
        frequencies_.swap(newFrequencies);
        levels_.swap(newLevels);
        records_.swap(newRecords);
        header_[kFrequencyCount] = frequencies;
        header_[kLevelCount] = levels;
    });
}

std::uint32_t CTessolin::GetLinCalPointNumber() const { return header_[kLinCount]; }

void CTessolin::SetLinCalPointNumber(std::uint32_t points)
{
    // Points that remain keep their values and added ones are zero. If the allocation fails, the
    // vector is unchanged.
    GuardAlloc([&] { linPoints_.resize(points, LinPoint{}); });
    // Written after the resize, so an error above leaves the old count beside the old table.
    header_[kLinCount] = points;
}

std::uint32_t CTessolin::GetSParaCalPointNumber() const { return header_[kSParaCount]; }

void CTessolin::SetSParaCalPointNumber(std::uint32_t points)
{
    // The same order as for the linearity points: resize first, then the count, so the two agree
    // even after a failure.
    GuardAlloc([&] { sParaPoints_.resize(points, SParaPoint{}); });
    header_[kSParaCount] = points;
}

std::uint32_t CTessolin::GetChannelNumber() const { return header_[kChannelCount]; }

void CTessolin::SetChannelNumber(std::uint32_t channels)
{
    // Refusing more than three channels here is what allows CheckChannelRange to protect fixed
    // arrays by looking at the count alone.
    if (channels > kChannelSlots)
        ThrowError(ERR_INDEX_RANGE);
    // Values are not cleared: after going from 3 channels to 1 and back to 3, channels 1 and 2
    // show what they held before.
    header_[kChannelCount] = channels;
}

// ---- strings ------------------------------------------------------------------------------

namespace {

// Cuts without an error: with a limit of 63, a 70-byte value keeps its first 63 bytes and a
// shorter one is kept whole. The cut counts bytes, so a multi-byte character can be split.
void AssignLimited(std::string& target, const std::string& value, std::size_t limit)
{
    GuardAlloc([&] { target.assign(value, 0, std::min(value.size(), limit)); });
}

}  // namespace

// Like the other string getters, this returns a reference to the member, valid as long as the set
// exists and showing later changes.
const std::string& CTessolin::GetSensorName() const { return sensorName_; }
void CTessolin::SetSensorName(const std::string& value) { AssignLimited(sensorName_, value, maxInfoStringLength); }
const std::string& CTessolin::GetStockNumber() const { return stockNumber_; }
void CTessolin::SetStockNumber(const std::string& value) { AssignLimited(stockNumber_, value, maxInfoStringLength); }
const std::string& CTessolin::GetSerialNumber() const { return serialNumber_; }
void CTessolin::SetSerialNumber(const std::string& value) { AssignLimited(serialNumber_, value, maxInfoStringLength); }

const std::string& CTessolin::GetCalDate(MEAS_T index) const
{
    // The check comes first because the plain array does no bounds test of its own.
    CheckMeasurementRange(index);
    return calDate_[index];
}

void CTessolin::SetCalDate(MEAS_T index, const std::string& value)
{
    // A bad index throws before the string is touched, so the six entries stay as they were.
    CheckMeasurementRange(index);
    AssignLimited(calDate_[index], value, maxInfoStringLength);
}

const std::string& CTessolin::GetCalLab(MEAS_T index) const
{
    CheckMeasurementRange(index);
    return calLab_[index];
}

void CTessolin::SetCalLab(MEAS_T index, const std::string& value)
{
    CheckMeasurementRange(index);
    AssignLimited(calLab_[index], value, maxInfoStringLength);
}

const std::string& CTessolin::GetCalEng(MEAS_T index) const
{
    CheckMeasurementRange(index);
    return calEng_[index];
}

void CTessolin::SetCalEng(MEAS_T index, const std::string& value)
{
    CheckMeasurementRange(index);
    AssignLimited(calEng_[index], value, maxInfoStringLength);
}

const std::string& CTessolin::GetSpdMnemonic() const { return mnemonic_; }
// The one string with the longer limit of 127 bytes.
void CTessolin::SetSpdMnemonic(const std::string& value) { AssignLimited(mnemonic_, value, maxMnemonicLength); }

// ---- scalars ------------------------------------------------------------------------------

std::int32_t CTessolin::GetDitherParameter() const { return dither_; }
// The scalar setters store what they are given, with no range test and no comparison between
// related values such as minimum and maximum power.
void CTessolin::SetDitherParameter(std::int32_t value) { dither_ = value; }
float CTessolin::GetRefTemperature() const { return refTemperature_; }
void CTessolin::SetRefTemperature(float value) { refTemperature_ = value; }
float CTessolin::GetRefFrequency() const { return refFrequency_; }
void CTessolin::SetRefFrequency(float value) { refFrequency_ = value; }
float CTessolin::GetMinPower() const { return minPower_; }
void CTessolin::SetMinPower(float value) { minPower_ = value; }
float CTessolin::GetMaxPower() const { return maxPower_; }
void CTessolin::SetMaxPower(float value) { maxPower_ = value; }
float CTessolin::GetMinPowerPadded() const { return minPowerPadded_; }
void CTessolin::SetMinPowerPadded(float value) { minPowerPadded_ = value; }
float CTessolin::GetMaxPowerPadded() const { return maxPowerPadded_; }
void CTessolin::SetMaxPowerPadded(float value) { maxPowerPadded_ = value; }
std::uint32_t CTessolin::GetIntPolyDescr() const { return intPolyDescr_; }
// Changes which coefficients GetLinCoeff and SetLinCoeff accept. With the initial value 0 the
// order is 0 and coefficient 0 alone is reachable. Lowering the order hides higher coefficients
// but leaves them stored.
void CTessolin::SetIntPolyDescr(std::uint32_t value) { intPolyDescr_ = value; }
std::uint32_t CTessolin::GetSParaCorrDef() const { return sParaCorrDef_; }
void CTessolin::SetSParaCorrDef(std::uint32_t value) { sParaCorrDef_ = value; }

// ---- per channel --------------------------------------------------------------------------

std::int32_t CTessolin::GetZeroDefault(std::uint32_t channel, CHOPPER_T chopper) const
{
    // Channel and phase are checked separately, since the channel limit varies with the set while
    // the phase limit is fixed.
    CheckChannelRange(channel);
    CheckChopperRange(chopper);
    return zeroDefault_[channel][chopper];
}

void CTessolin::SetZeroDefault(std::uint32_t channel, CHOPPER_T chopper, std::int32_t value)
{
    CheckChannelRange(channel);
    CheckChopperRange(chopper);
    zeroDefault_[channel][chopper] = value;
}

// Generates a getter and setter for one per-channel float array. Both check the channel before
// indexing, so the pairs behave alike; a rule added here applies to each of them.
#define TESSOLIN_CHANNEL_FLOAT(Name, member)                 \
    float CTessolin::Get##Name(std::uint32_t channel) const  \
    {                                                        \
        CheckChannelRange(channel);                          \
        return member[channel];                              \
    }                                                        \
    void CTessolin::Set##Name(std::uint32_t channel, float value) \
    {                                                        \
        CheckChannelRange(channel);                          \
        member[channel] = value;                             \
    }

// The first argument completes the method names and the second names the array, so each line must
// pair the two correctly. The header declares the resulting methods.
TESSOLIN_CHANNEL_FLOAT(RNullRef, rNull_)
TESSOLIN_CHANNEL_FLOAT(RSerRef, rSer_)
TESSOLIN_CHANNEL_FLOAT(NRef, nRef_)
TESSOLIN_CHANNEL_FLOAT(ATherm, aTherm_)
TESSOLIN_CHANNEL_FLOAT(BTherm, bTherm_)
TESSOLIN_CHANNEL_FLOAT(CTherm, cTherm_)
TESSOLIN_CHANNEL_FLOAT(DTherm, dTherm_)
TESSOLIN_CHANNEL_FLOAT(CJ, cJ_)

#undef TESSOLIN_CHANNEL_FLOAT

// ---- abso/refl table ----------------------------------------------------------------------

float CTessolin::GetAbsoReflFreq(std::uint32_t frequency) const
{
    CheckAbsoReflFrequencyIndexRange(frequency);
    return frequencies_[frequency];
}

void CTessolin::SetAbsoReflFreq(std::uint32_t frequency, float value)
{
    CheckAbsoReflFrequencyIndexRange(frequency);
    // Written as a negated greater-than so that NaN fails as well as an equal or smaller value.
    // Just the entry before is compared: entries after a resize may still be zero, and a test
    // against the next one would block filling the table upward.
    if (frequency > 0 && !(value > frequencies_[frequency - 1]))
        ThrowError(ERR_FREQUENCY_ORDER);
    frequencies_[frequency] = value;
}

std::int32_t CTessolin::GetAbsoReflLevel(std::uint32_t level) const
{
    // Accepts level 0 even when the list is empty, which the return below depends on.
    CheckAbsoReflLevelIndexRange(level);
    // The implicit single level has no stored value.
    return levels_.empty() ? 0 : levels_[level];
}

void CTessolin::SetAbsoReflLevel(std::uint32_t level, std::int32_t value)
{
    CheckAbsoReflLevelIndexRange(level);
    // Level 0 passes the range check when the list is empty, but there is no element to write to,
    // so this must come before the indexing.
    if (levels_.empty())
        ThrowError(ERR_INDEX_RANGE);
    // Equal levels are refused too: after 100, the next level must be at least 101.
    if (level > 0 && levels_[level - 1] >= value)
        ThrowError(ERR_LEVEL_ORDER);
    levels_[level] = value;
}

std::int32_t CTessolin::GetAbsoCFMagn(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const
{
    // Three indices are checked because the value sits in a channel slot inside the record of a
    // frequency and level.
    CheckAbsoReflIndexRange(frequency, level, channel);
    return Record(frequency, level).channel[channel].magnitude;
}

void CTessolin::SetAbsoCFMagn(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel, std::int32_t value)
{
    CheckAbsoReflIndexRange(frequency, level, channel);
    // Stored as raw fixed point without a range test; a caller holding a double converts it with
    // ConvertToFixedPoint first.
    Record(frequency, level).channel[channel].magnitude = value;
}

float CTessolin::GetAbsoCFSigma(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel) const
{
    CheckAbsoReflIndexRange(frequency, level, channel);
    return Record(frequency, level).channel[channel].sigma;
}

void CTessolin::SetAbsoCFSigma(std::uint32_t frequency, std::uint32_t level, std::uint32_t channel, float value)
{
    // The same checks as for the magnitude, because both share one channel slot.
    CheckAbsoReflIndexRange(frequency, level, channel);
    Record(frequency, level).channel[channel].sigma = value;
}

// Generates the accessors for a float that belongs to a whole record. They take no channel, as a
// record holds one reflection value for its channels together.
#define TESSOLIN_REFL_FLOAT(Name, member)                                            \
    float CTessolin::Get##Name(std::uint32_t frequency, std::uint32_t level) const    \
    {                                                                                \
        CheckAbsoReflIndexRange(frequency, level);                                   \
        return Record(frequency, level).member;                                      \
    }                                                                                \
    void CTessolin::Set##Name(std::uint32_t frequency, std::uint32_t level, float value) \
    {                                                                                \
        CheckAbsoReflIndexRange(frequency, level);                                   \
        Record(frequency, level).member = value;                                     \
    }

// The second argument is a field of AbsoReflRecord, not a member of the class.
TESSOLIN_REFL_FLOAT(ReflReal, reflReal)
TESSOLIN_REFL_FLOAT(ReflImag, reflImag)
TESSOLIN_REFL_FLOAT(ReflSigma, reflSigma)

#undef TESSOLIN_REFL_FLOAT

// ---- linearity table ----------------------------------------------------------------------

std::int32_t CTessolin::GetLinLevel(std::uint32_t point) const
{
    CheckLinIndexRange(point);
    // Raw fixed point, directly comparable with the result of ConvertToFixedPoint.
    return linPoints_[point].level;
}

void CTessolin::SetLinLevel(std::uint32_t point, std::int32_t value)
{
    CheckLinIndexRange(point);
    // KVTGetLinearized stops at the first higher level it meets, so levels must rise strictly for
    // it to find the right point. Fill the table from point 0 upward.
    if (point > 0 && linPoints_[point - 1].level >= value)
        ThrowError(ERR_LEVEL_ORDER);
    linPoints_[point].level = value;
}

std::int32_t CTessolin::GetLinCoeff(std::uint32_t point, std::uint32_t coefficient) const
{
    // Depends on the current descriptor as well as on the point count, so the same call can
    // succeed or throw after SetIntPolyDescr.
    CheckLinIndexRange(point, coefficient);
    return linPoints_[point].coeff[coefficient];
}

void CTessolin::SetLinCoeff(std::uint32_t point, std::uint32_t coefficient, std::int32_t value)
{
    CheckLinIndexRange(point, coefficient);
    // Stored as raw fixed point: 1073741824 stands for 1.0.
    linPoints_[point].coeff[coefficient] = value;
}

float CTessolin::GetLinSigma(std::uint32_t point) const
{
    CheckLinIndexRange(point);
    return linPoints_[point].sigma;
}

void CTessolin::SetLinSigma(std::uint32_t point, float value)
{
    CheckLinIndexRange(point);
    linPoints_[point].sigma = value;
}

// ---- S-parameter table --------------------------------------------------------------------

float CTessolin::GetSParaFreq(std::uint32_t point) const
{
    CheckSParaIndexRange(point);
    return sParaPoints_[point].frequency;
}

void CTessolin::SetSParaFreq(std::uint32_t point, float value)
{
    CheckSParaIndexRange(point);
    // The same rule as in the abso/refl table: strictly above the previous point, with NaN refused
    // and the first point free.
    if (point > 0 && !(value > sParaPoints_[point - 1].frequency))
        ThrowError(ERR_FREQUENCY_ORDER);
    sParaPoints_[point].frequency = value;
}

// Generates the accessors for one float of one S-parameter. The check covers both indices, because
// the type selects an element of a fixed array of four inside the point.
#define TESSOLIN_SPARA_FLOAT(Name, member)                                              \
    float CTessolin::Get##Name(std::uint32_t point, S_PARA_TYPE_T type) const            \
    {                                                                                   \
        CheckSParaIndexRange(point, type);                                              \
        return sParaPoints_[point].value[type].member;                                  \
    }                                                                                   \
    void CTessolin::Set##Name(std::uint32_t point, S_PARA_TYPE_T type, float value)     \
    {                                                                                   \
        CheckSParaIndexRange(point, type);                                              \
        sParaPoints_[point].value[type].member = value;                                 \
    }

// The second argument is a field of SParaValue.
TESSOLIN_SPARA_FLOAT(SParaReal, real)
TESSOLIN_SPARA_FLOAT(SParaImag, imag)
TESSOLIN_SPARA_FLOAT(SParaSigma, sigma)

#undef TESSOLIN_SPARA_FLOAT

// ---- text dump ----------------------------------------------------------------------------

namespace {

// Formats onto the end of the string, using the stack for ordinary lines and a heap buffer of the
// exact size for longer ones. The attribute lets the compiler check arguments against the format:
// parameter 2 is the format and its values start at 3.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Returns the full length the text needs, without the terminator, even when the buffer was too
    // small.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative result means the formatting failed; nothing is appended then.
    if (n < 0)
        return;
    // Strictly less, because the terminator takes a byte: 511 characters fit in the buffer, 512 do
    // not.
    if (std::size_t(n) < sizeof buffer) {
        out.append(buffer, std::size_t(n));
        return;
    }
    // One byte more than the text, for the terminator that vsnprintf writes.
    std::string big(std::size_t(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again for the second.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    // Appends n characters, leaving the terminator out of the result.
    out.append(big.data(), std::size_t(n));
}

void AppendQuoted(std::string& out, const char* label, const std::string& value)
{
    // Joined directly instead of through a format, so a percent sign in the value is plain text
    // and the length is not limited. Quotes inside the value are not escaped.
    out += label;
    out += '"';
    out += value;
    out += "\"\r\n";
}

double Fixed(std::int32_t v) { return tessolin::ConvertFromFixedPoint(v); }

}  // namespace

std::string CTessolin::Visualize() const
{
    // The whole dump is built inside the guard, so running out of memory at any step surfaces as
    // error 38 and no partial text is returned.
    return GuardAlloc([&] {
        std::string out;
        const std::uint32_t channels = header_[kChannelCount];

        out += "String Content\r\n--------------\r\n";
        AppendQuoted(out, "Sensor Name:          ", sensorName_);
        AppendQuoted(out, "Stock Number:         ", stockNumber_);
        AppendQuoted(out, "Serial Number:        ", serialNumber_);
        for (unsigned i = 0; i < 6; ++i) {
            // The numbered label is formatted first and the value follows through AppendQuoted, so
            // stored text is not used as a format.
            Append(out, "Calibration Date [%u]: ", i);
            AppendQuoted(out, "", calDate_[i]);
            Append(out, "Calibration Lab. [%u]: ", i);
            AppendQuoted(out, "", calLab_[i]);
            Append(out, "Calibration Eng. [%u]: ", i);
            AppendQuoted(out, "", calEng_[i]);
        }
        AppendQuoted(out, "S-Par. Dev. Mnemonic: ", mnemonic_);

        out += "\r\nNumerical Content\r\n-----------------\r\n";
        // %g prints six significant digits, so the dump is for reading and cannot restore the
        // exact floats.
        Append(out, "Reference Temperature:      %g K\r\n", double(refTemperature_));
        Append(out, "Dither Parameter:           %i\r\n", int(dither_));
        Append(out, "Reference Frequency:        %g Hz\r\n", double(refFrequency_));
        Append(out, "Lower Power Limit:          %g W\r\n", double(minPower_));
        Append(out, "Upper Power Limit:          %g W\r\n", double(maxPower_));
        Append(out, "Lower Power Limit (padded): %g W\r\n", double(minPowerPadded_));
        Append(out, "Upper Power Limit (padded): %g W\r\n", double(maxPowerPadded_));

        out += "\r\nZero Defaults\r\n-------------\r\n";
        // Runs over the channels in use; values kept in unused slots do not appear.
        for (std::uint32_t c = 0; c < channels; ++c)
            Append(out, "%i, %i\r\n", int(zeroDefault_[c][0]), int(zeroDefault_[c][1]));

        out += "\r\nDiode Parameters (r_null, r_b, n_ref, a_therm, b_therm, c_therm, d_therm, c_j)\r\n";
        out.append(78, '-');
        out += "\r\n";
        // One line per channel in the order of the heading. The last value is scaled to
        // picofarads: a stored 1.5e-13 prints as 0.15 pF.
        for (std::uint32_t c = 0; c < channels; ++c)
            Append(out, "%g Ohm, %g Ohm, %g, %g, %g, %g, %g, %g pF\r\n", double(rNull_[c]), double(rSer_[c]),
                   double(nRef_[c]), double(aTherm_[c]), double(bTherm_[c]), double(cTherm_[c]), double(dTherm_[c]),
                   double(cJ_[c]) * 1e12);

        out += "\r\nMiscellaneous\r\n-------------\r\n";
        // Eight hexadecimal digits, so the two descriptor bytes can be read off: type 1 with order
        // 2 prints as 00000201H.
        Append(out, "Interpolation Polynomial Descriptor: %08XH\r\n", unsigned(intPolyDescr_));
        Append(out, "S-Parameter Correction Default:      %08XH\r\n", unsigned(sParaCorrDef_));

        out += "\r\nAbsolute/Reflection Calibration Data\r\n";
        out.append(36, '-');
        out += "\r\n";
        // One even without a level list, so each frequency gets at least one line.
        const std::uint32_t per = RecordsPerFrequency();
        for (std::uint32_t f = 0; f < header_[kFrequencyCount]; ++f) {
            for (std::uint32_t l = 0; l < per; ++l) {
                // Tests the count and not per, because levels_ is empty in the implicit case and
                // levels_[0] would be out of bounds. The line then starts with the frequency
                // alone.
                if (header_[kLevelCount] > 0)
                    Append(out, "{%g, %i}, ", double(frequencies_[f]), int(levels_[l]));
                else
                    Append(out, "%g, ", double(frequencies_[f]));
                const AbsoReflRecord& r = Record(f, l);
                // Magnitudes are converted from fixed point for display, while the sigmas are
                // already floats.
                for (std::uint32_t c = 0; c < channels; ++c)
                    Append(out, "{%g, %g}, ", Fixed(r.channel[c].magnitude), double(r.channel[c].sigma));
                Append(out, "{%g, %g, %g}\r\n", double(r.reflReal), double(r.reflImag), double(r.reflSigma));
            }
        }

        out += "\r\nLinearity Calibration Data\r\n";
        out.append(26, '-');
        out += "\r\n";
        // A point holds three coefficients; a larger order byte cannot show more.
        const std::uint32_t order = std::min(OrderOf(intPolyDescr_), kMaxOrder);
        // Iterates over the vector itself, whose size equals the linearity count.
        for (const LinPoint& p : linPoints_) {
            Append(out, "%g, {", Fixed(p.level));
            // Prints the coefficients below the highest, each with a comma; the highest follows
            // with the closing brace. Order 1 gives {c0, c1}, and order 0 skips the loop and gives
            // {c0}.
            for (std::uint32_t i = 0; i < order; ++i)
                Append(out, "%g, ", Fixed(p.coeff[i]));
            Append(out, "%g}, %g\r\n", Fixed(p.coeff[order]), double(p.sigma));
        }

        out += "\r\nS-Parameter Calibration Data\r\n";
        out.append(28, '-');
        out += "\r\n";
        for (const SParaPoint& p : sParaPoints_) {
            Append(out, "%g", double(p.frequency));
            // Visits the four S-parameters in index order. The separator comes first, so the line
            // does not end in a comma.
            for (const SParaValue& v : p.value)
                Append(out, ", {%g, %g, %g}", double(v.real), double(v.imag), double(v.sigma));
            out += "\r\n";
        }
        return out;
    });
}
