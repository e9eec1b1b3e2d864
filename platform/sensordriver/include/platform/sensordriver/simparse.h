#pragma once
// Parsers of the simulated sensors' outside input: the QPX_SIM_SENSORS list and the driver's
// resource names ("USB::0xb7a::<product id>::<serial number>").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qpxsim {

struct DeviceSlot {
    bool present = false;
    std::string model;
    std::string serial;
    std::string name;
};

// One slot per comma-separated item; an empty item is an empty slot. An item that is not
// "model:serial[:name]" (model and serial not empty, the serial usable, see below) also leaves
// its slot empty and adds a line to problems. Blanks and line ends around model and serial are
// dropped; the name is kept as written.
std::vector<DeviceSlot> ParseSensorList(std::string_view text, std::vector<std::string>* problems);

// A serial number the viewer can open the sensor by: at most 127 characters (the device list
// cuts longer texts, so the cut serial would name no sensor) and no blanks or control
// characters (a resource name cannot hold them).
bool IsUsableSerial(std::string_view serial);

struct ResourceName {
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
    std::string serial;
};

inline constexpr std::uint32_t kVendorId = 0xb7a;

// "USB::0x<vendor>::0x<product>::<serial>[::INSTR]", "USB" in any letter case; nullopt when
// malformed.
std::optional<ResourceName> ParseResourceName(std::string_view text);

// The product id of a model ("QPX-W83" -> 0x016); models outside the table have 0x004.
std::uint32_t ProductIdOfModel(std::string_view model);

}  // namespace qpxsim
