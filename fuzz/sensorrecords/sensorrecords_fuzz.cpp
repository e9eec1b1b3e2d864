// The simulated sensors' outside input: the QPX_SIM_SENSORS list and driver resource names.
#include "platform/sensordriver/simparse.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> problems;
    const auto slots = qpxsim::ParseSensorList(text, &problems);
    if (!slots.empty() && !slots.back().present)
        __builtin_trap();  // trailing gaps are dropped
    for (const auto& slot : slots) {
        if (slot.present && (slot.model.empty() || slot.serial.empty()))
            __builtin_trap();
        if (!slot.present && (!slot.model.empty() || !slot.serial.empty() || !slot.name.empty()))
            __builtin_trap();
        qpxsim::ProductIdOfModel(slot.model);
        // A listed sensor must be one the driver can be opened on.
        if (slot.present && (slot.serial.size() > 127 || !qpxsim::ParseResourceName("USB::0xb7a::0x016::" + slot.serial)))
            __builtin_trap();
    }
    if (slots.size() > size + 1)
        __builtin_trap();

    if (const auto resource = qpxsim::ParseResourceName(text)) {
        if (resource->serial.empty() || resource->serial.find(':') != std::string::npos)
            __builtin_trap();
        // What was accepted reads back the same when written in the canonical form.
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "USB::0x%x::0x%x::", resource->vendorId, resource->productId);
        const auto again = qpxsim::ParseResourceName(std::string(prefix) + resource->serial);
        if (!again || again->vendorId != resource->vendorId || again->productId != resource->productId ||
            again->serial != resource->serial)
            __builtin_trap();
    }
    return 0;
}
