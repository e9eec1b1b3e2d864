// The sensor device's scan, selection, opening and configuration, and how device changes reach it.

#include "sensor_device_fixture.h"

#include <functional>

namespace fenwold::device_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Connecting

TEST_F(SensorDevice, ConnectWithoutSensorsFindsNothing)
{
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Scanning for new devices ...\r\n"), std::string::npos);
    EXPECT_NE(log.find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
    EXPECT_EQ(device->GetDeviceNumber(), -1);
    EXPECT_FALSE(device->IsOpened());
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
    EXPECT_EQ(selection.calls, 0);
}

TEST_F(SensorDevice, ConnectWithOneSensorOpensAndConfiguresItWithoutAsking)
{
    auto sensor = Attach("100001");
    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);
    EXPECT_EQ(selection.calls, 0);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(sensor->IsConfigured());
    EXPECT_TRUE(device->IsReading());
    EXPECT_EQ(device->InEndpoint(), usbio::kSimInEndpoint);
    EXPECT_EQ(device->OutEndpoint(), usbio::kSimOutEndpoint);

    // One interface, configuration index 0, the held defaults.
    const usbio::SetConfigurationRecord& config = device->LastSetConfiguration();
    EXPECT_EQ(config.configurationIndex, 0);
    ASSERT_EQ(config.numberOfInterfaces, 1);
    EXPECT_EQ(config.interfaces[0].interfaceIndex, 0);
    EXPECT_EQ(config.interfaces[0].alternateSetting, 0);
    EXPECT_EQ(config.interfaces[0].maximumTransferSize, 4096u);

    EXPECT_EQ(device->GetManufacturer(), "Tavrek (simulated sensor)");
    EXPECT_EQ(device->GetProduct(), "QPX-W83");
    EXPECT_EQ(device->GetSerialNumber(), "100001");
    EXPECT_TRUE(device->HasDeviceStrings());
    EXPECT_EQ(device->GetPipeName(), "Pipe 0x81: ");

    const std::string log = Log();
    EXPECT_NE(log.find("Sensor found -> ID:0; MAN:Tavrek (simulated sensor); SN:100001; PID:QPX-W83\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Read thread started\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST_F(SensorDevice, ConnectWithTwoSensorsAsksOnlyWithTheSelectFlag)
{
    auto first = Attach("100001");
    auto second = Attach("200002");

    // Without the flag nobody is asked and nothing is opened.
    EXPECT_EQ(device->Connect(owner.Handle(), false), -1);
    EXPECT_EQ(selection.calls, 0);
    EXPECT_FALSE(device->IsOpened());

    // With it the user picks the second entry; that sensor is the one that gets the commands.
    selection.chooseIndex = 1;
    EXPECT_EQ(device->Connect(owner.Handle(), true), 2);
    EXPECT_EQ(selection.calls, 1);
    EXPECT_EQ(selection.countSeen, 2);
    EXPECT_EQ(device->GetSerialNumber(), "200002");
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 1u);
    // The second sensor still has its one configuration at index 0.
    EXPECT_EQ(device->LastSetConfiguration().configurationIndex, 0);
    EXPECT_TRUE(second->IsConfigured());
    Command("*IDN?", 2);
    EXPECT_EQ(Text(second->ReceivedBytes()), "*IDN?\n\r");
    EXPECT_TRUE(first->ReceivedBytes().empty());

    // A user who chooses nothing leaves the device closed.
    selection.chooseIndex = -1;
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_EQ(selection.calls, 2);
}

TEST_F(SensorDevice, TwoSensorsWithoutASelectionHandlerOpenNothing)
{
    Attach("100001");
    Attach("200002");
    device->SetSelectCallback(nullptr, nullptr);
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_FALSE(device->IsOpened());
}

TEST_F(SensorDevice, TheListIsLookedUpByDeviceNumberNotByPosition)
{
    // The first device cannot be read, so the one entry listed carries device number 1.
    auto broken = Attach("100001");
    auto good = Attach("200002");
    broken->SetDescriptorFault(usbio::kStatusStallPid);

    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);
    EXPECT_EQ(device->GetDeviceCount(), 1);
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 1u);
    EXPECT_EQ(device->GetSerialNumber(), "200002");
    EXPECT_TRUE(good->IsConfigured());
    Command("*IDN?", 2);
    EXPECT_EQ(Text(good->ReceivedBytes()), "*IDN?\n\r");
}

TEST_F(SensorDevice, ScanFaultsAreReportedAndTheScanCanRunAgain)
{
    Attach("100001");

    backend.SetEnumerationStatus(5);
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_NE(Log().find("Error creating device list.\r\n"), std::string::npos);

    // The failed scan left its depth count balanced: later scans still run.
    backend.SetEnumerationStatus(0);
    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);

    // Opening needs the device list too; its failure has a text of its own, without a line end.
    device->Disconnect(false);
    Log();
    backend.SetEnumerationStatus(5);
    EXPECT_FALSE(device->OpenDevice(0));
    EXPECT_EQ(Log(), "CreateDeviceList failed. No devices with this interface available.");
    EXPECT_FALSE(device->IsOpened());
    backend.SetEnumerationStatus(0);

    // A driver of another version is never opened.
    device->Disconnect(false);
    backend.SetApiVersion(0x142);
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_NE(Log().find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
}

TEST_F(SensorDevice, AFailedConfigurationHasItsOwnMessage)
{
    Attach("100001");
    // Another handle holds the sensor configured, so our configuration is refused.
    CUsbDriverDevice other;
    ASSERT_EQ(other.OpenDriverDevice(0, nullptr, nullptr), 0u);
    usbio::SetConfigurationRecord config;
    config.numberOfInterfaces = 1;
    ASSERT_EQ(other.SetConfiguration(config), 0u);

    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Error in setting configuration; Error code 0xE0001005: USB device is already configured.\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The USB device found could not be opened and configured.\r\n"), std::string::npos);
    EXPECT_EQ(log.find("There are no USB devices attached to the driver."), std::string::npos);
}

TEST_F(SensorDevice, DeviceTextsAndInterfaceCountsAreBoundedToTheirFields)
{
    auto sensor = Attach("100001");
    sensor->SetLongStrings(true);
    sensor->SetTooManyInterfaces(true);

    device->Connect(owner.Handle(), true);
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    const SensorListEntry& entry = *device->GetSelectedEntry();
    const std::string manufacturer = entry.manufacturer;
    EXPECT_EQ(manufacturer.size(), 99u);
    EXPECT_EQ(manufacturer, ("Tavrek (simulated sensor)" + std::string(150, 'L')).substr(0, 99));
    EXPECT_EQ(std::string(entry.serialNumber).size(), 99u);
    EXPECT_EQ(device->GetManufacturer(), manufacturer);

    // Six interfaces in the descriptor, four entries held.
    EXPECT_EQ(device->LastSetConfiguration().numberOfInterfaces, 4);
    for (std::uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(device->LastSetConfiguration().interfaces[i].interfaceIndex, i);
}

// ---------------------------------------------------------------------------------------------
// Device changes

TEST_F(SensorDevice, BroadcastsAreReadOnlyWhenTheyAreInterfaceRecordsThatHoldTheName)
{
    device->SetOwnerWindow(owner.Handle());
    const std::string path = "\\\\?\\usb#vid_2a5c&pid_0101#1#{932c3cbd-7ec8-46e8-a38c-59ebb50e739c}";
    const Bytes good = usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, path);

    Bytes otherType = good;
    otherType[4] = 3;
    Bytes shortSize = good;
    usbio::PutU32(shortSize.data(), 28);
    const Bytes shortName = usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, "abcd");
    // A name without a terminator inside the record's size is read only up to the size.
    Bytes unterminated = good;
    usbio::PutU32(unterminated.data(), static_cast<std::uint32_t>(28 + 10));

    struct Case {
        const char* what;
        const std::uint8_t* data;
        bool result;
        const char* logged;
    };
    const Case cases[] = {
        {"no data", nullptr, false, nullptr},
        {"other device type", otherType.data(), false, nullptr},
        {"size without name", shortSize.data(), false, nullptr},
        {"name of four characters", shortName.data(), false, nullptr},
        {"interface record", good.data(), true, "USB device \\\\?\\usb#vid_2a5c&pid_0101#1#{932c3cbd-7ec8-46e8-a38c-59ebb50e739c} is available.\r\n"},
        {"name cut at the size", unterminated.data(), true, "USB device \\\\?\\usb#vi is available.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log();
        EXPECT_EQ(device->OnDeviceChange({DBT_DEVICEARRIVAL, c.data, 9, false}), c.result);
        const std::string log = Log();
        EXPECT_EQ(log.rfind("OnDeviceChange message: 00008000 (DBT_DEVICEARRIVAL)\r\n", 0), 0u) << log;
        if (c.logged != nullptr)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("USB device"), std::string::npos) << log;
    }
}

TEST_F(SensorDevice, EventNamesInTheLog)
{
    const std::pair<std::uint32_t, const char*> names[] = {
        {0x8000, "00008000 (DBT_DEVICEARRIVAL)"},       {0x8001, "00008001 (DBT_DEVICEQUERYREMOVE)"},
        {0x8002, "00008002 (DBT_DEVICEQUERYREMOVEFAILED)"}, {0x8003, "00008003 (DBT_DEVICEREMOVEPENDING)"},
        {0x8004, "00008004 (DBT_DEVICEREMOVECOMPLETE)"}, {0x8005, "00008005 (DBT_DEVICETYPESPECIFIC)"},
        {0x8006, "00008006 (DBT_CUSTOMEVENT)"},         {0xFFFF, "0000FFFF (DBT_USERDEFINED)"},
        {0x0007, "00000007 (DBT_DEVNODES_CHANGED)"},    {0x0018, "00000018 (unknown)"},
    };
    for (const auto& [event, text] : names) {
        device->OnDeviceChange({event, nullptr, -1, false});
        EXPECT_EQ(Log(), std::string("OnDeviceChange message: ") + text + "\r\n");
    }
}

TEST_F(SensorDevice, AnArrivalRescansAtOnceWithoutATimer)
{
    owner.rescanTimer = -1;
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    ui::DoEvents();
    ASSERT_EQ(owner.forwardResults.size(), 1u);
    EXPECT_TRUE(owner.forwardResults[0]);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(sensor->IsConfigured());
    EXPECT_EQ(device->GetSerialNumber(), "100001");
    EXPECT_NE(Log().find("USB device " + backend.InterfacePath(sensor) + " is available.\r\n"), std::string::npos);
}

TEST_F(SensorDevice, AnArrivalWithATimerRestartsTheDeviceWhenTheTimerFires)
{
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    ui::DoEvents();  // the event: the timer is set, nothing is scanned yet
    EXPECT_FALSE(device->IsOpened());
    EXPECT_EQ(owner.restarts, 0);

    loop->RunUntil([&] { return owner.restarts > 0; });  // 100 ms on the virtual clock
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(device->IsReading());
    Command("*IDN?", 2);
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*IDN?\n\r");
    // The rescan killed the timer.
    EXPECT_FALSE(ui::Loop().KillWindowTimer(owner.Handle(), 6));
}

TEST_F(SensorDevice, RemovingAnotherSensorLogsOnlyItsName)
{
    auto first = Attach("100001");
    auto second = Attach("200002");
    selection.chooseIndex = 0;
    ASSERT_EQ(device->Connect(owner.Handle(), true), 2);
    Log();

    backend.Remove(second);
    ui::DoEvents();
    std::string log = Log();
    EXPECT_NE(log.find("USB device " + backend.InterfacePath(second) + " removed.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Driver interface closed"), std::string::npos) << log;
    EXPECT_TRUE(device->IsReading());
    Command("*IDN?", 2);

    backend.Remove(first);
    ui::DoEvents();
    log = Log();
    EXPECT_NE(log.find("USB device " + backend.InterfacePath(first) + " removed.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Driver interface closed\r\n\r\n"), std::string::npos) << log;
    EXPECT_TRUE(Eventually([&] { return !device->IsReading(); }));
    EXPECT_EQ(device->GetRunMode(), 0);
}

TEST_F(SensorDevice, NotificationsStopAfterDisconnectAndReachOnlyTheOwner)
{
    FakeOwner bystander;
    bystander.Load();
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_TRUE(bystander.Of(WM_DEVICECHANGE).empty());

    // A window that asks for notifications while it is the owner hears them too (as the
    // selection dialog does), until the device is disconnected.
    bystander.forward = false;
    device->SetOwnerWindow(bystander.Handle());
    device->RegisterNotification();
    backend.Remove(sensor);
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);

    device->Disconnect(false);
    Attach("200002");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);

    // The next attachment registers its owner alone.
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Attach("300003");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 3u);
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);
}

// The selection dialog hears device changes through its own window while it is open, beside
// the owner, and reads the list without selecting from it.
TEST_F(SensorDevice, ASecondWindowHearsDeviceChangesAndTheListIsReadWithoutSelecting)
{
    FakeOwner chooser;
    chooser.forward = false;
    chooser.Load();
    selection.chooseIndex = -1;  // the user cancels: nothing is opened
    Attach("100001");
    Attach("200002");
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    ASSERT_EQ(device->GetDeviceCount(), 2);
    const SensorListEntry* selectedBefore = device->GetSelectedEntry();
    const std::string serialBefore = device->GetSerialNumber();

    const SensorListEntry* second = device->GetDeviceEntry(1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->serialNumber, "200002");
    EXPECT_EQ(second->deviceNumber, 1u);
    EXPECT_EQ(device->GetDeviceEntry(2), nullptr);
    EXPECT_EQ(device->GetDeviceEntry(-1), nullptr);
    EXPECT_EQ(device->GetSelectedEntry(), selectedBefore);
    EXPECT_EQ(device->GetSerialNumber(), serialBefore);

    device->RegisterNotification(chooser.Handle());
    auto third = Attach("300003");
    ui::DoEvents();
    EXPECT_EQ(chooser.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 1u);

    // Closed again: only the owner hears the next change.
    device->UnregisterNotificationWindow(chooser.Handle());
    backend.Remove(third);
    ui::DoEvents();
    EXPECT_EQ(chooser.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
}

// A sensor plugged in while the selection dialog is open: the dialog's rescan re-enters the
// scan from inside the select callback, the list is rebuilt under it, and the entry the user
// then picks from the new list is the one opened.
TEST_F(SensorDevice, ASensorPluggedInDuringTheSelectionIsOpenedFromTheRebuiltList)
{
    FakeOwner chooser;
    chooser.device = device.get();
    chooser.rescanTimer = -1;  // the dialog rescans at once
    chooser.Load();
    Attach("100001");
    Attach("200002");
    std::shared_ptr<usbio::SimulatedSensor> third;
    int calls = 0;
    std::vector<std::string> listed;
    struct Context {
        std::function<void(CUsbSensorDevice&)> run;
    } context{[&](CUsbSensorDevice& d) {
        ++calls;
        d.RegisterNotification(chooser.Handle());
        third = Attach("300003");
        ui::DoEvents();
        for (std::int32_t i = 0; i < d.GetDeviceCount(); ++i)
            listed.push_back(d.GetDeviceEntry(i)->serialNumber);
        d.SetDeviceNumber(static_cast<std::int32_t>(d.GetDeviceEntry(2)->deviceNumber));
        d.UnregisterNotificationWindow(chooser.Handle());
    }};
    device->SetSelectCallback([](CUsbSensorDevice& d, void* c) { static_cast<Context*>(c)->run(d); }, &context);
    EXPECT_EQ(device->Connect(owner.Handle(), true), 3);
    EXPECT_EQ(calls, 1) << "the re-entered scan does not ask again";
    EXPECT_EQ(listed, (std::vector<std::string>{"100001", "200002", "300003"}));
    EXPECT_EQ(chooser.forwardResults, (std::vector<bool>{true}));
    EXPECT_EQ(device->GetSerialNumber(), "300003");
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 2u);
    Command("*IDN?", 2);  // a query is answered, "*RST" is not
    EXPECT_EQ(Text(third->ReceivedBytes()), "*IDN?\n\r");
}

TEST_F(SensorDevice, AQueuedDeviceChangeStaysReadableAfterANewConnect)
{
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");  // the event waits in the queue
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    ui::DoEvents();
    ASSERT_EQ(owner.forwardResults.size(), 1u);
    EXPECT_TRUE(owner.forwardResults[0]);
    EXPECT_NE(Log().find("USB device " + backend.InterfacePath(sensor) + " is available.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace fenwold::device_test
