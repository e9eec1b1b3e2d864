/*
 * Finds a descriptor's layout by its type byte and moves field values in and out of raw bytes, low
 * byte first. Begin clears a buffer and fills its header through Put.
 */
#include "usbio/descriptors.h"

#include <cstring>

namespace usbio::descriptor {

const Layout* FindLayout(std::uint8_t type)
{
    static constexpr const Layout* kLayouts[] = {&kDevice, &kConfiguration, &kString, &kInterface, &kEndpoint,
                                                 &kDfuFunctional};
    for (const Layout* layout : kLayouts)
        if (layout->type == type)
            return layout;
    return nullptr;
}

unsigned Get(const Field& field, const std::uint8_t* descriptor)
{
    const std::uint8_t* p = descriptor + field.offset;
    // Bytes 0x34 0x12 read as 0x1234.
    return field.size == 2 ? static_cast<unsigned>(p[0] | (p[1] << 8)) : p[0];
}

void Put(const Field& field, std::uint8_t* descriptor, unsigned value)
{
    std::uint8_t* p = descriptor + field.offset;
    // A one-byte field keeps only the low eight bits.
    p[0] = static_cast<std::uint8_t>(value);
    if (field.size == 2)
        p[1] = static_cast<std::uint8_t>(value >> 8);
}

void Begin(const Layout& layout, std::uint8_t* descriptor)
{
    // The buffer must hold layout.length bytes, for example 18 for kDevice.
    std::memset(descriptor, 0, layout.length);
    // Every layout starts with these two.
    Put(*layout.Find("bLength"), descriptor, layout.length);
    Put(*layout.Find("bDescriptorType"), descriptor, layout.type);
}

}  // namespace usbio::descriptor
