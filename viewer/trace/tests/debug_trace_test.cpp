// The trace file: line layout with stamp and header, tracing off, deleting the old file, and
// a trace file that cannot be written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "runtime/basic.h"
#include "trace/debug_if.h"
#include "qpx_test/temp_folder.h"

namespace sentavo {
namespace {

using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// 12:41:18.125 is 45678.125 s after midnight, exact in single precision.
class DebugTraceFile : public ::testing::Test {
protected:
    // Declared before useClock, which refers to it: members are built in this order and destroyed
    // in reverse, so the clock outlives its user.
    platform::VirtualClock clock{0, platform::DateTime{2026, 3, 4, 12, 41, 18, 125}};
    platform::ScopedClock useClock{clock};
    // Decimal point first, then the grouping comma. Fixing them keeps the expected stamps
    // independent of the machine's settings.
    runtime::ScopedNumberLocale locale{{'.', ','}};
    TempFolder dir;
    std::string file = dir.File("DebugSentavo.txt");

    // Returns a trace that is switched on and writes to the fixture's file, with no header and no
    // failure reporter.
    DebugIf Traced(bool stamp)
    {
        DebugIf trace;
        trace.DebugFileName(file);
        trace.STAT(true);
        trace.TimeSamping(stamp);
        return trace;
    }
};

TEST_F(DebugTraceFile, StampedLineWithoutHeader)
{
    DebugIf trace = Traced(true);
    trace.OutputDebug("tvqpxz_chan_reset -> FINISHED");
    // The stamp is followed by a colon and no space, and the number is filled with zeros to eight
    // whole digits.
    EXPECT_EQ(ReadBytes(file), "00,045,678.125:tvqpxz_chan_reset -> FINISHED\r\n");
}

TEST_F(DebugTraceFile, StampUsesTheLocaleSeparatorsAndLeadingZeros)
{
    // Takes the place of the fixture's separators for this test only: decimal comma and grouping
    // dot.
    runtime::ScopedNumberLocale german({',', '.'});
    // 7.5 s after midnight, again exact in single precision, so no rounding shows in the three
    // decimals.
    clock.SetLocalNow(platform::DateTime{2026, 3, 4, 0, 0, 7, 500});
    DebugIf trace = Traced(true);
    trace.OutputDebug("x");
    EXPECT_EQ(ReadBytes(file), "00.000.007,500:x\r\n");
}

// A header counts as absent when only blanks are left after trimming, but a header that counts is
// written untrimmed. So "AB  " keeps its two blanks, the separator adds a third, and the line is
// "AB   t". The separator is also written when the text is empty, as in "HD ".
TEST_F(DebugTraceFile, HeaderRules)
{
    const struct {
        const char* header;
        bool stamp;
        const char* text;
        const char* line;
    } cases[] = {
        {"", false, "plain text", "plain text\r\n"},
        {"   ", false, "blank header", "blank header\r\n"},
        {"AB  ", false, "t", "AB   t\r\n"},
        {" S1 _MODE", false, "t", " S1 _MODE t\r\n"},
        {"HD", true, "", "00,045,678.125:HD \r\n"},
        {"", true, "", "00,045,678.125:\r\n"},
    };
    for (const auto& c : cases) {
        // Lines are appended, so without this each case would also read the lines of the cases
        // before it.
        std::filesystem::remove(file);
        DebugIf trace = Traced(c.stamp);
        trace.DebugHeader(c.header);
        trace.OutputDebug(c.text);
        EXPECT_EQ(ReadBytes(file), c.line) << '"' << c.header << '"';
    }
}

TEST_F(DebugTraceFile, LinesAppendInOrderAndSurviveUntilKillOld)
{
    WriteBytes(file, "earlier run\r\n");
    DebugIf trace = Traced(false);
    trace.OutputDebug("one");
    trace.OutputDebug("two");
    EXPECT_EQ(ReadBytes(file), "earlier run\r\none\r\ntwo\r\n");
    trace.KillOld();
    EXPECT_FALSE(std::filesystem::exists(file));
    // KillOld removes the file but keeps the name and the switch, so the next line simply creates
    // the file again.
    trace.OutputDebug("three");
    EXPECT_EQ(ReadBytes(file), "three\r\n");
}

TEST_F(DebugTraceFile, OffLeavesTheFileAlone)
{
    DebugIf trace = Traced(true);
    trace.DebugHeader("HD");
    // Name and header are set, so the switch alone must stop the output.
    trace.STAT(false);
    EXPECT_FALSE(trace.STAT());
    trace.OutputDebug("dropped");
    EXPECT_FALSE(std::filesystem::exists(file));

    // The first half shows that no file is created, this half that an existing one gets nothing
    // appended.
    WriteBytes(file, "kept");
    trace.OutputDebug("dropped");
    EXPECT_EQ(ReadBytes(file), "kept");
}

TEST_F(DebugTraceFile, KillOldDeletesOnlyAnOrdinaryFile)
{
    DebugIf trace;
    trace.KillOld();  // no name: nothing happens
    trace.DebugFileName(file);
    trace.KillOld();  // no such file: nothing happens
    // A folder under the trace name is not a regular file, so KillOld must leave it in place.
    std::filesystem::create_directory(file);
    trace.KillOld();
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(DebugTraceFile, UnwritableFileIsIgnored)
{
    DebugIf trace;
    // The folders of the path do not exist, and opening a file for append does not create them.
    // With no reporter set the failure ends silently.
    trace.DebugFileName(dir.File("missing/folder/trace.txt"));
    trace.STAT(true);
    trace.OutputDebug("lost");  // returns; nothing to see
    trace.KillOld();
    std::filesystem::create_directory(file);
    trace.DebugFileName(file);  // a folder cannot be appended to
    trace.OutputDebug("lost");
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// The expected reasons are the system's own error texts. The first two come from a failed open;
// /dev/full can be opened, and its error appears only when the data is written out.
TEST_F(DebugTraceFile, AFileThatCannotBeWrittenIsToldOnceWithItsPath)
{
    std::filesystem::create_directory(file);
    const struct {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing folder", dir.File("missing/DebugSentavo.txt"), "No such file or directory"},
        {"a folder in the way", file, "Is a directory"},
        {"a full disk", "/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> told;
        DebugIf trace = Traced(true);
        trace.OnWriteFailure([&told](const std::string& text) { told.push_back(text); });
        // Set after the reporter on purpose: a new name resets the told flag but leaves the
        // reporter in place.
        trace.DebugFileName(c.path);
        trace.OutputDebug("one");
        trace.OutputDebug("two");
        // An ASSERT, since the next line reads the first element. Two lines failed, but only the
        // first was told.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "The debug trace cannot be written to \"" + c.path + "\": " + c.reason +
                               "\r\n\r\nThe program runs on without a trace.");
        // A name set again is a new start: its first failure is told again.
        trace.DebugFileName(c.path);
        trace.OutputDebug("three");
        EXPECT_EQ(told.size(), 2u);
    }
}

TEST_F(DebugTraceFile, NothingIsToldWhileTheLinesArriveOrTracingIsOff)
{
    int told = 0;
    DebugIf trace = Traced(false);
    trace.OnWriteFailure([&told](const std::string&) { ++told; });
    trace.OutputDebug("kept");
    EXPECT_EQ(ReadBytes(file), "kept\r\n");
    // The folder is missing, so a write would fail and be told; with tracing off the file is not
    // even opened, and the count stays 0.
    trace.DebugFileName(dir.File("missing/DebugSentavo.txt"));
    trace.STAT(false);
    trace.OutputDebug("dropped");
    EXPECT_EQ(told, 0);
}

TEST_F(DebugTraceFile, DriveRootNameLandsInTheHomeFolder)
{
    const char* oldHome = std::getenv("HOME");
    // The value was copied into saved first, because setenv may invalidate the text that getenv
    // returned. From here on oldHome only tells whether HOME was set at all.
    const std::string saved = oldHome ? oldHome : "";
    ::setenv("HOME", dir.Path().c_str(), 1);
    DebugIf trace = Traced(false);
    trace.DebugFileName("C:\\DebugSentavo.txt");
    trace.OutputDebug("mapped");
    trace.DebugFileName(file);
    // Read through the fixture's path, which names the same file only if the drive root was mapped
    // to the temporary folder now in HOME.
    const std::string written = ReadBytes(file);
    // HOME belongs to the whole process, so it is put back before the check. An unset HOME is
    // removed again and not left as an empty text.
    if (oldHome) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(written, "mapped\r\n");
}

TEST(DebugTraceObject, OneObjectStartingSwitchedOff)
{
    DebugIf fresh;
    EXPECT_FALSE(fresh.STAT());
    // Two calls must give the same address, so settings made through one caller hold for all
    // others.
    EXPECT_EQ(&DebugTrace(), &DebugTrace());
    // Holds only while no other test in this process switches the shared object on.
    EXPECT_FALSE(DebugTrace().STAT());
}

}  // namespace
}  // namespace sentavo
