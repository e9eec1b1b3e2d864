// The USB debug window: each menu item's USB request and log line, the window without a sensor,
// hardware texts without terminator, closing and reopening the device, log text written from
// another thread, its own commands and its part of the settings file.
#include "console_fixture.h"

#include <array>
#include <atomic>
#include <thread>

#include "console/debug_window_dlg.h"
#include "qpx_test/eventually.h"

namespace {

using consoletest::ConsoleTest;
using updater::CDebugWindowDlg;
using updater::CFenwoldDlg;

// The helpers other than Sensor go through console_, so a test must call Open before Command, Log
// or Device. Sensor asks the simulated backend and works before there is a console. References
// taken from Open end with the console they came from.
class DebugWindowTest : public ConsoleTest {
protected:
    explicit DebugWindowTest(std::vector<usbio::SimSensorSpec> sensors = {usbio::SimSensorSpec{}})
        : ConsoleTest(std::move(sensors))
    {
    }

    // The console with DEBUG on its command line: the debug window opens beside it.
    CDebugWindowDlg& Open(const std::string& commandLine = "DEBUG")
    {
        // The new console is built before the assignment destroys the old one. A test that opens
        // twice therefore resets console_ first, so that two consoles never share the device
        // backend and the settings file.
        console_ = MakeConsole(commandLine);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return a reference.
        EXPECT_TRUE(console_->Create());
        EXPECT_TRUE(console_->DebugWindow().HasWindow());
        return console_->DebugWindow();
    }
    void Command(std::uint32_t id)
    {
        // SendMessage runs the command's handler before it returns. The event pump after it
        // delivers what was posted meanwhile, so a test can read the log directly afterwards.
        console_->DebugWindow().SendMessage(mfc::WM_COMMAND, id);
        ui::DoEvents();
    }
    std::string Log() { return console_->DebugWindow().LogText(); }
    // What a command adds to the log.
    std::string LogOf(std::uint32_t id)
    {
        // The log's old length marks where the new text begins. This holds for commands that add
        // text; after one that shortens the log, substr would start past the end and throw.
        const std::size_t before = Log().size();
        Command(id);
        return Log().substr(before);
    }
    fenwold::CUsbSensorDevice& Device() { return console_->Device(); }
    std::shared_ptr<usbio::SimulatedSensor> Sensor() { return backend_.Sensor(0); }

    std::unique_ptr<CFenwoldDlg> console_;
};

class DebugWindowWithoutSensorTest : public DebugWindowTest {
protected:
    DebugWindowWithoutSensorTest() : DebugWindowTest({}) {}
};

TEST_F(DebugWindowTest, EachRequestItemIssuesExactlyItsRequestAndLogsTheAnswer)
{
    Open();
    auto sensor = Sensor();
    // The arguments are the request, its index and the eight answer bytes. Eight different values
    // show that each byte is logged and in which order. The other answers differ in their first
    // byte, so an item that asked with the wrong index would show the wrong number.
    sensor->SetDebugAnswer(4, 1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE});
    sensor->SetDebugAnswer(4, 2, {0x11, 0, 0, 0, 0, 0, 0, 0});
    sensor->SetDebugAnswer(5, 1, {0x21, 0, 0, 0, 0, 0, 0, 0});
    sensor->SetDebugAnswer(5, 2, {0x22, 0, 0, 0, 0, 0, 0, 0});
    sensor->SetDebugAnswer(5, 3, {0x23, 0, 0, 0, 0, 0, 0, 0x64});
    sensor->SetDebugAnswer(5, 4, {0x24, 0, 0, 0, 0, 0, 0, 0});
    // The scan opens the device. Without it the items below would log errors instead of sending
    // their requests.
    Command(CDebugWindowDlg::ID_SCAN);
    ASSERT_TRUE(Device().IsOpened()) << Log();

    using R = usbio::SimVendorRequest;
    struct Case {
        const char* item;
        std::uint32_t id;
        std::vector<R> requests;  // {in, request, value, index, length}
        std::string log;
    };
    // Out requests carry no data and log nothing. Status items read eight bytes and log them as
    // two-digit hex, so the last byte 0x64 of 5/3 appears as "64" and not as 100. The hardware
    // item makes four reads of ten bytes, with indexes 2 to 5. The configuration value is expected
    // without a vendor request.
    const Case cases[] = {
        {"Reset All Request", CDebugWindowDlg::ID_RESET_ALL_REQUEST, {{false, 1, 0, 0, 0}}, ""},
        {"Set Device Clear", CDebugWindowDlg::ID_SET_DEVICE_CLEAR, {{false, 8, 0, 0, 0}}, ""},
        {"Download Status DL", CDebugWindowDlg::ID_DOWNLOAD_STATUS_DL, {{true, 4, 0, 1, 8}},
         "Download finished ?: 01, 02, 03, 04, 05, 06, 07, FE, \r\n"},
        {"Download Status CS", CDebugWindowDlg::ID_DOWNLOAD_STATUS_CS, {{true, 4, 0, 2, 8}},
         "Checksum OK ?: 11, 00, 00, 00, 00, 00, 00, 00, \r\n"},
        {"Manifestation Era.", CDebugWindowDlg::ID_MANIFESTATION_ERASE, {{true, 5, 0, 1, 8}},
         "Manif.status 1 ?: 21, 00, 00, 00, 00, 00, 00, 00, \r\n"},
        {"Manifestation Prg.", CDebugWindowDlg::ID_MANIFESTATION_PROGRAM, {{true, 5, 0, 2, 8}},
         "Manif.status 2 ?: 22, 00, 00, 00, 00, 00, 00, 00, \r\n"},
        {"Manifestation Pro.", CDebugWindowDlg::ID_MANIFESTATION_PROGRESS, {{true, 5, 0, 3, 8}},
         "Manif.status 3 ?: 23, 00, 00, 00, 00, 00, 00, 64, \r\n"},
        {"Manifestation Man.", CDebugWindowDlg::ID_MANIFESTATION_MANIFEST, {{true, 5, 0, 4, 8}},
         "Manif.status 4 ?: 24, 00, 00, 00, 00, 00, 00, 00, \r\n"},
        {"Get HW Version", CDebugWindowDlg::ID_HW_VERSION,
         {{true, 6, 0, 2, 10}, {true, 6, 0, 3, 10}, {true, 6, 0, 4, 10}, {true, 6, 0, 5, 10}},
         "HW version    : 1.04\r\nHW variant    : W83\r\nHW sub variant: A\r\nDevice Name   : QPX-W83\r\n"},
        {"Get Configuration", CDebugWindowDlg::ID_GET_CONFIGURATION, {}, "Configuration value: 1 / 01\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The sensor keeps its requests from the beginning, including those of earlier cases. The
        // count taken here separates the requests of this item from the older ones.
        const std::size_t before = sensor->VendorRequests().size();
        EXPECT_EQ(LogOf(c.id), c.log);
        const std::vector<R> all = sensor->VendorRequests();
        EXPECT_EQ(std::vector<R>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.requests);
    }
    // None of the items above, Reset All Request included, may have moved the sensor out of its
    // application.
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::Application);

    // The boot loader request last: the sensor leaves its application for it.
    const std::size_t before = sensor->VendorRequests().size();
    Command(CDebugWindowDlg::ID_START_BOOTLOADER);
    const std::vector<R> all = sensor->VendorRequests();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), (R{false, 0, 0, 1, 0}));
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::BootLoader);

    // Found again in its boot loader, it is sent back to its application.
    Command(CDebugWindowDlg::ID_SCAN);
    Command(CDebugWindowDlg::ID_START_APPLICATION);
    // Both this and Reset All Request are request 1; value 1 and index 1 tell them apart. Just the
    // newest request is compared, so whatever the scan sent before it does not matter.
    EXPECT_EQ(sensor->VendorRequests().back(), (R{false, 1, 1, 1, 0}));
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::Application);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(DebugWindowTest, DumpItemsWriteTheDevicesDumpsIntoTheLog)
{
    Open();
    const std::string scan = LogOf(CDebugWindowDlg::ID_SCAN);
    // rfind with position 0 can match at the very beginning alone, so this checks how the text
    // starts.
    EXPECT_EQ(scan.rfind("Scanning for attached USB devices:\r\n", 0), 0u) << scan;
    EXPECT_EQ(scan.find("There are no USB devices"), std::string::npos) << scan;
    struct Case {
        const char* item;
        std::uint32_t id;
        const char* shows;
    };
    // One typical word per dump is enough to tell the dumps apart; the rest of their text is not
    // fixed here. The check for "Error" catches a dump that was begun but failed.
    const Case cases[] = {
        {"Read Driver Info", CDebugWindowDlg::ID_READ_DRIVER_INFO, "Driver"},
        {"Device Descriptor", CDebugWindowDlg::ID_DEVICE_DESCRIPTOR, "idVendor"},
        {"Configuration Descriptor", CDebugWindowDlg::ID_CONFIGURATION_DESCRIPTOR, "bNumInterfaces"},
        {"Pipe Infos", CDebugWindowDlg::ID_PIPE_INFOS, "Configuration Information:\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string added = LogOf(c.id);
        EXPECT_NE(added.find(c.shows), std::string::npos) << added;
        EXPECT_EQ(added.find("Error"), std::string::npos) << added;
    }
    // Compared with the count before the command, so earlier resets of the sensor do not disturb
    // the result.
    const int resets = Sensor()->ResetCount();
    Command(CDebugWindowDlg::ID_RESET_DEVICE);
    EXPECT_EQ(Sensor()->ResetCount(), resets + 1);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(DebugWindowWithoutSensorTest, ItemsReportTheFailureInTheLogAndOnlyTheConfigurationDescriptorSaysNoDevice)
{
    Open();
    // The device says so too, on its own, while it scans.
    const std::string scan = LogOf(CDebugWindowDlg::ID_SCAN);
    EXPECT_EQ(scan.rfind("Scanning for attached USB devices:\r\n", 0), 0u) << scan;
    const std::string last = "There are no USB devices attached to the driver.\r\n";
    // Guards the subtraction below, which is unsigned and would wrap round for a log shorter than
    // the expected line.
    ASSERT_GE(scan.size(), last.size());
    EXPECT_EQ(scan.substr(scan.size() - last.size()), last);

    // The list mixes both kinds of status read, the hardware texts, the configuration value and
    // one out request. The text "?: " is common to all status lines, as in "Checksum OK ?: ", so
    // one search covers them.
    for (const std::uint32_t id : {CDebugWindowDlg::ID_DOWNLOAD_STATUS_DL, CDebugWindowDlg::ID_MANIFESTATION_ERASE,
                                   CDebugWindowDlg::ID_HW_VERSION, CDebugWindowDlg::ID_GET_CONFIGURATION,
                                   CDebugWindowDlg::ID_RESET_ALL_REQUEST}) {
        SCOPED_TRACE(id);
        const std::string added = LogOf(id);
        // The device's error line, and no answer made of zeros.
        EXPECT_NE(added.find("Error in "), std::string::npos) << added;
        for (const char* answer : {"?: ", "HW version", "Configuration value"})
            EXPECT_EQ(added.find(answer), std::string::npos) << added;
    }
    // Must stand before the next command, which does open a message box; here it shows that the
    // five items above opened none.
    EXPECT_TRUE(dialogs_.messages.empty());

    Command(CDebugWindowDlg::ID_CONFIGURATION_DESCRIPTOR);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "No Device found !");
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    // The mask keeps the icon bits of the message box type, so its buttons and other flags are
    // left open.
    EXPECT_EQ(dialogs_.messages[0].type & 0xF0u, static_cast<unsigned>(mfc::MB_ICONERROR));
}

TEST_F(DebugWindowTest, HardwareTextsOfTenCharactersWithoutTerminatorShowWhole)
{
    usbio::SimDeviceInfo info;
    // The hardware texts are read with a length of ten bytes. Ten characters fill that answer
    // completely and leave no room for a closing zero, so code that looked for one would read on
    // or lose a character.
    info.hardwareVersion = "V123456789";
    info.hardwareVariant = "ABCDEFGHIJ";
    info.hardwareSubvariant = "0123456789";
    // Set before the console exists, so no earlier text can have been read from the sensor.
    Sensor()->SetDeviceInfo(info);
    Open();
    Command(CDebugWindowDlg::ID_SCAN);
    EXPECT_EQ(LogOf(CDebugWindowDlg::ID_HW_VERSION),
              "HW version    : V123456789\r\nHW variant    : ABCDEFGHIJ\r\nHW sub variant: 0123456789\r\n"
              "Device Name   : QPX-W83\r\n");
}

TEST_F(DebugWindowTest, CloseDeviceThenOpenDeviceReattachesTheDeviceToTheWindow)
{
    CDebugWindowDlg& window = Open();
    // The console owns the device; the window only logs.
    EXPECT_EQ(Device().GetOwnerWindow(), console_->GetSafeHwnd());
    EXPECT_EQ(Device().GetLogWindow(), window.GetSafeHwnd());

    // Open Device moves the ownership from the console to the debug window, even though the device
    // was already attached to the console.
    Command(CDebugWindowDlg::ID_OPEN_DEVICE);
    EXPECT_EQ(Device().GetOwnerWindow(), window.GetSafeHwnd());
    EXPECT_TRUE(Device().IsReading());

    Command(CDebugWindowDlg::ID_CLOSE_DEVICE);
    EXPECT_FALSE(Device().IsReading());

    Command(CDebugWindowDlg::ID_OPEN_DEVICE);
    EXPECT_TRUE(Device().IsOpened());
    EXPECT_TRUE(Device().IsReading());
    EXPECT_EQ(Device().GetOwnerWindow(), window.GetSafeHwnd());
    // The reattached device talks to the sensor again.
    ASSERT_TRUE(Device().SendCommand("*idn?"));
    // The command may reach the sensor after SendCommand has returned, so the test waits for it.
    // The list is known to hold an entry before back() is used.
    ASSERT_TRUE(qpx_test::Eventually([&] { return !Sensor()->ReceivedCommands().empty(); }));
    EXPECT_EQ(Sensor()->ReceivedCommands().back(), "*idn?");
}

TEST_F(DebugWindowTest, LogTextFromAnotherThreadArrivesWholeAndInOrder)
{
    CDebugWindowDlg& window = Open();
    // Each line carries its number, so a line that is lost, doubled, torn or out of place makes
    // the final comparison fail.
    constexpr int kLines = 400;
    std::string expected;
    for (int i = 0; i < kLines; ++i)
        expected += "transfer line " + std::to_string(i) + "\r\n";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i)
            Device().AppendLog("transfer line %d\r\n", i);
        done = true;
    });
    // Events are handled while the other thread is still writing, so taking text and adding text
    // overlap. The loop may end with text still waiting; the pump after the join fetches it.
    while (!done)
        ui::DoEvents();
    writer.join();
    // A stray lParam is no text: only the device's own text is taken.
    window.PostMessage(fenwold::WM_DEVICE_LOG, 0, 0x1234);
    ui::DoEvents();
    // The exact match also shows that the stray message added nothing.
    EXPECT_EQ(Log(), expected);
    // Taken whole: the device keeps nothing back.
    EXPECT_EQ(Device().TakeLogText(), "");
    const mfc::CWnd* edit = window.GetDlgItem(CDebugWindowDlg::IDC_LOG);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetWindowText(), expected);
}

TEST_F(DebugWindowTest, ClearWindowEmptiesTheLogAndClosingLeavesTheDeviceWithoutLogWindow)
{
    CDebugWindowDlg& window = Open();
    Command(CDebugWindowDlg::ID_SCAN);
    ASSERT_FALSE(Log().empty());
    Command(CDebugWindowDlg::ID_CLEAR_WINDOW);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(window.GetDlgItem(CDebugWindowDlg::IDC_LOG)->GetWindowText(), "");

    // Both commands close the window but not the dialog object, so the reference stays usable and
    // ShowDebugWindow can open it again. The device must forget the handle each time, or it would
    // go on posting log messages to a window that is gone.
    for (const std::uint32_t close : {static_cast<std::uint32_t>(mfc::IDOK), static_cast<std::uint32_t>(mfc::IDCANCEL)}) {
        SCOPED_TRACE(close);
        console_->ShowDebugWindow();
        ASSERT_TRUE(window.HasWindow());
        Command(close);
        EXPECT_FALSE(window.HasWindow());
        EXPECT_EQ(Device().GetLogWindow(), 0u);
    }
    // The close box too; the console stays.
    console_->ShowDebugWindow();
    window.SendMessage(mfc::WM_CLOSE);
    ui::DoEvents();
    EXPECT_FALSE(window.HasWindow());
    EXPECT_TRUE(console_->HasWindow());
}

TEST_F(DebugWindowTest, AWindowOnADeviceWithoutOwnerBecomesItsOwner)
{
    // Declared before the window so that it is destroyed after it: the window keeps a pointer to
    // this device. No console takes part, so the device starts without an owner.
    fenwold::CUsbSensorDevice device;
    CDebugWindowDlg window;
    window.SetDevice(&device);
    ASSERT_TRUE(window.Create(CDebugWindowDlg::IDD));
    EXPECT_EQ(device.GetOwnerWindow(), window.GetSafeHwnd());
    EXPECT_EQ(device.GetLogWindow(), window.GetSafeHwnd());
    window.DestroyWindow();
}

TEST_F(DebugWindowTest, PanelLookAndLayoutRoundTripThroughTheSettingsFile)
{
    CDebugWindowDlg& window = Open();
    EXPECT_EQ(window.LogPanel().Style().backColour, CDebugWindowDlg::kBackColour);
    EXPECT_EQ(window.LogPanel().Style().textColour, CDebugWindowDlg::kTextColour);
    // The answer has to be ready before the command, since the colour dialog opens and is answered
    // while the command runs.
    uiDialogs_->AnswerColor(0x123456);
    Command(CDebugWindowDlg::ID_BACK_COLOR);
    ASSERT_EQ(window.LogPanel().Style().backColour, 0x123456u);
    window.MoveWindow({40, 50, 700, 600});
    ui::DoEvents();
    console_->SaveSettings();
    const std::string stored = Ini();
    // Shows that the changes reached the file. If saving ignored them, the comparison of the two
    // files at the end would still succeed.
    EXPECT_NE(stored, consoletest::Golden());
    console_.reset();

    // A new run reads it back and writes the same bytes.
    CDebugWindowDlg& again = Open();
    EXPECT_EQ(again.LogPanel().Style().backColour, 0x123456u);
    EXPECT_EQ(again.LogPanel().Style().textColour, CDebugWindowDlg::kTextColour);
    console_->SaveSettings();
    // Equal bytes also cover the moved window, whose position is not checked on its own.
    EXPECT_EQ(Ini(), stored);
}

}  // namespace
