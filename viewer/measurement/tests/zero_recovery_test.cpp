// The recovery after a zeroing: a parameter-out-of-range report reopens the sensor, sends its
// settings again and stops the run, once per zeroing, also on a session the zeroing closed.
#include "run_fixture.h"

#include "driver/driver_session.h"
#include "windows/message_panel.h"

namespace measurementtest {
namespace {

using sentavo::MDIMain;

// Drives the recovery through ShowStatusMessage, the way a driver report reaches it, and reads the
// result from the recorded driver calls and the main window. SetUp leaves a run going on a session
// that was opened and closed again. A test then sets ZeroRecoveryArmed, sends the report and
// collects the calls. Handle() is read only after the recovery, because the reopening creates a
// new session.
class ZeroRecoveryTest : public RunTest {
protected:
    std::string Attached() const override { return "QPX-W83:101:Power A,QPX-W30:7,QPX-W30:9"; }

    void SetUp() override
    {
        RunTest::SetUp();
        // A run is going; a zeroing closed the session and armed the recovery.
        sentavo::MDIMainWindow& main = *MDIMain;
        // ZeroRecoveryArmed is left to the tests, since NothingBeforeAZeroing needs it off.
        main.MeasurementRunning = true;
        main.StartIt.SetEnabled(false);
        main.StopIt.SetEnabled(true);
        sentavo::OpenSensorSession(0);
        sentavo::CloseDriverSession();
        // Any pointer other than 0 will do: the recovery has to set it back to 0.
        sentavo::SetupForm->SetMousePointer(11);
        // Drops the calls made by this preparation, so the tests count only those of the recovery.
        TakeCalls();
    }

    // Sends the message with trailing blanks, so the phrase has to be found within a longer text.
    static void Report(bool show, sentavo::Integer position, const std::string& message)
    {
        std::string text = message + "    ";
        sentavo::ShowStatusMessage(show, position, text, false);
    }
};

TEST_F(ZeroRecoveryTest, RecoversOnceAfterAZeroing)
{
    sentavo::ZeroRecoveryArmed = true;
    Report(true, 0, "Parameter 1 out of range");

    const std::vector<std::string> calls = TakeDriverCalls();
    const std::string h = Handle();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_init("), 1u);
    // Position 0 is opened by tvqpxz_init itself; later positions join through tvqpxz_AddSensor.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_AddSensor("), 0u);
    // Driver channels count from 1, so position 0 is channel 1.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_trigger_setSource(" + h + ", 1, 3)"), 1u);
    EXPECT_FALSE(MDIMain->MeasurementRunning);
    EXPECT_TRUE(sentavo::StopRequested);
    EXPECT_TRUE(MDIMain->StartIt.Enabled());
    EXPECT_EQ(sentavo::SetupForm->MousePointer(), 0);
    EXPECT_FALSE(sentavo::ZeroRecoveryArmed);
    EXPECT_FALSE(MDIMain->lblMeasAwait.Visible());

    // The same report again before the next zeroing changes nothing.
    MDIMain->MeasurementRunning = true;
    // The run flag was set again just before, so a second recovery would show by clearing it.
    Report(true, 0, "Parameter 1 out of range");
    EXPECT_TRUE(TakeDriverCalls().empty());
    EXPECT_TRUE(MDIMain->MeasurementRunning);
}

TEST_F(ZeroRecoveryTest, NothingBeforeAZeroing)
{
    Report(true, 0, "Parameter 1 out of range");
    EXPECT_TRUE(TakeDriverCalls().empty());
    EXPECT_TRUE(MDIMain->MeasurementRunning);
}

TEST_F(ZeroRecoveryTest, AHideRequestWithThePhraseRecoversToo)
{
    sentavo::ZeroRecoveryArmed = true;
    std::string text = "parameter 1 out of range";  // either capitalisation
    sentavo::ShowStatusMessage(false, 0, text, false);
    EXPECT_EQ(CountPrefix(TakeDriverCalls(), "tvqpxz_init("), 1u);
    EXPECT_FALSE(MDIMain->MeasurementRunning);
    EXPECT_FALSE(sentavo::ZeroRecoveryArmed);
}

TEST_F(ZeroRecoveryTest, ALaterPositionOnAClosedSessionFirstReopensPositionZero)
{
    sentavo::ZeroRecoveryArmed = true;
    Report(true, 2, "Parameter 1 out of range");
    const std::vector<std::string> calls = TakeDriverCalls();
    const std::string h = Handle();
    // Guards the two indexed reads below.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "tvqpxz_init(\"USB::0xb7a::0x016::101\", 1, 1)");
    // Position 2 becomes channel 3 with serial number 9. Position 1, serial number 7, is not
    // reopened.
    EXPECT_EQ(calls[1], "tvqpxz_AddSensor(" + h + ", 3, \"USB::0xb7a::0x021::9\", 1, 1)");
    // One push, for the sensor reported.
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_trigger_setSource(" + h + ", 3, 3)"), 1u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_trigger_setSource(" + h + ", 1,"), 0u);
    EXPECT_FALSE(MDIMain->MeasurementRunning);
    EXPECT_TRUE(Entry(2).Opened);
    EXPECT_FALSE(sentavo::SessionClosed);
}

TEST_F(ZeroRecoveryTest, AReportDuringTheRecoveryDoesNotStartAnother)
{
    // Makes the recovery's own AddSensor fail with the very phrase that triggers a recovery.
    // Because RecoverAfterZeroing disarms before reopening, this nested report is ignored, and the
    // run is still stopped.
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_AddSensor", 3, -1074001152, "Parameter 1 out of range", 0), 0);
    sentavo::ZeroRecoveryArmed = true;
    Report(true, 2, "Parameter 1 out of range");
    const std::vector<std::string> calls = TakeDriverCalls();
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_init("), 1u);
    EXPECT_EQ(CountPrefix(calls, "tvqpxz_AddSensor("), 1u);
    EXPECT_FALSE(sentavo::ZeroRecoveryArmed);
    EXPECT_FALSE(MDIMain->MeasurementRunning);
}

}  // namespace
}  // namespace measurementtest
