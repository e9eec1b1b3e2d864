// A firmware file and the sensor's device-info answers, both from outside, through the header
// check. Input: one byte of answer limit (0: whole answers), the 8-byte masks answer, three
// 10-byte hardware texts, then the file itself.

#include "../scratch_folder.h"
#include "../../updater/formats/tests/simulated_device.h"

#include "formats/firmware_file.h"
#include "formats/param_file.h"
#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usb/sensor_device.h"
#include "usbio/sim.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kPrefix = 1 + 8 + 3 * 10;

struct Harness : updater::SimulatedDeviceWorld {
    ui::Window owner{"owner"};
    std::shared_ptr<usbio::SimulatedSensor> sensor = backend.Attach({"QPX-W83", "100050", ""});
    fenwold::CUsbSensorDevice device;
    std::string path = qpx_fuzz::ScratchFolder("fuzz_firmware") + "/fw.qpx";

    Harness()
    {
        owner.Load();
        device.Connect(owner.Handle(), true);
    }
};

Harness& TheHarness()
{
    static Harness* harness = new Harness();  // lives for the whole run
    return *harness;
}

std::string Field(const std::uint8_t* p, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(p), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kPrefix)
        return 0;
    Harness& h = TheHarness();
    usbio::SimDeviceInfo info;
    info.permissionMask = usbio::GetU32(data + 1);
    info.refuseMask = usbio::GetU32(data + 5);
    info.hardwareVersion = Field(data + 9, 10);
    info.hardwareVariant = Field(data + 19, 10);
    info.hardwareSubvariant = Field(data + 29, 10);
    h.sensor->SetDeviceInfo(info);
    h.sensor->SetDeviceInfoAnswerLimit(data[0] % 12);

    std::ofstream(h.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + kPrefix), static_cast<std::streamsize>(size - kPrefix));
    updater::CParamFile file;
    file.SetPath(h.path);
    updater::CFirmwareFile firmware;
    firmware.SetContext(nullptr, &file, &h.device);
    firmware.CheckHeader();
    h.dialogs.messages.clear();
    h.device.TakeLogText();
    return 0;
}
