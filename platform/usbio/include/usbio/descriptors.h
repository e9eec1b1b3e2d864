#pragma once
// The USB descriptors the sensor sends, each layout described once: its type, its length and its
// named fields with their offsets and sizes. The simulated sensor writes descriptors through
// these tables and the updater reads and dumps them through the same ones, so a field is never
// reached by a bare offset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace usbio::descriptor {

inline constexpr std::uint8_t kTypeDevice = 1;
inline constexpr std::uint8_t kTypeConfiguration = 2;
inline constexpr std::uint8_t kTypeString = 3;
inline constexpr std::uint8_t kTypeInterface = 4;
inline constexpr std::uint8_t kTypeEndpoint = 5;
inline constexpr std::uint8_t kTypeDfuFunctional = 0x21;

struct Field {
    std::string_view name;
    std::uint8_t offset;
    std::uint8_t size;   // 1 or 2 bytes, little-endian
    const char* format;  // how a dump shows the value
};

struct Layout {
    std::uint8_t type;
    std::uint8_t length;  // 0: as long as its first byte says (string descriptors)
    const char* title;    // heading of its dump
    std::span<const Field> fields;

    // A field by name, nullptr when the layout has none.
    constexpr const Field* Find(std::string_view name) const
    {
        for (const Field& field : fields)
            if (field.name == name)
                return &field;
        return nullptr;
    }
    // The same, looked up while compiling: a misspelt name does not build.
    consteval const Field& operator[](std::string_view name) const
    {
        for (const Field& field : fields)
            if (field.name == name)
                return field;
        throw "no such descriptor field";
    }
};

inline constexpr Field kDeviceFields[] = {
    {"bLength", 0, 1, "%u"},           {"bDescriptorType", 1, 1, "%u"},    {"bcdUSB", 2, 2, "0x%04X"},
    {"bDeviceClass", 4, 1, "0x%02X"},  {"bDeviceSubClass", 5, 1, "0x%02X"}, {"bDeviceProtocol", 6, 1, "0x%02X"},
    {"bMaxPacketSize0", 7, 1, "%u"},   {"idVendor", 8, 2, "0x%04X"},       {"idProduct", 10, 2, "0x%04X"},
    {"bcdDevice", 12, 2, "0x%04X"},    {"iManufacturer", 14, 1, "%u"},     {"iProduct", 15, 1, "%u"},
    {"iSerialNumber", 16, 1, "%u"},    {"bNumConfigurations", 17, 1, "%u"},
};
inline constexpr Layout kDevice{kTypeDevice, 18, "Device Descriptor:", kDeviceFields};

inline constexpr Field kConfigurationFields[] = {
    {"bLength", 0, 1, "%u"},        {"bDescriptorType", 1, 1, "%u"},     {"wTotalLength", 2, 2, "%u"},
    {"bNumInterfaces", 4, 1, "%u"}, {"bConfigurationValue", 5, 1, "%u"}, {"iConfiguration", 6, 1, "%u"},
    {"bmAttributes", 7, 1, "0x%02X"}, {"MaxPower", 8, 1, "%u"},
};
inline constexpr Layout kConfiguration{kTypeConfiguration, 9, "Configuration Descriptor:", kConfigurationFields};

inline constexpr Field kInterfaceFields[] = {
    {"bLength", 0, 1, "%u"},           {"bDescriptorType", 1, 1, "%u"},       {"bInterfaceNumber", 2, 1, "%u"},
    {"bAlternateSetting", 3, 1, "%u"}, {"bNumEndpoints", 4, 1, "%u"},         {"bInterfaceClass", 5, 1, "0x%02X"},
    {"bInterfaceSubClass", 6, 1, "0x%02X"}, {"bInterfaceProtocol", 7, 1, "0x%02X"}, {"iInterface", 8, 1, "%u"},
};
inline constexpr Layout kInterface{kTypeInterface, 9, "Interface Descriptor:", kInterfaceFields};

inline constexpr Field kEndpointFields[] = {
    {"bLength", 0, 1, "%u"},          {"bDescriptorType", 1, 1, "%u"}, {"bEndpointAddress", 2, 1, "0x%02X"},
    {"bmAttributes", 3, 1, "0x%02X"}, {"wMaxPacketSize", 4, 2, "%u"}, {"bInterval", 6, 1, "%u"},
};
inline constexpr Layout kEndpoint{kTypeEndpoint, 7, "Endpoint Descriptor:", kEndpointFields};

inline constexpr Field kDfuFunctionalFields[] = {
    {"bLength", 0, 1, "%u"},          {"bDescriptorType", 1, 1, "0x%02X"}, {"bmAttributes", 2, 1, "0x%02X"},
    {"wDetachTimeOut", 3, 2, "%u"},   {"wTransferSize", 5, 2, "%u"},       {"bcdDFUVersion", 7, 2, "0x%04X"},
};
inline constexpr Layout kDfuFunctional{kTypeDfuFunctional, 9, "DFU Functional Descriptor:", kDfuFunctionalFields};

// A string descriptor: its two header bytes, then UTF-16LE characters.
inline constexpr Field kStringFields[] = {
    {"bLength", 0, 1, "%u"},
    {"bDescriptorType", 1, 1, "%u"},
};
inline constexpr Layout kString{kTypeString, 0, "String Descriptor:", kStringFields};
inline constexpr std::size_t kStringHeaderSize = 2;
// A string descriptor's length is one byte: at most this many characters follow its header.
inline constexpr std::size_t kStringMaxCharacters = 126;

// The layout of a descriptor type, nullptr for an unknown one.
const Layout* FindLayout(std::uint8_t type);

// The caller makes sure the descriptor holds the field.
unsigned Get(const Field& field, const std::uint8_t* descriptor);
void Put(const Field& field, std::uint8_t* descriptor, unsigned value);

// A zeroed descriptor of the layout's length with its bLength and bDescriptorType set.
void Begin(const Layout& layout, std::uint8_t* descriptor);

}  // namespace usbio::descriptor
