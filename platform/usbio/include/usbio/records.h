#pragma once
// The records exchanged with the driver's I/O controls. Each is written and read byte by byte,
// little-endian, through the table of its fields' offsets in records.cpp.

#include <array>
#include <cstddef>
#include <cstdint>

namespace usbio {

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The arguments of descriptor and class or vendor requests, with the values the driver takes.
inline constexpr std::uint32_t kRecipientDevice = 0;
inline constexpr std::uint32_t kRequestTypeVendor = 2;
inline constexpr std::uint16_t kLanguageNone = 0;  // descriptors other than strings have none

// A record of kSize bytes that the I/O controls carry.
template <class Record, std::size_t Size>
struct WireRecord {
    static constexpr std::size_t kSize = Size;

    void Write(std::uint8_t* p) const;
    static Record Read(const std::uint8_t* p);
};

struct DriverInfo : WireRecord<DriverInfo, 12> {
    std::uint16_t apiVersion = 0;     // major in the high byte
    std::uint16_t driverVersion = 0;  // same form
    std::uint32_t driverBuild = 0;
    std::uint32_t flags = 0;
};

// Which descriptor a get-descriptor request asks for.
struct DescriptorRequest : WireRecord<DescriptorRequest, 8> {
    std::uint32_t recipient = 0;
    std::uint8_t type = 0;
    std::uint8_t index = 0;
    std::uint16_t language = 0;
};

// One interface of the configuration, an entry of ConfigurationInfo; its fields as the interface
// descriptor gives them.
struct InterfaceInfo {
    static constexpr std::size_t kSize = 8;
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    std::uint8_t numberOfPipes = 0;
};

// One pipe of the configuration, an entry of ConfigurationInfo.
struct PipeInfo {
    static constexpr std::size_t kSize = 16;
    std::uint32_t pipeType = 0;  // lowest two bits: 1 isochronous, else bulk or interrupt
    std::uint32_t maximumTransferSize = 0;
    std::uint16_t maximumPacketSize = 0;
    std::uint8_t endpointAddress = 0;  // bit 7: IN
    std::uint8_t interval = 0;
    std::uint8_t interfaceNumber = 0;

    bool IsIsochronous() const { return (pipeType & 3) == 1; }
    bool IsIn() const { return (endpointAddress & 0x80) != 0; }
};

struct ConfigurationInfo : WireRecord<ConfigurationInfo, 776> {
    static constexpr std::size_t kMaxInterfaces = 32;
    static constexpr std::size_t kMaxPipes = 32;
    // As the driver reports them; may exceed the entries held.
    std::uint32_t numberOfInterfaces = 0;
    std::uint32_t numberOfPipes = 0;
    std::array<InterfaceInfo, kMaxInterfaces> interfaces{};
    std::array<PipeInfo, kMaxPipes> pipes{};

    // The counts clamped to the entries held.
    std::uint32_t InterfaceCount() const;
    std::uint32_t PipeCount() const;
};

struct SetConfigurationRecord : WireRecord<SetConfigurationRecord, 260> {
    static constexpr std::size_t kMaxInterfaces = 32;
    struct Entry {
        static constexpr std::size_t kSize = 8;
        std::uint16_t interfaceIndex = 0;
        std::uint16_t alternateSetting = 0;
        std::uint32_t maximumTransferSize = 0;
    };
    std::uint16_t configurationIndex = 0;
    std::uint16_t numberOfInterfaces = 0;
    std::array<Entry, kMaxInterfaces> interfaces{};
};

struct VendorRequestRecord : WireRecord<VendorRequestRecord, 18> {
    static constexpr std::uint32_t kFlagOut = 0x10000;
    std::uint32_t flags = 0;
    std::uint32_t type = kRequestTypeVendor;
    std::uint32_t recipient = kRecipientDevice;
    std::uint8_t reservedBits = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};

// Input of the status request: u32 recipient, u16 index.
inline constexpr std::size_t kGetStatusRequestSize = 6;

}  // namespace usbio
