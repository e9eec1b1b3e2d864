// What the sensor device reads from outside: device-change broadcast records and blocks of USB
// descriptors (walked for the debug dumps). The first byte picks the reader.

#include "ui/loop.h"
#include "ui/window.h"
#include "usb/sensor_device.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Harness {
    ui::ScopedHeadlessLoop loop;
    ui::Window logWindow{"log"};
    fenwold::CUsbSensorDevice device;

    Harness()
    {
        logWindow.Load();
        device.SetLogWindow(logWindow.Handle());
    }
};

Harness& TheHarness()
{
    static Harness* harness = new Harness();  // lives for the whole run
    return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Harness& h = TheHarness();
    const std::uint8_t selector = data[0];
    std::vector<std::uint8_t> rest(data + 1, data + size);

    switch (selector % 4) {
    case 0:
    case 1: {
        // A broadcast record never claims more bytes than it holds.
        if (rest.size() < 12)
            rest.resize(12, 0);
        const std::uint32_t claimed = usbio::GetU32(rest.data());
        usbio::PutU32(rest.data(), std::min<std::uint32_t>(claimed, static_cast<std::uint32_t>(rest.size())));
        const std::uint32_t event = selector % 4 == 0 ? fenwold::DBT_DEVICEARRIVAL : fenwold::DBT_DEVICEREMOVECOMPLETE;
        h.device.OnDeviceChange({event, rest.data(), 9, false});
        break;
    }
    case 2:
        h.device.DumpDescriptorBlock(rest.data(), rest.size());
        break;
    default:
        h.device.DumpDeviceDescriptor(rest.data(), rest.size());
        h.device.HexDump(rest.data(), rest.size());
        break;
    }
    h.device.TakeLogText();
    ui::DoEvents();  // drains the log messages
    return 0;
}
