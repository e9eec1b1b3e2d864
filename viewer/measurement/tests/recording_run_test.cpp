// Recording during a run: simulated ContAv, Scope and Timeslot sensors, a line every second
// until the time-slot table shows statistics; each line holds the present sensors' readings.
#include <string>
#include <vector>

#include "run_fixture.h"
#include "conversions/numeric.h"

namespace sessiontest {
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

}  // namespace
}  // namespace sessiontest
