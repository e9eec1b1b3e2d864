// The measurement run against the simulated driver: opening and configuring the selected
// sensors, the cycle with its trace, trigger notice and settings re-push, the order of the
// sensor table, formulas, recording and pacing, failed openings, Stop and Exit inside a run.
#include "run_fixture.h"

#include <stdexcept>

#include "runtime/basic.h"
#include "windows/setup_form.h"

namespace measurementtest {
namespace {

using windowstest::MainSim;
using sentavo::MDIMain;
using sentavo::Sensors;

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A line that is not in the list gives lines.size(), one past the last index. That makes
// ASSERT_LT(a, b) do double duty: it checks the order, and it also proves that a was found, since
// a missing a could never be below b.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

// The run is checked from two sides: first the driver log, which shows session order and balance,
// then the state that the windows and the globals are left in after Stop.
TEST_F(RunTest, OpensPushesMeasuresAndClosesTheSessionOnce)
{
    ASSERT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x016::101");
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    RunFor(50);

    const std::vector<std::string> calls = TakeDriverCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "tvqpxz_init(\"USB::0xb7a::0x016::101\", 1, 1)");
    const std::string h = Handle();
    // The first sensor comes in through tvqpxz_init, which opens the session, and the second joins
    // that session as channel 2. Its add must therefore precede the first initiate, or the first
    // measurement would start without it.
    const std::size_t add = IndexOf(calls, "tvqpxz_AddSensor(" + h + ", 2, \"USB::0xb7a::0x021::7\", 1, 1)");
    const std::size_t firstInitiate = IndexOf(calls, "tvqpxz_chans_initiate(" + h + ")");
    ASSERT_LT(add, firstInitiate);
    // Both sensors got their settings before the first measurement.
    EXPECT_LT(IndexOf(calls, "tvqpxz_trigger_setSource(" + h + ", 1, 3)"), add);
    EXPECT_LT(IndexOf(calls, "tvqpxz_trigger_setSource(" + h + ", 2, 3)"), firstInitiate);
    // The run of 50 ms holds several short measurements, so more than one initiate shows that the
    // cycle repeats within one session.
    EXPECT_GT(CountPrefix(calls, "tvqpxz_chans_initiate("), 1u);
    // Being both the last driver call and the sole close, it shows that nothing touches the handle
    // after it was given back.
    EXPECT_EQ(calls.back(), "tvqpxz_close(" + h + ")");
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 1u);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);

    sentavo::MDIMainWindow& main = *MDIMain;
    EXPECT_TRUE(main.StartIt.Enabled());
    EXPECT_FALSE(main.StopIt.Enabled());
    EXPECT_FALSE(main.MeasurementRunning);
    EXPECT_TRUE(sentavo::SetupForm->ActionFrame.Enabled());
    EXPECT_TRUE(sentavo::SessionClosed);
    EXPECT_FALSE(Entry(0).Opened);
    EXPECT_FALSE(Entry(1).Opened);
    EXPECT_NE(ResultGrid().TextMatrix(1, 1), "");
    // Stop ends recording without ever creating the recording window.
    EXPECT_EQ(sentavo::TimeForm.IfLoaded(), nullptr);
    EXPECT_FALSE(sentavo::RecordFormLoaded);
    EXPECT_EQ(main.FileSaveData.Caption(), "Record Data...");
    EXPECT_FALSE(main.FileSaveData.Enabled());
}

// The trace is compared line by line with a sequence built here, so the number of polls, their
// channel order and the flag text are all fixed. A change to the polling loop's order shows up as
// a mismatch in this test.
TEST_F(RunTest, TraceShowsEachCallWithItsHandleChannelAndPollFlag)
{
    RunFor(10);
    std::vector<std::string> trace = TakeTrace();
    // Settings, fetches and other calls also write trace lines. They are dropped so that the
    // initiates, polls and close stand next to each other and can be compared as one sequence.
    std::erase_if(trace, [](const std::string& l) {
        // rfind with position 0 can match at the start alone, so it serves as a starts-with test.
        // A line is erased when none of the three prefixes fits.
        return l.rfind("tvqpxz_chans_initiate", 0) != 0 && l.rfind("tvqpxz_chan_isMeasurementComplete", 0) != 0 &&
               l.rfind("tvqpxz_close", 0) != 0;
    });
    const std::string h = Handle();
    // Builds the two lines of one poll. The flag is passed with its leading blank, so " 0" after
    // the comma and its blank gives two blanks in the expected text.
    const auto poll = [&h](int channel, const char* flag) {
        return std::vector<std::string>{"tvqpxz_chan_isMeasurementComplete( " + h + ", " + std::to_string(channel) +
                                            ", " + flag + " ) STARTING",
                                        "tvqpxz_chan_isMeasurementComplete -> FINISHED"};
    };
    // One-sample measurements complete in the third pass. The flag shows the answer of
    // the call before, as Str writes it.
    std::vector<std::string> firstCycle = {"tvqpxz_chans_initiate( " + h + " ) STARTING",
                                           "tvqpxz_chans_initiate -> QPXSession FINISHED"};
    // Three passes over two channels. In the third pass channel 1 answers complete, and because
    // the flag shows the previous answer, that 1 appears in the line of channel 2, not in its own.
    for (const auto& lines : {poll(1, " 0"), poll(2, " 0"), poll(1, " 0"), poll(2, " 0"), poll(1, " 0"), poll(2, " 1")})
        firstCycle.insert(firstCycle.end(), lines.begin(), lines.end());
    firstCycle.push_back("tvqpxz_chans_initiate( " + h + " ) STARTING");
    // The next cycle's first poll still shows the last answer.
    firstCycle.push_back("tvqpxz_chans_initiate -> QPXSession FINISHED");
    // Just the STARTING line of this poll is compared. The expected list then has 17 lines: 2 for
    // the initiate, 12 for six polls, 2 for the second initiate and this one.
    firstCycle.push_back(poll(1, " 1")[0]);
    // Must be an ASSERT: the next statement advances an iterator by firstCycle.size(), which would
    // run past the end of a shorter trace.
    ASSERT_GE(trace.size(), firstCycle.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + firstCycle.size()), firstCycle);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2], "tvqpxz_close( " + h + " ) STARTING");
    EXPECT_EQ(trace.back(), "tvqpxz_close -> FINISHED");
}

TEST_F(RunTest, ChangedSettingsLeaveTheCycleAndAreSentAtTheNextOne)
{
    // With 40 ms for the second sensor, the change at 20 ms falls while its first measurement is
    // still pending.
    Measure(1, 40);
    std::size_t mark = 0;
    After(20, [&] {
        Entry(1).SettingsModified = true;
        // The number of calls so far serves as an index into the full log read after the run. The
        // log must not be emptied in between, or mark would point at the wrong call.
        mark = MainSim().Calls().size();
    });
    RunFor(60);
    const std::vector<std::string> all = MainSim().Calls();
    std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    // The log may hold entries that are not driver calls; without them, the first elements of
    // after are what the run itself did following the change.
    std::erase_if(after, [](const std::string& c) { return c.rfind("tvqpxz_", 0) != 0; });
    const std::string h = Handle();
    const std::size_t push = IndexOf(after, "tvqpxz_trigger_setSource(" + h + ", 2, 3)");
    const std::size_t nextInitiate = IndexOf(after, "tvqpxz_chans_initiate(" + h + ")");
    ASSERT_LT(push, after.size());
    EXPECT_LT(push, nextInitiate);
    // No poll of the changed sensor in the rest of its cycle, and only its settings are sent.
    for (std::size_t i = 0; i < push; ++i)
        EXPECT_NE(after[i].rfind("tvqpxz_chan_isMeasurementComplete(" + h + ", 2", 0), 0u) << after[i];
    // IndexOf returning the size means absent: the unchanged first sensor does not get its trigger
    // source a second time up to the end of the run.
    EXPECT_EQ(IndexOf(after, "tvqpxz_trigger_setSource(" + h + ", 1, 3)"), after.size());
    EXPECT_FALSE(Entry(1).SettingsModified);
}

TEST_F(RunTest, WaitingForATriggerShowsANoticeAndASoftwareTriggerEndsTheWait)
{
    // Single trigger mode without a trigger keeps the first sensor's measurement pending, so the
    // cycle cannot finish by itself.
    Entry(0).Settings.Trigger.Mode = kTriggerSingle;
    sentavo::MDIMainWindow& main = *MDIMain;
    // Starts as true, the failing value, so the test cannot pass if the probe at 900 ms never
    // runs.
    bool shownEarly = true;
    std::string notice;
    bool noticeVisible = false;
    // The notice has a delay: it must still be hidden at 900 ms and be up by 1500 ms. A short wait
    // therefore never flashes a message.
    After(900, [&] { shownEarly = main.lblMeasAwait.Visible(); });
    After(1500, [&] {
        notice = main.lblMeasAwait.Caption();
        noticeVisible = main.lblMeasAwait.Visible() && main.ConnectedFrame.Visible();
        // The request is just a flag on the sensor's entry, which the running cycle picks up and
        // clears. The log is emptied right after it, so the initiate found later belongs to the
        // new cycle and not to the one that waited.
        Entry(0).TriggerNow = true;
        TakeCalls();
    });
    // Leaves 20 ms after the request, enough for the trigger to be sent and the next cycle to
    // begin.
    RunFor(1520);
    EXPECT_FALSE(shownEarly);
    EXPECT_EQ(notice, "Waiting for a trigger signal at sensor  1");
    EXPECT_TRUE(noticeVisible);
    const std::vector<std::string> calls = TakeDriverCalls();
    const std::string h = Handle();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_meass_sendSoftwareTrigger("), 1u);
    const std::size_t trigger = IndexOf(calls, "tvqpxz_meass_sendSoftwareTrigger(" + h + ", 1)");
    // The trigger completes the waiting cycle: a new one starts.
    EXPECT_LT(trigger, IndexOf(calls, "tvqpxz_chans_initiate(" + h + ")"));
    EXPECT_FALSE(Entry(0).TriggerNow);
}

// Polls of channel 1 in each cycle (one a pass), cycle by cycle.
std::vector<std::size_t> PassesPerCycle(const std::vector<std::string>& calls, const std::string& h)
{
    // An initiate opens a new counter and a poll of channel 1 raises the latest one. For example,
    // initiate, poll, poll, initiate, poll gives {2, 1}. Polls ahead of the first initiate are
    // skipped, because back() on an empty vector is undefined.
    std::vector<std::size_t> passes;
    for (const std::string& c : calls) {
        if (c == "tvqpxz_chans_initiate(" + h + ")")
            passes.push_back(0);
        else if (!passes.empty() && c == "tvqpxz_chan_isMeasurementComplete(" + h + ", 1)")
            ++passes.back();
    }
    return passes;
}

// Here only the run's own waits move the clock (no ticker, no idle jump), so the polls show
// how often a run wakes. A pending sensor cannot wake the loop: the run sleeps through most
// of the time the last measurement took and polls every millisecond only near its end.
TEST_F(RunTest, ARunSleepsThroughMostOfTheMeasurementAndStillSeesItsEndAtOnce)
{
    constexpr std::int32_t kLongMs = 64;
    constexpr std::int32_t kShortMs = 16;
    // 10 * 64 + 32 = 672 ms, so ten long cycles are complete and the eleventh is half done when
    // the settings change.
    constexpr std::uint64_t kChangeAt = 10 * kLongMs + kLongMs / 2;  // inside the eleventh cycle
    Measure(0, kLongMs);
    Measure(1, kLongMs);
    // With the ticker or the idle jump left on, the clock would also move for reasons outside the
    // run, and the number of polls would no longer tell how often the run woke up.
    loop_->StopTimer(ticker_);
    loop_->SetIdleJump(false);
    // The shorter duration and the modified flag have to change together: the flag is what ends
    // the running cycle and makes the run drop what it learnt about the old duration.
    After(kChangeAt, [] {
        for (std::size_t i : {0u, 1u}) {
            Measure(i, kShortMs);
            Entry(i).SettingsModified = true;
        }
    });
    // 672 + 160 + 8 = 840 ms: ten short cycles fit after the change and Stop arrives in the middle
    // of the eleventh.
    constexpr std::uint64_t kRunMs = kChangeAt + 10 * kShortMs + kShortMs / 2;
    RunFor(kRunMs);
    const std::vector<std::size_t> passes = PassesPerCycle(TakeDriverCalls(), Handle());

    // Every end seen within a millisecond: long cycles until the change cuts the eleventh,
    // then short ones until Stop cuts the last.
    constexpr std::size_t kLongCycles = kChangeAt / kLongMs + 1;
    // Both counts come out as 11: 672 / 64 = 10 and 168 / 16 = 10 in integer division, plus one
    // cut cycle each. Hence 22 entries are expected, and a single end noticed too late would shift
    // the later cycles and change that number.
    constexpr std::size_t kShortCycles = (kRunMs - kChangeAt) / kShortMs + 1;
    ASSERT_EQ(passes.size(), kLongCycles + kShortCycles) << testing::PrintToString(passes);
    // The first cycle has no earlier duration to go by, so it polls once a millisecond, at least
    // 64 times.
    EXPECT_GE(passes[0], static_cast<std::size_t>(kLongMs)) << "nothing learnt yet: polled throughout";
    // Covers cycles 1 to 9. Index 10 is left out because the change cut it short, so its count
    // says nothing about sleeping. The bound is 64 / 4 = 16 polls.
    for (std::size_t c = 1; c + 1 < kLongCycles; ++c)
        EXPECT_LE(passes[c], static_cast<std::size_t>(kLongMs / 4)) << "cycle " << c;
    // Index 11 is the first cycle with the new settings. The 64 ms learnt before must not be
    // reused here: a run sleeping on that value would miss the end at 16 ms.
    EXPECT_GE(passes[kLongCycles], static_cast<std::size_t>(kShortMs)) << "new settings: polled throughout";
    // Covers indices 12 to 20, with at most 16 / 2 = 8 polls. The last entry, 21, is the one Stop
    // interrupts.
    for (std::size_t c = kLongCycles + 1; c + 1 < passes.size(); ++c)
        EXPECT_LE(passes[c], static_cast<std::size_t>(kShortMs / 2)) << "cycle " << c;
}

// The attached text lists sensors separated by commas, with type, serial number and name separated
// by colons. The selected flags follow that order, while serialsAfter gives the serial numbers by
// table position once a run has sorted the table.
struct OrderCase {
    const char* name;
    const char* attached;
    std::vector<bool> selected;
    std::vector<std::string> serialsAfter;
};

class RunOrderTest : public RunTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    // The simulated devices come from this virtual function, so one parameter is enough to set up
    // a different sensor table.
    std::string Attached() const override { return GetParam().attached; }
};

TEST_P(RunOrderTest, SelectedSensorsComeFirstInTheirListOrder)
{
    const OrderCase& c = GetParam();
    for (std::size_t i = 0; i < c.selected.size(); ++i)
        Entry(i).Selected = c.selected[i];
    // The table is rearranged by the run itself, so even this short run is needed before the
    // positions can be checked.
    RunFor(5);
    for (std::size_t i = 0; i < c.serialsAfter.size(); ++i) {
        const std::string& r = Entry(i).ResourceString;
        // The serial number is what follows the last colon of the resource string:
        // "USB::0xb7a::0x021::4" gives "4".
        EXPECT_EQ(r.substr(r.rfind(':') + 1), c.serialsAfter[i]) << "position " << i;
    }
    // The second selected sensor is channel 2.
    const std::vector<std::string> calls = TakeDriverCalls();
    EXPECT_TRUE(Contains(calls, "tvqpxz_AddSensor(" + Handle() + ", 2, \"USB::0xb7a::0x021::" + c.serialsAfter[1] +
                                    "\", 1, 1)"));
}

// The second case tells an exchange from a shift. With A and D selected, swapping D with B gives
// 1, 4, 3, 2, whereas moving D forward and keeping the rest in order would give 1, 4, 2, 3.
INSTANTIATE_TEST_SUITE_P(
    Orders, RunOrderTest,
    ::testing::Values(OrderCase{"BCA", "QPX-W30:1:A,QPX-W30:2:B,QPX-W30:3:C", {false, true, true}, {"2", "3", "1"}},
                      OrderCase{"ADCB", "QPX-W30:1:A,QPX-W30:2:B,QPX-W30:3:C,QPX-W30:4:D", {true, false, false, true},
                                {"1", "4", "3", "2"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST_F(RunTest, NoSelectedSensorIsReportedAndStopRestoresTheButtons)
{
    Entry(0).Selected = false;
    Entry(1).Selected = false;
    sentavo::MDIMainWindow& main = *MDIMain;
    // Start returns here without a measurement, yet leaves the program in its running state. Start
    // stays disabled and MeasurementRunning stays true until the user presses Stop.
    main.StartIt_Click();
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 1u);
    EXPECT_EQ((*dialogs_).messageBoxes[0].text, "No operational sensor selected");
    EXPECT_EQ((*dialogs_).messageBoxes[0].style, ui::kMbOk | ui::kMbIconExclamation);
    EXPECT_FALSE(main.StartIt.Enabled());
    EXPECT_TRUE(main.StopIt.Enabled());
    EXPECT_TRUE(main.MeasurementRunning);
    EXPECT_TRUE(TakeDriverCalls().empty());
    main.StopIt.UserClick();
    EXPECT_TRUE(main.StartIt.Enabled());
    EXPECT_FALSE(main.StopIt.Enabled());
}

// ---- formulas ----

struct FormulaCase {
    const char* name;
    const char* expression;
    const char* result;
    std::int32_t secondMode;
};

// Column 1 of the formula grid holds the expression and column 2 receives the result. The cases
// run in sequence on the same windows, so a failure that lingered would spoil the case after it.
TEST_F(RunTest, FormulasShowTheirResultOrDashesForEveryFailure)
{
    // 1e-3 W is 0 dBm and 1e-4 W is -10 dBm, so X1dB-X2dB is 0 - (-10) = 10 and X1W/X2W is 1e-3 /
    // 1e-4 = 10.
    ASSERT_EQ(sim().qpxsim_SetSignal("101", 1e-3, 0, 0), 0);  // 0 dBm
    ASSERT_EQ(sim().qpxsim_SetSignal("7", 1e-4, 0, 0), 0);    // -10 dBm
    // Without noise the readings are exact, which allows results to be compared as text with three
    // decimals.
    ASSERT_EQ(sim().qpxsim_SetNoise("101", 0, 0), 0);
    ASSERT_EQ(sim().qpxsim_SetNoise("7", 0, 0), 0);
    // A true zero must read "0.000" and a failure "---". The last case repeats a plain variable
    // after two failing expressions and must give 0 dBm again, not a leftover error.
    const FormulaCase cases[] = {
        {"difference in dB", "X1dB-X2dB", "10.000", sentavo::kModeContAv},
        {"ratio in W", "X1W/X2W", "10.000", sentavo::kModeBurst},
        {"zero is a result", "X1W-X1W", "0.000", sentavo::kModeContAv},
        {"second sensor in Scope mode", "X1dB-X2dB", "---", sentavo::kModeScope},
        {"second sensor in Timeslot mode", "X2W", "---", sentavo::kModeTimeslot},
        {"sensor not selected", "X3W", "---", sentavo::kModeContAv},
        {"position 0", "X0dB", "---", sentavo::kModeContAv},
        {"lower case", "x1W", "---", sentavo::kModeContAv},
        {"unknown variable", "X1W+Y", "---", sentavo::kModeContAv},
        {"failed parse", "(X1W", "---", sentavo::kModeContAv},
        {"failed evaluation", "ln(X1W-X1W)", "---", sentavo::kModeContAv},
        {"evaluation after a parse error text", "X1dB", "0.000", sentavo::kModeContAv},
    };
    ui::Grid& grid = MDIMain->CalcGrid;
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetTextMatrix(1, 1, c.expression);
        // Emptied before each run, so a result left by the case before cannot satisfy the check.
        grid.SetTextMatrix(1, 2, "");
        Entry(1).Settings.Modes.Mode = c.secondMode;
        Entry(1).Settings.Modes.ScopeRealtime = true;  // one sample a trace: the cycle stays short
        RunFor(20);
        EXPECT_EQ(grid.TextMatrix(1, 2), c.result);
    }
}

// An empty name in column 0 takes the row out of the calculation. The filled result in row 1
// proves that formulas were evaluated during this run and that row 2 was passed over.
TEST_F(RunTest, AFormulaRowWithoutANameKeepsItsResult)
{
    ui::Grid& grid = MDIMain->CalcGrid;
    grid.SetTextMatrix(2, 0, "");
    grid.SetTextMatrix(2, 2, "earlier");
    RunFor(20);
    EXPECT_EQ(grid.TextMatrix(2, 2), "earlier");
    EXPECT_NE(grid.TextMatrix(1, 2), "");
}

// ---- recording and pacing ----

class PacingTest : public RunTest {
protected:
    // Puts the program in the state of a running recording without the dialogs: window loaded,
    // file name set, caption switched and interval given. The caption matters, because the same
    // interval with the caption "Record Data..." writes nothing.
    void StartRecording(std::int32_t seconds)
    {
        sentavo::TimeForm.Get();
        MDIMain->RecordFileName = dir_.File("rec.csv");
        MDIMain->FileSaveData.SetCaption("Stop Recording");
        sentavo::RecordIntervalSeconds = seconds;
    }
    // Without a loaded recording window there is no counter to read, and the answer is 0.
    std::int64_t Lines() const { return sentavo::TimeForm.IfLoaded() ? sentavo::TimeForm->SavedLines : 0; }

    // Initiates seen at each probe time (ms after the start).
    std::vector<std::size_t> InitiatesAt(const std::vector<std::uint64_t>& probes, std::uint64_t stopAfter)
    {
        // Sized before the probes are scheduled: the callbacks write through a reference and an
        // index, so the vector must have its elements already. It outlives them because RunFor
        // returns before the function does.
        std::vector<std::size_t> seen(probes.size());
        for (std::size_t i = 0; i < probes.size(); ++i)
            After(probes[i], [&seen, i] { seen[i] = CountPrefix(MainSim().Calls(), "tvqpxz_chans_initiate("); });
        // Empties the log just ahead of the run, so the counts seen by the probes begin at zero.
        TakeCalls();
        RunFor(stopAfter);
        return seen;
    }
};

struct TimeOfDay {
    const char* name;
    int hour, minute, second;
};

class PacingTimeTest : public PacingTest, public ::testing::WithParamInterface<TimeOfDay> {};

TEST_P(PacingTimeTest, CyclesStartOneIntervalApartAndWriteOneLineEach)
{
    const TimeOfDay& t = GetParam();
    clock_.SetLocalNow({2026, 12, 13, t.hour, t.minute, t.second, 0});
    // 500 ms of measuring in an interval of 2 s leaves about 1.5 s of waiting per cycle, which is
    // where the probe at 1000 ms reads the caption.
    for (std::size_t i : {0u, 1u})
        Measure(i, 500);
    StartRecording(2);
    std::string delaying;
    After(1000, [&] { delaying = MDIMain->lblMeasAwait.Caption(); });
    // Cycles start at about 0, 2000 and 4000 ms. The probes on both sides of 2000 see 1 and 2, and
    // those at 4100 and 4900 both see 3. The third cycle ends near 4500, before Stop at 5000, so
    // three lines are written.
    const std::vector<std::size_t> seen = InitiatesAt({1900, 2100, 4100, 4900}, 5000);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 3}));
    EXPECT_EQ(Lines(), 3);
    EXPECT_EQ(delaying.rfind("Delaying ... ", 0), 0u) << delaying;
}

// The wait counts on the program clock: a cycle that starts a second before midnight waits
// two seconds, not a day.
INSTANTIATE_TEST_SUITE_P(Times, PacingTimeTest,
                         ::testing::Values(TimeOfDay{"noon", 12, 0, 0}, TimeOfDay{"midnight", 23, 59, 59}),
                         [](const ::testing::TestParamInfo<TimeOfDay>& info) { return std::string(info.param.name); });

// An interval of 0 switches off both the wait and the writing, even though the caption says that a
// recording is on.
TEST_F(PacingTest, IntervalZeroNeitherWaitsNorRecords)
{
    StartRecording(0);
    std::string caption = "unset";
    After(30, [&] { caption = MDIMain->lblMeasAwait.Caption(); });
    RunFor(60);
    EXPECT_EQ(Lines(), 0);
    EXPECT_EQ(caption.find("Delaying"), std::string::npos);
    EXPECT_FALSE(sentavo::StatusMessageShown);
}

TEST_F(PacingTest, ACycleSlowerThanTheIntervalWritesItsLineAtItsEnd)
{
    for (std::size_t i : {0u, 1u})
        Measure(i, 1500);
    // The interval of 1 s is over before the measurement of 1.5 s ends, so there is no time left
    // to wait and the line depends on the end of the cycle alone.
    StartRecording(1);
    // -1 is a count that cannot occur, so a probe that never ran is told apart from one that saw
    // no lines.
    std::int64_t beforeEnd = -1;
    std::int64_t afterEnd = -1;
    After(1400, [&] { beforeEnd = Lines(); });  // the first cycle measures until about 1500
    After(1600, [&] { afterEnd = Lines(); });
    RunFor(3000);  // stopped while the second cycle measures: no line for it
    EXPECT_EQ(beforeEnd, 0);
    EXPECT_EQ(afterEnd, 1);
    EXPECT_EQ(Lines(), 1);
}

TEST_F(PacingTest, NoLineWithoutRecording)
{
    for (std::size_t i : {0u, 1u})
        Measure(i, 1500);
    // The window is loaded on purpose: otherwise Lines() would return 0 for want of a window and
    // the check would prove nothing.
    sentavo::TimeForm.Get();
    sentavo::RecordIntervalSeconds = 1;  // caption still "Record Data..."
    RunFor(3000);
    EXPECT_EQ(Lines(), 0);
}

// ---- failures and ends ----

TEST_F(RunTest, AFailedOpeningAtStartAbandonsTheStartWithOneClose)
{
    // The fault hits the add of the second sensor, when the first has already opened the session.
    // That open session is what the single close has to release.
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_AddSensor", 2, -1084620784, "Sensor not found", 1), 0);
    sentavo::MDIMainWindow& main = *MDIMain;
    main.StartIt_Click();
    const std::vector<std::string> calls = TakeDriverCalls();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 1u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_chans_initiate("), 0u);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    // Two messages appear, and the general one about initializing comes last.
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 2u);
    EXPECT_EQ((*dialogs_).messageBoxes[1].caption, "Initialization Error");
    EXPECT_EQ((*dialogs_).messageBoxes[1].text,
              "There was an error while initializing the sensors.\r\nPlease reconnect the sensors and press ok.");
    // The buttons wait for Stop.
    EXPECT_TRUE(main.StopIt.Enabled());
    EXPECT_TRUE(main.MeasurementRunning);
    main.StopIt.UserClick();
    EXPECT_TRUE(main.StartIt.Enabled());
}

TEST_F(RunTest, AFailedOpeningInACycleClosesOnceAndTheNextCycleReopens)
{
    // With the second sensor off, the run begins with a session for the first alone. Selecting it
    // at 50 ms makes a later cycle try to open it in the middle of the run.
    Entry(1).Selected = false;
    After(50, [this] {
        ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_AddSensor", 2, -1084620784, "Sensor not found", 1), 0);
        Entry(1).Selected = true;
    });
    RunFor(600);
    const std::vector<std::string> calls = TakeDriverCalls();

    // One init belongs to the start and one to the reopening after the failure. The two closes
    // match them: the first gives up the session after the failed add, the second comes with Stop.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_init("), 2u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 2u);
    // The sensor whose add failed is deselected; the next cycle opens the first one anew.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_AddSensor("), 1u);
    EXPECT_FALSE(Entry(1).Selected);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    EXPECT_TRUE(sentavo::SessionClosed);
}

TEST_F(RunTest, ExitDuringARunEndsAtOnceAndWritesTheSettings)
{
    std::size_t mark = 0;
    After(30, [&] {
        // Taken before the click, so whatever the exit itself calls is part of the range checked
        // below.
        mark = MainSim().Calls().size();
        MDIMain->MFileExit.UserClick();
    });
    // Exit leaves the nested event loop as an exception that passes through the run and out of
    // StartIt_Click. Code in the run that has to happen on exit cannot rely on the lines after the
    // loop.
    EXPECT_THROW(MDIMain->StartIt_Click(), ui::QuitLoop);
    const std::vector<std::string> all = MainSim().Calls();
    // From the click on there is no driver call at all, not even a close.
    for (std::size_t i = mark; i < all.size(); ++i)
        EXPECT_NE(all[i].rfind("tvqpxz_", 0), 0u) << all[i];
    EXPECT_NE(IniText().find("[QPX-W83;101_MODE]"), std::string::npos);
    EXPECT_NE(IniText().find("[QPX-W30;7_MODE]"), std::string::npos);
}

// After a run with the driver both entries are closed again, but simulated sensors stay open after
// Stop.
TEST_F(RunTest, SimulationModeMeasuresWithoutTheDriverAndKeepsItsSensorsOpen)
{
    sentavo::MDIMainWindow& main = *MDIMain;
    EnterSimulationMode();
    ASSERT_TRUE(sentavo::SimulationMode);
    TakeCalls();
    RunFor(20);
    EXPECT_TRUE(TakeDriverCalls().empty());
    EXPECT_TRUE(Entry(0).Opened);
    EXPECT_TRUE(Entry(1).Opened);
    EXPECT_NE(main.CalcGrid.TextMatrix(1, 2), "");
    EXPECT_NE(main.CalcGrid.TextMatrix(1, 2), "---");
}

TEST_F(RunTest, ASettingsFileOfAnotherModeLoadedDuringASimulatedRunKeepsItMeasuring)
{
    sentavo::MDIMainWindow& main = *MDIMain;
    EnterSimulationMode();
    ASSERT_TRUE(sentavo::SimulationMode);
    // A sensor that has been in Scope mode since start-up: it never had a ring of single readings.
    Entry(0).Settings.Modes.Mode = sentavo::kModeScope;
    Entry(0).Settings.Modes.ScopeRealtime = true;
    // An empty history is the state that matters: once the loaded file switches the sensor to
    // single readings, the run has to cope with a ring that was never filled.
    Entry(0).History.clear();
    sentavo::CurrentSensor = 0;
    const std::string path = dir_.File("contav.ini");
    // The section is named for a sensor in general and carries no serial number, so the file can
    // be loaded into whichever sensor is current. Mode=0 is the value read back below as
    // kModeContAv.
    qpx_test::WriteBytes(path, "[Sensor_MODE]\r\nMode=0\r\n");
    After(20, [&] {
        // The answer has to be in place before the click, because the command asks for the file
        // while it runs.
        dialogs_->AnswerFile({path});
        main.Load_Sensor_Settings_Click();
    });
    // Cleared so that a text found afterwards must come from this run.
    ResultGrid().SetTextMatrix(1, 1, "");
    RunFor(60);

    EXPECT_TRUE(dialogs_->messageBoxes.empty());
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, sentavo::kModeContAv);
    // The loaded mode measured: its readings reached the result grid.
    EXPECT_NE(ResultGrid().TextMatrix(1, 1), "");
    EXPECT_FALSE(main.MeasurementRunning);
    EXPECT_TRUE(main.StartIt.Enabled());
    EXPECT_FALSE(main.StopIt.Enabled());
}

TEST_F(RunTest, AFaultInsideACycleEndsTheRunWithAMessage)
{
    sentavo::MDIMainWindow& main = *MDIMain;
    // The exception is thrown from a timer callback, so it enters the run through the events the
    // run serves while it measures.
    After(20, [] { throw std::out_of_range("reading ring"); });
    // No Stop: the fault alone must end the run.
    main.StartIt_Click();

    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find("reading ring"), std::string::npos);
    EXPECT_FALSE(main.MeasurementRunning);
    EXPECT_TRUE(main.StartIt.Enabled());
    EXPECT_FALSE(main.StopIt.Enabled());
    EXPECT_TRUE(sentavo::SetupForm->ActionFrame.Enabled());
    // The fault must still go through the normal closing: the session is released and the buttons
    // are set back, as after Stop.
    EXPECT_TRUE(sentavo::SessionClosed);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
}

// The first argument is the position of the sensor counted from 0, and row 0 is the heading, so
// position 2 is row 3.
TEST_F(RunTest, SetTableMarkEmptiesTheValueCellsOnly)
{
    ui::Grid& grid = ResultGrid();
    // Fills the six columns with known texts, so that a cell left alone can be told from a cell
    // that was emptied.
    for (int col = 0; col <= 5; ++col)
        grid.SetTextMatrix(3, col, "x" + std::to_string(col));
    for (const bool mark : {true, false}) {
        SCOPED_TRACE(mark);
        MDIMain->SetTableMark(2, mark);
        EXPECT_EQ(grid.TextMatrix(3, 0), "x0");
        EXPECT_EQ(grid.TextMatrix(3, 3), "x3");
        for (int col : {1, 2, 4, 5}) {
            EXPECT_EQ(grid.TextMatrix(3, col), "") << col;
            // CellBackColor reads the current cell, so row and column must be set before each
            // colour check.
            grid.SetRow(3);
            grid.SetCol(col);
            EXPECT_EQ(grid.CellBackColor(), mark ? 0xFFFFFFu : 0xC0C0C0u) << col;
        }
    }
}

TEST_F(RunTest, StopWhileWaitingForATriggerEndsWithoutFetching)
{
    Entry(0).Settings.Trigger.Mode = kTriggerSingle;
    // The trigger never comes and 500 ms pass in the first cycle. Stop has to break that wait, and
    // no result may be fetched from a measurement that did not complete.
    RunFor(500);
    const std::vector<std::string> calls = TakeDriverCalls();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_chans_initiate("), 1u);
    // The prefix has no bracket, so it covers every driver function whose name begins this way.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_meass_fetch"), 0u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 1u);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
}

TEST_F(RunTest, ViewModesFillTheSelectorsAndBufferedSensorsShowNothing)
{
    struct Case {
        const char* name;
        std::int32_t first, second;
        bool slots, scope;
    };
    // The second case runs on the windows the first has filled, so it also checks that the
    // selectors drop their old entry and go from one item to none.
    for (const Case c : {Case{"time slot and scope", sentavo::kModeTimeslot, sentavo::kModeScope, true, true},
                         Case{"no view", sentavo::kModeContAv, sentavo::kModeBufferedContAv, false, false}}) {
        SCOPED_TRACE(c.name);
        Entry(0).Settings.Modes.Mode = c.first;
        Entry(1).Settings.Modes.Mode = c.second;
        Entry(1).Settings.Modes.ScopeRealtime = true;
        // Row 2 belongs to the second sensor. The marker survives if the buffered mode writes
        // nothing there.
        ResultGrid().SetTextMatrix(2, 1, "untouched");
        RunFor(30);
        EXPECT_EQ(sentavo::TimeSlotInUse, c.slots);
        EXPECT_EQ(sentavo::ScopeInUse, c.scope);
        const ui::ComboBox& slots = sentavo::TimeSlotDisp->Timeslot_Sensorselect;
        const ui::ComboBox& scope = sentavo::ScopeDisp->Scope_Sensorselect;
        EXPECT_EQ(slots.ListCount(), c.slots ? 1 : 0);
        EXPECT_EQ(scope.ListCount(), c.scope ? 1 : 0);
        if (c.slots) {
            EXPECT_EQ(slots.Text(), Entry(0).LogicalName);
        }
        if (c.scope) {
            EXPECT_EQ(scope.Text(), Entry(1).LogicalName);
        }
        if (c.second == sentavo::kModeBufferedContAv) {
            EXPECT_EQ(ResultGrid().TextMatrix(2, 1), "untouched");
        }
    }
}

TEST_F(RunTest, StopWhileIdleOnlyResetsTheCommands)
{
    sentavo::MDIMainWindow& main = *MDIMain;
    // These lines imitate what a recording run leaves set, without a run being active, so the
    // click has something to reset.
    sentavo::RecordIntervalSeconds = 5;
    main.FileSaveData.SetEnabled(true);
    main.FileSaveData.SetCaption("Stop Recording");
    sentavo::SetActionButtons(false);
    main.StopIt.UserClick();
    EXPECT_TRUE(main.StartIt.Enabled());
    EXPECT_FALSE(main.StopIt.Enabled());
    EXPECT_EQ(main.FileSaveData.Caption(), "Record Data...");
    EXPECT_FALSE(main.FileSaveData.Enabled());
    EXPECT_EQ(sentavo::RecordIntervalSeconds, 0);
    EXPECT_TRUE(sentavo::SetupForm->ActionFrame.Enabled());
    // The request is set even though no run is there to see it, so a start has to cope with a flag
    // that is already true.
    EXPECT_TRUE(sentavo::StopRequested);
    EXPECT_EQ(sentavo::TimeForm.IfLoaded(), nullptr);
    EXPECT_TRUE(TakeDriverCalls().empty());
}

}  // namespace
}  // namespace measurementtest
