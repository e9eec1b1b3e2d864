#include "usbio/records.h"

#include <algorithm>
#include <cstring>

namespace usbio {

void DriverInfo::Write(std::uint8_t* p) const
{
    PutU16(p, apiVersion);
    PutU16(p + 2, driverVersion);
    PutU32(p + 4, driverBuild);
    PutU32(p + 8, flags);
}

DriverInfo DriverInfo::Read(const std::uint8_t* p)
{
    DriverInfo r;
    r.apiVersion = GetU16(p);
    r.driverVersion = GetU16(p + 2);
    r.driverBuild = GetU32(p + 4);
    r.flags = GetU32(p + 8);
    return r;
}

void DescriptorRequest::Write(std::uint8_t* p) const
{
    PutU32(p, recipient);
    p[4] = type;
    p[5] = index;
    PutU16(p + 6, language);
}

DescriptorRequest DescriptorRequest::Read(const std::uint8_t* p)
{
    DescriptorRequest r;
    r.recipient = GetU32(p);
    r.type = p[4];
    r.index = p[5];
    r.language = GetU16(p + 6);
    return r;
}

std::uint32_t ConfigurationInfo::InterfaceCount() const
{
    return std::min<std::uint32_t>(numberOfInterfaces, kMaxInterfaces);
}

std::uint32_t ConfigurationInfo::PipeCount() const
{
    return std::min<std::uint32_t>(numberOfPipes, kMaxPipes);
}

void ConfigurationInfo::Write(std::uint8_t* p) const
{
    std::memset(p, 0, kSize);
    PutU32(p, numberOfInterfaces);
    PutU32(p + 4, numberOfPipes);
    for (std::size_t i = 0; i < kMaxInterfaces; ++i) {
        std::uint8_t* q = p + 8 + i * InterfaceInfo::kSize;
        const InterfaceInfo& f = interfaces[i];
        q[0] = f.interfaceNumber;
        q[1] = f.alternateSetting;
        q[2] = f.interfaceClass;
        q[3] = f.subClass;
        q[4] = f.protocol;
        q[5] = f.numberOfPipes;
    }
    for (std::size_t i = 0; i < kMaxPipes; ++i) {
        std::uint8_t* q = p + 264 + i * PipeInfo::kSize;
        const PipeInfo& f = pipes[i];
        PutU32(q, f.pipeType);
        PutU32(q + 4, f.maximumTransferSize);
        PutU16(q + 8, f.maximumPacketSize);
        q[10] = f.endpointAddress;
        q[11] = f.interval;
        q[12] = f.interfaceNumber;
    }
}

ConfigurationInfo ConfigurationInfo::Read(const std::uint8_t* p)
{
    ConfigurationInfo r;
    r.numberOfInterfaces = GetU32(p);
    r.numberOfPipes = GetU32(p + 4);
    for (std::size_t i = 0; i < kMaxInterfaces; ++i) {
        const std::uint8_t* q = p + 8 + i * InterfaceInfo::kSize;
        InterfaceInfo& f = r.interfaces[i];
        f.interfaceNumber = q[0];
        f.alternateSetting = q[1];
        f.interfaceClass = q[2];
        f.subClass = q[3];
        f.protocol = q[4];
        f.numberOfPipes = q[5];
    }
    for (std::size_t i = 0; i < kMaxPipes; ++i) {
        const std::uint8_t* q = p + 264 + i * PipeInfo::kSize;
        PipeInfo& f = r.pipes[i];
        f.pipeType = GetU32(q);
        f.maximumTransferSize = GetU32(q + 4);
        f.maximumPacketSize = GetU16(q + 8);
        f.endpointAddress = q[10];
        f.interval = q[11];
        f.interfaceNumber = q[12];
    }
    return r;
}

void SetConfigurationRecord::Write(std::uint8_t* p) const
{
    std::memset(p, 0, kSize);
    PutU16(p, configurationIndex);
    PutU16(p + 2, numberOfInterfaces);
    for (std::size_t i = 0; i < kMaxInterfaces; ++i) {
        std::uint8_t* q = p + 4 + i * 8;
        PutU16(q, interfaces[i].interfaceIndex);
        PutU16(q + 2, interfaces[i].alternateSetting);
        PutU32(q + 4, interfaces[i].maximumTransferSize);
    }
}

SetConfigurationRecord SetConfigurationRecord::Read(const std::uint8_t* p)
{
    SetConfigurationRecord r;
    r.configurationIndex = GetU16(p);
    r.numberOfInterfaces = GetU16(p + 2);
    for (std::size_t i = 0; i < kMaxInterfaces; ++i) {
        const std::uint8_t* q = p + 4 + i * 8;
        r.interfaces[i].interfaceIndex = GetU16(q);
        r.interfaces[i].alternateSetting = GetU16(q + 2);
        r.interfaces[i].maximumTransferSize = GetU32(q + 4);
    }
    return r;
}

void VendorRequestRecord::Write(std::uint8_t* p) const
{
    PutU32(p, flags);
    PutU32(p + 4, type);
    PutU32(p + 8, recipient);
    p[12] = reservedBits;
    p[13] = request;
    PutU16(p + 14, value);
    PutU16(p + 16, index);
}

VendorRequestRecord VendorRequestRecord::Read(const std::uint8_t* p)
{
    VendorRequestRecord r;
    r.flags = GetU32(p);
    r.type = GetU32(p + 4);
    r.recipient = GetU32(p + 8);
    r.reservedBits = p[12];
    r.request = p[13];
    r.value = GetU16(p + 14);
    r.index = GetU16(p + 16);
    return r;
}

}  // namespace usbio
