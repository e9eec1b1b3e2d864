// The recording window and file: the start (interval, Save request, header), the lines a
// cycle appends, saveValue's entry kinds, the failures and F1, on a virtual clock with a fixed
// date and time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "qpx_test/fake_help.h"
#include "qpx_test/temp_folder.h"
#include "runtime/app.h"
#include "runtime/basic.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace {

using sentavo::MDIMain;
using sentavo::TimeForm;

// 7 March 2026, 14:05:09.250.
constexpr platform::DateTime kNow{2026, 3, 7, 14, 5, 9, 250};
// Four pairs of description and pattern, split by "|". The Save request is expected with filter
// index 4, which counted from 1 is the last pair, the CSV files.
constexpr const char* kFilter =
    "All Files (*.*)|*.*|Text Files(*.txt)|*.txt|Dat Files (*.dat)|*.dat|CSV Files (*.csv)|*.csv";

// Drives the global windows through scripted dialogs and compares the file in a temporary folder
// byte for byte. A typical test calls FourEntries() to fill the tables, Start() to begin a
// recording and Line() to append to it, then reads Text().
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The windows and the sensor tables are globals shared by the tests, so they are reset
        // before a test fills them.
        sentavo::ResetSentavoGlobal();
        savedPath_ = runtime::App().Path;
        runtime::App().Path = dir_.Path();
        // Recording() judges by this caption, so a test must begin with the idle text or it could
        // take an earlier recording for its own.
        MDIMain->FileSaveData.SetCaption("Record Data...");
    }
    // The saved path goes back before the fixture's members, the temporary folder among them, are
    // destroyed.
    void TearDown() override { runtime::App().Path = savedPath_; }

    // Entries 0 and 2 present, 1 absent, 3 (the last) present but never recorded.
    static void FourEntries()
    {
        sentavo::Sensors.resize(4);
        // The first name carries blanks and a line break on purpose: the expected header shows it
        // as plain "abc", so an untrimmed name would break the header line.
        const char* names[] = {" abc\r\n ", "B", "Third", "Last"};
        for (std::size_t i = 0; i < 4; ++i) {
            sentavo::Sensors[i].LogicalName = names[i];
            sentavo::Sensors[i].Present = i != 1;
        }
        // The values are pairs in the header's column order, W then dBm. The 7s of absent entry 1
        // and the 9s of the last entry belong in no line, so an entry written by mistake shows up
        // at once.
        sentavo::Readings.resize(4);
        sentavo::Readings[0].Values = {0.002, 3.0103};
        sentavo::Readings[1].Values = {7, 7};
        sentavo::Readings[2].Values = {0.5, -3.0103};
        sentavo::Readings[3].Values = {9, 9};
    }

    // Types the interval and presses the button, answering the Save request with path.
    void Start(const std::string& interval, const std::string& path)
    {
        TimeForm->Show();
        TimeForm->TimeIntervalBox.SetText(interval);
        // The answer has to be queued before the click, because the Save request is made and
        // answered while the click is being handled.
        dialogs_->AnswerFile({path});
        TimeForm->SubmitTimeButton.UserClick();
    }

    static bool Recording() { return MDIMain->FileSaveData.Caption() == "Stop Recording"; }
    std::string File() const { return dir_.File("rec.csv"); }
    std::string Text() const { return qpx_test::ReadBytes(File()); }

    // Appends one measurement line with the given time text. The date is not passed in; it comes
    // from the fixed clock.
    static void Line(const std::string& time)
    {
        // The call gets a modifiable string of its own, so the caller's text stays as it was.
        std::string t = time;
        TimeForm->saveMeasuredData(t);
    }

    // What action does in a child process whose files may grow to limit bytes at most, as a
    // disk that fills up part way through a write: "<message boxes> recording|stopped", then
    // the first message's text.
    std::string WithFileLimit(rlim_t limit, const std::function<void()>& action)
    {
        // The pipe is the way back for the child's result: message boxes and captions changed
        // after the fork exist in the child's memory alone.
        int report[2];
        if (::pipe(report) != 0)
            return "no pipe";
        // Forking keeps both the size limit and the effects of the action away from the test
        // process. What the parent sees afterwards is the file on disk and the report; its own
        // recording state is still the one from before the call.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            // Past the limit a write fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit counts from the start of the file, not from the next write, so callers add
            // the size the file already has. It applies to regular files, so the report can still
            // go through the pipe.
            const rlimit cap{limit, limit};
            std::string summary = "no limit";
            if (::setrlimit(RLIMIT_FSIZE, &cap) == 0) {
                action();
                const std::vector<ui::MessageBoxRequest>& boxes = dialogs_->messageBoxes;
                summary = std::to_string(boxes.size()) + (Recording() ? " recording" : " stopped");
                if (!boxes.empty())
                    summary += "\n" + boxes[0].text;
            }
            // The report goes out in a single write, and a short or failed write turns into exit
            // status 1.
            const bool sent = ::write(report[1], summary.data(), summary.size()) ==
                              static_cast<ssize_t>(summary.size());
            // Leaves without running destructors or exit handlers, so the clean-up of the fixture
            // and its temporary folder stays with the parent.
            std::_Exit(sent ? 0 : 1);
        }
        ::close(report[1]);
        std::string summary;
        char buffer[256];
        // Reading ends at 0, which comes once no write end is open. That is why the parent closes
        // its own copy first; with it open this loop would wait forever.
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            summary.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
        // The child is waited for after the pipe is drained, so it can't be stuck on a full pipe
        // while the parent waits, and it doesn't stay behind as a zombie.
        int status = 0;
        ::waitpid(child, &status, 0);
        return summary;
    }

    qpx_test::TempFolder dir_;
    // Declared before scopedClock_, which refers to it: members are built in this order and
    // destroyed in reverse. kNow supplies the dates and time stamps expected in the files.
    platform::VirtualClock clock_{50000, kNow};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
    std::string savedPath_;
};

// The header names all four entries, the absent one and the last one too, while a line has values
// only for present entries before the last. Here that makes ten columns and six fields.
const std::string kHeader =
    "Date;Time;abc (W);abc (dBm);B (W);B (dBm);Third (W);Third (dBm);Last (W);Last (dBm);\r\n";

TEST_F(RecordingTest, HeaderAndLinesByteForByteInBothDecimalSeparators)
{
    // Only the decimal character of the numbers changes between the cases; the field separator
    // stays ";" and the date and time look the same.
    struct Case {
        char decimal;
        const char* line;
    } cases[] = {
        {'.', "3/7/2026 ;14:05:09 ;0.002 ;3.0103 ;0.5 ;-3.0103 ;\r\n"},
        {',', "3/7/2026 ;14:05:09 ;0,002 ;3,0103 ;0,5 ;-3,0103 ;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimal);
        // Holds until the end of the loop pass. The second character is switched along with the
        // first so that the two are never equal.
        runtime::ScopedNumberLocale locale({c.decimal, c.decimal == '.' ? ',' : '.'});
        FourEntries();
        Start("1", File());
        ASSERT_TRUE(Recording());
        // Taken after the start, so the difference checked below covers the two lines and not the
        // header.
        const std::int64_t before = TimeForm->SavedLines;
        EXPECT_EQ(Text(), kHeader);
        Line("14:05:09");
        Line("14:05:10");
        std::string second = c.line;
        // The second line differs from the first in its time alone, eight characters at the same
        // place.
        second.replace(second.find("14:05:09"), 8, "14:05:10");
        EXPECT_EQ(Text(), kHeader + c.line + second);
        EXPECT_EQ(TimeForm->SavedLines - before, 2);
        // Puts back the idle caption, so that the next pass proves its own start and not the one
        // before.
        MDIMain->FileSaveData.SetCaption("Record Data...");
    }
}

TEST_F(RecordingTest, StartAsksForTheFileHidesTheWindowAndSwitchesTheRecordingOn)
{
    FourEntries();
    Start("2.5", File());
    // A fatal check, because the next line takes the first request by index.
    ASSERT_EQ(dialogs_->fileDialogs.size(), 1u);
    const ui::FileDialogRequest& asked = dialogs_->fileDialogs[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.filter, kFilter);
    EXPECT_EQ(asked.filterIndex, 4);
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_FALSE(TimeForm->Visible());
    EXPECT_EQ(MDIMain->RecordFileName, File());
    EXPECT_TRUE(TimeForm->RecordTimer.Enabled());
    EXPECT_TRUE(sentavo::RecordFormLoaded);
    EXPECT_EQ(TimeForm->lblRecText.Caption(), "Record data every");
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

TEST_F(RecordingTest, IntervalTexts)
{
    // The seconds are rounded half to even, so 2.5 gives 2, 3.5 gives 4 and 0.6 gives 1. The timer
    // uses the unrounded number, times 1000 plus 200: 2.5 gives 2700. For -3 that would be -2800,
    // and the timer gets 0. Text without a leading number counts as 0, and "5s" is read as 5.
    struct Case {
        const char* typed;
        runtime::Long seconds;
        std::uint32_t timerMs;
        runtime::Integer interval;
    } cases[] = {
        {"2.5", 2, 2700, 2},  {"3.5", 4, 3700, 4}, {"0.6", 1, 800, 1}, {"0", 0, 200, 0},
        {"", 0, 200, 0},      {"abc", 0, 200, 0},  {"5s", 5, 5200, 5}, {"-3", -3, 0, -3},
    };
    FourEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MDIMain->FileSaveData.SetCaption("Record Data...");
        // All passes use the same file, so the later ones also show that a start empties it: the
        // text is one header, not several.
        Start(c.typed, File());
        EXPECT_TRUE(Recording());
        EXPECT_EQ(sentavo::RecordIntervalSeconds, c.seconds);
        EXPECT_EQ(TimeForm->RecordTimer.Interval(), c.timerMs);
        EXPECT_EQ(MDIMain->RecordInterval, c.interval);
        EXPECT_EQ(Text(), kHeader);
    }
}

TEST_F(RecordingTest, IntervalBeyondSixteenBitsHidesTheWindowWithoutAsking)
{
    FourEntries();
    // 40000 is above 32767, the largest 16-bit interval. The path queued by Start() is never asked
    // for, and the stored seconds stay 0.
    Start("40000", File());
    EXPECT_FALSE(TimeForm->Visible());
    EXPECT_TRUE(dialogs_->fileDialogs.empty());
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(TimeForm->RecordTimer.Enabled());
    EXPECT_EQ(sentavo::RecordIntervalSeconds, 0);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(RecordingTest, CancelEndsSilently)
{
    FourEntries();
    TimeForm->Show();
    TimeForm->TimeIntervalBox.SetText("1");
    // Start() would queue a path, so the steps are written out here with a cancelled request in
    // its place. Unlike a file that can't be created, a cancel hides the window and shows no
    // message.
    dialogs_->CancelFile();
    TimeForm->SubmitTimeButton.UserClick();
    EXPECT_FALSE(TimeForm->Visible());
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(TimeForm->RecordTimer.Enabled());
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

TEST_F(RecordingTest, AnExistingFileIsConfirmedThenEmptiedForANewHeader)
{
    FourEntries();
    qpx_test::WriteBytes(File(), "old contents\r\nmore\r\n");
    Start("1", File());
    // The question must come before the file is emptied; the header standing alone afterwards
    // shows that the old lines are gone.
    EXPECT_EQ(dialogs_->fileQuestions, std::vector<std::string>{"overwrite " + File()});
    EXPECT_EQ(Text(), kHeader);
}

TEST_F(RecordingTest, AFileThatCannotBeCreatedIsNamedAndNothingStarts)
{
    FourEntries();
    // The parent folder doesn't exist, so the file can't be created. The window stays open for
    // another try, and the interval is 0 again.
    const std::string bad = dir_.File("missing-folder/rec.csv");
    Start("1", bad);
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find(bad), std::string::npos);
    EXPECT_TRUE(TimeForm->Visible());
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(TimeForm->RecordTimer.Enabled());
    EXPECT_EQ(sentavo::RecordIntervalSeconds, 0);
}

// A FIFO named as the recording file would hold the program in open(2) until some reader came.
// The reader opened here after the bound only lets a writer that waits go on to fail the test.
TEST_F(RecordingTest, AFifoNamedAsTheFileIsRefusedByNameWithoutWaiting)
{
    FourEntries();
    const std::string fifo = dir_.File("rec.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Shared by the two threads, hence atomic: it tells the reader that Start() has returned.
    std::atomic<bool> done = false;
    std::thread reader([&] {
        // Waits in steps of 1 ms, at least ten seconds in all, and stops early once Start() is
        // back.
        for (int i = 0; i < 10000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The expected way out: the reader never opens the FIFO, so it can't have helped the start
        // along.
        if (done)
            return;
        // Opening for reading with O_NONBLOCK returns even without a writer, and it releases a
        // writer that is waiting in open.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The read end stays open until Start() returns, so a released writer still has a reader.
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::close(fd);
    });
    Start("1", fifo);
    // Has to be set before the join; without it a reader that had opened the FIFO would loop
    // forever.
    done = true;
    reader.join();
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find("\"" + fifo + "\": not a regular file"), std::string::npos)
        << dialogs_->messageBoxes[0].text;
    EXPECT_FALSE(Recording());
    EXPECT_EQ(sentavo::RecordIntervalSeconds, 0);
}

TEST_F(RecordingTest, AFailingLineIsReportedOnceAndEndsTheRecording)
{
    FourEntries();
    Start("1", File());
    // One good line first, so the failure below hits a recording that is already running.
    Line("14:05:09");
    // The file replaced by a folder of the same name: nobody, root included, can append.
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    Line("14:05:10");
    // One failed line does all of this: it names the file once, stops the timer, clears the
    // interval and restores the mouse pointer.
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find(File()), std::string::npos);
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(TimeForm->RecordTimer.Enabled());
    EXPECT_EQ(sentavo::RecordIntervalSeconds, 0);
    EXPECT_EQ(TimeForm->MousePointer(), ui::kPointerDefault);
}

TEST_F(RecordingTest, AFullDiskLeavesTheFileAtItsLastWholeLine)
{
    FourEntries();
    Start("1", File());
    Line("14:05:09");
    const std::string before = Text();
    const std::string line = "3/7/2026 ;14:05:10 ;0.002 ;3.0103 ;0.5 ;-3.0103 ;\r\n";
    // The first line is the summary from WithFileLimit(), one box and no longer recording; the
    // rest is the box's text, ending in the system's wording for EFBIG.
    const std::string message = "1 stopped\nCannot write to the recording file \"" + File() + "\": File too large";
    // The line is 51 bytes long. Room for 0, 10 (just "3/7/2026 ;") or 50 bytes must leave the
    // file as it was, with no partial line; room for all 51 lets the recording go on.
    struct Case {
        const char* room;
        std::size_t bytes;  // room left for the line
        std::string file;
        std::string summary;
    } cases[] = {
        {"none", 0, before, message},
        {"the date", 10, before, message},
        {"all but the line end", line.size() - 1, before, message},
        {"the whole line", line.size(), before + line, "0 recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // The child's writes reach the real file, so its contents are put back for the next case.
        // The parent's recording state needs no such step.
        qpx_test::WriteBytes(File(), before);
        EXPECT_EQ(WithFileLimit(before.size() + c.bytes, [] { Line("14:05:10"); }), c.summary);
        EXPECT_EQ(Text(), c.file);
    }
}

TEST_F(RecordingTest, AHeaderThatDoesNotFitLeavesAnEmptyFileAndNothingStarts)
{
    FourEntries();
    // The whole start runs under the limit, one byte short of the 86-byte header. The file has
    // been created by then, so it is left empty, not removed.
    const std::string summary = WithFileLimit(kHeader.size() - 1, [this] { Start("1", File()); });
    EXPECT_EQ(summary, "1 stopped\nCannot write the header of the recording file \"" + File() + "\": File too large");
    EXPECT_EQ(Text(), "");
}

TEST_F(RecordingTest, OnlyPresentEntriesBeforeTheLastGiveFields)
{
    // Present entries 0 and 2 in a table of 4: two pairs of fields, in table order.
    FourEntries();
    // With entry 0 absent as well, entry 2 is the only one left to give values, so the line has
    // one pair, while the header still names all four.
    sentavo::Sensors[0].Present = false;
    Start("1", File());
    Line("08:00:00");
    EXPECT_EQ(Text(), kHeader + "3/7/2026 ;08:00:00 ;0.5 ;-3.0103 ;\r\n");
}

TEST_F(RecordingTest, SaveValueKinds)
{
    TimeForm->Show();
    // Set directly, without a start, so the file holds no header and saveValue() is tested alone.
    MDIMain->RecordFileName = File();
    const std::string stamp = "14:05:09.250; ";
    // The kind's tag is lower-cased and padded with "_" or cut to ten characters: "x" gives
    // "x_________". Number texts are normalised, "1,5;2" becoming "1.5; 2", but a comment stays as
    // typed. "noval" drops the tag, and "novalnotime" and "date" drop the time stamp too. No kind
    // adds a line end by itself; "crlf" writes one.
    struct Case {
        const char* kind;
        const char* value;
        const char* upper;
        std::string appended;
        const char* valueAfter;
    } cases[] = {
        {"Comment", "a; b", "COMMENT", stamp + " <comment___>; a; b", "a; b"},
        {"loopcount", "17", "LOOPCOUNT", stamp + " <loopcount_>; 17", "17"},
        {"x", "1,5;2", "X", stamp + " <x_________>; 1.5; 2", "1.5; 2"},
        {"x", ";5", "X", stamp + " <x_________>; 0; 0", "0; 0"},
        {"x", "0.25", "X", stamp + " <x_________>; 0.25", "0.25"},
        {"AVeryLongKind", "3", "AVERYLONGKIND", stamp + " <averylongk>; 3", "3"},
        {"noval", "12", "NOVAL", stamp + "12 ;", "12"},
        {"novalnotime", "12", "NOVALNOTIME", "12 ;", "12"},
        {"date", "1/2/2026", "DATE", "1/2/2026 ;", "1/2/2026"},
        {"crlf", "\r\n", "CRLF", "\r\n", "\r\n"},
    };
    // Entries are appended, so the expected text grows from case to case and the whole file is
    // compared after each.
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both arguments are passed as variables because saveValue() changes them: the kind comes
        // back in capitals and the value in the form that was written.
        std::string kind = c.kind;
        std::string value = c.value;
        EXPECT_TRUE(TimeForm->saveValue(kind, value));
        EXPECT_EQ(kind, c.upper);
        EXPECT_EQ(value, c.valueAfter);
        expected += c.appended;
        EXPECT_EQ(Text(), expected);
    }
}

TEST_F(RecordingTest, SaveValueToAnUnwritableFileShowsOneMessage)
{
    TimeForm->Show();
    // A folder can't be opened for writing, so the append fails whatever the user's rights.
    MDIMain->RecordFileName = dir_.Path();  // a folder
    std::string kind = "comment";
    std::string value = "x";
    EXPECT_FALSE(TimeForm->saveValue(kind, value));
    EXPECT_EQ(dialogs_->messageBoxes.size(), 1u);
}

TEST_F(RecordingTest, F1OnTheIntervalBoxOpensTheRecordingTopicForThisWindow)
{
    std::filesystem::create_directory(dir_.File("help"));
    // The page lies under the program path, which SetUp() pointed at the temporary folder.
    qpx_test::WriteBytes(dir_.File("help/1114.htm"), "page");
    qpx_test::FakeHelpServices help;
    sentavo::TimeFormWindow& form = *TimeForm;
    form.Show();
    // Key 113 is F2 and must open nothing; key 112 is F1.
    form.TimeIntervalBox.UserKeyDown(113, 0);
    EXPECT_TRUE(help.launched.empty());
    form.TimeIntervalBox.UserKeyDown(112, 0);
    EXPECT_EQ(help.launched, std::vector<std::string>{dir_.File("help/1114.htm")});
    ASSERT_EQ(help.owners.size(), 1u);
    // The topic is opened with this window's handle as its owner.
    EXPECT_EQ(help.owners[0], static_cast<std::int32_t>(form.Handle()));
}

}  // namespace
