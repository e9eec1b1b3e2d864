// Arbitrary text as QPX_USB_SIM, the list of simulated sensors the updater finds: the list is
// read from the environment as the programs read it, the sensors are attached, and the
// updater's scan lists them. Every sensor taken has a model and a serial number without a
// separator in them, and the scan lists each one with its serial number (cut to its field).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/loop.h"
#include "usb/sensor_device.h"
#include "usbio/sim.h"

#include "../fuzz_check.h"

namespace {

using qpx_fuzz::Check;

void CheckSpec(const usbio::SimSensorSpec& spec)
{
    Check(!spec.model.empty() && !spec.serialNumber.empty(), "a model and a serial number");
    for (const std::string* text : {&spec.model, &spec.serialNumber})
        Check(text->find_first_of(",;:") == std::string::npos, "no separator inside model or serial");
    Check(spec.product.find_first_of(",;") == std::string::npos, "no list separator inside the product");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The environment holds a text up to its first zero.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    ::setenv("QPX_USB_SIM", text.c_str(), 1);
    const std::vector<usbio::SimSensorSpec> sensors = usbio::SimListFromEnvironment();
    for (const usbio::SimSensorSpec& spec : sensors)
        CheckSpec(spec);

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock(clock);
    ui::ScopedHeadlessLoop loop;
    usbio::SimBackend backend(sensors);
    usbio::ScopedBackend scopedBackend(backend);
    fenwold::CUsbSensorDevice device;
    device.ScanDevices(false);
    const std::size_t listed = std::min<std::size_t>(sensors.size(), fenwold::CUsbSensorDevice::kMaxDevices);
    Check(static_cast<std::size_t>(device.GetDeviceCount()) == listed, "every attached sensor is listed");
    for (std::int32_t i = 0; i < device.GetDeviceCount(); ++i) {
        const fenwold::SensorListEntry* entry = device.GetDeviceEntry(i);
        Check(entry != nullptr, "a listed entry exists");
        const std::string serial = entry->serialNumber;
        Check(std::any_of(sensors.begin(), sensors.end(),
                          [&](const usbio::SimSensorSpec& s) { return s.serialNumber.rfind(serial, 0) == 0; }),
              "a listed serial number is one attached");
    }
    device.CloseDevice(true);
    return 0;
}
