// Opening the sensors into the one driver session, and the report of a failed opening.
#include "window_driver_fixture.h"

#include "driver/driver_session.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"

namespace windowstest {
namespace {

using drivertest::WithHandle;
using sentavo::InstrumentHandle;
using sentavo::OpenSensorSession;
using sentavo::Sensors;

// Checks how sensors are opened into one shared driver session and how a failed opening is
// reported. The tests call OpenSensorSession or ReportInitError and compare the driver calls, the
// trace, the message boxes and the clock with exact expectations. TakeCalls and TakeTrace empty
// what they return, so a test calls them before a step to look at that step alone. Sensors,
// InstrumentHandle, InitFailed and SessionClosed are shared program state, which the tests preset
// where a stale value could hide a mistake.
class SessionOpeningTest : public WindowDriverTest {};

TEST_F(SessionOpeningTest, FirstSensorCreatesTheSessionOthersAreAdded)
{
    // A count other than zero, so the later check for 0 proves that opening resets it.
    Sensors[2].ActivityCount = 5;
    OpenSensorSession(0);
    const std::int32_t vi = InstrumentHandle;
    ASSERT_NE(vi, 0);
    // The clock starts at 50000 ms, so one opening call has added its 100 ms; the two adds below
    // bring it to 50300.
    EXPECT_EQ(clock_.NowMs(), 50100u);
    OpenSensorSession(1);
    OpenSensorSession(2);

    // Position 0 creates the session, later positions are added to it under their position plus
    // one: positions 1 and 2 become channels 2 and 3.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "tvqpxz_init(\"USB::0xb7a::0x021::101\", 1, 1)",
                               WithHandle("tvqpxz_AddSensor({h}, 2, \"USB::0xb7a::0x021::7\", 1, 1)", vi),
                               WithHandle("tvqpxz_AddSensor({h}, 3, \"USB::0xb7a::0x003::55\", 1, 1)", vi),
                           }));
    // A fresh program shows the handle 0 before the call, with its sign blank.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               "tvqpxz_init(USB::0xb7a::0x021::101, 1, 1, 0) STARTING",
                               WithHandle("tvqpxz_init FINISHED -> instrumentHandle: {h}", vi),
                               WithHandle("tvqpxz_AddSensor({h}, 2, USB::0xb7a::0x021::7, 1, 1) STARTING", vi),
                               "tvqpxz_AddSensor FINISHED",
                               WithHandle("tvqpxz_AddSensor({h}, 3, USB::0xb7a::0x003::55, 1, 1) STARTING", vi),
                               "tvqpxz_AddSensor FINISHED",
                           }));
    // Each opening call pauses 100 ms on the clock.
    EXPECT_EQ(clock_.NowMs(), 50300u);
    for (int i : {0, 1, 2}) {
        EXPECT_TRUE(Sensors[i].Opened) << i;
        EXPECT_TRUE(Sensors[i].Selected) << i;
        EXPECT_EQ(Sensors[i].ActivityCount, 0) << i;
    }
    // Opening the first three leaves the fourth entry alone.
    EXPECT_FALSE(Sensors[3].Opened);
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
    // Three sensors are open, but they share a single session.
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 1);
    EXPECT_TRUE(sentavo::InitFailed);  // a success reports an empty message
}

TEST_F(SessionOpeningTest, FailedAddIsReportedBoxedAndClosesTheSession)
{
    OpenSensorSession(0);
    OpenSensorSession(1);
    const std::int32_t vi = InstrumentHandle;
    // Drops the records of the two successful openings, so the lists below hold just the failed
    // one.
    TakeCalls();
    TakeTrace();
    // The 4 is the channel number under which position 3 is added.
    Inject("tvqpxz_AddSensor", 4, -1084620784, "Sensor not found: no sensor attached as USB::0xb7a::0x021::9");

    OpenSensorSession(3);

    // The driver is asked twice: the first message and query feed the trace, the second pair the
    // message box. The session is closed last, because both pairs still need its handle.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               WithHandle("tvqpxz_AddSensor({h}, 4, \"USB::0xb7a::0x021::9\", 1, 1)", vi),
                               WithHandle("tvqpxz_error_message({h}, -1084620784)", vi),
                               WithHandle("tvqpxz_error_query({h}, -1084620784)", vi),
                               WithHandle("tvqpxz_error_message({h}, -1084620784)", vi),
                               WithHandle("tvqpxz_error_query({h}, 0)", vi),
                               WithHandle("tvqpxz_close({h})", vi),
                           }));
    const std::string message = "Sensor not found: no sensor attached as USB::0xb7a::0x021::9";
    // The trace gives the code in decimal and as an unsigned 32-bit value: -1084620784 plus
    // 4294967296 is 3210346512, which is 0xBF5A0010. The close that follows the report leaves no
    // line here.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               WithHandle("tvqpxz_AddSensor({h}, 4, USB::0xb7a::0x021::9, 1, 1) STARTING", vi),
                               WithHandle("   ERROR: Session {h}, Code -1084620784=0xBF5A0010", vi),
                               "   error_message: " + message,
                               "   error_query: ''",
                               "tvqpxz_AddSensor FINISHED",
                               WithHandle("tvqpxz_error_message( {h}, -1084620784 ) STARTING", vi),
                               "tvqpxz_error_message -> FINISHED",
                               WithHandle("tvqpxz_error_query( {h}, 0 ) STARTING", vi),
                               "tvqpxz_error_query -> FINISHED",
                           }));
    // The panel shows the report; the box the message and the error queue (emptied by the check).
    EXPECT_EQ(Sensors[3].StatusText, "tvqpxz_AddSensor\r\n  " + message + "\r\n");
    // The main window's label adds the sensor, numbered from 1, so position 3 reads S4.
    EXPECT_EQ(sentavo::MDIMain->lblMeasAwait.Caption(), "tvqpxz_AddSensor\r\n  " + message + "\r\n: S4");
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 1u);
    EXPECT_EQ((*dialogs_).messageBoxes[0].text, message + "\r\n(No error)");
    EXPECT_EQ((*dialogs_).messageBoxes[0].style, ui::kMbOk);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);

    EXPECT_FALSE(Sensors[3].Opened);
    EXPECT_FALSE(Sensors[3].Selected);
    // The whole session is gone: no entry counts as opened, and it is not closed again.
    EXPECT_FALSE(Sensors[0].Opened);
    EXPECT_FALSE(Sensors[1].Opened);
    // Closing the session clears Opened for the sensors that were in it, but not Selected; the
    // sensor that failed loses both.
    EXPECT_TRUE(Sensors[1].Selected);
    EXPECT_TRUE(sentavo::SessionClosed);
    EXPECT_TRUE(sentavo::InitFailed);
    // The handle keeps its old value after the close, so a nonzero handle does not prove an open
    // session; SessionClosed tells that.
    EXPECT_EQ(InstrumentHandle, vi);
}

TEST_F(SessionOpeningTest, DescriptorMessageSuppressesTheInitializationError)
{
    struct Case {
        const char* message;
        bool initFailed;
    };
    // The first two messages differ in case, which shows that the word is recognised either way.
    for (const Case c : {Case{"USB descriptor could not be read", false}, Case{"DESCRIPTOR error", false},
                         Case{"Sensor not found", true}}) {
        // Preset to the opposite of the expected result, so a flag left untouched fails the check.
        sentavo::InitFailed = !c.initFailed;
        Inject("tvqpxz_init", 0, -1084620784, c.message);
        OpenSensorSession(0);
        EXPECT_FALSE(Sensors[0].Opened) << c.message;
        EXPECT_EQ(sentavo::InitFailed, c.initFailed) << c.message;
        ASSERT_FALSE((*dialogs_).messageBoxes.empty());
        EXPECT_EQ((*dialogs_).messageBoxes.back().text.substr(0, std::string(c.message).size()), c.message);
    }
    // Each of the three failures showed its box: the descriptor text affects the flag, not the
    // message.
    EXPECT_EQ((*dialogs_).messageBoxes.size(), 3u);
}

TEST_F(SessionOpeningTest, FailedInitShowsTheHandleBeforeAndAfter)
{
    // A negative start value shows in the trace that the handle is logged before the call, and
    // that its minus sign takes the place of the blank seen with 0.
    InstrumentHandle = -3;
    Sensors[0].ResourceString = "USB::0xb7a::0x021::999";  // not attached
    OpenSensorSession(0);
    // The driver sets the handle 0 when it fails; without a session the error queue cannot
    // be read either.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               "tvqpxz_init(USB::0xb7a::0x021::999, 1, 1,-3) STARTING",
                               "   ERROR: Session 0, Code -1084620784=0xBF5A0010",
                               "   error_message: Sensor not found: no sensor attached as USB::0xb7a::0x021::999",
                               "   error_query: ''",
                               "   THIS ERROR PROCESSING CAUSED ERRORS ITSELF",
                               "tvqpxz_init FINISHED -> instrumentHandle: 0",
                               "tvqpxz_error_message( 0, -1084620784 ) STARTING",
                               "tvqpxz_error_message -> FINISHED",
                               "tvqpxz_error_query( 0, 0 ) STARTING",
                               "tvqpxz_error_query -> FINISHED",
                           }));
    // The failed call has overwritten the -3.
    EXPECT_EQ(InstrumentHandle, 0);
    EXPECT_FALSE(Sensors[0].Opened);
}

TEST_F(SessionOpeningTest, EntriesWithoutResourceStayClosedSilently)
{
    for (const char* resource : {"", "   "}) {
        sentavo::InitFailed = false;
        // Preset to true, so the check proves that an entry without a resource is actively marked
        // as closed.
        Sensors[0].Opened = true;
        Sensors[0].ResourceString = resource;
        OpenSensorSession(0);
        EXPECT_FALSE(Sensors[0].Opened);
        EXPECT_FALSE(sentavo::InitFailed);
    }
    // The same holds with a session already open, where position 2 would otherwise be added to it.
    OpenDirectly();
    Sensors[2].ResourceString = " ";
    OpenSensorSession(2);
    EXPECT_FALSE(Sensors[2].Opened);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
    // No opening call was made, so the clock has not moved from its start.
    EXPECT_EQ(clock_.NowMs(), 50000u);
}

TEST_F(SessionOpeningTest, AddingWithoutSessionMarksOpenedWithoutACall)
{
    // Without a session handle, a position other than 0 has nothing to be added to. The entry is
    // marked as opened all the same, and InitFailed is set as after a success.
    InstrumentHandle = 0;
    sentavo::InitFailed = false;
    OpenSensorSession(2);
    EXPECT_TRUE(Sensors[2].Opened);
    EXPECT_TRUE(sentavo::InitFailed);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
}

TEST_F(SessionOpeningTest, AddingToAClosedSessionReportsParameterOneOutOfRange)
{
    OpenSensorSession(0);
    const std::int32_t vi = InstrumentHandle;
    // Closes the session directly at the driver, so the program's own handle and flag still
    // describe it as open and the next add really reaches the driver.
    d().tvqpxz_close(vi);
    TakeCalls();
    OpenSensorSession(1);
    EXPECT_FALSE(Sensors[1].Opened);
    // The first letter is left out of the search, so the text matches with a capital or a small
    // one.
    EXPECT_NE(Sensors[1].StatusText.find("arameter 1 out of range"), std::string::npos) << Sensors[1].StatusText;
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 1u);
    EXPECT_NE((*dialogs_).messageBoxes[0].text.find("arameter 1 out of range"), std::string::npos);
}

TEST_F(SessionOpeningTest, SimulationModeOpensWithoutDriverOrTrace)
{
    sentavo::SimulationMode = true;
    sentavo::InitFailed = false;
    Sensors[1].ActivityCount = 3;
    // In simulation even an entry without a resource opens.
    Sensors[1].ResourceString.clear();
    // Position 1 goes before 0 on purpose: without a driver session the order does not matter.
    OpenSensorSession(1);
    OpenSensorSession(0);
    EXPECT_TRUE(Sensors[0].Opened);
    EXPECT_TRUE(Sensors[1].Opened);
    EXPECT_EQ(Sensors[1].ActivityCount, 0);
    // Unlike a real success, opening in simulation leaves this flag alone.
    EXPECT_FALSE(sentavo::InitFailed);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(clock_.NowMs(), 50000u);
}

TEST_F(SessionOpeningTest, ReportWithoutFailureOnlySetsInitFailed)
{
    sentavo::InitFailed = false;
    // Status 0 means no failure, so the result is false and nothing is closed, although closing
    // was requested and 1234 is no session opened here.
    EXPECT_FALSE(sentavo::ReportInitError(1234, 0, true));
    EXPECT_TRUE(sentavo::InitFailed);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
}

TEST_F(SessionOpeningTest, ReportWithoutCloseKeepsTheSession)
{
    const std::int32_t vi = OpenDirectly();
    // The error is raised through another driver function, so the session holds a real error to
    // report while staying open.
    Inject("tvqpxz_chan_reset", 0, -5, "something");
    d().tvqpxz_chan_reset(vi, 1);
    TakeCalls();
    EXPECT_TRUE(sentavo::ReportInitError(vi, -5, false));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{WithHandle("tvqpxz_error_message({h}, -5)", vi),
                                                     WithHandle("tvqpxz_error_query({h}, 0)", vi)}));
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 1);
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 1u);
    // The queue text is still there because no earlier query has emptied it; in the failed add
    // above, the trace had read it first and the box showed "No error".
    EXPECT_EQ((*dialogs_).messageBoxes[0].text, "something\r\n(something)");
}

// SessionClosed follows the driver: cleared only by a successful opening call, so every close
// happens once and a second init never leaves the first session behind.
TEST_F(SessionOpeningTest, EverySessionIsClosedExactlyOnce)
{
    EXPECT_TRUE(sentavo::SessionClosed);  // nothing open at start
    OpenSensorSession(0);
    EXPECT_FALSE(sentavo::SessionClosed);
    const std::int32_t first = InstrumentHandle;
    TakeCalls();
    TakeTrace();

    // Opening position 0 again closes the open session first, traced like the run's close.
    OpenSensorSession(0);
    const std::int32_t second = InstrumentHandle;
    std::vector<std::string> calls = TakeCalls();
    // Stops the test before the elements are accessed if fewer calls were recorded.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], WithHandle("tvqpxz_close({h})", first));
    EXPECT_EQ(calls[1], "tvqpxz_init(\"USB::0xb7a::0x021::101\", 1, 1)");
    std::vector<std::string> trace = TakeTrace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], WithHandle("tvqpxz_close( {h} ) STARTING", first));
    EXPECT_EQ(trace[1], "tvqpxz_close -> FINISHED");
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 1);

    // A failed add closes the session once; a later report finds nothing to close.
    Inject("tvqpxz_AddSensor", 2, -1084620784, "Sensor not found", 2);
    OpenSensorSession(1);
    EXPECT_TRUE(sentavo::SessionClosed);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    TakeCalls();
    // The failed opening cleared this, so it is set again before the second attempt.
    Sensors[1].Selected = true;
    OpenSensorSession(1);
    for (const std::string& call : TakeCalls())
        EXPECT_EQ(call.find("tvqpxz_close"), std::string::npos) << call;
    // Neither failed add has changed the handle, so it still names the session that is already
    // closed.
    EXPECT_EQ(InstrumentHandle, second);

    // A failed init leaves nothing open and closes nothing.
    Inject("tvqpxz_init", 0, -1084620784, "Sensor not found", 1);
    OpenSensorSession(0);
    EXPECT_TRUE(sentavo::SessionClosed);
    for (const std::string& call : TakeCalls())
        EXPECT_EQ(call.find("tvqpxz_close"), std::string::npos) << call;
    // The session was closed by the failed add, and the failed init has created no new one.
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
}

}  // namespace
}  // namespace windowstest
