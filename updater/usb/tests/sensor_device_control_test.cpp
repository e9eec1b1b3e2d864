// The sensor device's vendor requests, its errors and log, and its debug dumps.

#include "sensor_device_fixture.h"

namespace fenwold::device_test {
namespace {

using usbio::SimVendorRequest;

// ---------------------------------------------------------------------------------------------
// Vendor requests

TEST_F(SensorDevice, RunModeBootLoaderAndApplicationRequests)
{
    auto sensor = Attach("100001");
    // With the fixture's default timer 6 the owner would restart the device only once that timer
    // fires, and the message pump below would not be enough to bring the sensor back.
    owner.rescanTimer = -1;  // device changes rescan at once
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // The run mode reads 1 while the application runs, 2 in the boot loader and 0 while it is not
    // known. The answer is remembered, so the two calls that follow decide from it without asking
    // the sensor again.
    EXPECT_EQ(device->QueryRunMode(), 1);
    EXPECT_TRUE(device->StartApplication());  // already running: nothing sent
    EXPECT_TRUE(device->ActivateBootloader());
    // The first entry is the read made by QueryRunMode, the second the request sent by
    // ActivateBootloader. The whole history is compared, so a request from the StartApplication
    // call in between would show up as an extra entry.
    std::vector<SimVendorRequest> expected = {
        {true, 6, 0, 5, 10},
        {false, 0, 0, 1, 0},
    };
    EXPECT_EQ(sensor->VendorRequests(), expected);
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::BootLoader);

    // The sensor left the bus and came back; the owner forwards both events and the device
    // rescans, forgetting the run mode.
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    // GetRunMode returns the remembered value without any traffic. The 0 shows that the rescan
    // dropped it, which matters because the sensor has changed its mode in the meantime and the
    // old 1 would now be wrong.
    EXPECT_EQ(device->GetRunMode(), 0);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_EQ(device->QueryRunMode(), 2);
    EXPECT_TRUE(device->ActivateBootloader());  // already in the boot loader: nothing sent
    EXPECT_TRUE(device->StartApplication());
    // The sensor's history goes on across its return to the bus, so the list grows to four
    // entries: the earlier pair, the second mode read, and the request that starts the
    // application.
    expected.push_back({true, 6, 0, 5, 10});
    expected.push_back({false, 1, 1, 1, 0});
    EXPECT_EQ(sensor->VendorRequests(), expected);
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::Application);
}

TEST_F(SensorDevice, FailingControlRequestsAreReported)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // Taking the log empties it. Dropping the connection's lines here lets the later comparison be
    // exact.
    Log();
    sensor->SetControlFault(usbio::kStatusStallPid);

    // A failed read yields 0 and leaves the remembered mode at 0. ActivateBootloader therefore
    // cannot conclude that the boot loader is already active, and it sends its own request, which
    // fails as well.
    EXPECT_EQ(device->QueryRunMode(), 0);
    EXPECT_EQ(device->GetRunMode(), 0);
    EXPECT_FALSE(device->ActivateBootloader());
    // One line comes from each failing call. A mode read made by ActivateBootloader itself would
    // have added another line about the vendor in request.
    EXPECT_EQ(Log(),
              "\r\nError in sending vendor in request; Error code 0xE0000004: HC Error: stall PID.\r\n"
              "\r\nError in sending out request; Error code 0xE0000004: HC Error: stall PID.\r\n");
    EXPECT_EQ(device->GetLastStatus(), usbio::kStatusStallPid);
}

TEST_F(SensorDevice, ResetOnlyOncePerOpening)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    EXPECT_TRUE(device->ResetSensor());
    EXPECT_EQ(sensor->ResetCount(), 1);
    // The second reset is turned down by the device itself: the message appears and the sensor's
    // count stays at 1.
    EXPECT_FALSE(device->ResetSensor());
    EXPECT_EQ(Log(), "Device already reset !\r\n");
    EXPECT_EQ(sensor->ResetCount(), 1);

    // A new connection is a new opening, so a reset is permitted again. The driver error logged
    // below proves that the request got through this time, since a refused one would log the
    // \"already reset\" line instead.
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    sensor->SetResetFault(usbio::kStatusDeviceRemoved);
    Log();
    EXPECT_FALSE(device->ResetSensor());
    EXPECT_EQ(Log(), "\r\nError in resetting device; Error code 0xE000100A: Device is removed.\r\n");
}

// ---------------------------------------------------------------------------------------------
// Errors and log

TEST_F(SensorDevice, ReportErrorFormsAndTheIgnoredStatus)
{
    FakeCallback callback;
    device->SetTransferCallback(&callback);

    // An error with the ignored status must leave no trace. The log, both callbacks, the error
    // text and the last status are checked one by one, because ReportError feeds them all.
    device->SetIgnoredStatus(usbio::kStatusCancelled);
    device->ReportError(usbio::kStatusCancelled, "pipe");
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(callback.Errors().empty());
    EXPECT_TRUE(callback.Logs().empty());
    EXPECT_EQ(device->GetErrorText(), "");
    EXPECT_EQ(device->GetLastStatus(), 0u);

    // The name goes into the text unchanged, so the pipe name's own colon and blank end up before
    // the semicolon. With a null name the \"Error in\" part is left out, and status 5 gets the
    // general Windows text.
    device->ReportError(usbio::kStatusTimeout, "Pipe 0x81: ");
    device->ReportError(5, nullptr);
    const std::vector<std::string> errors = {
        "Error in Pipe 0x81: ; Error code 0xE000100C: Request timeout interval has expired.\r\n",
        "Error code 0x00000005: Windows system error code.\r\n",
    };
    // The error callback gets each text once and without the leading line break that the log puts
    // before an error.
    EXPECT_EQ(callback.Errors(), errors);
    EXPECT_EQ(device->GetErrorText(), errors[1]);
    // The error text and the last status hold the latest error only, here the one with code 5.
    EXPECT_EQ(device->GetLastStatus(), 5u);
    // In callback mode the log callback gets the whole text collected so far.
    ASSERT_FALSE(callback.Logs().empty());
    EXPECT_EQ(callback.Logs().back(), "\r\n" + errors[0] + "\r\n" + errors[1]);

    // Restoring brings the earlier ignored status back.
    device->SetIgnoredStatus(usbio::kStatusTimeout);
    // Setting a status keeps the one it replaces: cancelled gives way to timeout, and the restore
    // returns to cancelled.
    device->RestoreIgnoredStatus();
    EXPECT_EQ(device->GetIgnoredStatus(), usbio::kStatusCancelled);
}

TEST_F(SensorDevice, LogLinesGoToTheLogWindowOrAreDropped)
{
    device->AppendLog("%s %d\r\n", "line", 1);
    // The log message is posted, so the window sees it only when the loop is pumped. It merely
    // announces text: the line itself is still there for the Log call further down.
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICE_LOG).size(), 1u);
    // Lines are cut to 999 characters.
    device->AppendLogText(std::string(1500, 'x'));
    // The limit holds for each append and not for the log as a whole: 8 characters of the first
    // line plus 999 of the 1500 make 1007.
    EXPECT_EQ(Log(), "line 1\r\n" + std::string(999, 'x'));

    // Without a log window (or with one that is gone) nothing is kept.
    device->SetLogWindow(0);
    device->AppendLog("lost\r\n");
    EXPECT_EQ(Log(), "");
    FakeOwner gone;
    gone.Load();
    device->SetLogWindow(gone.Handle());
    // The handle was good when it was set and goes stale here, so the device has to check the
    // window at the time it logs.
    gone.Unload();
    device->AppendLog("lost too\r\n");
    EXPECT_EQ(Log(), "");
}

TEST_F(SensorDevice, LogTextIsHandedOverSafelyWhileThreadsLog)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // The reader logs its errors while this thread takes the text.
    sensor->SetPipeStall(usbio::kSimInEndpoint, true);
    // Each take empties the log, so the pieces have to be joined before they can be searched.
    std::string collected;
    ASSERT_TRUE(Eventually([&] {
        collected += device->TakeLogText();
        return !device->IsReading();
    }));
    // The reader may log between the last take in the loop and the check that saw it finished. One
    // more take collects those lines.
    collected += device->TakeLogText();
    // The connection's own lines come first and the number of error lines is left open, so the
    // text is searched and not compared whole.
    EXPECT_NE(collected.find("Error in Pipe 0x81: ; Error code 0xE0000004: HC Error: stall PID.\r\n"),
              std::string::npos);
    EXPECT_NE(collected.find("\r\nRead thread terminated\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Dumps

TEST_F(SensorDevice, HexDumpLayout)
{
    // Twenty bytes give one full row of sixteen and a second row of four, with one byte below the
    // printable range and one just above it.
    const std::string data = std::string("0123456789ABCDEF") + '\x01' + '\x7F' + "AB";
    device->HexDump(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    // A group of four bytes takes 13 columns, twelve for the bytes and one for the gap, so the
    // three missing groups are 39 blanks. Byte 0x01 shows as a dot while 0x7F is kept as it is.
    // The expected literal is split after \\x7F because the A and B would otherwise be read as
    // further hex digits.
    EXPECT_EQ(Log(),
              "0000: 30 31 32 33  34 35 36 37  38 39 41 42  43 44 45 46  0123456789ABCDEF\r\n"
              "0010: 01 7F 41 42  " + std::string(39, ' ') + ".\x7F" "AB\r\n");
    // A null pointer is accepted together with length 0, and then just the length line is logged.
    device->HexDump(nullptr, 0);
    EXPECT_EQ(Log(), "HexDump buffer length: 0\r\n");

    // The dump is made while there is no log window. Setting the window again must not bring that
    // text back.
    device->SetLogWindow(0);
    device->HexDump(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    device->SetLogWindow(owner.Handle());
    EXPECT_EQ(Log(), "");
}

TEST_F(SensorDevice, DescriptorAndDriverDumps)
{
    Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();

    device->DumpDriverInfo();
    // Searching backwards from position 0 tests whether the text starts with these lines, and
    // leaves open what follows them.
    EXPECT_EQ(Log().rfind("API    Version:      1.41\r\nDriver Version:      2.30\r\n", 0), 0u);
    device->DumpDeviceStatus();
    EXPECT_EQ(Log(), "Device Status: 0x0000\r\n");

    device->DumpDeviceNumber();
    std::string log = Log();
    // The number is the one the driver gave the sensor, counted from 0.
    EXPECT_EQ(log.rfind("\r\nDevice number: 0\r\nDevice Descriptor:\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("idVendor           : 0x2A5C\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Serialnumber       : 100001\r\n"), std::string::npos) << log;

    EXPECT_TRUE(device->DumpConfigurationDescriptor());
    log = Log();
    // Here the titles may stand anywhere in the text. Their order and fields are pinned down by
    // the field by field test below.
    for (const char* title : {"Configuration Descriptor:\r\n", "Interface Descriptor:\r\n",
                              "DFU Functional Descriptor:\r\n", "Endpoint Descriptor:\r\n"})
        EXPECT_NE(log.find(title), std::string::npos) << title;
    EXPECT_NE(log.find("wTransferSize      : 4096\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bEndpointAddress   : 0x81\r\n"), std::string::npos) << log;

    // A device descriptor of the wrong size is shown as bytes.
    const std::uint8_t shortDescriptor[] = {9, 1, 0, 2};
    // A device descriptor has 18 bytes. Neither the 9 in its first byte nor the four bytes handed
    // over match that, so the dump falls back to the bytes.
    device->DumpDeviceDescriptor(shortDescriptor, sizeof shortDescriptor);
    EXPECT_EQ(Log(), "Device Descriptor:\r\nInvalid Descriptor size!\r\n0000: 09 01 00 02  " +
                         std::string(39, ' ') + "....\r\n");
}

TEST_F(SensorDevice, ConfigurationValueAndDescriptorReportWhetherTheyReachedTheSensor)
{
    Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    // The start value differs from the expected 1, so the check passes only if the call really
    // wrote the answer.
    std::uint8_t value = 0xEE;
    ASSERT_TRUE(device->GetConfigurationValue(value));
    EXPECT_EQ(value, 1);  // configured by the connection
    EXPECT_EQ(Log(), "");

    // Without a sensor both fail, the descriptor dump saying so in the log.
    device->Disconnect(true);
    // The disconnection may have logged lines of its own. They are dropped so that the text found
    // below comes from the failed dump.
    Log();
    EXPECT_FALSE(device->DumpConfigurationDescriptor());
    EXPECT_NE(Log(), "");
    EXPECT_FALSE(device->GetConfigurationValue(value));
}

// The simulated sensor's DFU functional descriptor, shown alone and inside the whole block.
const std::string kDfuDump =
    "DFU Functional Descriptor:\r\n"
    "bLength            : 9\r\n"
    "bDescriptorType    : 0x21\r\n"
    "bmAttributes       : 0x0B\r\n"
    "wDetachTimeOut     : 255\r\n"
    "wTransferSize      : 4096\r\n"
    "bcdDFUVersion      : 0x0110\r\n";

// Both endpoints of the simulated sensor agree in all fields but the address, which is passed in
// as it is to be printed. The first literal is made a std::string because two character pointers
// cannot be added.
std::string EndpointDump(const char* address)
{
    return std::string("Endpoint Descriptor:\r\n"
                       "bLength            : 7\r\n"
                       "bDescriptorType    : 5\r\n"
                       "bEndpointAddress   : ") +
           address +
           "\r\n"
           "bmAttributes       : 0x02\r\n"
           "wMaxPacketSize     : 64\r\n"
           "bInterval          : 0\r\n";
}

TEST_F(SensorDevice, TheSensorsDescriptorsAndConfigurationDumpFieldByField)
{
    Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();

    ASSERT_TRUE(device->DumpConfigurationDescriptor());
    // The total length covers the whole block: 9 for the configuration, 9 for the interface, 9 for
    // the DFU part and 7 for each of two endpoints, 41 in all. MaxPower is printed as stored, in
    // the USB standard's units of 2 mA, so 50 stands for 100 mA.
    EXPECT_EQ(Log(),
              "Configuration Descriptor:\r\n"
              "bLength            : 9\r\n"
              "bDescriptorType    : 2\r\n"
              "wTotalLength       : 41\r\n"
              "bNumInterfaces     : 1\r\n"
              "bConfigurationValue: 1\r\n"
              "iConfiguration     : 0\r\n"
              "bmAttributes       : 0x80\r\n"
              "MaxPower           : 50\r\n"
              "Interface Descriptor:\r\n"
              "bLength            : 9\r\n"
              "bDescriptorType    : 4\r\n"
              "bInterfaceNumber   : 0\r\n"
              "bAlternateSetting  : 0\r\n"
              "bNumEndpoints      : 2\r\n"
              "bInterfaceClass    : 0xFF\r\n"
              "bInterfaceSubClass : 0x00\r\n"
              "bInterfaceProtocol : 0x00\r\n"
              "iInterface         : 0\r\n" +
                  kDfuDump + EndpointDump("0x81") + EndpointDump("0x01"));

    // Picks the DFU part alone out of the block, with the same text as in the full dump.
    device->DumpDfuDescriptor();
    EXPECT_EQ(Log(), kDfuDump);

    // This dump describes the pipes as they are configured, which is why it has a maximum transfer
    // size that no endpoint descriptor carries. Pipe type 2 is bulk, in line with the attribute
    // 0x02 above.
    device->DumpConfigurationInfo();
    EXPECT_EQ(Log(),
              "Configuration Information:\r\n"
              "NumberOfInterfaces : 1\r\n"
              "NumberOfPipes      : 2\r\n"
              "Interface 0 Information:\r\n"
              "InterfaceNumber    : 0\r\n"
              "AlternateSetting   : 0\r\n"
              "Class              : 0xFF\r\n"
              "SubClass           : 0x00\r\n"
              "Protocol           : 0x00\r\n"
              "NumberOfPipes      : 2\r\n"
              "Pipe 0 Information:\r\n"
              "PipeType           : 2\r\n"
              "MaximumTransferSize: 4096\r\n"
              "MaximumPacketSize  : 64\r\n"
              "EndpointAddress    : 0x81\r\n"
              "Interval           : 0\r\n"
              "InterfaceNumber    : 0\r\n"
              "Pipe 1 Information:\r\n"
              "PipeType           : 2\r\n"
              "MaximumTransferSize: 4096\r\n"
              "MaximumPacketSize  : 64\r\n"
              "EndpointAddress    : 0x01\r\n"
              "Interval           : 0\r\n"
              "InterfaceNumber    : 0\r\n");
}

// A block that holds every kind the walk tells apart: a device descriptor (whose texts come from
// the last scan, none here), a string, an unknown type, a known type of the wrong size, and a
// tail cut short.
TEST_F(SensorDevice, ADescriptorBlockDumpsEachKindItsOwnWay)
{
    // The first byte of each descriptor gives the step to the next: 18, 6, 4 and 5 lead to offset
    // 33. There the last one claims 9 bytes while 3 are left.
    const std::vector<std::uint8_t> block = {
        18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x5C, 0x2A, 0x01, 0x01, 0x00, 0x01, 1, 2, 3, 1,  // device
        6, 3, 'A', 0, 'B', 0,                                                            // string
        4, 0x30, 1, 2,                                                                   // unknown
        5, 5, 0x81, 2, 64,                                                               // endpoint, short
        9, 2, 0,                                                                         // cut short
    };
    device->DumpDescriptorBlock(block.data(), block.size());
    // The string's 6 bytes are 2 of header and two UTF-16 characters. The endpoint has 5 bytes
    // where 7 are needed, so it keeps its title but is shown as bytes, and the cut tail gets bytes
    // without a title. A row's byte area is 52 columns wide, hence 36 blanks after 16 used ones
    // and 43 after 9.
    EXPECT_EQ(Log(),
              "Device Descriptor:\r\n"
              "bLength            : 18\r\n"
              "bDescriptorType    : 1\r\n"
              "bcdUSB             : 0x0200\r\n"
              "bDeviceClass       : 0x00\r\n"
              "bDeviceSubClass    : 0x00\r\n"
              "bDeviceProtocol    : 0x00\r\n"
              "bMaxPacketSize0    : 64\r\n"
              "idVendor           : 0x2A5C\r\n"
              "idProduct          : 0x0101\r\n"
              "bcdDevice          : 0x0100\r\n"
              "iManufacturer      : 1\r\n"
              "iProduct           : 2\r\n"
              "iSerialNumber      : 3\r\n"
              "Manufacturer       : \r\n"
              "Product            : \r\n"
              "Serialnumber       : \r\n"
              "bNumConfigurations : 1\r\n"
              "String Descriptor:\r\n"
              "bLength            : 6\r\n"
              "bDescriptorType    : 3\r\n"
              "String             : AB\r\n"
              "Unknown Descriptor:\r\n"
              "bLength            : 4\r\n"
              "bDescriptorType    : 0x30\r\n"
              "0000: 04 30 01 02  " + std::string(39, ' ') + ".0..\r\n"
              "Endpoint Descriptor:\r\n"
              "Invalid Descriptor size!\r\n"
              "0000: 05 05 81 02  40 " + std::string(36, ' ') + "....@\r\n"
              "0000: 09 02 00 " + std::string(43, ' ') + "...\r\n");
}

// A block that cannot be read is reported with the step that failed.
TEST_F(SensorDevice, ADfuDumpThatCannotReadTheBlockReportsTheFault)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // The fault comes after the connection because the scan reads descriptors too, and a sensor
    // that cannot be read there is not listed.
    sensor->SetDescriptorFault(usbio::kStatusStallPid);
    Log();
    device->DumpDfuDescriptor();
    // The DFU dump first fetches the configuration block, so that step is the one named. Nothing
    // of the dump itself is printed, not even its title.
    EXPECT_EQ(Log(), "\r\nError in getting configuration descriptor; Error code 0xE0000004: HC Error: stall PID.\r\n");
}

}  // namespace
}  // namespace fenwold::device_test
