// "Calibration" end to end on the simulated sensor and the virtual clock: reading the block and
// the target descriptor into files, uploading a block file, and the sensor's faults.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "console/calibration_dlg.h"
#include "console_fixture.h"

namespace {

using updater::CCalibrationDlg;
using updater::CFenwoldDlg;
using Bytes = std::vector<std::uint8_t>;

// Opens the console with its calibration window on a simulated sensor for each test. Tests set the
// dialog's file members, use Press to click a button, and then check the messages, the files and
// the bytes that reached the sensor.
class CalibrationDialog : public consoletest::ChildTest {
protected:
    void SetUp() override
    {
        sensor_ = backend_.Sensor(0);
        // The number given here is the one the service mode test expects in the unlock command.
        console_ = MakeConsole("CALIB=5817");
        ASSERT_TRUE(console_->Create());
        ASSERT_TRUE(Dlg().HasWindow());
        // Time has to move in the small steps that Pass makes, not in jumps whenever the loop is
        // idle.
        loop_->SetIdleJump(false);
    }
    CCalibrationDlg& Dlg() { return console_->Calibration(); }
    void Press(std::int32_t id)
    {
        // Puts the members into the controls first, so that a file name assigned by a test is what
        // the window shows when the click is handled.
        Dlg().UpdateData(false);
        // SendMessage returns only after the handler has run, so a test can check right after
        // Press what the click did at once, such as disabled buttons.
        Dlg().SendMessage(mfc::WM_COMMAND, static_cast<mfc::WPARAM>(id));
    }
    static std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
    // Lets the window and the device work for a while on the clock.
    void Pass(std::uint32_t ms)
    {
        // Each step handles events, sleeps a moment of real time so that other threads can run,
        // and moves the clock on by 5 ms. Pass(300) is therefore 60 steps.
        for (std::uint32_t t = 0; t < ms; t += 5) {
            ui::DoEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            clock_.Advance(5);
        }
        // Handles what the last advance of the clock made due.
        ui::DoEvents();
    }
    // True only if both buttons are enabled, so a false result does not tell which one is not.
    bool ReadAndWriteEnabled()
    {
        return Dlg().GetDlgItem(CCalibrationDlg::IDC_READ)->IsWindowEnabled() &&
               Dlg().GetDlgItem(CCalibrationDlg::IDC_WRITE)->IsWindowEnabled();
    }

    // The sensor now in use; a test that plugs in another one has to replace it if later steps are
    // to reach the new device.
    std::shared_ptr<usbio::SimulatedSensor> sensor_;
};

TEST_F(CalibrationDialog, ReadsTheBlockIntoTheReadFile)
{
    Dlg().readFile = "block.bin";
    Press(CCalibrationDlg::IDC_READ);
    ASSERT_TRUE(PumpUntil([&] { return Shown("Operation successful !"); }));
    // Compares the whole file with the block, so extra or missing bytes fail as well.
    EXPECT_EQ(qpx_test::ReadBytes(folder_.File("block.bin")), Text(sensor_->CalibrationBlock()));
    EXPECT_TRUE(Dlg().GetDlgItem(CCalibrationDlg::IDC_WRITE)->IsWindowEnabled());
}

TEST_F(CalibrationDialog, ReadsTheTargetDescriptorInServiceMode)
{
    // The first round sends the full descriptor; the second makes it 7 bytes shorter than it
    // announces.
    for (std::uint32_t shortBy : {0u, 7u}) {
        SCOPED_TRACE(shortBy);
        // Without this the success message of the first round would end the wait of the second at
        // once.
        dialogs_.messages.clear();
        usbio::SimCalibrationFaults faults;
        faults.descriptorShortBy = shortBy;
        sensor_->SetCalibrationFaults(faults);
        // The wire record grows over both rounds, so only what follows this position belongs to
        // the current one.
        const std::size_t before = Wire().size();
        Dlg().descriptorFile = "tdes.bin";
        Press(CCalibrationDlg::IDC_READ_TDES);
        ASSERT_TRUE(PumpUntil([&] { return Shown("Operation successful !"); }));
        // Exactly three commands in this order: unlock with the configured number, ask for the
        // descriptor, and lock again.
        EXPECT_EQ(Wire().substr(before), "service:unlock 5817\nservice:tdes?\nservice:unlock 0000\n\r");
        // The descriptor as far as it came, however long it said it was: its bytes unchanged,
        // the announced length among them.
        Bytes sent = sensor_->TargetDescriptor();
        sent[16] = static_cast<std::uint8_t>(sent[16] + shortBy);
        EXPECT_EQ(qpx_test::ReadBytes(folder_.File("tdes.bin")), Text(sent));
        // The success message may appear before the sensor has handled the lock command, so the
        // next round waits until it is locked.
        ASSERT_TRUE(PumpUntil([&] { return !sensor_->ServiceUnlocked(); }));
    }
}

// Each Browse asks under its own title, with its filter, to save or to open, and the chosen
// file becomes its combo's text.
TEST_F(CalibrationDialog, EachBrowseAsksUnderItsOwnTitle)
{
    const std::string calibration =
        "Binary Files (*.bin)|*.bin|Calibration Files (*.cal)|*.cal|TXT Files (*.txt)|*.txt|DAT Files (*.dat)|*.dat";
    struct Case {
        std::int32_t button;
        const char* title;
        bool open;
        std::string filter;
        // A pointer to the member that the button fills, so one loop can check three different
        // fields.
        std::string CCalibrationDlg::*file;
    };
    const Case cases[] = {
        {CCalibrationDlg::IDC_BROWSE_READ, "Save calibration data to", false, calibration, &CCalibrationDlg::readFile},
        {CCalibrationDlg::IDC_BROWSE_TDES, "Save target descriptor to", false, "Binary Files (*.bin)|*.bin",
         &CCalibrationDlg::descriptorFile},
        {CCalibrationDlg::IDC_BROWSE_WRITE, "Open calibration file", true, calibration, &CCalibrationDlg::writeFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        dialogs_.fileRequests.clear();
        // The first four letters of the title give Save.bin or Open.bin. Both save cases use the
        // same name but check different members.
        const std::string chosen = folder_.File(std::string(c.title).substr(0, 4) + ".bin");
        dialogs_.fileAnswers.push_back(chosen);
        Press(c.button);
        ASSERT_EQ(dialogs_.fileRequests.size(), 1u);
        EXPECT_EQ(dialogs_.fileRequests[0].title, c.title);
        EXPECT_EQ(dialogs_.fileRequests[0].open, c.open);
        EXPECT_EQ(dialogs_.fileRequests[0].filter, c.filter);
        // Reads the members back from the controls, so the comparison below tests the text shown
        // in the combo.
        Dlg().UpdateData(true);
        EXPECT_EQ(Dlg().*c.file, chosen);
    }
}

TEST_F(CalibrationDialog, WritesABlockFileAsHeaderAndChunks)
{
    const Bytes block = sensor_->CalibrationBlock();
    qpx_test::WriteBytes(folder_.File("new.bin"), Text(block));
    Dlg().writeFile = "new.bin";
    Press(CCalibrationDlg::IDC_WRITE);
    // Checked before events are pumped: the buttons must be off as soon as the upload has started,
    // not some time later.
    EXPECT_FALSE(Dlg().GetDlgItem(CCalibrationDlg::IDC_READ)->IsWindowEnabled())
        << testing::PrintToString(MessageTexts());
    EXPECT_FALSE(Dlg().GetDlgItem(CCalibrationDlg::IDC_READ_TDES)->IsWindowEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Shown("Operation successful !"); }))
        << testing::PrintToString(MessageTexts());
    // The wire must hold the header made for this block size, then the unchanged block, and
    // nothing else.
    EXPECT_EQ(Wire(), updater::CalBlockUploader::Header(static_cast<std::uint32_t>(block.size())) + Text(block));
    EXPECT_EQ(sensor_->CalibrationBlock(), block);
    EXPECT_TRUE(Dlg().GetDlgItem(CCalibrationDlg::IDC_READ)->IsWindowEnabled());
}

TEST_F(CalibrationDialog, UploadFailures)
{
    struct Case {
        const char* name;
        std::string file;  // the file's bytes, or none to leave it missing
        usbio::SimConfirmation confirmation;
        const char* message;
    };
    const Bytes block = sensor_->CalibrationBlock();
    Bytes broken = block;
    // Flips all bits of the middle byte, so the size stays right and only the content is wrong.
    broken[broken.size() / 2] ^= 0xFF;
    // A null message means that the text is not compared; the caption must still be "Error".
    const Case cases[] = {
        {"an empty file", std::string(), usbio::SimConfirmation::Normal, "File is empty !"},
        {"a block the sensor refuses", Text(broken), usbio::SimConfirmation::Normal, nullptr},
        {"no confirmation", Text(block), usbio::SimConfirmation::Missing, "No response during timeout period !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        usbio::SimCalibrationFaults faults;
        faults.confirmation = c.confirmation;
        sensor_->SetCalibrationFaults(faults);
        qpx_test::WriteBytes(folder_.File("up.bin"), c.file);
        Dlg().writeFile = "up.bin";
        Press(CCalibrationDlg::IDC_WRITE);
        // Waits for whatever message comes first, since not every case has a known text to wait
        // for.
        ASSERT_TRUE(PumpUntil([&] { return !dialogs_.messages.empty(); }));
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        if (c.message != nullptr) {
            EXPECT_EQ(dialogs_.messages[0].text, c.message);
        }
        // Whatever went wrong, the sensor must still hold its original block.
        EXPECT_EQ(sensor_->CalibrationBlock(), block);
        // The next case can only press Write once this upload has fully ended.
        ASSERT_TRUE(PumpUntil([&] { return Dlg().GetDlgItem(CCalibrationDlg::IDC_WRITE)->IsWindowEnabled(); }));
    }
    // An empty file name does nothing visible.
    dialogs_.messages.clear();
    const std::size_t sent = Wire().size();
    Dlg().writeFile.clear();
    Press(CCalibrationDlg::IDC_WRITE);
    // Gives a late message the chance to appear before the test states that there is none.
    for (int i = 0; i < 10; ++i)
        ui::DoEvents();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(Wire().size(), sent);
}

// A sensor pulled out and plugged in again is a new device for the driver: the open window
// follows it, and what it reads and writes reaches the sensor there now.
TEST_F(CalibrationDialog, AfterTheSensorIsPluggedInAgainReadAndWriteReachIt)
{
    backend_.Remove(sensor_);
    // Lets the removal be noticed before the next sensor arrives, so that the two are not taken
    // for one.
    Pass(300);
    // From here on sensor_ still refers to the removed device, so the checks use the new one.
    const auto again = backend_.Attach(usbio::SimSensorSpec{});
    Pass(300);

    Bytes block = again->CalibrationBlock();
    qpx_test::WriteBytes(folder_.File("new.bin"), Text(block));
    Dlg().writeFile = "new.bin";
    Press(CCalibrationDlg::IDC_WRITE);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs_.messages.empty(); }));
    EXPECT_EQ(dialogs_.messages[0].text, "Operation successful !");
    // Checked before the read below, which would add its own command to the bytes received.
    EXPECT_EQ(Text(again->ReceivedBytes()),
              updater::CalBlockUploader::Header(static_cast<std::uint32_t>(block.size())) + Text(block));

    dialogs_.messages.clear();
    Dlg().readFile = "back.bin";
    Press(CCalibrationDlg::IDC_READ);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs_.messages.empty(); }));
    EXPECT_EQ(dialogs_.messages[0].text, "Operation successful !");
    EXPECT_EQ(qpx_test::ReadBytes(folder_.File("back.bin")), Text(block));
    EXPECT_TRUE(ReadAndWriteEnabled());
}

// A removal ends a read or an upload under way at once, with the driver's text for it, and
// leaves Read and Write usable; nothing waits for a confirmation that cannot come.
TEST_F(CalibrationDialog, ARemovalEndsAReadOrAnUploadAtOnce)
{
    struct Case {
        const char* name;
        std::int32_t button;
    };
    const Bytes block = sensor_->CalibrationBlock();
    qpx_test::WriteBytes(folder_.File("up.bin"), Text(block));
    // Both rounds use the same faults: the missing confirmation holds up the upload, and the
    // emptied replies hold up the read.
    for (const Case c : {Case{"read", CCalibrationDlg::IDC_READ}, Case{"upload", CCalibrationDlg::IDC_WRITE}}) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // The sensor takes the command and answers nothing.
        usbio::SimCalibrationFaults faults;
        faults.confirmation = usbio::SimConfirmation::Missing;
        faults.replyFilter = [](std::vector<usbio::SensorRecordBytes>& records) { records.clear(); };
        sensor_->SetCalibrationFaults(faults);
        Dlg().readFile = "in.bin";
        Dlg().writeFile = "up.bin";
        Press(c.button);
        Pass(1000);
        // After a second the transfer must still be waiting in silence; otherwise the removal
        // would not be what ends it.
        ASSERT_FALSE(ReadAndWriteEnabled());
        ASSERT_TRUE(dialogs_.messages.empty());

        backend_.Remove(sensor_);
        Pass(100);
        // Within 100 ms of the removal there must be exactly one message, so the error is neither
        // delayed nor reported twice.
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, "Error code 0xE000100A: Device is removed.");
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        EXPECT_TRUE(ReadAndWriteEnabled());
        // Nothing else follows: no time-out for the transfer that ended.
        Pass(11000);
        EXPECT_EQ(dialogs_.messages.size(), 1u);

        // The next round needs a working device, and it sets its faults on the one stored here.
        sensor_ = backend_.Attach(usbio::SimSensorSpec{});
        Pass(300);
    }
}

TEST_F(CalibrationDialog, ClosingKeepsTheAutoCloseFlagAsTheOnlyAnswer)
{
    // Closes the calibration window by its cancel command.
    Dlg().SendMessage(mfc::WM_COMMAND, mfc::IDCANCEL);
    EXPECT_FALSE(Dlg().HasWindow());
    // Lets anything the closing has posted run, so that an exit of the console caused by it would
    // show below.
    for (int i = 0; i < 5; ++i)
        ui::DoEvents();
    EXPECT_EQ(console_->ExitCode(), 0);
    // Only the calibration window goes away; the console window stays open.
    EXPECT_TRUE(console_->HasWindow());
}

}  // namespace
