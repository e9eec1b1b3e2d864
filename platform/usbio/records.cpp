/*
 * Converts the driver's control records between C++ structs and byte layouts with fixed offsets,
 * low byte first on any host. Tables of offset and member describe each layout, and one pair of
 * template loops walks them for writing and reading, so both directions stay in step. WireRecord's
 * Write and Read pick a WriteRecord or ReadRecord overload by the record type; the two records
 * that carry arrays add a loop over their entries. No length is passed anywhere, so the caller
 * must supply a buffer of the record's full size. Two helpers at the end bound counts that came
 * from the wire.
 */
#include "usbio/records.h"

#include <algorithm>
#include <cstring>
#include <variant>

namespace usbio {

namespace {

// One row of a layout. The member's own integer type decides how many bytes the row covers, so
// changing a field's type in the struct also changes its width on the wire.
template <class Record>
struct WireField {
    std::size_t offset;
    std::variant<std::uint8_t Record::*, std::uint16_t Record::*, std::uint32_t Record::*> member;
};

template <class Record, std::size_t N>
void WriteFields(const Record& record, std::uint8_t* p, const WireField<Record> (&fields)[N])
{
    for (const WireField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                const auto value = record.*member;
                // Writes the low byte first: a 16-bit 0x2A5C at offset 4 gives p[4] = 0x5C and
                // p[5] = 0x2A. Bytes that no row covers are left as they were.
                for (std::size_t i = 0; i < sizeof value; ++i)
                    p[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
            },
            field.member);
    }
}

template <class Record, std::size_t N>
void ReadFields(Record& record, const std::uint8_t* p, const WireField<Record> (&fields)[N])
{
    for (const WireField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(record.*member)>;
                // Collected in 32 bits whatever the member's width; the cast below loses nothing,
                // because only sizeof(Value) bytes were read.
                std::uint32_t value = 0;
                for (std::size_t i = 0; i < sizeof(Value); ++i)
                    value |= static_cast<std::uint32_t>(p[field.offset + i]) << (8 * i);
                record.*member = static_cast<Value>(value);
            },
            field.member);
    }
}

constexpr WireField<DriverInfo> kDriverInfoFields[] = {
    {0, &DriverInfo::apiVersion},
    {2, &DriverInfo::driverVersion},
    {4, &DriverInfo::driverBuild},
    {8, &DriverInfo::flags},
};

constexpr WireField<DescriptorRequest> kDescriptorRequestFields[] = {
    {0, &DescriptorRequest::recipient},
    {4, &DescriptorRequest::type},
    {5, &DescriptorRequest::index},
    {6, &DescriptorRequest::language},
};

// Offsets 12 and 13 are neighbours, so reservedBits has room for one byte; a wider member would be
// partly overwritten by request, whose row is written later.
constexpr WireField<VendorRequestRecord> kVendorRequestFields[] = {
    {0, &VendorRequestRecord::flags},   {4, &VendorRequestRecord::type},     {8, &VendorRequestRecord::recipient},
    {12, &VendorRequestRecord::reservedBits}, {13, &VendorRequestRecord::request}, {14, &VendorRequestRecord::value},
    {16, &VendorRequestRecord::index},
};

// The configuration information: two counts, then every interface entry, then every pipe entry.
constexpr WireField<ConfigurationInfo> kConfigurationCounts[] = {
    {0, &ConfigurationInfo::numberOfInterfaces},
    {4, &ConfigurationInfo::numberOfPipes},
};
constexpr std::size_t kInterfacesOffset = 8;
// The pipe table starts after the room for the largest number of interfaces, not after the
// interfaces in use, so its offset is the same for every device.
constexpr std::size_t kPipesOffset = kInterfacesOffset + ConfigurationInfo::kMaxInterfaces * InterfaceInfo::kSize;
// Stops the build when an entry size or a maximum changes without the record's total size.
static_assert(kPipesOffset + ConfigurationInfo::kMaxPipes * PipeInfo::kSize == ConfigurationInfo::kSize);

constexpr WireField<InterfaceInfo> kInterfaceFields[] = {
    {0, &InterfaceInfo::interfaceNumber}, {1, &InterfaceInfo::alternateSetting}, {2, &InterfaceInfo::interfaceClass},
    {3, &InterfaceInfo::subClass},        {4, &InterfaceInfo::protocol},         {5, &InterfaceInfo::numberOfPipes},
};

constexpr WireField<PipeInfo> kPipeFields[] = {
    {0, &PipeInfo::pipeType},         {4, &PipeInfo::maximumTransferSize}, {8, &PipeInfo::maximumPacketSize},
    {10, &PipeInfo::endpointAddress}, {11, &PipeInfo::interval},           {12, &PipeInfo::interfaceNumber},
};

// Setting a configuration: its index and interface count, then every interface entry.
constexpr WireField<SetConfigurationRecord> kSetConfigurationHeader[] = {
    {0, &SetConfigurationRecord::configurationIndex},
    {2, &SetConfigurationRecord::numberOfInterfaces},
};
constexpr std::size_t kEntriesOffset = 4;
static_assert(kEntriesOffset + SetConfigurationRecord::kMaxInterfaces * SetConfigurationRecord::Entry::kSize ==
              SetConfigurationRecord::kSize);

constexpr WireField<SetConfigurationRecord::Entry> kEntryFields[] = {
    {0, &SetConfigurationRecord::Entry::interfaceIndex},
    {2, &SetConfigurationRecord::Entry::alternateSetting},
    {4, &SetConfigurationRecord::Entry::maximumTransferSize},
};

// A table of entries of one layout, each `stride` bytes after the one before it.
template <class Entry, std::size_t Count, std::size_t N>
void WriteEntries(const std::array<Entry, Count>& entries, std::uint8_t* p, std::size_t stride,
                  const WireField<Entry> (&fields)[N])
{
    // Writes every slot of the array, also those beyond the count in the header, so the record's
    // length does not depend on how many are in use.
    for (std::size_t i = 0; i < Count; ++i)
        WriteFields(entries[i], p + i * stride, fields);
}

template <class Entry, std::size_t Count, std::size_t N>
void ReadEntries(std::array<Entry, Count>& entries, const std::uint8_t* p, std::size_t stride,
                 const WireField<Entry> (&fields)[N])
{
    // Goes by the array's size and not by the count just read, so a count larger than the array
    // cannot lead past its end.
    for (std::size_t i = 0; i < Count; ++i)
        ReadFields(entries[i], p + i * stride, fields);
}

void WriteRecord(const DriverInfo& r, std::uint8_t* p)
{
    // Nothing is cleared first here: a byte between the rows would keep what the buffer held.
    WriteFields(r, p, kDriverInfoFields);
}

void ReadRecord(DriverInfo& r, const std::uint8_t* p)
{
    ReadFields(r, p, kDriverInfoFields);
}

void WriteRecord(const DescriptorRequest& r, std::uint8_t* p)
{
    WriteFields(r, p, kDescriptorRequestFields);
}

void ReadRecord(DescriptorRequest& r, const std::uint8_t* p)
{
    ReadFields(r, p, kDescriptorRequestFields);
}

void WriteRecord(const VendorRequestRecord& r, std::uint8_t* p)
{
    WriteFields(r, p, kVendorRequestFields);
}

void ReadRecord(VendorRequestRecord& r, const std::uint8_t* p)
{
    ReadFields(r, p, kVendorRequestFields);
}

void WriteRecord(const ConfigurationInfo& r, std::uint8_t* p)
{
    // Clears the gaps inside and between the entries, so the bytes depend on the record alone and
    // not on the buffer's earlier content. It has to come before the fields.
    std::memset(p, 0, ConfigurationInfo::kSize);
    WriteFields(r, p, kConfigurationCounts);
    WriteEntries(r.interfaces, p + kInterfacesOffset, InterfaceInfo::kSize, kInterfaceFields);
    WriteEntries(r.pipes, p + kPipesOffset, PipeInfo::kSize, kPipeFields);
}

void ReadRecord(ConfigurationInfo& r, const std::uint8_t* p)
{
    ReadFields(r, p, kConfigurationCounts);
    ReadEntries(r.interfaces, p + kInterfacesOffset, InterfaceInfo::kSize, kInterfaceFields);
    ReadEntries(r.pipes, p + kPipesOffset, PipeInfo::kSize, kPipeFields);
}

void WriteRecord(const SetConfigurationRecord& r, std::uint8_t* p)
{
    // Cleared for the same reason as the configuration information: gaps between the fields go out
    // as zeros.
    std::memset(p, 0, SetConfigurationRecord::kSize);
    WriteFields(r, p, kSetConfigurationHeader);
    WriteEntries(r.interfaces, p + kEntriesOffset, SetConfigurationRecord::Entry::kSize, kEntryFields);
}

void ReadRecord(SetConfigurationRecord& r, const std::uint8_t* p)
{
    ReadFields(r, p, kSetConfigurationHeader);
    ReadEntries(r.interfaces, p + kEntriesOffset, SetConfigurationRecord::Entry::kSize, kEntryFields);
}

}  // namespace

template <class Record, std::size_t Size>
void WireRecord<Record, Size>::Write(std::uint8_t* p) const
{
    // The cast is valid because each Record derives from its own WireRecord; overload resolution
    // on the derived type then selects the layout.
    WriteRecord(static_cast<const Record&>(*this), p);
}

template <class Record, std::size_t Size>
Record WireRecord<Record, Size>::Read(const std::uint8_t* p)
{
    // Members without a row in the table keep what default construction gave them.
    Record record;
    ReadRecord(record, p);
    return record;
}

// The member functions are defined in this source file, so other files link against these
// instantiations. A new record needs its line here as well as a table and both overloads.
template struct WireRecord<DriverInfo, DriverInfo::kSize>;
template struct WireRecord<DescriptorRequest, DescriptorRequest::kSize>;
template struct WireRecord<ConfigurationInfo, ConfigurationInfo::kSize>;
template struct WireRecord<SetConfigurationRecord, SetConfigurationRecord::kSize>;
template struct WireRecord<VendorRequestRecord, VendorRequestRecord::kSize>;

std::uint32_t ConfigurationInfo::InterfaceCount() const
{
    // The field may hold more than the array has room for; loops over interfaces need this bounded
    // value. The field itself keeps the number that was reported.
    return std::min<std::uint32_t>(numberOfInterfaces, kMaxInterfaces);
}

std::uint32_t ConfigurationInfo::PipeCount() const
{
    return std::min<std::uint32_t>(numberOfPipes, kMaxPipes);
}

}  // namespace usbio
