// The sample firmware file flashed through the sensor device into the simulated boot loader,
// request by request as the firmware update does it: the sensor's side of the protocol as the
// updater meets it.

#include "formats/crc32.h"
#include "formats/firmware_file.h"

#include "formats/param_file.h"
#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "qpx_test/eventually.h"
#include "qpx_test/temp_folder.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usb/sensor_device.h"
#include "usbio/sim.h"

#include "simulated_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace updater {
namespace {

// Forwards device changes to the device, which rescans at once, as the update dialog does.
class Owner final : public ui::Window {
public:
    Owner() : ui::Window("owner") {}
    fenwold::CUsbSensorDevice* device = nullptr;

    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Messages that arrive before SetUp has assigned device take the default path.
        if (msg == fenwold::WM_DEVICECHANGE && device != nullptr)
            return device->OnDeviceChange(
                {static_cast<std::uint32_t>(wParam), reinterpret_cast<const std::uint8_t*>(lParam), -1, false});
        return DefWindowProc(msg, wParam, lParam);
    }
};

class BootLoaderProtocol : public ::testing::Test, protected SimulatedDeviceWorld {
protected:
    Owner owner;
    // Attached while the fixture is built, so the sensor is already on the simulated bus when
    // SetUp connects.
    std::shared_ptr<usbio::SimulatedSensor> sensor = backend.Attach(usbio::SimSensorSpec{});
    std::unique_ptr<fenwold::CUsbSensorDevice> device = std::make_unique<fenwold::CUsbSensorDevice>();

    void SetUp() override
    {
        owner.Load();
        // Set before Connect, so that a device change reported from then on reaches the device.
        owner.device = device.get();
        ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    }
    // Destroys the device while the window whose handle it was given still exists.
    void TearDown() override { device.reset(); }

    std::uint8_t In(std::uint8_t request, std::uint16_t index)
    {
        // The first byte starts as 0xEE, which matches none of the expected answers (0, 1 and
        // 100), so a request that fills in nothing cannot pass as a valid one.
        std::uint8_t answer[8] = {0xEE};
        EXPECT_TRUE(device->VendorInRequest(answer, sizeof answer, request, index));
        return answer[0];
    }
};

TEST_F(BootLoaderProtocol, TheSampleFileGoesInAndTheSensorComesBackWithIt)
{
    CParamFile file;
    file.SetPath(QPX_SAMPLE_FIRMWARE);
    CFirmwareFile firmware;
    firmware.SetContext(nullptr, &file, device.get());
    // The header values used below (length, parameters, mode word) come from this call; the test
    // does not call ReadHeader itself.
    ASSERT_TRUE(firmware.CheckHeader());
    ASSERT_TRUE(file.Open(true, false));
    const auto size = static_cast<std::uint32_t>(file.GetLength()) - static_cast<std::uint32_t>(firmware.HeaderLength());
    CCrc32 crc;
    // The checksum starts after the header, so it covers exactly the bytes that the sensor will
    // receive.
    const std::uint32_t checksum = crc.OverFile(file, static_cast<std::uint64_t>(firmware.HeaderLength()));
    file.Close();
    // Read again without CParamFile, to give an independent copy for the comparisons with the
    // sensor.
    const std::string content = qpx_test::ReadBytes(QPX_SAMPLE_FIRMWARE);
    const std::vector<std::uint8_t> image(content.begin() + firmware.HeaderLength(), content.end());

    device->ShutdownThreads();
    ASSERT_TRUE(device->ActivateBootloader());
    ui::DoEvents();  // the sensor left the bus and came back as its boot loader
    ASSERT_EQ(device->QueryRunMode(), 2);
    EXPECT_EQ(device->GetProduct(), "QPX-W83 Boot");

    // A request carries 16 bits, so each 32-bit value goes out as a low and a high half. A
    // 65536-byte image (0x10000) sends 0 at index 1 and 1 at index 2. Of the mode word only the
    // low byte is sent.
    const std::pair<std::uint16_t, std::uint16_t> announcement[] = {
        {1, static_cast<std::uint16_t>(size)},          {2, static_cast<std::uint16_t>(size >> 16)},
        {32, static_cast<std::uint16_t>(checksum)},     {33, static_cast<std::uint16_t>(checksum >> 16)},
        {48, static_cast<std::uint16_t>(firmware.ParameterA())},
        {49, static_cast<std::uint16_t>(firmware.ParameterA() >> 16)},
        {50, static_cast<std::uint16_t>(firmware.ParameterB())},
        {51, static_cast<std::uint16_t>(firmware.ParameterB() >> 16)},
        {16, static_cast<std::uint16_t>(firmware.ModeWord() & 0xFF)}};
    for (const auto& [index, value] : announcement)
        ASSERT_TRUE(device->VendorOutRequest(2, index, value)) << index;
    ASSERT_TRUE(device->VendorOutRequest(3, 64, 0));
    ASSERT_TRUE(device->BindPipes(fenwold::PipeRole::FileWrite)) << device->TakeLogText();
    // The thread opens the file by its resolved path and starts at the header length, so the
    // header never reaches the sensor.
    ASSERT_TRUE(device->StartFileWriteThread(file.ResolvedPath(), static_cast<std::uint32_t>(firmware.HeaderLength())));
    // Writing runs on its own thread, so the image can be compared only once that has finished.
    ASSERT_TRUE(qpx_test::Eventually([&] { return !device->IsWriting(); }));
    EXPECT_EQ(sensor->BootImage(), image);

    EXPECT_EQ(In(4, 1), 1);
    EXPECT_EQ(In(4, 2), 1);
    ASSERT_TRUE(device->VendorOutRequest(3, 65, 0));
    EXPECT_EQ(In(5, 1), 0);  // erasing
    // Moves the simulated clock instead of waiting. The 0 above must be read before this step, as
    // the same request answers 1 after it.
    clock.Advance(10000);
    EXPECT_EQ(In(5, 1), 1);
    EXPECT_EQ(In(5, 2), 1);
    EXPECT_EQ(In(5, 4), 1);
    EXPECT_EQ(In(5, 3), 100);

    // The next request makes the sensor leave the bus, so a not-responding status must not count
    // as a failure.
    device->SetIgnoredStatus(usbio::kStatusDeviceNotResponding);
    EXPECT_TRUE(device->VendorOutRequest(1, 0, 0));
    // Delivers the pending device change to Owner::WindowProc, so the device rescans and finds the
    // sensor in run mode 1 again.
    ui::DoEvents();
    EXPECT_EQ(device->QueryRunMode(), 1);
    EXPECT_EQ(device->GetProduct(), "QPX-W83");
    // BootImage above showed what was received; this shows that the same bytes were programmed,
    // and the count that it happened just once.
    EXPECT_EQ(sensor->FlashedImage(), image);
    EXPECT_EQ(sensor->FlashCount(), 1);
}

}  // namespace
}  // namespace updater
