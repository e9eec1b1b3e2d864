// Recording during a run: simulated ContAv, Scope and Timeslot sensors, a line every second
// until the time-slot table shows statistics; each line holds the present sensors' readings.
#include <filesystem>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "conversions/numeric.h"

namespace measurementtest {
namespace {

class RecordingRunTest : public RunTest {
protected:
    std::string Attached() const override { return "QPX-W67:1:Avg,QPX-W67:2:Pulse,QPX-W67:3:Slots"; }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

TEST_F(RecordingRunTest, EverySecondALineUntilTheTableShowsStatistics)
{
    Entry(1).Settings.Modes.Mode = sentavo::kModeScope;
    Entry(2).Settings.Modes.Mode = sentavo::kModeTimeslot;
    Entry(2).Settings.Modes.TSlotCount = 4;
    const std::string file = dir_.File("run.csv");
    After(10, [&] {
        sentavo::MDIMain->FileSaveData.UserClick();
        sentavo::TimeForm->TimeIntervalBox.SetText("1");
        (*dialogs_).AnswerFile({file});
        sentavo::TimeForm->SubmitTimeButton.UserClick();
    }, "record");
    RunFor(34500);

    EXPECT_TRUE(Entry(2).SlotTableState);
    EXPECT_NE(sentavo::TimeSlotTabForm->TimeSlots.TextMatrix(1, 4), "0.000");
    const std::vector<std::string> lines = Lines(qpx_test::ReadBytes(file));
    ASSERT_GE(lines.size(), 32u);  // the header and a line for each second
    EXPECT_EQ(lines[0].rfind("Date;Time;Avg (W);Avg (dBm);Pulse (W);Pulse (dBm);Slots (W);Slots (dBm);", 0), 0u)
        << lines[0];
    // The readings stay as the last cycle left them: its line holds them, present sensors only.
    std::string fields;
    for (std::size_t i = 0; i + 1 < sentavo::Readings.size(); ++i)
        if (Entry(i).Present)
            for (double value : sentavo::Readings[i].Values)
                fields += sentavo::Numeric::FormatEngValue(value, "", "", false) + " ;";
    const std::string& last = lines.back();
    ASSERT_GT(last.size(), fields.size());
    EXPECT_EQ(last.substr(last.size() - fields.size()), fields);
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
}

// Fields of a recording line, without the line end.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at = line.find(" ;"); at != std::string::npos; at = line.find(" ;", start)) {
        fields.push_back(line.substr(start, at - start));
        start = at + 2;
    }
    return fields;
}

class RecordingTwoSensorsTest : public RunTest {
protected:
    std::string Attached() const override { return "QPX-W67:1:A,QPX-W67:3:C"; }

    // Opens the recording window inside the run and starts recording every second into file.
    void RecordFrom(std::uint64_t ms, const std::string& file)
    {
        After(ms, [this, file] {
            sentavo::MDIMain->FileSaveData.UserClick();
            sentavo::TimeForm->TimeIntervalBox.SetText("1");
            (*dialogs_).AnswerFile({file});
            sentavo::TimeForm->SubmitTimeButton.UserClick();
        }, "record");
    }
};

TEST_F(RecordingTwoSensorsTest, ASensorUnpluggedWhileRecordingKeepsItsColumns)
{
    // C reads 10 mW and A 1 mW, so a value under the wrong name shows.
    ASSERT_EQ(sim().qpxsim_SetSignal("3", 0.01, 0, 0), 0);
    const std::string file = dir_.File("run.csv");
    RecordFrom(10, file);
    After(3500, [this] { sim().qpxsim_Unplug(0); }, "unplug A");
    RunFor(8000);

    const std::vector<std::string> lines = Lines(qpx_test::ReadBytes(file));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Date;Time;A (W);A (dBm);C (W);C (dBm); (W); (dBm);");
    for (std::size_t n = 1; n < lines.size(); ++n) {
        SCOPED_TRACE(lines[n]);
        const std::vector<std::string> fields = Fields(lines[n]);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_NEAR(std::stod(fields[4]), 0.01, 0.001);
        EXPECT_LT(std::stod(fields[2]), 0.002);
    }
}

TEST_F(RecordingTwoSensorsTest, TheRecordingWindowGoesWithTheRun)
{
    After(10, [] { sentavo::MDIMain->FileSaveData.UserClick(); }, "open the recording window");
    RunFor(3000);
    // Started now, the recording would head its columns with A and C; unplugging A would then
    // put C's readings of the next run under A's name.
    EXPECT_FALSE(sentavo::TimeForm->Visible());
    sentavo::TimeForm->TimeIntervalBox.SetText("1");
    (*dialogs_).AnswerFile({dir_.File("between.csv")});
    EXPECT_FALSE(sentavo::TimeForm->SubmitTimeButton.UserClick());
    EXPECT_EQ(sentavo::MDIMain->FileSaveData.Caption(), "Record Data...");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("between.csv")));
}

}  // namespace
}  // namespace measurementtest
