// The settings window's sensor commands against the simulated driver: zeroing one sensor or
// all of them, the self test and the sensor information, with their sessions, traces, status
// grid texts, message boxes and failures, and what the next run finds afterwards.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "driver/sensor_info.h"
#include "windows/setup_form.h"
#include "ui/forms.h"
#include "ui/peer.h"

namespace measurementtest {
namespace {

using sentavo::MDIMain;
using sentavo::SetupForm;

// The colour value carries red in its lowest byte: 0x0080FF is red FF, green 80 and blue 00, which
// makes orange.
constexpr ui::Color kOrange = 0x0080FF;
constexpr ui::Color kWhite = 0xFFFFFF;
constexpr int kInfoBox = ui::kMbOk | ui::kMbIconInformation;

// Returns lines.size() for a missing line. The checks here compare with calls.size() to tell found
// from not found.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

// Sees every redraw of the status grid, as a screen would: the text and colour of the status
// cell of row at that moment.
class StatusCellWatch : public ui::PeerFactory {
public:
    // Registers itself as the factory for the whole ui library, so a control made while the watch
    // lives gets its peer from here. Controls that already exist have to be created again to be
    // seen.
    explicit StatusCellWatch(int row) : row_(row) { ui::SetPeerFactory(this); }
    // Takes the registration back, so the library is not left with a pointer to a destroyed
    // object.
    ~StatusCellWatch() override { ui::SetPeerFactory(nullptr); }

    std::unique_ptr<ui::WindowPeer> CreateWindowPeer(ui::Window&) override { return std::make_unique<NoWindow>(); }
    std::unique_ptr<ui::ControlPeer> CreateControlPeer(ui::Control& control) override
    {
        // Other controls get no peer at all, and the name is also what justifies the cast to Grid
        // below.
        if (control.Name() != "ResultGrid")
            return nullptr;
        return std::make_unique<Peer>(*this, static_cast<ui::Grid&>(control));
    }

    // The status cell's text and colour in the order of the repaints. Repeated draws are kept, so
    // a test can check the exact sequence.
    std::vector<std::pair<std::string, ui::Color>> drawn;

private:
    struct NoWindow : ui::WindowPeer {
        void PropertyChanged(ui::Prop) override {}
    };
    // Keeps references to the watch and the grid, so both must outlive the notifications they
    // receive.
    struct Peer : ui::ControlPeer {
        Peer(StatusCellWatch& w, ui::Grid& g) : watch(w), grid(g) {}
        void PropertyChanged(ui::Prop what) override
        {
            // CellBackColor belongs to the grid's current cell, so a repaint counts only while the
            // current cell is the status cell, column 3 of the watched row. At other times the
            // colour would be that of some other cell.
            if (what == ui::Prop::Repaint && grid.Row() == watch.row_ && grid.Col() == 3)
                watch.drawn.emplace_back(grid.TextMatrix(watch.row_, 3), grid.CellBackColor());
        }
        StatusCellWatch& watch;
        ui::Grid& grid;
    };
    // A grid row, not a sensor index: with the heading in row 0, the sensor at index 1 is row 2.
    int row_;
};

class SensorCommandTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        // Four seconds of zeroing leave room for timers to fire inside the command. Tests that
        // need a quick end set a shorter time themselves.
        sim().qpxsim_SetZeroDuration(4000);
        SetupForm->Show();
        // Showing the window may add calls and trace lines of its own. Both logs are emptied here,
        // so that index 0 in a test is the first entry of the command.
        TakeCalls();
        TakeTrace();
    }

    // The status cell of sensor index: text and colour.
    static std::pair<std::string, ui::Color> StatusCell(int index)
    {
        // Moves the grid's current cell to read the colour and does not put it back. The row is
        // the index plus 1, because row 0 is the heading.
        ui::Grid& grid = ResultGrid();
        grid.SetRow(index + 1);
        grid.SetCol(3);
        return {grid.TextMatrix(index + 1, 3), grid.CellBackColor()};
    }

    // Records, every 100 ms of a command, the status cell of sensor index, whether the
    // buttons and Start are usable and how many sessions the driver holds.
    void Watch(int index)
    {
        // The timer can fire during a command only if the command keeps serving events, so ticks_
        // also measures whether the window stayed responsive. Empty status cells are not stored,
        // which keeps the moments before and after the mark out of seen_.
        watch_ = loop_->StartTimer(100, [this, index] {
            ++ticks_;
            const auto cell = StatusCell(index);
            if (!cell.first.empty())
                seen_.push_back(cell);
            sessionsMax_ = std::max(sessionsMax_, sim().qpxsim_OpenSessionCount());
            // Stays true once set: a single moment with the buttons or Start usable is enough to
            // fail the test.
            if (SetupForm->ActionFrame.Enabled() || MDIMain->StartIt.Enabled())
                usableDuringCommand_ = true;
        });
    }

    void TearDown() override
    {
        // Stopped before the base class tears down, since the callback uses this object, the loop
        // and the simulator. In tests without Watch the id is still 0.
        loop_->StopTimer(watch_);
        RunTest::TearDown();
    }

    // A run of 50 ms opens (or finds open) and pushes every selected sensor in one session.
    void ExpectNextRunOpensAndPushesAll()
    {
        // Must be read before the run, because the run closes the session and clears these flags.
        // They decide whether the run has to open the session or may use the one the command left.
        const bool sessionOpen = Entry(0).Opened && !sentavo::SessionClosed;
        const bool secondOpen = sessionOpen && Entry(1).Opened;
        boxesBefore_ = dialogs_->messageBoxes.size();
        TakeCalls();
        RunFor(50);
        const std::vector<std::string> calls = TakeDriverCalls();
        const std::string h = Handle();
        // An open session must be taken over without a second init; a closed one needs exactly
        // one.
        EXPECT_EQ(CountPrefix(calls, "tvqpxz_init("), sessionOpen ? 0u : 1u);
        if (!secondOpen) {
            EXPECT_NE(IndexOf(calls, "tvqpxz_AddSensor(" + h + ", 2, \"USB::0xb7a::0x021::7\", 1, 1)"), calls.size());
        }
        EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
        // The run must add no message of its own; those of the command are already counted in
        // boxesBefore_.
        EXPECT_EQ(dialogs_->messageBoxes.size(), boxesBefore_);
        // The trigger source stands for the settings as a whole. It must be sent to both channels
        // even if the session was already open, since a session made by the command has not
        // received them.
        EXPECT_NE(IndexOf(calls, "tvqpxz_trigger_setSource(" + h + ", 1, 3)"), calls.size());
        EXPECT_NE(IndexOf(calls, "tvqpxz_trigger_setSource(" + h + ", 2, 3)"), calls.size());
        EXPECT_GT(CountPrefix(calls, "tvqpxz_chans_initiate("), 0u);
        EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    }

    std::size_t boxesBefore_ = 0;
    ui::TimerId watch_ = 0;
    int ticks_ = 0;
    std::vector<std::pair<std::string, ui::Color>> seen_;
    int sessionsMax_ = 0;
    bool usableDuringCommand_ = false;
};

TEST_F(SensorCommandTest, ZeroingTheSecondSensorPromptsPollsAndReopens)
{
    sentavo::CurrentSensor = 1;
    Watch(1);
    // The program clock, which the simulated loop moves forward, so the 4000 ms do not depend on
    // the speed of the machine.
    const std::uint64_t start = Now();
    SetupForm->SensorZero.UserClick();

    EXPECT_GE(Now() - start, 4000u);
    // The window stayed served: about one tick per 100 ms of the zeroing.
    EXPECT_GE(ticks_, 39);
    // Needed ahead of all_of, which is true for an empty list and would pass if the mark had never
    // been shown.
    ASSERT_FALSE(seen_.empty());
    EXPECT_TRUE(std::all_of(seen_.begin(), seen_.end(),
                            [](const auto& c) { return c == std::make_pair(std::string("ZERO"), kOrange); }));
    EXPECT_EQ(StatusCell(1), std::make_pair(std::string(), kWhite));
    EXPECT_FALSE(usableDuringCommand_);
    // The zeroing session has to be closed before the reopening, so at no time may the driver hold
    // two.
    EXPECT_LE(sessionsMax_, 1);

    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "Please disconnect RF power");
    EXPECT_EQ(dialogs_->messageBoxes[0].style, kInfoBox);

    const std::vector<std::string> calls = TakeDriverCalls();
    // Read after the command, so this is the handle of the reopened session and not the one used
    // for zeroing.
    const std::string h0 = std::to_string(sentavo::InstrumentHandle);
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "tvqpxz_init(\"USB::0xb7a::0x016::101\", 1, 1)");
    EXPECT_EQ(calls.back(), "tvqpxz_AddSensor(" + h0 + ", 2, \"USB::0xb7a::0x021::7\", 1, 1)");
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_chan_zero("), 1u);
    EXPECT_GE(CountPrefix(calls, "tvqpxz_chan_isZeroComplete("), 40u);
    // One close against two inits: the first session was closed after zeroing and the second is
    // left open for the next run.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 1u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_init("), 2u);

    // The sensor is back in a session for the run, with the recovery armed.
    EXPECT_TRUE(Entry(0).Opened);
    EXPECT_TRUE(Entry(1).Opened);
    EXPECT_FALSE(sentavo::SessionClosed);
    EXPECT_TRUE(sentavo::ZeroRecoveryArmed);
    EXPECT_EQ(SetupForm->MousePointer(), 0);
    EXPECT_TRUE(SetupForm->ActionFrame.Enabled());
    EXPECT_TRUE(MDIMain->StartIt.Enabled());
    EXPECT_FALSE(sentavo::SensorCommandActive);
    ExpectNextRunOpensAndPushesAll();
}

TEST_F(SensorCommandTest, ZeroingTraceNamesEachCall)
{
    sentavo::CurrentSensor = 1;
    // Short enough that the complete trace, from the first poll to the close, stays small.
    sim().qpxsim_SetZeroDuration(15);
    SetupForm->SensorZero_Click();
    std::vector<std::string> trace = TakeTrace();
    std::erase_if(trace, [](const std::string& l) { return l.rfind("tvqpxz_chan_", 0) != 0 && l.rfind("tvqpxz_close", 0) != 0; });
    // The session of the zeroing is the one closed; the reopening makes a new one.
    const std::vector<std::string> calls = TakeDriverCalls();
    const std::string init = calls.at(0);
    ASSERT_GE(trace.size(), 8u);
    // The handle is cut out of the first line, between the opening text and the first comma.
    // InstrumentHandle cannot be used, as it already belongs to the reopened session.
    const std::string h = trace[0].substr(std::string("tvqpxz_chan_zero( ").size(),
                                          trace[0].find(',') - std::string("tvqpxz_chan_zero( ").size());
    EXPECT_EQ(trace[0], "tvqpxz_chan_zero( " + h + ", 2 ) STARTING");
    EXPECT_EQ(trace[1], "tvqpxz_chan_zero( " + h + ", 2 ) FINISHED");
    // The text of this function has no opening bracket and must be matched that way. Its last
    // number is the completion flag as it stands when the line is written.
    EXPECT_EQ(trace[2], "tvqpxz_chan_isZeroComplete " + h + ", 2, 0 ) STARTING");
    EXPECT_EQ(trace[3], "tvqpxz_chan_isZeroComplete " + h + ", 2, 0 ) FINISHED");
    const std::size_t n = trace.size();
    EXPECT_EQ(trace[n - 4], "tvqpxz_chan_isZeroComplete " + h + ", 2, 0 ) STARTING");
    // The flag changes between the two lines of the last poll: 0 before the call and 1 after it.
    // That answer ends the polling, and the close follows directly.
    EXPECT_EQ(trace[n - 3], "tvqpxz_chan_isZeroComplete " + h + ", 2, 1 ) FINISHED");
    EXPECT_EQ(trace[n - 2], "tvqpxz_close( " + h + " ) STARTING");
    EXPECT_EQ(trace[n - 1], "tvqpxz_close( " + h + " ) FINISHED");
    // 15 ms with a poll at most every 10 ms.
    EXPECT_LE(CountPrefix(trace, "tvqpxz_chan_isZeroComplete"), 8u);
}

TEST_F(SensorCommandTest, ZeroingThatNeverCompletesKeepsPollingUntilExit)
{
    // The largest 32-bit value, about 49 days in milliseconds, so the zeroing cannot end within
    // the test.
    sim().qpxsim_SetZeroDuration(0xFFFFFFFFu);
    Watch(0);
    // The command has no time limit of its own, so the quit after 100 s is what gets the test out
    // of it.
    loop_->After(100000, [] { ui::Quit(0); }, "Exit");
    EXPECT_THROW(SetupForm->SensorZero_Click(), ui::QuitLoop);
    // The quit request would otherwise remain in the loop and end whatever is run on it next, the
    // teardown included.
    loop_->ResetQuit();
    // 100000 ms with a tick every 100 ms gives 1000, less one for the tick that falls together
    // with the quit.
    EXPECT_GE(ticks_, 999);
    EXPECT_FALSE(seen_.empty());
    EXPECT_FALSE(usableDuringCommand_);
    // The command was left by an exception, so this checks that the marker is cleared on that way
    // out too. If it stayed set, later commands would be ignored.
    EXPECT_FALSE(sentavo::SensorCommandActive);
}

TEST_F(SensorCommandTest, FailedZeroingCallsShowTheDriverTextAndFinishTheSteps)
{
    struct Case {
        const char* name;
        // Null in the case where the failure comes from pulling out the sensor and not from an
        // injected fault.
        const char* function;
        bool unplug;
    };
    const Case cases[] = {
        {"zero refused", "tvqpxz_chan_zero", false},
        {"poll fails", "tvqpxz_chan_isZeroComplete", false},
        {"sensor unplugged while zeroing", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset drops what the previous case changed, including the unplugged sensor, so the
        // sensors and the zeroing time have to be set again.
        sim().qpxsim_Reset();
        ASSERT_EQ(sim().qpxsim_SetSensors(Attached().c_str()), 0);
        sim().qpxsim_SetZeroDuration(4000);
        dialogs_->messageBoxes.clear();
        sentavo::CurrentSensor = 0;
        if (c.function) {
            ASSERT_EQ(sim().qpxsim_InjectFault(c.function, 1, -1074001000, "Zeroing failed: detector busy", 1), 0);
        }
        if (c.unplug) {
            // One second into a zeroing of four, so the polling is under way when the sensor
            // disappears.
            loop_->After(1000, [this] { sim().qpxsim_Unplug(0); }, "unplug");
        }
        TakeCalls();
        const std::uint64_t start = Now();
        SetupForm->SensorZero_Click();

        const std::vector<std::string> calls = TakeDriverCalls();
        EXPECT_EQ(StatusCell(0), std::make_pair(std::string(), kWhite));
        // At least the prompt about RF power and the failure. The unplugged sensor adds one for
        // the reopening.
        EXPECT_GE(dialogs_->messageBoxes.size(), 2u);
        // A sensor unplugged cannot be reopened: that failure is told first.
        const ui::MessageBoxRequest& failure = dialogs_->messageBoxes.back();
        if (c.function) {
            EXPECT_EQ(failure.text, "Zeroing failed: detector busy");
        }
        EXPECT_FALSE(failure.text.empty());
        EXPECT_EQ(failure.style, ui::kMbOk | ui::kMbIconExclamation);
        EXPECT_EQ(CountPrefix(calls, "tvqpxz_close("), 1u);
        EXPECT_TRUE(sentavo::ZeroRecoveryArmed);
        EXPECT_EQ(SetupForm->MousePointer(), 0);
        // The command must end at the failure and not sit out the 4000 ms: soon after the
        // unplugging at 1000 ms, or almost at once for a refused call.
        EXPECT_LT(Now() - start, c.unplug ? 1500u : 500u);
        EXPECT_LE(sim().qpxsim_OpenSessionCount(), 1);
        // If the zeroing did not start there is nothing to wait for, so no poll may follow.
        if (c.function && std::string(c.function) == "tvqpxz_chan_zero") {
            EXPECT_EQ(CountPrefix(calls, "tvqpxz_chan_isZeroComplete("), 0u);
        }
        // An unplugged sensor cannot be opened again, so the check of the next run applies to the
        // two injected faults.
        if (!c.unplug) {
            EXPECT_TRUE(Entry(0).Opened);
            sentavo::ZeroRecoveryArmed = false;
            ExpectNextRunOpensAndPushesAll();
        }
    }
}

TEST_F(SensorCommandTest, CommandsIgnoreASecondClickAndTheScanKeepsTheTable)
{
    sentavo::CurrentSensor = 0;
    // Both flags begin with the failing value, so the test fails if the callback at 500 ms never
    // runs.
    bool nestedCalls = true;
    bool keptTable = false;
    loop_->After(500, [&, this] {
        // The event pump of the zeroing runs a second command and a scan tick.
        TakeCalls();
        SetupForm->cmdZeroAll_Click();
        SetupForm->SensSelfTest_Click();
        SetupForm->SensInfo_Click();
        // The device is gone when the scan ticks, so a scan that did its work would change the
        // table the zeroing is using.
        sim().qpxsim_Unplug(1);
        MDIMain->SensSearch_Timer();
        keptTable = Entry(1).Present && sentavo::Sensors.size() >= 2;
        // Must be read before the sensor is plugged in again, so that nothing done afterwards can
        // enter the result.
        nestedCalls = !TakeCalls().empty();
        // Put back while the zeroing still runs, so the reopening at its end finds both sensors.
        sim().qpxsim_Plug(1, "QPX-W30", "7", "");
    });
    SetupForm->SensorZero_Click();
    EXPECT_FALSE(nestedCalls);
    EXPECT_TRUE(keptTable);
    // The single message is the prompt of the first command. A second command that got through
    // would have added its own.
    EXPECT_EQ(dialogs_->messageBoxes.size(), 1u);
}

class ZeroAllWithGapTest : public SensorCommandTest {
protected:
    // The empty item between the commas is a position without a sensor.
    std::string Attached() const override { return "QPX-W83:101:Power A,,QPX-W30:7"; }
};

TEST_F(ZeroAllWithGapTest, ZeroesEachSensorInItsOwnSessionSkippingFreePositions)
{
    sim().qpxsim_SetZeroDuration(50);
    ASSERT_EQ(sentavo::DeviceList.size(), 3u);
    // The two sensors take the first entries; the list's free third position leaves its
    // entry without a resource string (the scan marks it present all the same).
    ASSERT_TRUE(Entry(1).Present);
    ASSERT_EQ(Entry(2).ResourceString, "");
    Watch(1);
    // Disabled beforehand, so finding it enabled at the end shows that the command does this
    // itself.
    MDIMain->StartIt.SetEnabled(false);
    TakeCalls();
    SetupForm->cmdZeroAll_Click();

    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "Please disconnect RF power");
    EXPECT_EQ(dialogs_->messageBoxes[0].style, kInfoBox);
    const std::vector<std::string> calls = TakeDriverCalls();
    // Reduces the log to the calls that shape a session, by name alone, because handles differ
    // from one session to the next.
    std::vector<std::string> order;
    for (const std::string& call : calls)
        if (call.rfind("tvqpxz_init(", 0) == 0 || call.rfind("tvqpxz_AddSensor(", 0) == 0 ||
            call.rfind("tvqpxz_chan_zero(", 0) == 0 || call.rfind("tvqpxz_close(", 0) == 0)
            order.push_back(call.substr(0, call.find('(')));
    // Reads as three sessions. The first zeroes channel 1. The second needs init and add before it
    // can zero channel 2. The last one zeroes nothing and stays open with both sensors for the
    // next run.
    const std::vector<std::string> expected = {"tvqpxz_init", "tvqpxz_chan_zero", "tvqpxz_close",
                                               "tvqpxz_init", "tvqpxz_AddSensor", "tvqpxz_chan_zero", "tvqpxz_close",
                                               "tvqpxz_init", "tvqpxz_AddSensor"};
    EXPECT_EQ(order, expected);
    // Channel 1, then channel 2; channel 3 holds no sensor.
    std::vector<std::string> zeroes;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(zeroes),
                 [](const std::string& c) { return c.rfind("tvqpxz_chan_zero(", 0) == 0; });
    // An ASSERT, since the next lines index both elements. The channel is the last argument, so ",
    // 1)" and ", 2)" identify it whatever the handle is.
    ASSERT_EQ(zeroes.size(), 2u);
    EXPECT_NE(zeroes[0].find(", 1)"), std::string::npos);
    EXPECT_NE(zeroes[1].find(", 2)"), std::string::npos);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_chan_isZeroComplete(" + Handle() + ", 3"), 0u);
    EXPECT_TRUE(Entry(0).Opened);
    EXPECT_TRUE(Entry(1).Opened);
    EXPECT_FALSE(Entry(2).Opened);
    EXPECT_TRUE(MDIMain->StartIt.Enabled());
    EXPECT_FALSE(usableDuringCommand_);
    EXPECT_LE(sessionsMax_, 1);
}

TEST_F(SensorCommandTest, ZeroAllGoesOnAfterAFailure)
{
    sim().qpxsim_SetZeroDuration(20);
    // The refusal hits the first sensor, so the second zero call shows that the loop went on.
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_chan_zero", 1, -1074001000, "Zeroing failed", 1), 0);
    SetupForm->cmdZeroAll_Click();
    const std::vector<std::string> calls = TakeDriverCalls();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_chan_zero("), 2u);
    // One prompt for the whole command and one failure. The second sensor, which succeeded, adds
    // none.
    ASSERT_EQ(dialogs_->messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs_->messageBoxes[1].text, "Zeroing failed");
    EXPECT_TRUE(MDIMain->StartIt.Enabled());
    ExpectNextRunOpensAndPushesAll();
}

TEST_F(SensorCommandTest, SelfTestShowsTheReportAsItCameBack)
{
    sentavo::CurrentSensor = 1;
    // Row 2 is the status row of the sensor at index 1. The watch must exist before the status
    // window is made again, since peers are assigned at creation.
    StatusCellWatch watch(2);
    // The status window again, now seen by the watch.
    sentavo::StatusForm.Reset();
    SetupForm->SensSelfTest.UserClick();
    // The self test may run without serving timers, so Watch might see nothing. The repaints prove
    // that the mark was drawn, and then cleared, exactly once.
    EXPECT_EQ(watch.drawn, (std::vector<std::pair<std::string, ui::Color>>{{"TEST", kOrange}, {"", kWhite}}));

    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text,
              "QPX-W30 S/N 7 self test passed: supply ok, temperature ok, detector paths ok, zero offset ok");
    EXPECT_EQ(dialogs_->messageBoxes[0].style, kInfoBox);
    EXPECT_EQ(StatusCell(1), std::make_pair(std::string(), kWhite));
    std::vector<std::string> trace = TakeTrace();
    std::erase_if(trace, [](const std::string& l) { return l.rfind("tvqpxz_chan_selfTest", 0) != 0; });
    ASSERT_EQ(trace.size(), 2u);
    // The report is returned in a text buffer of 256 blanks that the caller provides, and the
    // STARTING line shows it still unfilled.
    const std::string blanks(256, ' ');
    const std::string starting = trace[0];
    // " ) STARTING" has 11 characters, so this takes the full buffer and the closing text from the
    // end of the line.
    EXPECT_EQ(starting.substr(starting.size() - 256 - 11), blanks + " ) STARTING");
    EXPECT_EQ(starting.rfind("tvqpxz_chan_selfTest( ", 0), 0u);
    EXPECT_NE(starting.find(", 2, " + blanks), std::string::npos);
    // The last 25 characters show the report directly followed by the bracket: the unused rest of
    // the buffer has been cut off by then.
    EXPECT_EQ(trace[1].substr(trace[1].size() - 25), "zero offset ok ) FINISHED");
    // Unlike zeroing, the self test does not reopen the sensors, so the next run has to start with
    // its own init.
    EXPECT_FALSE(Entry(0).Opened);
    EXPECT_FALSE(Entry(1).Opened);
    EXPECT_TRUE(sentavo::SessionClosed);
    EXPECT_FALSE(sentavo::ZeroRecoveryArmed);
    ExpectNextRunOpensAndPushesAll();
}

TEST_F(SensorCommandTest, FailedSelfTestShowsTheDriverTextNotAPass)
{
    sentavo::CurrentSensor = 0;
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_chan_selfTest", 1, -1074001000, "Self test failed: supply low", 1), 0);
    SetupForm->SensSelfTest_Click();
    // The driver's message takes the place of the report. A second box would mean that an unfilled
    // report was shown as well.
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "Self test failed: supply low");
    EXPECT_EQ(dialogs_->messageBoxes[0].style, ui::kMbOk | ui::kMbIconExclamation);
    EXPECT_EQ(StatusCell(0), std::make_pair(std::string(), kWhite));
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    ExpectNextRunOpensAndPushesAll();
}

TEST_F(SensorCommandTest, InformationOpensANewCentredWindowPerClick)
{
    sentavo::CurrentSensor = 1;
    // The colon is there on purpose, because the information text uses colons to separate a
    // heading from its value.
    ASSERT_EQ(sim().qpxsim_Rename(1, " 12:30"), 0);
    sentavo::MDIMainWindow& main = *MDIMain;
    // Both flags start with the opposite of what is expected, so a callback that never ran makes
    // the test fail.
    bool waitShown = false;
    bool waitTopmost = true;
    // After 1 ms the first click is still reading, so this sees the wait window as the user would.
    loop_->After(1, [&] {
        waitShown = sentavo::WaitForm->Visible();
        waitTopmost = sentavo::WaitForm->AlwaysOnTop();
    });
    // Compared as a difference, so windows already open do not matter: two clicks must add two
    // windows, not reuse one.
    const int formsBefore = ui::OwnedFormCount();
    SetupForm->SensInfo.UserClick();
    SetupForm->SensInfo.UserClick();
    EXPECT_EQ(ui::OwnedFormCount(), formsBefore + 2);

    sentavo::WaitFormWindow& wait = *sentavo::WaitForm;
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(waitTopmost);
    EXPECT_FALSE(wait.Visible());
    // The window is topmost again after the command, though it was not while shown, so the command
    // has to restore the property.
    EXPECT_TRUE(wait.AlwaysOnTop());
    EXPECT_EQ(wait.lblWait.Caption(), "Reading Sensor       Information...");
    EXPECT_EQ(wait.WidthTw(), 2200);
    EXPECT_EQ(wait.HeightTw(), 1350);
    // The position is derived from the other windows, so these are sums over their current sizes
    // and not fixed numbers.
    EXPECT_EQ(wait.LeftTw(), SetupForm->Frame1.WidthTw() + main.LeftTw() + 1000);
    EXPECT_EQ(wait.TopTw(), main.HeightTw() / 2 - 1350);

    ui::Window* found = nullptr;
    // There is no break, so with two such windows loaded the last one in the list is examined.
    for (ui::Window* w : ui::LoadedWindows())
        if (w->Name() == "SensInfoForm")
            found = w;
    ASSERT_NE(found, nullptr);
    auto& info = static_cast<sentavo::SensInfoFormWindow&>(*found);
    EXPECT_TRUE(info.Visible());
    EXPECT_EQ(info.LeftTw(), main.WidthTw() / 2 - info.WidthTw() / 2);
    EXPECT_EQ(info.TopTw(), (main.HeightTw() - 2000) / 2 - info.HeightTw() / 2);
    ASSERT_EQ(info.InfoHeader.ListCount(), 12);
    ASSERT_EQ(info.InfoValue.ListCount(), 12);
    EXPECT_EQ(info.InfoHeader.List(0), "Manufacturer");
    EXPECT_EQ(info.InfoValue.List(0), "Tavrek");
    EXPECT_EQ(info.InfoHeader.List(2), "Serial Number");
    EXPECT_EQ(info.InfoValue.List(2), "7");
    // A device name with a colon is cut at the header's second colon.
    EXPECT_EQ(info.InfoHeader.List(4), "Device Name");
    EXPECT_EQ(info.InfoValue.List(4), " 12");

    // The two lists act as the columns of one table: selecting a heading must select the value in
    // the same row.
    info.InfoHeader.UserSelect(2);
    EXPECT_EQ(info.InfoValue.ListIndex(), 2);

    std::vector<std::string> trace = TakeTrace();
    // One STARTING and one FINISHED line for each of the two clicks. The end of a close is written
    // with an arrow here, unlike in the trace of a zeroing.
    EXPECT_EQ(CountPrefix(trace, "tvqpxz_close -> FINISHED"), 2u);
    EXPECT_EQ(CountPrefix(trace, "tvqpxz_close("), 2u);
    EXPECT_FALSE(Entry(0).Opened);
    EXPECT_FALSE(Entry(1).Opened);
    EXPECT_EQ(SetupForm->MousePointer(), 0);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    ExpectNextRunOpensAndPushesAll();
}

TEST_F(SensorCommandTest, AFailedOpeningEndsEachCommandWithNothingLeftOpen)
{
    struct Case {
        const char* name;
        // A pointer to a member function lets the three commands share one body; the call below
        // applies it to the loaded settings window.
        void (sentavo::SetupFormWindow::*click)();
    };
    const Case cases[] = {
        {"zero", &sentavo::SetupFormWindow::SensorZero_Click},
        {"self test", &sentavo::SetupFormWindow::SensSelfTest_Click},
        {"information", &sentavo::SetupFormWindow::SensInfo_Click},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentavo::CurrentSensor = 1;
        dialogs_->messageBoxes.clear();
        // Injected anew for each case. The fault hits the add of the second sensor, so the session
        // is already open through the first and has to be closed again.
        ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_AddSensor", 2, -1074001000, "Sensor not found", 1), 0);
        TakeCalls();
        ((*SetupForm).*c.click)();
        // Forms that were unloaded are released here, so the count of owned forms below does not
        // include one that is merely waiting to be destroyed.
        ui::ReapUnloadedForms();

        const std::vector<std::string> calls = TakeDriverCalls();
        // The prefix covers zeroing, polling and the self test alike: after a failed opening no
        // channel function may be called.
        EXPECT_EQ(CountPrefix(calls, "tvqpxz_chan_"), 0u);
        EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
        EXPECT_TRUE(sentavo::SessionClosed);
        ASSERT_FALSE(dialogs_->messageBoxes.empty());
        EXPECT_NE(dialogs_->messageBoxes.back().text.find("Sensor not found"), std::string::npos);
        EXPECT_EQ(StatusCell(1).first, "");
        EXPECT_EQ(ui::OwnedFormCount(), 0);
        // IfLoaded is asked first, so the wait window's visibility is read only if that window
        // exists.
        EXPECT_FALSE(sentavo::WaitForm.IfLoaded() && sentavo::WaitForm->Visible());
        EXPECT_EQ(SetupForm->MousePointer(), 0);
        EXPECT_TRUE(SetupForm->ActionFrame.Enabled());
        EXPECT_TRUE(MDIMain->StartIt.Enabled());
        EXPECT_FALSE(sentavo::SensorCommandActive);
        // The failed sensor left the measurement; the next run still works.
        Entry(1).Selected = true;
    }
}

}  // namespace
}  // namespace measurementtest
