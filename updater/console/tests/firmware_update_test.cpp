// The firmware update dialog against the simulated sensor and its boot loader, on the virtual
// clock: a whole run (requests, log, image), the mode that skips erasing, the command line
// (UPDATE, AUTOCLOSE, QUERY), the default file, files that are refused (no image, a FIFO),
// missing and extra sensors, every boot-loader fault and time-out, Abort, Escape, the busy
// state of the window, and its stored state.
#include "console_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qpx_test/eventually.h"
#include "ui/control.h"
#include "usbio/usbio.h"
#include "win/registry.h"

namespace {

using consoletest::ChildTest;
using updater::CFenwoldDlg;
using updater::CFirmwareUpdateDlg;
using Child = CFenwoldDlg::Child;

constexpr std::uint32_t kWaitCursorResource = 113;

// The checksum the boot loader is told, worked out bit by bit: the reflected CRC-32 of
// 0xEDB88320 from 0xFFFFFFFF, not inverted at the end.
std::uint32_t BitwiseChecksum(const std::string& bytes)
{
    // An empty input returns this start value. For the single byte 0xFF the xor gives 0xFFFFFF00;
    // its eight low bits are zero, so eight plain shifts follow and the result is 0x00FFFFFF.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // The cast comes first because char may be signed: a byte of 0x80 or more would otherwise
        // widen to 0xFFFFFFxx and change the upper bits too.
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Reads a little-endian number of up to four bytes, beginning with its highest byte. The bytes 2C
// 01 with size 2 give first 0x01, then 0x012C, which is 300. The caller must keep offset plus size
// within the string.
std::uint32_t Le(const std::string& bytes, std::size_t offset, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
}

// A window that counts the record messages the device posts to it.
class InertOwner final : public ui::Window {
public:
    InertOwner() : ui::Window("owner") {}
    int records = 0;
    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // The message is counted and then still handled by default, so the window does nothing
        // else with the records.
        if (msg == fenwold::WM_SENSOR_RECORDS)
            ++records;
        return DefWindowProc(msg, wParam, lParam);
    }
};

// Each test gets its own registry store and its own copy of the sample firmware in the test
// folder. sample_ keeps the bytes in memory, so tests can derive changed files and expected
// requests from them. The clock stands still unless Pass moves it, while the device's writer
// thread runs in real time; Settle brings the two together.
class FirmwareUpdateTest : public ChildTest {
protected:
    explicit FirmwareUpdateTest(std::vector<usbio::SimSensorSpec> sensors = {usbio::SimSensorSpec{}})
        : ChildTest(std::move(sensors))
    {
        // Time passes only as the test says.
        loop_->SetIdleJump(false);
        win::SetRegistryStorePath(folder_.File("registry"));
        sample_ = qpx_test::ReadBytes(QPX_SAMPLE_FIRMWARE);
        // The name is in capitals because the command line turns its path into capitals before the
        // file is looked up.
        qpx_test::WriteBytes(folder_.File("SAMPLE.QPX"), sample_);
    }
    ~FirmwareUpdateTest() override
    {
        console_.reset();  // before the registry store goes
        win::SetRegistryStorePath("");
    }

    // The console started with the command line; the update dialog open (by it, or by its button).
    CFirmwareUpdateDlg& Open(const std::string& commandLine = {})
    {
        OpenChild(commandLine, Child::FirmwareUpdate);
        return Dialog();
    }
    CFirmwareUpdateDlg& Dialog() { return console_->FirmwareUpdate(); }

    // Time passes in 100 ms steps; a writer thread that runs is let finish first.
    void Pass(std::uint32_t ms)
    {
        // Time moves in whole steps, so 250 would become 300 ms. Settling comes before each step:
        // otherwise the virtual clock could run past a time-out while the real thread is still
        // writing. The pump after the step runs the timers that have become due.
        for (std::uint32_t t = 0; t < ms; t += 100) {
            Settle();
            clock_.Advance(100);
            ui::DoEvents();
        }
    }
    void Settle()
    {
        // This waits in real time and leaves the virtual clock alone.
        EXPECT_TRUE(qpx_test::Eventually([&] { return !Device().IsWriting(); }));
        ui::DoEvents();
    }
    // Runs until the dialog is idle again (or the bound passed); the time it took.
    std::uint32_t RunToEnd(std::uint32_t boundMs = 30000)
    {
        std::uint32_t t = 0;
        // HasWindow is asked first, because with AUTOCLOSE the window can go away in the middle of
        // the run. Reaching the bound is not reported as a failure; callers check the state or the
        // time returned, which is a multiple of 100.
        while (Dialog().HasWindow() && Dialog().GetState() != CFirmwareUpdateDlg::kIdle && t < boundMs) {
            Pass(100);
            t += 100;
        }
        Settle();
        return t;
    }
    void Click(std::int32_t id) { Item(Dialog(), id).UserClick(); }
    // Returns at once if the state is already reached. The state is looked at once per 100 ms, so
    // one that comes and goes within a single step is not noticed.
    bool RunUntilState(std::uint32_t state, std::uint32_t boundMs = 30000)
    {
        for (std::uint32_t t = 0; t < boundMs && Dialog().GetState() != state; t += 100)
            Pass(100);
        return Dialog().GetState() == state;
    }

    // No console, no messages, and one new sensor with these boot-loader faults and timing.
    std::shared_ptr<usbio::SimulatedSensor> FreshSensor(const usbio::SimBootFaults& faults,
                                                        const usbio::SimBootTiming& timing = {})
    {
        // The console goes before its sensors, so that no open dialog reacts to their removal.
        console_.reset();
        dialogs_.messages.clear();
        // Removing the first entry moves the next one to the front, so the loop ends with an empty
        // backend and the new sensor becomes the first.
        while (backend_.SensorCount() > 0)
            backend_.Remove(backend_.Sensor(0));
        const auto sensor = backend_.Attach(usbio::SimSensorSpec{});
        // Faults and timing are in place before events are pumped and before a console is opened,
        // as a run given on the command line starts at once.
        sensor->SetBootFaults(faults);
        sensor->SetBootTiming(timing);
        ui::DoEvents();
        return sensor;
    }

    // Leaves out the in requests: the number of status polls depends on timing, while the out
    // requests have a fixed order. The list covers the whole life of the sensor and not just the
    // last run.
    std::vector<usbio::SimVendorRequest> OutRequests()
    {
        std::vector<usbio::SimVendorRequest> out;
        for (const auto& r : Sensor()->VendorRequests())
            if (!r.in)
                out.push_back(r);
        return out;
    }
    std::string Image() const
    {
        // Bytes 8 and 9 of the file hold the header's length, and the image is everything after
        // it. With 300 there, the image begins at byte 300.
        const auto headerLength = Le(sample_, 8, 2);
        return sample_.substr(headerLength);
    }
    std::string WithModeWord(std::uint32_t mode)
    {
        // Writes the mode little-endian into bytes 232 to 235, so mode 2 becomes 02 00 00 00. The
        // other bytes stay as in the sample.
        std::string bytes = sample_;
        for (int i = 0; i < 4; ++i)
            bytes[232 + static_cast<std::size_t>(i)] = static_cast<char>((mode >> (8 * i)) & 0xFF);
        return bytes;
    }

    std::string sample_;
};

TEST_F(FirmwareUpdateTest, AWholeRunSendsTheAnnouncedImageThroughEveryPhaseAndResetsTheSensor)
{
    // Without QUERY the run has already begun when Open returns, which is why the state is checked
    // before any time passes.
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    EXPECT_EQ(Dialog().GetState(), CFirmwareUpdateDlg::kBootLoaderRequested);
    EXPECT_TRUE(dlg.IsBusy());
    std::int32_t highestInDownload = -1;
    std::uint32_t t = 0;
    // The same loop as RunToEnd, written out here so that the progress can be read between the
    // steps.
    while (dlg.GetState() != CFirmwareUpdateDlg::kIdle && t < 30000) {
        if (dlg.GetState() == CFirmwareUpdateDlg::kDownloading)
            highestInDownload = std::max(highestInDownload, dlg.ShownProgress());
        Pass(100);
        t += 100;
    }
    Settle();
    // While the download lasts, the progress shown may not go beyond 30.
    EXPECT_LE(highestInDownload, 30);

    EXPECT_EQ(dlg.LogText(), "Activating bootloader ...\r\nWriting file ...\r\nWriting finished\r\nChecksum OK\r\n"
                             "Erasing ...\r\nErasing finished\r\nProgramming ...\r\nProgramming finished\r\n"
                             "Burnlift successfully finished !\r\nResetting device...\r\n"
                             "Device <QPX-W83> serial <100001> is active\r\n");
    EXPECT_TRUE(dialogs_.messages.empty());

    const std::string image = Image();
    const auto size = static_cast<std::uint32_t>(image.size());
    const std::uint32_t crc = BitwiseChecksum(image);
    const std::uint32_t a = Le(sample_, 12, 4);
    const std::uint32_t b = Le(sample_, 16, 4);
    // A request's value has 16 bits, so each 32-bit number is sent in two halves, the low one
    // first. A size of 0x00012345 would go as 0x2345 with index 1 and then 0x0001 with index 2.
    const auto lo = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    const auto hi = [](std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); };
    // The comparison fixes the order as well as the values: the boot loader request, the
    // parameters as request 2, then 3/64, the acceptance 3/65, and the reset last. The file's
    // words at 12 and 16 go unchanged under indexes 48 to 51. The low byte of the mode word goes
    // under index 16, cast through an unsigned byte so that it is not sign-extended.
    const std::vector<usbio::SimVendorRequest> expected = {
        {false, 0, 0, 1, 0},
        {false, 2, lo(size), 1, 0}, {false, 2, hi(size), 2, 0}, {false, 2, lo(crc), 32, 0}, {false, 2, hi(crc), 33, 0},
        {false, 2, lo(a), 48, 0},   {false, 2, hi(a), 49, 0},   {false, 2, lo(b), 50, 0},   {false, 2, hi(b), 51, 0},
        {false, 2, static_cast<std::uint16_t>(static_cast<std::uint8_t>(sample_[232])), 16, 0},
        {false, 3, 0, 64, 0},
        {false, 3, 0, 65, 0},
        {false, 1, 0, 0, 0},
    };
    EXPECT_EQ(OutRequests(), expected);
    // The sensor hands out unsigned bytes while the file is kept as a string, so the image is
    // copied into a matching type for the comparison.
    const std::vector<std::uint8_t> imageBytes(image.begin(), image.end());
    EXPECT_EQ(Sensor()->FlashedImage(), imageBytes);
    EXPECT_EQ(Sensor()->FlashCount(), 1);
    Pass(300);
    EXPECT_EQ(Sensor()->RunMode(), usbio::SimulatedSensor::Mode::Application);

    // Ready for another run; the window stays open without AUTOCLOSE.
    EXPECT_TRUE(dlg.HasWindow());
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_TRUE(Item(dlg, CFirmwareUpdateDlg::IDC_START).Enabled());
    EXPECT_FALSE(Item(dlg, CFirmwareUpdateDlg::IDC_ABORT).Enabled());
}

TEST_F(FirmwareUpdateTest, TheFileFoundIgnoringCaseIsTheFileSent)
{
    // The command line upper-cases the path; the file lies in lower case.
    std::filesystem::create_directory(folder_.File("fw"));
    qpx_test::WriteBytes(folder_.File("fw/sample.qpx"), sample_);
    CFirmwareUpdateDlg& dlg = Open("UPDATE=fw/sample.qpx");
    // The dialog keeps showing the path in capitals although the file on disk has another
    // spelling. That the right file was found is proved by the image that arrives in the sensor.
    EXPECT_EQ(dlg.FileName(), "FW/SAMPLE.QPX");
    RunToEnd();
    EXPECT_TRUE(dialogs_.messages.empty());
    const std::string image = Image();
    EXPECT_EQ(Sensor()->FlashedImage(), std::vector<std::uint8_t>(image.begin(), image.end()));
}

TEST_F(FirmwareUpdateTest, WhileBusyTheWaitCursorShowsTheCloseBoxIsGoneAndOnlyAbortAndEscapeWork)
{
    // QUERY keeps the run from starting, so the idle window can be examined first and the fault
    // set in time.
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_TRUE(dlg.UiWindow()->HasCloseBox());
    // A sensor that ignores the boot loader request keeps the run waiting. As the clock does not
    // move in this test, the dialog stays busy until it is aborted.
    Sensor()->SetBootFaults({.arrival = usbio::SimBootArrival::Ignored});
    Click(CFirmwareUpdateDlg::IDC_START);
    ASSERT_TRUE(dlg.IsBusy());
    EXPECT_EQ(mfc::CursorResourceId(mfc::GetCursor()), kWaitCursorResource);
    EXPECT_EQ(uiDialogs_->ScreenPointer(), ui::kPointerHourglass);
    EXPECT_FALSE(dlg.UiWindow()->HasCloseBox());
    EXPECT_FALSE(dlg.UiWindow()->UserClose());
    // The ids come from different enumerations, so each is converted to the same type for the
    // list.
    for (const std::int32_t id : {std::int32_t{CFirmwareUpdateDlg::IDC_START}, std::int32_t{mfc::IDOK},
                                  std::int32_t{CFirmwareUpdateDlg::IDC_FILE}, std::int32_t{CFirmwareUpdateDlg::IDC_BROWSE}})
        EXPECT_FALSE(Item(dlg, id).Enabled()) << id;
    EXPECT_TRUE(Item(dlg, CFirmwareUpdateDlg::IDC_ABORT).Enabled());
    // The console's window is disabled for as long as the run lasts; each way of ending it below
    // must enable it again.
    EXPECT_FALSE(console_->IsWindowEnabled());

    Click(CFirmwareUpdateDlg::IDC_ABORT);
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_TRUE(dlg.UiWindow()->HasCloseBox());
    EXPECT_EQ(uiDialogs_->ScreenPointer(), ui::kPointerDefault);
    EXPECT_TRUE(console_->IsWindowEnabled());

    // Abort, then Start again; Escape ends the run and the window.
    Click(CFirmwareUpdateDlg::IDC_START);
    ASSERT_TRUE(dlg.IsBusy());
    EXPECT_TRUE(dlg.UiWindow()->UserKeyDown(ui::kKeyEscape, 0));
    ui::DoEvents();
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_TRUE(console_->IsWindowEnabled());
}

TEST_F(FirmwareUpdateTest, ModeWordTwoGoesFromTheDownloadStraightToManifestation)
{
    // The file is replaced before the console opens, because the command line starts the run and
    // reads the file at once.
    qpx_test::WriteBytes(folder_.File("SAMPLE.QPX"), WithModeWord(2));
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    RunToEnd();
    EXPECT_EQ(dlg.LogText(), "Activating bootloader ...\r\nWriting file ...\r\nWriting finished\r\nChecksum OK\r\n"
                             "Burnlift successfully finished !\r\nResetting device...\r\n"
                             "Device <QPX-W83> serial <100001> is active\r\n");
    // The mode word arrives as boot parameter 16. The image is still flashed once, though the log
    // shows neither erasing nor programming.
    EXPECT_EQ(Sensor()->BootParameters()[16], 2);
    EXPECT_EQ(Sensor()->FlashCount(), 1);
}

TEST_F(FirmwareUpdateTest, AutoCloseEndsTheProgramWithZeroAfterSuccessAndOneWhenAFailedRunIsClosed)
{
    Open("UPDATE=SAMPLE.QPX AUTOCLOSE");
    RunToEnd();
    ui::DoEvents();
    EXPECT_FALSE(console_->IsWindowVisible());
    EXPECT_EQ(console_->ExitCode(), 0);
    // The length is given because the text contains zero bytes; a plain literal would end at the
    // first of them.
    EXPECT_EQ(Ini().substr(0, 4), std::string("\x5c\0\0\0", 4));  // stored on the way out

    // The sensor stays and just the console is replaced. The second run fails by its checksum, so
    // its window must wait for OK before the program ends with 1.
    console_.reset();
    backend_.Sensor(0)->SetBootFaults({.crcMismatch = true});
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX AUTOCLOSE");
    RunToEnd();
    ui::DoEvents();
    EXPECT_TRUE(dlg.HasWindow());  // a failed run stays open
    EXPECT_NE(dlg.LogText().find("Burnlift timeout occurred !"), std::string::npos);
    Click(mfc::IDOK);
    ui::DoEvents();
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_EQ(console_->ExitCode(), 1);
}

TEST_F(FirmwareUpdateTest, QueryWaitsForStartAndASuccessfulRunStaysOpen)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX AUTOCLOSE QUERY");
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_EQ(dlg.FileName(), "SAMPLE.QPX");
    EXPECT_EQ(dlg.LogText(), "");
    // A whole second in which nothing is sent shows that the run really waits for Start and is not
    // merely late.
    Pass(1000);
    EXPECT_TRUE(OutRequests().empty());
    Click(CFirmwareUpdateDlg::IDC_START);
    RunToEnd();
    ui::DoEvents();
    EXPECT_EQ(Sensor()->FlashCount(), 1);
    // With QUERY the window stays open after success even though AUTOCLOSE is given as well.
    EXPECT_TRUE(dlg.HasWindow());
    EXPECT_EQ(console_->ExitCode(), 0);

    // A second update right after the first.
    Pass(1000);
    Click(CFirmwareUpdateDlg::IDC_START);
    RunToEnd();
    EXPECT_EQ(Sensor()->FlashCount(), 2);
    EXPECT_NE(dlg.LogText().find("Burnlift successfully finished !"), std::string::npos);
}

TEST_F(FirmwareUpdateTest, WithoutAFileTheRegistryFolderGivesThePatternAndNothingStarts)
{
    win::HKEY key = 0;
    ASSERT_EQ(win::RegCreateKey(win::HKEY_CLASSES_ROOT, "QPX.FirmwareFile\\Srcdir", &key), 0);
    const char folder[] = "C:\\Firmware";
    // The size includes the closing zero of the text, as a REG_SZ value should.
    ASSERT_EQ(win::RegSetValueEx(key, nullptr, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(folder), sizeof folder), 0);
    win::RegCloseKey(key);
    CFirmwareUpdateDlg& dlg = Open("UPDATE");
    // The folder from the registry and the pattern are joined with a backslash. The log names just
    // the part after the last backslash.
    EXPECT_EQ(dlg.FileName(), "C:\\Firmware\\*.qpx");
    EXPECT_EQ(dlg.LogText(), "Click 'Start' to write '*.qpx'\r\n");
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
}

TEST_F(FirmwareUpdateTest, WithoutTheRegistryKeyThePatternStandsAlone)
{
    // The registry store of each test is new, so the key does not exist here. The folder is then
    // empty, but the separator before the pattern remains.
    CFirmwareUpdateDlg& dlg = Open();
    EXPECT_EQ(dlg.FileName(), "\\*.qpx");
    EXPECT_EQ(dlg.LogText(), "Click 'Start' to write '*.qpx'\r\n");
}

TEST_F(FirmwareUpdateTest, AnUnpluggedSensorIsNoDeviceAndNothingIsSent)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    // The console was connected when it opened; the sensor goes while the dialog is idle. The pump
    // delivers the device change before Start is clicked.
    backend_.Remove(Sensor());
    ui::DoEvents();
    Click(CFirmwareUpdateDlg::IDC_START);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_NE(dlg.LogText().find("No device attached !\r\n"), std::string::npos);
    EXPECT_FALSE(dlg.IsBusy());
}

TEST_F(FirmwareUpdateTest, AFileWithoutImageIsRefusedBeforeTheBootLoaderIsAsked)
{
    // The sample's header alone, and 300 bytes whose header says the image begins at byte 300.
    const std::size_t headerLength = Le(sample_, 8, 2);
    // In both files the image would begin exactly where the file ends, so it has no bytes. 300 is
    // 0x012C, stored with the low byte first: 0x2C at offset 8 and 0x01 at offset 9.
    std::string imageAtTheEnd = sample_.substr(0, 300);
    imageAtTheEnd[8] = static_cast<char>(300 & 0xFF);
    imageAtTheEnd[9] = static_cast<char>(300 >> 8);
    for (const std::string& bytes : {sample_.substr(0, headerLength), imageAtTheEnd}) {
        SCOPED_TRACE(bytes.size());
        console_.reset();
        dialogs_.messages.clear();
        qpx_test::WriteBytes(folder_.File("EMPTY.QPX"), bytes);
        CFirmwareUpdateDlg& dlg = Open("UPDATE=EMPTY.QPX AUTOCLOSE");
        // AUTOCLOSE is set and a second passes, so a run that began late or a window that closed
        // by itself would be noticed.
        Pass(1000);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Not a valid QPX file !"});
        EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
        EXPECT_FALSE(dlg.IsBusy());
        EXPECT_TRUE(dlg.HasWindow());  // a refused file is no success
        EXPECT_TRUE(OutRequests().empty());
        EXPECT_TRUE(Sensor()->BootImage().empty());
        EXPECT_EQ(Sensor()->FlashCount(), 0);
        EXPECT_EQ(Sensor()->RunMode(), usbio::SimulatedSensor::Mode::Application);
    }
}

// A FIFO named as the firmware file would hold the first open for ever. Should that happen, a
// watchdog opens the other end after a while, so the test fails instead of hanging.
TEST_F(FirmwareUpdateTest, AFifoAsTheFileIsRefusedWithTheFileErrorAndNothingIsSent)
{
    const std::string fifo = folder_.File("PIPE.QPX");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<void> opened;
    // The thread takes over the future and waits up to ten seconds of real time, independent of
    // the virtual clock. It returns quietly once the test reports that Open came back.
    std::thread watchdog([&fifo, done = opened.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        ADD_FAILURE() << "the dialog waits in open";
        // Opening the write end lets a reader that waits in open go on. With O_NONBLOCK the call
        // fails at once if there is no reader, so the watchdog cannot hang itself, and there is
        // then nothing to close.
        const int other = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (other >= 0)
            ::close(other);
    });
    CFirmwareUpdateDlg& dlg = Open("UPDATE=PIPE.QPX AUTOCLOSE");
    // Must come before the join; otherwise the join would last the full ten seconds and the
    // watchdog would report a failure.
    opened.set_value();
    watchdog.join();
    Pass(1000);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{fifo + ": not a regular file"});
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_TRUE(dlg.HasWindow());
    EXPECT_TRUE(OutRequests().empty());
    EXPECT_EQ(Sensor()->FlashCount(), 0);
}

class NoSensorUpdateTest : public FirmwareUpdateTest {
protected:
    NoSensorUpdateTest() : FirmwareUpdateTest({}) {}
};

TEST_F(NoSensorUpdateTest, NoSensorIsReportedAtOpeningAndAtStart)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    EXPECT_EQ(dlg.LogText(), "No device attached !\r\n");
    Click(CFirmwareUpdateDlg::IDC_START);
    // Opening has already written the line once. Start adds a second one, which shows that it
    // looks for a sensor again and does not clear the log in this case.
    EXPECT_EQ(dlg.LogText(), "No device attached !\r\nNo device attached !\r\n");
    EXPECT_FALSE(dlg.IsBusy());
}

class TwoSensorUpdateTest : public FirmwareUpdateTest {
protected:
    // The second sensor has the same name as the first and another serial number, so the list in
    // the message can tell them apart by the serial number alone.
    TwoSensorUpdateTest() : FirmwareUpdateTest({usbio::SimSensorSpec{}, {"QPX-W83", "100002", ""}}) {}
};

TEST_F(TwoSensorUpdateTest, StartListsTheSensorsAndDoesNothingElse)
{
    // Connecting asks which sensor to use.
    loop_->SetModalHook([](ui::Window& w) { w.UserClose(); });
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    // Drops whatever the connecting may have shown, so that the one message checked below comes
    // from Start.
    dialogs_.messages.clear();
    Click(CFirmwareUpdateDlg::IDC_START);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Too many sensors attached");
    EXPECT_EQ(dialogs_.messages[0].text, "Following sensors found: \nQPX-W83;100001\nQPX-W83;100002\n"
                                         "Burnlift cannot handle more than one attached sensor.\n"
                                         "Please detach all sensors except the one to be updated !");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK);
    EXPECT_EQ(dlg.SensorCount(), 2);
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_TRUE(OutRequests().empty());
}

// A boot loader fault, what the run's log and message boxes show, and how long it took.
struct FaultCase {
    const char* name;
    usbio::SimBootFaults faults;
    const char* logEnd;   // the log ends with this
    const char* message;  // the one message box, or "" for none
    bool flashed;
    std::uint32_t minMs;  // the run lasted at least this long
    std::uint32_t maxMs;  // and at most this
};

TEST_F(FirmwareUpdateTest, EachBootLoaderFaultEndsTheRunAsItShould)
{
    using usbio::SimBootArrival;
    // The time limits show what ended the run. Cases of about 10000 ms ran into the ten-second
    // time-out, with some slack for the 100 ms steps, while a failed download status must end
    // within 400 ms. Busy times of 9 and 12 seconds lie on either side of the limit. Errors in the
    // erase, program and manifestation phases are expected in the log alone, without a message
    // box.
    const FaultCase cases[] = {
        {"boot loader never comes", {.arrival = SimBootArrival::Ignored}, "Activating bootloader ...\r\nBurnlift timeout occurred !\r\n",
         "Burnlift timeout occurred !", false, 10000, 10600},
        {"boot loader gone for good", {.arrival = SimBootArrival::Gone}, "Burnlift timeout occurred !\r\n",
         "Burnlift timeout occurred !", false, 10000, 10600},
        {"download status fails", {.downloadFails = true}, "Writing file ...\r\n",
         "Error in download status request occurred", false, 0, 400},
        {"busy 9 s, then done", {.busyMs = 9000}, "Burnlift successfully finished !\r\nResetting device...\r\nDevice <QPX-W83> serial <100001> is active\r\n", "", true, 9000, 30000},
        {"busy past 10 s", {.busyMs = 12000}, "Timeout in download status request occurred !\r\n",
         "Timeout in download status request occurred !", false, 10000, 10500},
        {"checksum mismatch", {.crcMismatch = true}, "Checksum erroneous\r\nBurnlift timeout occurred !\r\n",
         "Burnlift timeout occurred !", false, 9900, 10600},
        {"erase fails", {.failingPhase = 1}, "Erase error occurred !\r\nError in Burnlift occurred !\r\n", "", false, 0, 30000},
        {"programming fails", {.failingPhase = 2}, "Program error occurred !\r\nError in Burnlift occurred !\r\n", "", false,
         0, 30000},
        {"manifestation fails", {.failingPhase = 4}, "Manifestation error occurred !\r\nError in Burnlift occurred !\r\n", "",
         false, 0, 30000},
        {"progress above 100", {.progressAnswer = 150}, "Erasing ...\r\n" "Burnlift successfully finished !\r\nResetting device...\r\nDevice <QPX-W83> serial <100001> is active\r\n", "", false, 0, 1000},
        {"start and reset report not responding", {.leaveBusStatus = usbio::kStatusDeviceNotResponding},
         "Burnlift successfully finished !\r\nResetting device...\r\nDevice <QPX-W83> serial <100001> is active\r\n", "", true, 0, 30000},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sensor for each case keeps a fault, a flash count or a boot loader state from
        // reaching the next one.
        const auto sensor = FreshSensor(c.faults);
        CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
        const std::uint32_t took = RunToEnd();
        const std::string log = dlg.LogText();
        const std::string end = c.logEnd;
        // Compares the end of the log. The minimum keeps the unsigned subtraction from wrapping
        // round when the log is shorter than the expected text; then the whole log is compared and
        // printed.
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), end.size())), end) << log;
        if (*c.message == '\0') {
            EXPECT_TRUE(dialogs_.messages.empty()) << (dialogs_.messages.empty() ? "" : dialogs_.messages[0].text);
        } else {
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(dialogs_.messages[0].text, c.message);
            EXPECT_EQ(dialogs_.messages[0].caption, "Error");
            EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        }
        // The sensor is new, so its count shows directly whether this run flashed it.
        EXPECT_EQ(sensor->FlashCount(), c.flashed ? 1 : 0);
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        EXPECT_FALSE(dlg.IsBusy());
        EXPECT_TRUE(dlg.HasWindow());
    }
}

TEST_F(FirmwareUpdateTest, AFailingStatusRequestWhileErasingEndsTheRunWithTheDevicesErrorText)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    ASSERT_TRUE(RunUntilState(CFirmwareUpdateDlg::kErasing));
    // From here on the erase status, in request 5 with index 1, fails. The fault is set after the
    // phase has begun, so the steps before it run normally.
    Sensor()->SetRequestFault(true, 5, 1, usbio::kStatusStallPid);
    // Long enough for another status poll and far below ten seconds, so the run can end here by
    // the error and not by the time-out.
    Pass(600);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
    // Just the beginning is fixed, because the driver's own text follows it. The log must contain
    // the very text that the box showed.
    EXPECT_EQ(dialogs_.messages[0].text.rfind("Error in sending vendor in request; ", 0), 0u) << dialogs_.messages[0].text;
    EXPECT_NE(dlg.LogText().find(dialogs_.messages[0].text), std::string::npos);
    EXPECT_EQ(Sensor()->FlashCount(), 0);
}

TEST_F(FirmwareUpdateTest, WithAutoCloseAnUnansweredPhaseEndsByTheTimeOutAndTheWindowStays)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX AUTOCLOSE");
    ASSERT_TRUE(RunUntilState(CFirmwareUpdateDlg::kProgramming));
    // The programming status, index 2, fails while the progress, index 3, is still answered.
    // Unlike the run without AUTOCLOSE above, the failed request does not end this run at once.
    Sensor()->SetRequestFault(true, 5, 2, usbio::kStatusStallPid);
    // The two waits lie on either side of the ten-second limit: after 9.5 seconds the phase must
    // still be open, after 10.5 seconds it must be over.
    Pass(9500);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kProgramming);  // answers of the progress alone keep nothing alive
    Pass(1000);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_NE(dlg.LogText().find("Burnlift timeout occurred !\r\n"), std::string::npos);
    ui::DoEvents();
    EXPECT_TRUE(dlg.HasWindow());
    EXPECT_TRUE(console_->HasWindow());
}

TEST_F(FirmwareUpdateTest, ASensorVanishingWhileErasingEndsTheRun)
{
    Sensor()->SetBootFaults({.vanishDuringErase = true});
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    RunToEnd(20000);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
    EXPECT_FALSE(dlg.IsBusy());
    // How many boxes appear is left open. The list must hold one before back() is used.
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().caption, "Error");
    EXPECT_EQ(Sensor()->FlashCount(), 0);
}

// A sensor pulled out while the image is written or while it manifests ends the run as soon as
// the device change comes, with the driver's text for a removal, as erasing and programming do;
// no wait runs on to its time-out.
TEST_F(FirmwareUpdateTest, ASensorRemovedWhileWritingOrManifestingEndsTheRunAtOnce)
{
    struct Case {
        const char* name;
        usbio::SimBootFaults faults;
        usbio::SimBootTiming timing;
        std::uint32_t state;
    };
    // Both cases stay in their state for 20 seconds, much longer than the test watches them. In
    // the second, erasing and programming take 100 ms each so that manifestation is reached
    // quickly.
    const Case cases[] = {
        {"writing: the download status answers busy", {.busyMs = 20000}, {}, CFirmwareUpdateDlg::kDownloading},
        {"manifestation", {}, {.eraseMs = 100, .programMs = 100, .manifestMs = 20000}, CFirmwareUpdateDlg::kManifesting},
    };
    const std::string removedText = "Error code 0xE000100A: Device is removed.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sensor = FreshSensor(c.faults, c.timing);
        CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
        ASSERT_TRUE(RunUntilState(c.state));
        // A second without change shows that the phase is waiting, so the end that follows is
        // caused by the removal.
        Pass(1000);
        ASSERT_EQ(dlg.GetState(), c.state);

        backend_.Remove(sensor);
        // A single step must be enough for the device change to end the run.
        Pass(100);
        EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kIdle);
        EXPECT_FALSE(dlg.IsBusy());
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, removedText);
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        const std::string log = dlg.LogText();
        EXPECT_NE(log.find(removedText + "\r\n"), std::string::npos) << log;
        // Nothing of the run is left to time out.
        Pass(11000);
        EXPECT_EQ(dialogs_.messages.size(), 1u);
        // Leaving out the first letter finds both "timeout" and "Timeout", which the dialog's
        // messages both use.
        EXPECT_EQ(dlg.LogText().find("imeout"), std::string::npos) << dlg.LogText();
        // The shared pointer keeps the sensor readable after the backend has removed it.
        EXPECT_EQ(sensor->FlashCount(), 0);
    }
}

TEST_F(FirmwareUpdateTest, ASecondSensorArrivingMidRunIsOnlyLoggedAndListedAfterTheRun)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    ASSERT_TRUE(RunUntilState(CFirmwareUpdateDlg::kErasing));
    backend_.Attach({"QPX-W30", "7", ""});
    // Once idle, the sensor coming back from its reset makes the device ask which one to use.
    int selections = 0;
    // Counts the selection windows and closes each one, since an open modal window would stop the
    // test.
    loop_->SetModalHook([&](ui::Window& w) {
        ++selections;
        w.UserClose();
    });
    Pass(200);
    EXPECT_EQ(Device().GetDeviceCount(), 1);  // no rescan while the sensor is busy
    RunToEnd();
    EXPECT_EQ(Sensor()->FlashCount(), 1);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_NE(dlg.LogText().find("Burnlift successfully finished !"), std::string::npos);
    // After the run the reset sensor comes back. The device then scans again, finds both sensors
    // and asks for a choice, so the count rises from 1 to 2.
    Pass(300);
    EXPECT_EQ(Device().GetDeviceCount(), 2);
    EXPECT_GT(selections, 0);
}

TEST_F(FirmwareUpdateTest, AChecksumMismatchSendsNeitherTheAcceptanceNorTheReset)
{
    Sensor()->SetBootFaults({.crcMismatch = true});
    Open("UPDATE=SAMPLE.QPX");
    RunToEnd();
    // Request 3 with index 65 is the acceptance and request 1 the reset. The request with index 64
    // is not judged here.
    for (const auto& r : OutRequests()) {
        EXPECT_FALSE(r.request == 3 && r.index == 65);
        EXPECT_NE(r.request, 1);
    }
}

TEST_F(FirmwareUpdateTest, ALateBootLoaderIsWrittenWhenItArrives)
{
    Sensor()->SetBootFaults({.arrival = usbio::SimBootArrival::HeldBack});
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX");
    // Eight seconds is below the ten-second limit, so the run must still be waiting. If it is not,
    // both logs are printed to show why.
    Pass(8000);
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kBootLoaderRequested) << dlg.LogText() << Device().TakeLogText();
    backend_.ReleaseBootLoader(Sensor());
    RunToEnd();
    EXPECT_EQ(Sensor()->FlashCount(), 1);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FirmwareUpdateTest, ASensorAlreadyInItsBootLoaderIsFlashedAtOnce)
{
    // An earlier run left the sensor in its boot loader, which answers no device-info request:
    // a file that checks the vendor id alone.
    std::string vendorOnly = sample_;
    // Bytes 10 and 11 form a 16-bit little-endian number, so this writes the value 1.
    vendorOnly[10] = 0x01;
    vendorOnly[11] = 0x00;
    qpx_test::WriteBytes(folder_.File("SAMPLE.QPX"), vendorOnly);
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    Click(CFirmwareUpdateDlg::IDC_START);
    // Start has already sent the boot loader request when Abort is clicked. The dialog becomes
    // idle, but the sensor still changes to its boot loader.
    Click(CFirmwareUpdateDlg::IDC_ABORT);
    ui::DoEvents();
    ASSERT_EQ(Sensor()->RunMode(), usbio::SimulatedSensor::Mode::BootLoader);
    Settle();
    Click(CFirmwareUpdateDlg::IDC_START);
    // Checked directly after the click, before any time passes: the run skips the state in which
    // it waits for the boot loader.
    EXPECT_EQ(dlg.GetState(), CFirmwareUpdateDlg::kDownloading);
    RunToEnd();
    EXPECT_EQ(Sensor()->FlashCount(), 1);
    int bootLoaderRequests = 0;
    for (const auto& r : OutRequests())
        bootLoaderRequests += r.request == 0 ? 1 : 0;
    // The one request belongs to the aborted run. The second Start found the boot loader running
    // and must not have asked for it again.
    EXPECT_EQ(bootLoaderRequests, 1);
}

TEST_F(FirmwareUpdateTest, TheRunsDeviceLinesReachAnOpenLogWindow)
{
    Open("UPDATE=SAMPLE.QPX QUERY");
    console_->ShowDebugWindow();
    ASSERT_TRUE(console_->DebugWindow().HasWindow());
    Device().SetLogWindow(console_->DebugWindow().GetSafeHwnd());
    int logMessages = 0;
    // This handler takes the window's place for the log message and does not fetch the text. The
    // text therefore stays in the device, where TakeLogText finds it at the end.
    console_->DebugWindow().OnMessage(fenwold::WM_DEVICE_LOG, [&](mfc::WPARAM, mfc::LPARAM) {
        ++logMessages;
        return mfc::LRESULT{0};
    });
    Click(CFirmwareUpdateDlg::IDC_START);
    RunToEnd();
    EXPECT_GT(logMessages, 0);
    EXPECT_NE(Device().TakeLogText().find("Start file transfer"), std::string::npos);
}

TEST_F(FirmwareUpdateTest, AfterClosingTheDeviceNoLongerCallsTheDialog)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    Click(mfc::IDOK);
    ui::DoEvents();
    ASSERT_FALSE(dlg.HasWindow());
    // Another owner gets the records as messages.
    InertOwner owner;
    // Creates the window, so that it has a handle to give to the device.
    owner.Load();
    ASSERT_GT(Device().Connect(owner.Handle(), true), 0);
    Sensor()->QueueRecord({});
    // The record is read on the device's side and arrives as a posted message, so events are
    // pumped inside the condition; without that the count would stay at 0.
    EXPECT_TRUE(qpx_test::Eventually([&] {
        ui::DoEvents();
        return owner.records > 0;
    }));
    // The device lets go of the owner's handle before the window is destroyed at the end of the
    // test.
    Device().Disconnect(true);
}

TEST_F(FirmwareUpdateTest, HelpItemsAreInertFontAndColorChangeTheLogPanel)
{
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    const std::string before = dlg.LogText();
    // Sent as menu commands. Nothing may follow from them: no message box, no file dialog and no
    // change to the log.
    dlg.SendMessage(mfc::WM_COMMAND, CFirmwareUpdateDlg::ID_HELP_CONTENTS, 0);
    dlg.SendMessage(mfc::WM_COMMAND, CFirmwareUpdateDlg::ID_APP_ABOUT, 0);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(uiDialogs_->fileDialogs.empty());
    EXPECT_EQ(dlg.LogText(), before);

    uiDialogs_->AnswerColor(0x00C0FFC0u);
    Click(CFirmwareUpdateDlg::IDC_COLOR);
    EXPECT_EQ(dlg.StatePanel().Style().backColour, 0x00C0FFC0u);
    ui::FontChoice arial;
    arial.font.name = "Arial";
    arial.font.size = 12;
    uiDialogs_->AnswerFont(arial);
    Click(CFirmwareUpdateDlg::IDC_FONT);
    // The face name is a character array, so its text is compared and not its address.
    EXPECT_STREQ(dlg.StatePanel().Style().logFont.faceName, "Arial");
}

TEST_F(FirmwareUpdateTest, ChoosingAnEntryOfTheHistoryMakesItTheFileToWrite)
{
    qpx_test::WriteBytes(folder_.File("OTHER.QPX"), sample_);
    CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
    // The answers are used up in order, one for each Browse, so OTHER.QPX is the file chosen last.
    // The log then holds its hint alone: a new choice replaces the line.
    dialogs_.fileAnswers = {folder_.File("SAMPLE.QPX"), folder_.File("OTHER.QPX")};
    Click(CFirmwareUpdateDlg::IDC_BROWSE);
    Click(CFirmwareUpdateDlg::IDC_BROWSE);
    EXPECT_EQ(dlg.LogText(), "Click 'Start' to write 'OTHER.QPX'\r\n");
    // The cast to a reference throws if the control is not a combo box, which fails the test here
    // and not at a later line.
    auto& combo = dynamic_cast<ui::ComboBox&>(Item(dlg, CFirmwareUpdateDlg::IDC_FILE));
    ASSERT_EQ(combo.ListCount(), 2);
    // The newest file stands first in the list, so entry 1 is SAMPLE.QPX, the one chosen before.
    ASSERT_TRUE(combo.UserSelect(1));
    EXPECT_EQ(dlg.FileName(), folder_.File("SAMPLE.QPX"));
    EXPECT_EQ(dlg.LogText(), "Click 'Start' to write 'SAMPLE.QPX'\r\n");
    dialogs_.fileAnswers = {std::nullopt};  // cancelled: nothing changes
    Click(CFirmwareUpdateDlg::IDC_BROWSE);
    EXPECT_EQ(dlg.FileName(), folder_.File("SAMPLE.QPX"));
}

TEST_F(FirmwareUpdateTest, TheFileHistoryLayoutAndPanelComeBackFromTheSettingsFile)
{
    {
        // The inner block ends the life of this reference before the console it belongs to is
        // destroyed.
        CFirmwareUpdateDlg& dlg = Open("UPDATE=SAMPLE.QPX QUERY");
        dialogs_.fileAnswers = {folder_.File("SAMPLE.QPX")};
        Click(CFirmwareUpdateDlg::IDC_BROWSE);
        EXPECT_EQ(dlg.LogText(), "Click 'Start' to write 'SAMPLE.QPX'\r\n");
        uiDialogs_->AnswerColor(0x00123456u);
        Click(CFirmwareUpdateDlg::IDC_COLOR);
        console_->SaveSettings();
    }
    console_.reset();
    // No file is given on the command line, so the name can come from the stored history alone;
    // without a history the dialog would show the pattern "*.qpx".
    CFirmwareUpdateDlg& dlg = Open();
    EXPECT_EQ(dlg.FileName(), folder_.File("SAMPLE.QPX"));
    EXPECT_EQ(dlg.FileComboWindow().History().CurrentText(), folder_.File("SAMPLE.QPX"));
    EXPECT_EQ(dlg.StatePanel().Style().backColour, 0x00123456u);
}

}  // namespace
