// The block format: validation, parsing and writing, and the byte helpers they rest on.
#include "internal.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace tessolin::detail;
using tessolin::ThrowError;

namespace {

// Assembles the value byte by byte, so p needs no alignment and the result is the same on hosts of
// either byte order: the bytes 78 56 34 12 give 0x12345678. Each byte is widened to 32 unsigned
// bits before its shift, because as a plain int a top byte of 0x80 or more would be shifted into
// the sign bit. The caller guarantees four readable bytes.
std::uint32_t LoadU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The inverse of LoadU32, lowest byte first; each cast keeps just the low eight bits of the
// shifted value.
void StoreU32(char* p, std::uint32_t v)
{
    auto* b = reinterpret_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

// Sequential little-endian reader over a range whose bounds were checked beforehand.
class Reader {
public:
    // No end pointer is kept, so the whole section must have passed RequireSection before a reader
    // is built on it.
    explicit Reader(const char* p) : p_(p) {}
    std::uint32_t U32()
    {
        const std::uint32_t v = LoadU32(p_);
        p_ += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0f, and
    // Writer::F32 turns it back into the same word.
    float F32() { return std::bit_cast<float>(U32()); }

private:
    const char* p_;
};

// Sequential little-endian writer into a destination sized beforehand.
class Writer {
public:
    // The destination must hold the total that Layout computed, since each call advances p_
    // without a check of its own.
    explicit Writer(char* p) : p_(p) {}
    void U32(std::uint32_t v)
    {
        StoreU32(p_, v);
        p_ += 4;
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Bytes(const void* data, std::size_t n)
    {
        if (n != 0)
            std::memcpy(p_, data, n);
        p_ += n;
    }
    void Zeros(std::size_t n)
    {
        std::memset(p_, 0, n);
        p_ += n;
    }

private:
    char* p_;
};

// True when count elements of elementSize bytes at offset end before length (the ReadBin rule).
bool SectionFits(std::uint64_t offset, std::uint64_t count, std::uint64_t elementSize, std::uint64_t length)
{
    // An empty section passes whatever its offset says; Layout stores 0 there when a set has no
    // levels or linearity points.
    if (count == 0)
        return true;
    if (offset >= length)
        return false;
    // Dividing, rather than multiplying count by elementSize, keeps a huge count from wrapping,
    // and the test above keeps the subtraction from going below zero. The extra one forces the end
    // strictly below length: with length 100, offset 60 and four-byte elements, 39 / 4 allows 9
    // elements ending at 96, while a tenth would end at 100 and is refused.
    return count <= (length - offset - 1) / elementSize;
}

void RequireSection(std::uint64_t offset, std::uint64_t count, std::uint64_t elementSize, std::uint64_t length)
{
    if (!SectionFits(offset, count, elementSize, length))
        ThrowError(ERR_READ_PAST_END);
}

// Sizes of the block's sections and records, in bytes; every value is four bytes wide.
constexpr std::uint64_t kWord = 4;
constexpr std::uint64_t kFrequencySize = kWord;  // a float
constexpr std::uint64_t kLevelSize = kWord;      // an int32
// The numeric block: per channel two zero defaults and five reference values (rNull, rSer, nRef,
// aTherm, bTherm), from revision 2 on three more (cTherm, dTherm, cJ); once, the dither, six
// floats (temperature, frequency, the four power limits) and the two descriptors.
constexpr std::uint64_t kNumericPerChannel = 7 * kWord;
constexpr std::uint64_t kThermCPerChannel = 3 * kWord;
constexpr std::uint64_t kNumericFixed = 9 * kWord;
// An abso/refl record: magnitude (int32) and sigma per channel, then the reflection's real part,
// imaginary part and sigma.
constexpr std::uint64_t kChannelCalSize = 2 * kWord;
constexpr std::uint64_t kReflectionSize = 3 * kWord;
// A linearity point: its level, order + 1 coefficients and sigma.
constexpr std::uint64_t kLinFixed = 3 * kWord;
// An S-parameter point: its frequency, then four values of real part, imaginary part and sigma.
constexpr std::uint64_t kSParaPointSize = kWord + 4 * 3 * kWord;
// The block ends in the byte sum of all before it and that sum's complement.
constexpr std::uint64_t kChecksumSize = 2 * kWord;

// Three channels take (28 + 12) * 3 + 36 = 156 bytes, or 120 without the later arrays.
// ParseNumeric decides by the block's revision; Layout passes true because EncodeNumeric writes
// those arrays every time.
std::uint64_t NumericBlockSize(std::uint64_t channels, bool withThermC)
{
    return (kNumericPerChannel + (withThermC ? kThermCPerChannel : 0)) * channels + kNumericFixed;
}

// The size follows the channel count: 8 * 3 + 12 = 36 bytes with three channels, 28 with two.
std::uint64_t AbsoReflRecordSize(std::uint64_t channels) { return kChannelCalSize * channels + kReflectionSize; }

// The fixed words are the level, the sigma and the one coefficient that even order 0 has. Order 2
// gives 4 * 2 + 12 = 20 bytes: a level, three coefficients and a sigma.
std::uint64_t LinPointSize(std::uint64_t order) { return kWord * order + kLinFixed; }

// A vector too long for a 32-bit length is cut to its first 0xFFFFFFFF bytes; a bare cast would
// wrap instead and turn 0x100000010 into 16.
std::uint32_t ClampLength(std::size_t size)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFFFFFFFFu));
}

const char* AsChars(const std::vector<std::uint8_t>& v) { return reinterpret_cast<const char*>(v.data()); }

}  // namespace

// ---- free byte helpers --------------------------------------------------------------------

namespace tessolin {

// Bytes are added as unsigned, so 0x80 counts as 128 even where char is signed. The sum wraps
// modulo 2^32, and a length of zero gives 0.
std::uint32_t GetChecksum(const char* data, std::uint32_t length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        sum += b[i];
    return sum;
}

std::uint32_t GetChecksum(const std::vector<std::uint8_t>& data)
{
    return GetChecksum(AsChars(data), ClampLength(data.size()));
}

void ReadBin(void* destination, std::uint32_t count, const char* source, std::uint32_t sourceLength,
             std::uint32_t& position)
{
    // The end must stay below sourceLength, so the last byte of the source is not readable here:
    // with 8 bytes and position 4, three bytes pass and four are refused. The sum is taken in 64
    // bits because in 32 it could wrap to a small number. A refused read leaves destination and
    // position as they were.
    if (std::uint64_t(position) + count >= sourceLength)
        ThrowError(ERR_READ_PAST_END);
    if (count != 0)
        std::memcpy(destination, source + position, count);
    position += count;
}

// An empty vector may hand over a null pointer, but with length 0 the other overload throws before
// using it.
void ReadBin(void* destination, std::uint32_t count, const std::vector<std::uint8_t>& source,
             std::uint32_t& position)
{
    ReadBin(destination, count, AsChars(source), ClampLength(source.size()), position);
}

void WriteBin(const void* source, std::uint32_t count, char* destination, std::uint32_t destinationSize,
              std::uint32_t& position)
{
    // The same strict bound as in ReadBin, so the destination must be at least one byte larger
    // than the end of the last piece written into it.
    if (std::uint64_t(position) + count >= destinationSize)
        ThrowError(ERR_WRITE_PAST_END);
    if (count != 0)
        std::memcpy(destination + position, source, count);
    position += count;
}

// The vector is not grown: it must already have its full size, and its old contents are
// overwritten from position on.
void WriteBin(const void* source, std::uint32_t count, std::vector<std::uint8_t>& destination,
              std::uint32_t& position)
{
    WriteBin(source, count, reinterpret_cast<char*>(destination.data()), ClampLength(destination.size()), position);
}

// Returns the text from position up to the terminator, without the terminator and without carriage
// returns, and moves position to the start of the next string. With "ab\r\ncd", a newline as
// terminator and position 0, n is 3, the result is "ab" and position becomes 4.
std::string GetString(const char* data, std::uint32_t length, std::uint32_t& position,
                      QPXZXXCALCDLL_ERROR_TYPE_T error, char terminator)
{
    // Having no data left raises the caller's chosen error, whereas a terminator found at once is
    // a valid empty string. The test also keeps the subtraction below from wrapping.
    if (position >= length)
        ThrowError(error);
    const char* start = data + position;
    const std::uint32_t available = length - position;
    const auto* end = static_cast<const char*>(std::memchr(start, terminator, available));
    // Without a terminator the rest of the data is the string, and position then ends at length,
    // not one past it.
    const std::uint32_t n = end != nullptr ? std::uint32_t(end - start) : available;
    std::string out = detail::GuardAlloc([&] {
        std::string s;
        s.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            if (start[i] != '\r')
                s.push_back(start[i]);
        return s;
    });
    // Uses n and not the size of the result, since n also counts the carriage returns that were
    // dropped. Moving position last leaves it unchanged if building the string throws.
    position += end != nullptr ? n + 1 : n;
    return out;
}

std::string GetString(const std::vector<std::uint8_t>& data, std::uint32_t& position,
                      QPXZXXCALCDLL_ERROR_TYPE_T error, char terminator)
{
    return GetString(AsChars(data), ClampLength(data.size()), position, error, terminator);
}

}  // namespace tessolin

// ---- the block codec ----------------------------------------------------------------------

class TessolinCodec {
public:
    static void Validate(const char* data, std::uint32_t length);
    static void Parse(CTessolin& target, const char* data, std::uint32_t length);
    // Computes the offsets into set.header_ and returns the total length (64-bit: it may not fit).
    static std::uint64_t Layout(CTessolin& set);
    // Needs a preceding Layout on the same, since unchanged set: it takes the offsets from header_
    // and the returned length as total.
    static void Encode(const CTessolin& set, char* out, std::uint32_t total);

private:
    // Layout starts counting at kHeaderSize while Encode puts the first string right after the
    // header words, so the two places must coincide.
    static_assert(kHeaderSize == kHeaderImageStart + 4 * CTessolin::kHeaderWords);
    // Encode writes the version byte directly behind the signature, which leaves no room for a
    // gap.
    static_assert(sizeof CTessolin::defaultSignature == kVersionByte - kSignatureStart);
    static_assert(sizeof(CTessolin::SParaPoint) == kSParaPointSize);

    // A validated block and its header image.
    struct Block {
        // Borrowed from the caller, whose bytes must stay alive while the block is parsed; the
        // header words are copied.
        const char* data;
        std::uint32_t length;
        signed char revision;
        std::uint32_t h[CTessolin::kHeaderWords];
    };
    static Block ReadHeader(const char* data, std::uint32_t length);
    static void RequireSections(const Block& b, std::uint32_t order);
    static void ParseStrings(CTessolin& set, const Block& b);
    static void ParseNumeric(CTessolin& set, const Block& b);
    static void ParseAbsoRefl(CTessolin& set, const Block& b);
    static void ParseLin(CTessolin& set, const Block& b);
    static void ParseSPara(CTessolin& set, const Block& b);
    static void EncodeNumeric(const CTessolin& set, Writer& w);
    static void EncodeTables(const CTessolin& set, Writer& w);
};

// The order of the checks matters: the size test comes first because the later ones read fixed
// header fields, and the checksum offset must be proved to lie inside the buffer before anything
// is summed up to it.
void TessolinCodec::Validate(const char* data, std::uint32_t length)
{
    if (data == nullptr || length < kHeaderSize)
        ThrowError(ERR_BAD_BUFFER);
    if (std::memcmp(data + kSignatureStart, CTessolin::defaultSignature, sizeof CTessolin::defaultSignature) != 0)
        ThrowError(ERR_BAD_SIGNATURE);
    // The version must match exactly, while an older revision is accepted; ReadHeader and
    // ParseNumeric adapt to what such a block lacks.
    if (data[kVersionByte] != CTessolin::latestKvtVersion)
        ThrowError(ERR_BAD_VERSION);
    if (static_cast<signed char>(data[kRevisionByte]) > CTessolin::latestKvtRevision)
        ThrowError(ERR_NEWER_REVISION);
    // A buffer may be longer than the length recorded in the block, but a shorter one has been cut
    // off and is refused.
    if (length < LoadU32(data + kTotalLengthStart))
        ThrowError(ERR_BAD_BUFFER);
    // Held in 64 bits because an offset of 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and pass
    // the test below.
    const std::uint64_t checksumOffset = LoadU32(data + kHeaderImageStart + 4 * kChecksumOffset);
    if (checksumOffset + kChecksumSize > length)
        ThrowError(ERR_BAD_BUFFER);
    const std::uint32_t sum = tessolin::GetChecksum(data, std::uint32_t(checksumOffset));
    // Both words must agree with the computed sum: for a sum of 0x1234 the second has to be
    // 0xFFFFEDCB.
    if (LoadU32(data + checksumOffset) != sum || LoadU32(data + checksumOffset + 4) != ~sum)
        ThrowError(ERR_BAD_CHECKSUM);
}

// Validates first, then copies the header words, so that the mnemonic word can be altered without
// touching the caller's data. The channel limit set here is what the later per-channel loops rely
// on.
TessolinCodec::Block TessolinCodec::ReadHeader(const char* data, std::uint32_t length)
{
    Validate(data, length);
    Block b{data, length, static_cast<signed char>(data[kRevisionByte]), {}};
    for (std::uint32_t i = 0; i < CTessolin::kHeaderWords; ++i)
        b.h[i] = LoadU32(data + kHeaderImageStart + 4 * i);
    // A revision-0 block has no mnemonic: its word is no offset.
    if (b.revision == '0')
        b.h[kMnemonicOffset] = 0;
    // More than a data set can hold.
    if (b.h[kChannelCount] > CTessolin::kChannelSlots || b.h[kCountA] != 0 || b.h[kCountB] != 0)
        ThrowError(ERR_BAD_BUFFER);
    return b;
}

// Every section must lie inside the block before anything is sized after its counts.
void TessolinCodec::RequireSections(const Block& b, std::uint32_t order)
{
    const std::uint32_t* h = b.h;
    // Without levels there is still one record per frequency: 5 frequencies need 5 records with no
    // levels and 15 with three. The 64-bit type also makes the product below 64 bits wide, so two
    // large counts cannot wrap.
    const std::uint64_t perFrequency = std::max<std::uint32_t>(h[kLevelCount], 1);
    RequireSection(h[kFrequencyOffset], h[kFrequencyCount], kFrequencySize, b.length);
    RequireSection(h[kLevelOffset], h[kLevelCount], kLevelSize, b.length);
    RequireSection(h[kRecordOffset], h[kFrequencyCount] * perFrequency, AbsoReflRecordSize(h[kChannelCount]),
                   b.length);
    RequireSection(h[kLinOffset], h[kLinCount], LinPointSize(order), b.length);
    RequireSection(h[kSParaOffset], h[kSParaCount], kSParaPointSize, b.length);
}

// Each string is found through its own offset, so their order within the block does not matter
// here. GetString refuses an offset at or past the end.
void TessolinCodec::ParseStrings(CTessolin& set, const Block& b)
{
    auto str = [&](std::uint32_t word, std::string& into) {
        std::uint32_t position = b.h[word];
        into = tessolin::GetString(b.data, b.length, position, ERR_READ_PAST_END, '\0');
    };
    str(kSensorNameOffset, set.sensorName_);
    str(kStockNumberOffset, set.stockNumber_);
    str(kSerialNumberOffset, set.serialNumber_);
    for (std::uint32_t i = 0; i < 6; ++i) {
        str(kCalDateOffset + i, set.calDate_[i]);
        str(kCalLabOffset + i, set.calLab_[i]);
        str(kCalEngOffset + i, set.calEng_[i]);
    }
    // Zero means that there is no mnemonic, as ReadHeader arranges for revision 0; following it
    // would read the start of the block as text.
    if (b.h[kMnemonicOffset] != 0)
        str(kMnemonicOffset, set.mnemonic_);
}

// Checks its own section because it must run before RequireSections: the descriptor read here
// supplies the order that sizes a linearity point.
void TessolinCodec::ParseNumeric(CTessolin& set, const Block& b)
{
    const std::uint32_t channels = b.h[kChannelCount];
    // The revision is a character, so this holds from '2' on.
    const bool withThermC = b.revision > '1';
    RequireSection(b.h[kNumericOffset], 1, NumericBlockSize(channels, withThermC), b.length);
    Reader numeric(b.data + b.h[kNumericOffset]);
    for (std::uint32_t c = 0; c < channels; ++c) {
        set.zeroDefault_[c][0] = numeric.I32();
        set.zeroDefault_[c][1] = numeric.I32();
    }
    set.dither_ = numeric.I32();
    set.refTemperature_ = numeric.F32();
    set.refFrequency_ = numeric.F32();
    set.minPower_ = numeric.F32();
    set.maxPower_ = numeric.F32();
    set.minPowerPadded_ = numeric.F32();
    set.maxPowerPadded_ = numeric.F32();
    // The arrays are stored one after another, not channel by channel: with two channels the words
    // run rNull_[0], rNull_[1], rSer_[0] and so on. The order of this list is part of the format
    // and must match EncodeNumeric.
    for (float* array : {set.rNull_, set.rSer_, set.nRef_, set.aTherm_, set.bTherm_})
        for (std::uint32_t c = 0; c < channels; ++c)
            array[c] = numeric.F32();
    set.intPolyDescr_ = numeric.U32();
    set.sParaCorrDef_ = numeric.U32();
    // The later arrays come after the descriptors, so the positions of all earlier fields are the
    // same in every accepted revision.
    if (withThermC)
        for (float* array : {set.cTherm_, set.dTherm_, set.cJ_})
            for (std::uint32_t c = 0; c < channels; ++c)
                array[c] = numeric.F32();
}

// An empty section's offset is never checked, so no pointer is formed from it.
void TessolinCodec::ParseAbsoRefl(CTessolin& set, const Block& b)
{
    const std::uint32_t frequencies = b.h[kFrequencyCount];
    const std::uint32_t levels = b.h[kLevelCount];
    const std::uint32_t channels = b.h[kChannelCount];
    // Sizes the vectors first, since the loops below run over them and not over the counts.
    set.SetAbsoReflCalPointNumber(frequencies, levels);
    if (frequencies != 0) {
        Reader freq(b.data + b.h[kFrequencyOffset]);
        for (float& f : set.frequencies_)
            f = freq.F32();
    }
    if (levels != 0) {
        Reader level(b.data + b.h[kLevelOffset]);
        for (std::int32_t& l : set.levels_)
            l = level.I32();
    }
    // Testing the frequencies is enough for the records too, as RequireSections demands at least
    // one record for each frequency.
    if (frequencies != 0) {
        Reader rec(b.data + b.h[kRecordOffset]);
        for (CTessolin::AbsoReflRecord& r : set.records_) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                r.channel[c].magnitude = rec.I32();
                r.channel[c].sigma = rec.F32();
            }
            r.reflReal = rec.F32();
            r.reflImag = rec.F32();
            r.reflSigma = rec.F32();
        }
    }
}

void TessolinCodec::ParseLin(CTessolin& set, const Block& b)
{
    const std::uint32_t order = OrderOf(set.intPolyDescr_);
    set.SetLinCalPointNumber(b.h[kLinCount]);
    if (b.h[kLinCount] == 0)
        return;
    Reader lin(b.data + b.h[kLinOffset]);
    for (CTessolin::LinPoint& p : set.linPoints_) {
        p.level = lin.I32();
        // Order 2 reads three coefficients. Parse has already refused an order above kMaxOrder for
        // a block with points, which keeps the index inside coeff.
        for (std::uint32_t i = 0; i <= order; ++i)
            p.coeff[i] = lin.I32();
        p.sigma = lin.F32();
    }
}

void TessolinCodec::ParseSPara(CTessolin& set, const Block& b)
{
    set.SetSParaCalPointNumber(b.h[kSParaCount]);
    if (b.h[kSParaCount] == 0)
        return;
    Reader sp(b.data + b.h[kSParaOffset]);
    for (CTessolin::SParaPoint& p : set.sParaPoints_) {
        p.frequency = sp.F32();
        for (CTessolin::SParaValue& v : p.value) {
            v.real = sp.F32();
            v.imag = sp.F32();
            v.sigma = sp.F32();
        }
    }
}

// The steps depend on one another: ParseNumeric yields the descriptor, the descriptor gives the
// order, RequireSections needs the order to measure the linearity points, and the tables may be
// sized and read only after that.
void TessolinCodec::Parse(CTessolin& target, const char* data, std::uint32_t length)
{
    const Block block = ReadHeader(data, length);

    // Everything goes into a copy, so a refused block leaves the set as it was.
    CTessolin set = tessolin::detail::GuardAlloc([&] { return CTessolin(target); });
    ParseStrings(set, block);
    ParseNumeric(set, block);
    const std::uint32_t order = OrderOf(set.intPolyDescr_);
    // The order matters only when points exist, so a block without any is accepted whatever its
    // descriptor says.
    if (block.h[kLinCount] != 0 && order > kMaxOrder)
        ThrowError(ERR_BAD_BUFFER);
    RequireSections(block, order);
    ParseAbsoRefl(set, block);
    ParseLin(set, block);
    ParseSPara(set, block);

    // Copied after the sizing calls so that the block's own words are what remains in header_.
    // Until then the channel count has to come from block.
    std::copy(std::begin(block.h), std::end(block.h), set.header_);
    target = std::move(set);
}

// Assigns offsets in exactly the order in which Encode appends the data. Changing the order or a
// size in one of them alone would make every later offset wrong. The channel count must already be
// in header_.
std::uint64_t TessolinCodec::Layout(CTessolin& set)
{
    std::uint32_t* h = set.header_;
    const std::uint64_t channels = h[kChannelCount];
    std::uint64_t pos = kHeaderSize;
    auto str = [&](std::uint32_t word, const std::string& s) {
        // The offset is cut to 32 bits, but pos is not: Prepare refuses a total beyond 32 bits, so
        // a cut offset never reaches Encode.
        h[word] = static_cast<std::uint32_t>(pos);
        // The extra byte is the terminator, so even an empty string takes one byte and has an
        // offset of its own.
        pos += s.size() + 1;
    };
    str(kSensorNameOffset, set.sensorName_);
    str(kStockNumberOffset, set.stockNumber_);
    str(kSerialNumberOffset, set.serialNumber_);
    for (std::uint32_t i = 0; i < 6; ++i)
        str(kCalDateOffset + i, set.calDate_[i]);
    for (std::uint32_t i = 0; i < 6; ++i)
        str(kCalLabOffset + i, set.calLab_[i]);
    for (std::uint32_t i = 0; i < 6; ++i)
        str(kCalEngOffset + i, set.calEng_[i]);
    str(kMnemonicOffset, set.mnemonic_);
    // Rounds up to a multiple of four: 333 becomes 336, and 336 stays.
    pos = (pos + 3) & ~std::uint64_t(3);

    // An absent section is marked by offset 0; its size is 0 as well, so pos does not move.
    auto section = [&](std::uint32_t word, std::uint64_t size, bool present) {
        h[word] = present ? static_cast<std::uint32_t>(pos) : 0;
        pos += size;
    };
    section(kNumericOffset, NumericBlockSize(channels, true), true);
    section(kFrequencyOffset, kFrequencySize * set.frequencies_.size(), true);
    section(kLevelOffset, kLevelSize * set.levels_.size(), !set.levels_.empty());
    section(kRecordOffset, AbsoReflRecordSize(channels) * set.records_.size(), true);
    section(kTableAOffset, 0, false);
    section(kTableBOffset, 0, false);
    section(kTableCOffset, 0, false);
    section(kLinOffset, LinPointSize(OrderOf(set.intPolyDescr_)) * set.linPoints_.size(), !set.linPoints_.empty());
    section(kSParaOffset, kSParaPointSize * set.sParaPoints_.size(), true);
    h[kChecksumOffset] = static_cast<std::uint32_t>(pos);
    return pos + kChecksumSize;
}

// Mirrors ParseNumeric field by field and must write exactly NumericBlockSize(channels, true)
// bytes, or the tables after it would miss their offsets.
void TessolinCodec::EncodeNumeric(const CTessolin& set, Writer& w)
{
    const std::uint32_t channels = set.header_[kChannelCount];
    for (std::uint32_t c = 0; c < channels; ++c) {
        w.I32(set.zeroDefault_[c][0]);
        w.I32(set.zeroDefault_[c][1]);
    }
    w.I32(set.dither_);
    for (float v : {set.refTemperature_, set.refFrequency_, set.minPower_, set.maxPower_, set.minPowerPadded_,
                    set.maxPowerPadded_})
        w.F32(v);
    for (const float* array : {set.rNull_, set.rSer_, set.nRef_, set.aTherm_, set.bTherm_})
        for (std::uint32_t c = 0; c < channels; ++c)
            w.F32(array[c]);
    w.U32(set.intPolyDescr_);
    w.U32(set.sParaCorrDef_);
    for (const float* array : {set.cTherm_, set.dTherm_, set.cJ_})
        for (std::uint32_t c = 0; c < channels; ++c)
            w.F32(array[c]);
}

// Writes the tables back to back in Layout's order; an empty one adds nothing. Coefficients above
// the order are left out, so the descriptor decides how long a point is.
void TessolinCodec::EncodeTables(const CTessolin& set, Writer& w)
{
    const std::uint32_t channels = set.header_[kChannelCount];
    for (float f : set.frequencies_)
        w.F32(f);
    for (std::int32_t l : set.levels_)
        w.I32(l);
    for (const CTessolin::AbsoReflRecord& r : set.records_) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            w.I32(r.channel[c].magnitude);
            w.F32(r.channel[c].sigma);
        }
        w.F32(r.reflReal);
        w.F32(r.reflImag);
        w.F32(r.reflSigma);
    }
    const std::uint32_t order = OrderOf(set.intPolyDescr_);
    for (const CTessolin::LinPoint& p : set.linPoints_) {
        w.I32(p.level);
        for (std::uint32_t i = 0; i <= order; ++i)
            w.I32(p.coeff[i]);
        w.F32(p.sigma);
    }
    for (const CTessolin::SParaPoint& p : set.sParaPoints_) {
        w.F32(p.frequency);
        for (const CTessolin::SParaValue& v : p.value) {
            w.F32(v.real);
            w.F32(v.imag);
            w.F32(v.sigma);
        }
    }
}

void TessolinCodec::Encode(const CTessolin& set, char* out, std::uint32_t total)
{
    const std::uint32_t* h = set.header_;
    Writer w(out);
    // The fixed start, field by field in block order.
    w.Bytes(CTessolin::defaultSignature, sizeof CTessolin::defaultSignature);
    w.Bytes(&CTessolin::latestKvtVersion, 1);
    w.Bytes(&CTessolin::latestKvtRevision, 1);
    w.U32(total);
    for (std::uint32_t i = 0; i < CTessolin::kHeaderWords; ++i)
        w.U32(h[i]);

    // The size plus one takes in the terminating zero of c_str(), matching the byte that Layout
    // counted.
    auto str = [&](const std::string& s) { w.Bytes(s.c_str(), s.size() + 1); };
    str(set.sensorName_);
    str(set.stockNumber_);
    str(set.serialNumber_);
    for (const std::string& s : set.calDate_)
        str(s);
    for (const std::string& s : set.calLab_)
        str(s);
    for (const std::string& s : set.calEng_)
        str(s);
    str(set.mnemonic_);
    // The numeric block starts on a four-byte boundary.
    w.Zeros(h[kNumericOffset] - (h[kMnemonicOffset] + set.mnemonic_.size() + 1));

    EncodeNumeric(set, w);
    EncodeTables(set, w);

    // Summed last because the sum covers everything before it, including the total and the offsets
    // in the header.
    const std::uint32_t checksumOffset = h[kChecksumOffset];
    const std::uint32_t sum = tessolin::GetChecksum(out, checksumOffset);
    StoreU32(out + checksumOffset, sum);
    StoreU32(out + checksumOffset + 4, ~sum);
}

// ---- members ------------------------------------------------------------------------------

void CTessolin::ValidateBuffer(const char* data, std::uint32_t length) const
{
    TessolinCodec::Validate(data, length);
}

void CTessolin::ValidateBuffer(const std::vector<std::uint8_t>& data) const
{
    TessolinCodec::Validate(data.empty() ? nullptr : AsChars(data), ClampLength(data.size()));
}

void CTessolin::ParseBuffer(const char* data, std::uint32_t length)
{
    TessolinCodec::Parse(*this, data, length);
}

void CTessolin::ParseBuffer(const std::vector<std::uint8_t>& data)
{
    TessolinCodec::Parse(*this, data.empty() ? nullptr : AsChars(data), ClampLength(data.size()));
}

namespace {

// Checks what a block needs and returns its total length; the offsets land in a scratch header.
template <class Set, class LayoutFn>
std::uint32_t Prepare(const Set& set, LayoutFn layout)
{
    // Layout gives the frequency and S-parameter sections an offset without testing whether they
    // are empty, so both must have entries here.
    if (set.GetAbsoReflFreqNumber() == 0 || set.GetSParaCalPointNumber() == 0)
        ThrowError(ERR_INCOMPLETE_DATA);
    // A point has room for three coefficients only.
    if (set.GetLinCalPointNumber() != 0 && OrderOf(set.GetIntPolyDescr()) > kMaxOrder)
        ThrowError(ERR_INDEX_RANGE);
    const std::uint64_t total = layout();
    if (total > 0xFFFFFFFFu)
        ThrowError(ERR_WRITE_PAST_END);
    return static_cast<std::uint32_t>(total);
}

}  // namespace

// Layout writes straight into header_, so the old words are saved and put back on any exception;
// after a success the new offsets stay. A block of 500 bytes needs a size of at least 501.
std::uint32_t CTessolin::WriteBuffer(char* data, std::uint32_t size)
{
    // Offsets are laid out on a copy of the header so a refused call changes nothing.
    std::uint32_t saved[kHeaderWords];
    std::copy(std::begin(header_), std::end(header_), saved);
    try {
        const std::uint32_t total = Prepare(*this, [&] { return TessolinCodec::Layout(*this); });
        // The last byte written must stay below size.
        if (data == nullptr || total >= size)
            ThrowError(ERR_WRITE_PAST_END);
        TessolinCodec::Encode(*this, data, total);
        return total;
    } catch (...) {
        std::copy(std::begin(saved), std::end(saved), header_);
        throw;
    }
}

// The vector has exactly total bytes, without the spare byte the other overload asks for; Validate
// accepts that, since the checksum words may end right at length.
std::vector<std::uint8_t> CTessolin::WriteBuffer()
{
    std::uint32_t saved[kHeaderWords];
    std::copy(std::begin(header_), std::end(header_), saved);
    try {
        const std::uint32_t total = Prepare(*this, [&] { return TessolinCodec::Layout(*this); });
        std::vector<std::uint8_t> out = GuardAlloc([&] { return std::vector<std::uint8_t>(total); });
        TessolinCodec::Encode(*this, reinterpret_cast<char*>(out.data()), total);
        return out;
    } catch (...) {
        std::copy(std::begin(saved), std::end(saved), header_);
        throw;
    }
}
