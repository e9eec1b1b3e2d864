// "Update S-Parameters" end to end on the simulated sensor and the virtual clock: the sensor is
// kept silent and the test answers for it with the records a real one sends, so every fault
// of the read and the upload can be played.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <thread>

#include "cal_block_records.h"
#include "console_fixture.h"
#include "ui/control.h"
#include "sparamcalc/sparamcalc.h"
#include "console/update_sparam_dlg.h"

namespace {

using namespace calblocktest;
using updater::CFenwoldDlg;
using updater::CUpdateSParamDlg;

// Stands in for the calculation library: records the 8 arguments and writes its output.
class FakeMerge final : public sparamcalc::Library {
public:
    // The texts are copied, since the caller's pointers need not outlive the call.
    struct Call {
        std::string sParameter, uncertainty, base, output;
        float lower = 0, upper = 0;
        int correction = 0;
        std::string mnemonic;
    };
    // The call is recorded and the base file read before the status is looked at, so failed merges
    // leave a trace too. With a status other than 0 it returns before writing, and the output file
    // is whatever was there before.
    std::uint64_t PerformMergeSPara(const char* s, const char* u, const char* b, const char* o, float lower,
                                    float upper, int corr, const char* m) override
    {
        calls.push_back({Text(s), Text(u), Text(b), Text(o), lower, upper, corr, Text(m)});
        if (b != nullptr)
            baseSeen = qpx_test::ReadBytes(b);
        if (status != 0)
            return status;
        qpx_test::WriteBytes(o, std::string(output.begin(), output.end()));
        return 0;
    }
    // The result is the size needed with the closing zero, 25 for these 24 characters, whether or
    // not a buffer was given. At most size - 1 characters are copied: a buffer of 8 receives
    // "att.s2p" and the zero.
    std::uint32_t GetLastErrorText(std::uint32_t, std::uint32_t, char* buffer, std::uint32_t size) override
    {
        const std::string text = "att.s2p(3): not a number";
        if (buffer != nullptr && size > 0) {
            const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
            text.copy(buffer, n);
            buffer[n] = '\0';
        }
        return static_cast<std::uint32_t>(text.size() + 1);
    }
    // Building a string from a null pointer is undefined. The marker also keeps a null argument
    // apart from an empty text, which the tests need to tell.
    static std::string Text(const char* p) { return p != nullptr ? std::string(p) : "<null>"; }

    std::vector<Call> calls;
    // More than one chunk of 4096, so the usual upload goes out as 4096 and 904 bytes.
    Bytes output = MakeBlock(5000);
    std::uint64_t status = 0;
    // The base file's content at the time of the call, which shows that the backup was complete
    // before the merge began.
    std::string baseSeen;
};

// Each test opens the dialog with a command line, waits for the bytes it sends, queues records as
// the sensor's answer, and pumps the loop until the dialog reacts. Queuing alone moves nothing on.
class SParamDialog : public consoletest::ChildTest {
protected:
    // The sensor is silenced before the dialog opens, because opening it with an S-parameter file
    // sends the query at once. A later call would let the simulated sensor answer by itself.
    void Open(const std::string& commandLine)
    {
        sensor_ = backend_.Sensor(0);
        sensor_->SetSilent(true);
        OpenChild(commandLine, CFenwoldDlg::Child::SParameterUpdate);
    }
    CUpdateSParamDlg& Dlg() { return console_->SParameterUpdate(); }
    void Send(const std::vector<std::array<std::uint8_t, 16>>& records)
    {
        for (const auto& r : records)
            sensor_->QueueRecord(r);
    }
    std::vector<std::string> Backups() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
            if (e.path().extension() == ".bak")
                names.push_back(e.path().filename().string());
        // The order of a directory listing is unspecified, so the names are sorted to give stable
        // results.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads block and answers the read; the dialog then merges and uploads.
    void ReadBlock(const Bytes& block)
    {
        // A failed assertion leaves only this helper, not the calling test, which then stops at
        // its own next wait.
        ASSERT_TRUE(PumpUntil([&] { return Wire().find("cal:data?\n\r") != std::string::npos; }));
        auto records = BlockRecords(block);
        // The closing answer has to follow the last record; one that comes earlier makes the read
        // fail.
        records.push_back(Response());
        Send(records);
    }
    // The header is built from the block's size, and the raw bytes follow with nothing after them.
    std::string UploadOf(const Bytes& bytes) const
    {
        return updater::CalBlockUploader::Header(static_cast<std::uint32_t>(bytes.size())) +
               std::string(bytes.begin(), bytes.end());
    }

    // Declared before the scoped library that refers to it, so it is still alive when that one is
    // destroyed.
    FakeMerge merge_;
    sparamcalc::ScopedLibrary scopedLibrary_{merge_};
    // Null until Open has been called.
    std::shared_ptr<usbio::SimulatedSensor> sensor_;
};

TEST_F(SParamDialog, AnUpdateBacksUpMergesUploadsAndReportsSuccess)
{
    qpx_test::WriteBytes(folder_.File("att.s2p"), "# GHz S MA R 50\n1 0 0 1 0 1 0 0 0\n");
    Open("S-PARAMETER=att.s2p S-UNCERTAINTIES=att.txt MINP=1E-6 MAXP=0.1 S-ON");
    const Bytes block = MakeBlock(3000);
    ReadBlock(block);
    // The query is part of the expectation, as Wire holds everything sent since the dialog opened.
    const std::string expected = "cal:data?\n\r" + UploadOf(merge_.output);
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= expected.size(); })) << Wire().size() << " of " << expected.size() << " " << (dialogs_.messages.empty() ? "" : dialogs_.messages[0].text) << " merges " << merge_.calls.size();
    EXPECT_EQ(Wire(), expected);
    // All bytes are out, but the upload ends only with the sensor's confirmation. Until then
    // neither a new update nor a restore may be started.
    EXPECT_EQ(Dlg().GetPhase(), CUpdateSParamDlg::Phase::Uploading);
    EXPECT_FALSE(Dlg().GetDlgItem(CUpdateSParamDlg::IDC_START)->IsWindowEnabled());
    EXPECT_FALSE(Dlg().GetDlgItem(CUpdateSParamDlg::IDC_RESTORE)->IsWindowEnabled());

    Send({Response()});
    ASSERT_TRUE(PumpUntil([&] { return Shown("Operation successful !"); }));
    EXPECT_EQ(Dlg().GetPhase(), CUpdateSParamDlg::Phase::Idle);
    EXPECT_TRUE(Dlg().GetDlgItem(CUpdateSParamDlg::IDC_START)->IsWindowEnabled());

    // The backup holds the sensor's block as read and stays.
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    // With a start position of 0, rfind tests for a prefix: the backup is named after the serial
    // number and "_".
    EXPECT_EQ(backups[0].rfind("100001_", 0), 0u);
    EXPECT_EQ(qpx_test::ReadBytes(folder_.File(backups[0])), std::string(block.begin(), block.end()));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("$temp.bin")));

    ASSERT_EQ(merge_.calls.size(), 1u);
    const FakeMerge::Call& call = merge_.calls[0];
    // The names were given in small letters; the dialog passes them on in capitals.
    EXPECT_EQ(call.sParameter, "ATT.S2P");
    EXPECT_EQ(call.uncertainty, "ATT.TXT");
    // The name goes to the library without a folder, so it is found relative to the current
    // directory.
    EXPECT_EQ(call.base, backups[0]);
    EXPECT_EQ(call.output, "$temp.bin");
    // Compared exactly, so the text 1E-6 has to become the very float that the literal gives.
    EXPECT_EQ(call.lower, 1e-6f);
    EXPECT_EQ(call.upper, 0.1f);
    EXPECT_EQ(call.correction, 1);
    // No mnemonic was given, so the name of the S-parameter file stands in for it.
    EXPECT_EQ(call.mnemonic, "ATT.S2P");
    EXPECT_EQ(merge_.baseSeen, std::string(block.begin(), block.end()));
}

// On a busy machine the writer thread may get no processor for a while after its write; the
// upload waits for it on its clock and must not count that while as the sensor's silence. The
// writer is held after the header until well over the write time-out passed on the clock, or
// for a real while shorter than that time-out.
TEST_F(SParamDialog, AWriterThatIsLateToRunStillUploadsTheWholeBlock)
{
    constexpr auto kRealHold = std::chrono::milliseconds(1500);
    constexpr std::uint64_t kClockHoldMs = updater::CalBlockUploader::kWriteTimeoutMs + 1000;
    // Atomic because the hook sets it on the writer thread while the test reads it on its own.
    std::atomic<bool> held = false;
    Open("S-PARAMETER=att.s2p");
    sensor_->SetWriteHook([&](std::uint32_t) {
        // The search is for capitals: the query is sent as "cal:data?", so only the upload's
        // header matches. The flag lets the hold happen once.
        if (held || Wire().find("CAL:DATA") == std::string::npos)
            return;
        held = true;
        const std::uint64_t from = clock_.NowMs();
        const auto until = std::chrono::steady_clock::now() + kRealHold;
        // The hold ends at whichever limit comes first. The real one keeps the test from hanging
        // if the clock does not move.
        while (clock_.NowMs() - from < kClockHoldMs && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ReadBlock(MakeBlock(100));
    const std::string expected = "cal:data?\n\r" + UploadOf(merge_.output);
    // A message ends the wait as well, so a failed upload shows at once instead of using up the
    // pump's patience.
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= expected.size() || !dialogs_.messages.empty(); }));
    EXPECT_TRUE(held);
    EXPECT_EQ(Wire().size(), expected.size());
    // Compared as a truth value, so a mismatch does not print the whole binary block.
    EXPECT_TRUE(Wire() == expected);
    Send({Response()});
    ASSERT_TRUE(PumpUntil([&] { return !dialogs_.messages.empty(); }));
    // Exactly one message: a time-out reported on the way would make the list longer.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Operation successful !"});
    // The hook refers to local variables of this test and must be gone before they are.
    sensor_->SetWriteHook(nullptr);
}

TEST_F(SParamDialog, KeepCurrentAndEmptyFieldsReachTheMergeAsNull)
{
    Open("S-PARAMETER=att.s2p QUERY");
    EXPECT_TRUE(sensor_->ReceivedBytes().empty());  // QUERY waits for Start
    ui::Control* keep = Dlg().ItemControl(CUpdateSParamDlg::IDC_KEEP_CURRENT);
    ASSERT_NE(keep, nullptr);
    // SetCheck changes only the mark and sends no notification, so the command is sent by hand to
    // make the dialog react.
    static_cast<mfc::CButton*>(Dlg().GetDlgItem(CUpdateSParamDlg::IDC_KEEP_CURRENT))->SetCheck(1);
    Dlg().SendMessage(mfc::WM_COMMAND, CUpdateSParamDlg::IDC_KEEP_CURRENT);
    for (std::int32_t id : {CUpdateSParamDlg::IDC_SPARAM_FILE, CUpdateSParamDlg::IDC_UNCERTAINTY_FILE,
                            CUpdateSParamDlg::IDC_BROWSE_SPARAM, CUpdateSParamDlg::IDC_BROWSE_UNCERTAINTY,
                            CUpdateSParamDlg::IDC_UPPER, CUpdateSParamDlg::IDC_LOWER, CUpdateSParamDlg::IDC_MNEMONIC})
        EXPECT_FALSE(Dlg().GetDlgItem(id)->IsWindowEnabled()) << id;
    // The mnemonic would otherwise be filled from the file name. It is emptied before Start so
    // that the merge receives null rather than an empty text.
    Dlg().GetDlgItem(CUpdateSParamDlg::IDC_MNEMONIC)->SetWindowText("");
    Dlg().SendMessage(mfc::WM_COMMAND, CUpdateSParamDlg::IDC_START);
    ReadBlock(MakeBlock(100));
    ASSERT_TRUE(PumpUntil([&] { return !merge_.calls.empty(); }));
    const FakeMerge::Call& call = merge_.calls[0];
    EXPECT_EQ(call.sParameter, "<null>");
    EXPECT_EQ(call.uncertainty, "<null>");
    EXPECT_EQ(call.mnemonic, "<null>");
    EXPECT_EQ(call.lower, 0.0f);  // MINP and MAXP absent: 0 W
    EXPECT_EQ(call.upper, 0.0f);
    EXPECT_EQ(call.correction, 0);
}

TEST_F(SParamDialog, AutoCloseEndsWithZeroOnSuccessAndOneWhenClosedWithout)
{
    Open("S-PARAMETER=att.s2p AUTOCLOSE");
    ReadBlock(MakeBlock(200));
    // 11 is the length of the query, nine characters and the two line-end characters.
    ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= 11 + UploadOf(merge_.output).size(); }));
    Send({Response()});
    // The dialog may close itself before the message is seen, so either sign counts as progress;
    // the exit code decides below.
    ASSERT_TRUE(PumpUntil([&] { return !Dlg().HasWindow() || Shown("Operation successful !"); }));
    ASSERT_TRUE(PumpUntil([&] { return console_->ExitCode() == 0 && !console_->IsWindowVisible(); }));

    // A second run that fails and is closed by hand reports the failure.
    console_.reset();
    Open("S-PARAMETER=att.s2p AUTOCLOSE");
    ReadBlock(MakeBlock(200));
    // The lower 32 bits are the error, here 5, and the upper ones carry 2. Setting it after
    // ReadBlock is in time, because that only queues the records and the merge runs in the pump
    // below.
    merge_.status = 0x200000005ull;
    ASSERT_TRUE(PumpUntil([&] { return Dlg().GetPhase() == CUpdateSParamDlg::Phase::Uploading || Shown("att.s2p(3): not a number"); }));
    Dlg().SendMessage(mfc::WM_COMMAND, mfc::IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return console_->ExitCode() == 1; }));
}

TEST_F(SParamDialog, AFailedMergeUploadsNothingAndKeepsTheBackup)
{
    merge_.status = 0x0000000700000003ull;
    // A leftover under the name of the merge output. If the dialog looked only for the file and
    // not at the status, it would upload this.
    qpx_test::WriteBytes(folder_.File("$temp.bin"), "stale");
    Open("S-PARAMETER=att.s2p");
    ReadBlock(MakeBlock(100));
    ASSERT_TRUE(PumpUntil([&] { return Shown("att.s2p(3): not a number"); }));
    // Extra rounds give a wrongly started upload the chance to show before the wire is checked.
    for (int i = 0; i < 20; ++i)
        ui::DoEvents();
    EXPECT_EQ(Wire(), "cal:data?\n\r");
    EXPECT_EQ(Backups().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder_.File("$temp.bin")));  // the stale block is gone
    EXPECT_EQ(Dlg().GetPhase(), CUpdateSParamDlg::Phase::Idle);
}

TEST_F(SParamDialog, BrokenReadsNeverReachTheMerge)
{
    const Bytes block = MakeBlock(300);
    // The records without their closing answer; each case adds that itself at the place it needs.
    const auto whole = BlockRecords(block);
    struct Case {
        const char* name;
        std::vector<std::array<std::uint8_t, 16>> records;
        const char* message;
    };
    // Drops the record at zero-based index n, so 12 removes the thirteenth and leaves a gap in the
    // middle, with the end of the block still arriving.
    auto without = [&](std::size_t n) {
        auto r = whole;
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(n));
        r.push_back(Response());
        return r;
    };
    // Keeps the first n records and answers right after them, so the block breaks off without a
    // gap before it.
    auto truncated = [&](std::size_t n) {
        std::vector<std::array<std::uint8_t, 16>> r(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        r.push_back(Response());
        return r;
    };
    std::array<std::uint8_t, 16> z{};
    z[0] = 'z';
    auto withZ = whole;
    // Inserted between the tenth and eleventh record, well inside the block.
    withZ.insert(withZ.begin() + 10, z);
    withZ.push_back(Response());
    // A null message means that the text is not checked, only that an error is shown and no merge
    // happens.
    const Case cases[] = {
        {"a lost record", without(12), "Block(s) missing\r\nDownload cancelled"},
        {"an answer before the end", truncated(20), "Block(s) missing"},
        {"an answer and no block", {Response()}, "Command not accepted"},
        {"an error answer", {Response(137)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // The fake library outlives each console, so the calls of an earlier case have to be
        // cleared here.
        merge_.calls.clear();
        console_.reset();
        Open("S-PARAMETER=att.s2p");
        // The records are sent only after the query, as the answer to it.
        ASSERT_TRUE(PumpUntil([&] { return Wire().find("cal:data?") != std::string::npos; }));
        Send(c.records);
        ASSERT_TRUE(PumpUntil([&] { return !dialogs_.messages.empty(); }));
        // The message can appear before the dialog has returned to Idle, so the phase gets a wait
        // of its own.
        ASSERT_TRUE(PumpUntil([&] { return Dlg().GetPhase() == CUpdateSParamDlg::Phase::Idle; }));
        if (c.message != nullptr) {
            EXPECT_TRUE(Shown(c.message));
        }
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_TRUE(merge_.calls.empty());
        EXPECT_EQ(Dlg().GetPhase(), CUpdateSParamDlg::Phase::Idle);
    }
    // A record of another kind inside a block changes nothing.
    dialogs_.messages.clear();
    console_.reset();
    Open("S-PARAMETER=att.s2p");
    ASSERT_TRUE(PumpUntil([&] { return Wire().find("cal:data?") != std::string::npos; }));
    Send(withZ);
    ASSERT_TRUE(PumpUntil([&] { return !merge_.calls.empty(); }));
    // The block reaches the merge exactly as without the inserted record, neither longer nor
    // shifted.
    EXPECT_EQ(merge_.baseSeen, std::string(block.begin(), block.end()));
}

TEST_F(SParamDialog, WithoutAConfirmationTheUploadFailsAfterFiveSecondsAndTimesOutAfterFifteen)
{
    merge_.output = MakeBlock(8192);  // 4096 x 2: the last read is empty
    Open("S-PARAMETER=att.s2p");
    ReadBlock(MakeBlock(100));
    // The first message does not end the upload: the dialog goes on waiting, and only the second
    // brings it back to Idle. Checking that the second is absent here proves the order.
    ASSERT_TRUE(PumpUntil([&] { return Shown("Operation failed!"); }));
    EXPECT_EQ(Wire(), "cal:data?\n\r" + UploadOf(merge_.output));
    EXPECT_FALSE(Shown("No response during timeout period !"));
    ASSERT_TRUE(PumpUntil([&] { return Shown("No response during timeout period !"); })) << dialogs_.messages.size() << dialogs_.messages.back().text;
    EXPECT_EQ(Dlg().GetPhase(), CUpdateSParamDlg::Phase::Idle);
}

// Off in the suite: whether the dialog takes the confirmation while the writer is held still
// depends on thread scheduling, and on a loaded machine it missed about once in ten runs. Run it
// with --gtest_also_run_disabled_tests.
TEST_F(SParamDialog, DISABLED_AConfirmationBeforeTheWholeBlockWentOutIsAFailure)
{
    merge_.output = MakeBlock(4096 * 3);
    // The confirmation arrives right after the first chunk, and the writer waits for the dialog
    // to take it: on a busy machine the other chunks would otherwise go out first.
    std::atomic<bool> answered = false;
    std::atomic<bool> taken = false;
    Open("S-PARAMETER=att.s2p");
    sensor_->SetWriteHook([&](std::uint32_t) {
        // Nothing happens until more than 11 + 16 + 4096 = 4123 bytes have arrived: the query, the
        // header and one chunk. After that the hook acts once.
        if (answered || sensor_->ReceivedBytes().size() <= 11 + 16 + 4096)
            return;
        answered = true;
        Send({Response()});
        // At most 5000 pauses of a millisecond, so a dialog that never takes the answer cannot
        // block the writer for good.
        for (int i = 0; i < 5000 && !taken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ReadBlock(MakeBlock(100));
    ASSERT_TRUE(PumpUntil([&] { return answered.load(); }));
    // The clock stands still meanwhile: the held writer must not run into its own time-out.
    for (int i = 0; i < 100000 && !Shown("Operation failed!"); ++i) {
        ui::DoEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Set before the assertion, so the writer is released even if the message never came.
    taken = true;
    ASSERT_TRUE(Shown("Operation failed!"));
    // The count is taken after the failure and compared again after more rounds, so any chunk sent
    // later would show.
    const std::size_t sent = Wire().size();
    for (int i = 0; i < 30; ++i)
        ui::DoEvents();
    EXPECT_EQ(Wire().size(), sent);  // no more chunks
    EXPECT_FALSE(Shown("Operation successful !"));
}

TEST_F(SParamDialog, RestoreUploadsAMatchingBackupUnchanged)
{
    const Bytes backup = MakeBlock(777);
    qpx_test::WriteBytes(folder_.File("100001_991231235959.bak"), std::string(backup.begin(), backup.end()));
    // Its content is not a block; it must never reach the wire.
    qpx_test::WriteBytes(folder_.File("1000012_991231235959.bak"), "other sensor");
    Open("");
    struct Case {
        const char* file;
        bool uploads;
    };
    // "100001" is a prefix of "1000012": only the serial number and "_" make a match.
    for (const Case& c : {Case{"1000012_991231235959.bak", false}, Case{"100001_991231235959.bak", true}}) {
        SCOPED_TRACE(c.file);
        dialogs_.messages.clear();
        // The hook acts directly while the dialog is open. The file name is entered in a first
        // pass and OK clicked in a second, so the result does not depend on the order of the
        // controls.
        loop_->SetModalHook([&](ui::Window& w) {
            EXPECT_EQ(w.Caption(), "Restore S-Parameters");
            for (ui::Control* control : w.Controls())
                if (control->Name() == "id" + std::to_string(updater::CRestoreSParamDlg::IDC_FILE))
                    static_cast<ui::ComboBox*>(control)->UserSetText(c.file);
            for (ui::Control* control : w.Controls())
                if (control->Name() == "id" + std::to_string(mfc::IDOK))
                    static_cast<ui::CommandButton*>(control)->UserClick();
        });
        // This returns only after the modal dialog has closed, so the chosen path can be checked
        // right away.
        Dlg().SendMessage(mfc::WM_COMMAND, CUpdateSParamDlg::IDC_RESTORE);
        loop_->SetModalHook(nullptr);
        // The choice is remembered even when the serial number is then refused.
        EXPECT_EQ(Dlg().BackupPath(), c.file);
        if (!c.uploads) {
            EXPECT_TRUE(Shown("Serial numbers don't match\r\nRestore cancelled"));
            EXPECT_TRUE(sensor_->ReceivedBytes().empty());
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return Wire().size() >= UploadOf(backup).size(); }));
        // Only the upload is expected: a restore neither reads the sensor's block first nor merges
        // anything.
        EXPECT_EQ(Wire(), UploadOf(backup));
        Send({Response()});
        ASSERT_TRUE(PumpUntil([&] { return Shown("Operation successful !"); }));
    }
    EXPECT_EQ(Backups().size(), 2u);  // restoring deletes no backup
}

TEST_F(SParamDialog, BackupNamesAreSafeAndNeverOverwrite)
{
    // The slash, the backslash, the colon and the control character each become "_", so the length
    // stays the same.
    EXPECT_EQ(updater::SafeSerial("12/34\\5:6\x01"), "12_34_5_6_");
    // A fixed time makes the name predictable: 13 December 2026, 14:05:09 gives 261213140509, with
    // a two-digit year.
    clock_.SetLocalNow({2026, 12, 13, 14, 5, 9, 0});
    EXPECT_EQ(updater::BackupFileName("A/B"), "A_B_261213140509.bak");
    // The content does not matter, only that the name is taken. The first free number is used,
    // starting at 2, so the next name ends in "_2" and the one after in "_3".
    qpx_test::WriteBytes(folder_.File("A_B_261213140509.bak"), "x");
    EXPECT_EQ(updater::BackupFileName("A/B"), "A_B_261213140509_2.bak");
    qpx_test::WriteBytes(folder_.File("A_B_261213140509_2.bak"), "x");
    EXPECT_EQ(updater::BackupFileName("A/B"), "A_B_261213140509_3.bak");
}

TEST_F(SParamDialog, LimitsFromTheCommandLineIgnoreADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    bool comma = false;
    // The same locale has different names on different systems; the first one installed is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale installed";
    // MAXP is the telling value: a conversion that follows the locale would stop at the point and
    // read 0.1 as 0. 1E-6 has no point and would pass either way.
    Open("S-PARAMETER=att.s2p MINP=1E-6 MAXP=0.1");
    ReadBlock(MakeBlock(100));
    ASSERT_TRUE(PumpUntil([&] { return !merge_.calls.empty(); }));
    // The numeric locale belongs to the whole process, so it is put back for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(merge_.calls[0].lower, 1e-6f);
    EXPECT_EQ(merge_.calls[0].upper, 0.1f);
}

}  // namespace

namespace {

// The real library, with the block it wrote kept before the dialog deletes it.
class RecordingLibrary final : public sparamcalc::Library {
public:
    std::uint64_t PerformMergeSPara(const char* s, const char* u, const char* b, const char* o, float lower,
                                    float upper, int corr, const char* m) override
    {
        const std::uint64_t status = perform_merge_s_para(s, u, b, o, lower, upper, corr, m);
        // Success is decided by the lower 32 bits alone. The output is read only then, as a failed
        // merge need not have written one.
        if ((status & 0xFFFFFFFFu) == 0)
            output = qpx_test::ReadBytes(o);
        return status;
    }
    std::uint32_t GetLastErrorText(std::uint32_t low, std::uint32_t high, char* buffer, std::uint32_t size) override
    {
        return get_last_error_text(low, high, buffer, size);
    }
    // Stays empty until a merge has succeeded.
    std::string output;
};

// Here the sensor is not silenced: it answers the query and takes the upload itself, so the whole
// chain is tested together.
class SParamOnTheSensor : public consoletest::ConsoleTest {
protected:
    RecordingLibrary library_;
    sparamcalc::ScopedLibrary scoped_{library_};
};

TEST_F(SParamOnTheSensor, TheSampleFilesUpdateTheDefaultSensor)
{
    // The command line names the files without a folder, so they are copied to the test's own.
    for (const char* name : {"att.s2p", "att.txt"})
        qpx_test::WriteBytes(folder_.File(name), qpx_test::ReadBytes(std::string(QPX_SPARAM_SAMPLES) + "/" + name));
    auto sensor = backend_.Sensor(0);
    // Taken before the console is created, because the update starts with it and replaces the
    // block.
    const Bytes original = sensor->CalibrationBlock();
    auto console = MakeConsole("S-PARAMETER=att.s2p S-UNCERTAINTIES=att.txt MINP=1E-6 MAXP=0.1 S-ON AUTOCLOSE");
    ASSERT_TRUE(console->Create());
    // With the idle jump off, the loop below moves the clock itself, 5 per round, and pauses for
    // real so that other threads can run.
    loop_->SetIdleJump(false);
    bool done = false;
    for (int i = 0; i < 20000 && !done; ++i) {
        ui::DoEvents();
        // An error ends the loop as well, so a failure is reported by the checks below instead of
        // after all 20000 rounds.
        for (const auto& m : dialogs_.messages)
            done = done || m.text == "Operation successful !" || m.caption == "Error";
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        clock_.Advance(5);
    }
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().text, "Operation successful !");
    ASSERT_FALSE(library_.output.empty());
    EXPECT_EQ(sensor->CalibrationBlock(), Bytes(library_.output.begin(), library_.output.end()));
    // Without this, an upload that changed nothing could pass the comparison above.
    EXPECT_NE(sensor->CalibrationBlock(), original);
    // The console closes itself after the success message; these rounds let it finish and set its
    // exit code.
    for (int i = 0; i < 50; ++i)
        ui::DoEvents();
    EXPECT_EQ(console->ExitCode(), 0);

    // The backup holds the block the sensor had.
    std::vector<std::string> backups;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
        if (e.path().extension() == ".bak")
            backups.push_back(e.path().string());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(qpx_test::ReadBytes(backups[0]), std::string(original.begin(), original.end()));
}

}  // namespace

namespace {

// With no sensor there is no serial number, which leaves the check box as the only thing that can
// enable Start.
class SParamWithoutSensor : public consoletest::ConsoleTest {
protected:
    SParamWithoutSensor() : consoletest::ConsoleTest({}) {}
};

// Start needs a serial number and an S-parameter file, unless the current data are kept.
TEST_F(SParamWithoutSensor, StartIsEnabledByKeepCurrentAloneWithoutASerialNumber)
{
    auto console = MakeConsole("S-PARAMETER=att.s2p QUERY");
    ASSERT_TRUE(console->Create());
    CUpdateSParamDlg& dlg = console->SParameterUpdate();
    ASSERT_TRUE(dlg.HasWindow());
    auto* keep = static_cast<mfc::CButton*>(dlg.GetDlgItem(CUpdateSParamDlg::IDC_KEEP_CURRENT));
    struct Case {
        int keep;
        bool start;
    };
    // The last case returns to the first state, so Start has to be disabled again and not merely
    // enabled once.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.keep);
        keep->SetCheck(c.keep);
        dlg.SendMessage(mfc::WM_COMMAND, CUpdateSParamDlg::IDC_KEEP_CURRENT);
        EXPECT_EQ(dlg.GetDlgItem(CUpdateSParamDlg::IDC_START)->IsWindowEnabled(), c.start);
        // The file field is open exactly when the current data are not kept.
        EXPECT_EQ(dlg.GetDlgItem(CUpdateSParamDlg::IDC_SPARAM_FILE)->IsWindowEnabled(), c.keep == 0);
        // Restore does not depend on the check box, nor on a sensor being present.
        EXPECT_TRUE(dlg.GetDlgItem(CUpdateSParamDlg::IDC_RESTORE)->IsWindowEnabled());
    }
}

}  // namespace
