// The driver status check and the sliding message panel.
#include "window_driver_fixture.h"

#include "windows/setup_form.h"
#include "driver/driver_session.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"

namespace windowstest {
namespace {

using drivertest::WithHandle;
using sentavo::CheckDriverStatus;
using sentavo::MDIMain;
using sentavo::Sensors;
using sentavo::SetupForm;
using sentavo::ShowStatusMessage;

// The helpers read the message in both windows plus the page top and frame height, which is how
// the tests tell a shown panel (height 2835, page at 2945) from a hidden one (both 1935).
class StatusCheckTest : public WindowDriverTest {
protected:
    // A call that fails at the driver with status and message, as the push makes them.
    std::int32_t FailingCall(std::int32_t status, const char* message)
    {
        // The failure has to be armed before the call below, so that this call is the one that
        // returns status.
        Inject("tvqpxz_avg_setCount", 0, status, message);
        const std::int32_t result = d().tvqpxz_avg_setCount(sentavo::InstrumentHandle, 1, 8);
        EXPECT_EQ(result, status);
        // Empties the call log, so that a later comparison holds only what CheckDriverStatus
        // itself asks of the driver.
        TakeCalls();
        return result;
    }

    std::string MainLine() { return MDIMain->lblMeasAwait.Caption(); }
    std::string SetupLine() { return SetupForm->lblInputError.Caption(); }
    double PageTop() { return SetupForm->GeneralFrame.TopTw(); }
    double FrameHeight() { return SetupForm->Frame1.HeightTw(); }
};

// Checks the trace, the driver calls, the stored text, the flag and the geometry, since a zero
// status must leave them all alone. The clock still at 50000 shows that no slide ran, as a slide
// takes 101 ms.
TEST_F(StatusCheckTest, StatusZeroChangesNothing)
{
    OpenDirectly();
    Sensors[0].StatusText = "kept";
    CheckDriverStatus(0, 0, "Average Count");
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Sensors[0].StatusText, "kept");
    EXPECT_FALSE(sentavo::StatusMessageShown);
    EXPECT_EQ(FrameHeight(), 1935);
    EXPECT_EQ(PageTop(), 1935);
    EXPECT_EQ(clock_.NowMs(), 50000u);
}

TEST_F(StatusCheckTest, FirstFailureIsTracedReportedAndSlidesThePageDown)
{
    const std::int32_t vi = OpenDirectly();
    // The message ends in a line break on purpose: the check strips it, so it is missing from the
    // trace and stands only once in the report.
    const std::int32_t status = FailingCall(-1084620797, "Parameter 3 out of range: averaging count 0\r\n");
    bool eventsRan = false;
    // Due at 40 ms, inside the 101 ms slide, so the flag turns true only if the slide lets the
    // loop run its events.
    loop_->After(40, [&] { eventsRan = true; });

    CheckDriverStatus(status, 0, "Average Count");

    // The status is traced in decimal and as 32 bits in hex: 4294967296 - 1084620797 = 3210346499,
    // which is 0xBF5A0003.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               WithHandle("   ERROR: Session {h}, Code -1084620797=0xBF5A0003", vi),
                               "   error_message: Parameter 3 out of range: averaging count 0",
                               "   error_query: ''",
                           }));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               WithHandle("tvqpxz_error_message({h}, -1084620797)", vi),
                               WithHandle("tvqpxz_error_query({h}, -1084620797)", vi),
                           }));
    // A report is the name, a line break, two spaces, the trimmed message and a line break. The
    // stored text has no sensor name; that is added only for display.
    const std::string report = "Average Count\r\n  Parameter 3 out of range: averaging count 0\r\n";
    EXPECT_EQ(Sensors[0].StatusText, report);
    EXPECT_TRUE(sentavo::StatusMessageShown);
    EXPECT_TRUE(MDIMain->ConnectedFrame.Visible());
    EXPECT_TRUE(MDIMain->lblMeasAwait.Visible());
    EXPECT_EQ(MainLine(), report + ": S1");
    EXPECT_EQ(SetupLine(), report + ": S1");
    // The frame grows by 900 to hold the message, while the page moves down by 1010, ten for each
    // of the 101 rounds.
    EXPECT_EQ(FrameHeight(), 2835);
    EXPECT_EQ(PageTop(), 1935 + 1010);
    // 101 rounds of a 1 ms sleep, with window events let through.
    EXPECT_EQ(clock_.NowMs(), 50101u);
    EXPECT_TRUE(eventsRan);
}

TEST_F(StatusCheckTest, SecondFailureAppendsItsReportWithoutSlidingAgain)
{
    OpenDirectly();
    CheckDriverStatus(FailingCall(-5, "first problem"), 1, "Trigger Count");
    TakeTrace();
    // Taken after the first slide has run, so an equal clock later on proves that the second
    // report did not slide the page again.
    const std::uint64_t afterFirst = clock_.NowMs();

    // A positive status counts as a failure just like a negative one, and the spaces around its
    // message are trimmed before it is appended to the first report.
    CheckDriverStatus(FailingCall(17, "  second problem  "), 1, "Trigger Level");

    const std::string reports = "Trigger Count\r\n  first problem\r\nTrigger Level\r\n  second problem\r\n";
    EXPECT_EQ(Sensors[1].StatusText, reports);
    EXPECT_EQ(MainLine(), reports + ": S2");
    EXPECT_EQ(PageTop(), 2945);
    EXPECT_EQ(clock_.NowMs(), afterFirst);
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_EQ(trace.size(), 3u);
    // Cutting from ", Code" drops the session handle, so the comparison does not depend on its
    // value.
    EXPECT_EQ(trace[0].substr(trace[0].find(", Code")), ", Code 17=0x11");
}

TEST_F(StatusCheckTest, NegativeStatusIsShownAsItsTwosComplement)
{
    OpenDirectly();
    CheckDriverStatus(FailingCall(-5, "bad"), 0, "Mode");
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_FALSE(trace.empty());
    // As 32 bits, -5 is 4294967296 - 5 = 4294967291, or 0xFFFFFFFB.
    EXPECT_EQ(trace[0].substr(trace[0].find(", Code")), ", Code -5=0xFFFFFFFB");
}

TEST_F(StatusCheckTest, FailingErrorProcessingIsTracedAndTheReportStillShown)
{
    // No session: the error queue cannot be read, and the message call itself fails too.
    sentavo::InstrumentHandle = 0;
    // The status being reported is -5, while the injected -7 belongs to the lookup of its message.
    // The two differ so that the trace shows which one is reported.
    Inject("tvqpxz_error_message", 0, -7, "broken");
    CheckDriverStatus(-5, 2, "Range Auto ON");
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               "   ERROR: Session 0, Code -5=0xFFFFFFFB",
                               "   error_message: ",
                               "   error_query: ''",
                               "   THIS ERROR PROCESSING CAUSED ERRORS ITSELF",
                           }));
    // With an empty message the report keeps its shape: the name, then a line with just the two
    // leading spaces.
    EXPECT_EQ(Sensors[2].StatusText, "Range Auto ON\r\n  \r\n");
    EXPECT_EQ(MainLine(), "Range Auto ON\r\n  \r\n: S3");
}

TEST_F(StatusCheckTest, PlainTextLeavesTheNameOutOfTheMainLineOnly)
{
    // ShowStatusMessage cuts the last four characters from the caller's string. The text's own
    // trailing space survives, which shows a cut of fixed length and not a trim.
    std::string text = "Delaying ... " + std::string(4, ' ');
    ShowStatusMessage(true, 0, text, true);
    EXPECT_EQ(text, "Delaying ... ");
    EXPECT_EQ(MainLine(), "Delaying ... ");
    // With the last argument true the main line drops ": S1", but the settings window still names
    // the sensor.
    EXPECT_EQ(SetupLine(), "Delaying ... : S1");
}

TEST_F(StatusCheckTest, HidingSlidesTheMovedPageBackUp)
{
    std::string text = "message    ";
    ShowStatusMessage(true, 0, text, false);
    ASSERT_EQ(PageTop(), 2945);
    const std::uint64_t shownAt = clock_.NowMs();

    // The text is passed as a named variable because ShowStatusMessage edits it in place.
    std::string none;
    ShowStatusMessage(false, 0, none, false);
    EXPECT_FALSE(sentavo::StatusMessageShown);
    EXPECT_FALSE(MDIMain->ConnectedFrame.Visible());
    EXPECT_FALSE(MDIMain->lblMeasAwait.Visible());
    EXPECT_EQ(MainLine(), "");
    EXPECT_EQ(SetupLine(), "");
    EXPECT_EQ(FrameHeight(), 1935);
    EXPECT_EQ(PageTop(), 1935);
    // Sliding back takes as long as sliding down, 101 ms, so hiding also holds up the caller for
    // that time.
    EXPECT_EQ(clock_.NowMs(), shownAt + 101);

    // A page that never moved is not slid.
    ShowStatusMessage(false, 0, none, false);
    EXPECT_EQ(PageTop(), 1935);
    EXPECT_EQ(clock_.NowMs(), shownAt + 101);
}

TEST_F(StatusCheckTest, ThePageVisibleWhenShownIsTheOneThatSlides)
{
    // Visibility decides which page moves, so the general page is hidden first. It must then keep
    // its top of 1935 while the correction page goes to 2945.
    SetupForm->GeneralFrame.SetVisible(false);
    SetupForm->CorrectionFrame.SetVisible(true);
    std::string text = "message    ";
    ShowStatusMessage(true, 0, text, false);
    EXPECT_EQ(SetupForm->CorrectionFrame.TopTw(), 2945);
    EXPECT_EQ(SetupForm->GeneralFrame.TopTw(), 1935);
}

TEST_F(StatusCheckTest, ScopePointsWarningPinsThePanel)
{
    std::string text = "message    ";
    ShowStatusMessage(true, 0, text, false);
    // Set only after the panel is shown. From here on a hide request must leave the text, the flag
    // and the positions as they are.
    sentavo::ScopePointsOverLimit = true;
    std::string none;
    ShowStatusMessage(false, 0, none, false);
    EXPECT_TRUE(sentavo::StatusMessageShown);
    EXPECT_EQ(MainLine(), "message: S1");
    EXPECT_EQ(SetupLine(), "message: S1");
    EXPECT_EQ(FrameHeight(), 2835);
    EXPECT_EQ(PageTop(), 2945);
}

TEST_F(StatusCheckTest, SimulationModeChangesNothing)
{
    sentavo::SimulationMode = true;
    std::string text = "message    ";
    ShowStatusMessage(true, 0, text, false);
    // The four padding spaces are still there, so the call returned before it cut the text. That
    // is why the same string can be used again below and then reads "message".
    EXPECT_EQ(text, "message    ");
    EXPECT_FALSE(sentavo::StatusMessageShown);
    EXPECT_EQ(FrameHeight(), 1935);

    // Nor does a hide request touch a shown panel.
    sentavo::SimulationMode = false;
    ShowStatusMessage(true, 0, text, false);
    sentavo::SimulationMode = true;
    std::string none;
    ShowStatusMessage(false, 0, none, false);
    EXPECT_TRUE(sentavo::StatusMessageShown);
    EXPECT_EQ(MainLine(), "message: S1");
}

TEST_F(StatusCheckTest, TextsShorterThanThePaddingAndUnknownPositionsAreSafe)
{
    std::string text = "ab";
    ShowStatusMessage(true, 0, text, false);
    // A text shorter than four characters becomes empty and does not fail; the line then holds
    // just the separator and the name.
    EXPECT_EQ(text, "");
    EXPECT_EQ(MainLine(), ": S1");

    std::string other = "far away    ";
    ShowStatusMessage(true, 99, other, false);
    // Position 99 has no sensor entry, so the name after the colon is empty.
    EXPECT_EQ(MainLine(), "far away: ");
}

TEST_F(StatusCheckTest, VisibleSetupFrameFollowsThePageOrder)
{
    struct Case {
        std::vector<std::string> visible;
        std::string expected;
    };
    // Together the cases fix the order of choice: Trigger goes before Correction and General,
    // Correction before Advanced, and both Advanced and General before Mode. With no page visible
    // the general page is returned.
    const Case cases[] = {
        {{"GeneralFrame"}, "GeneralFrame"},
        {{"ModeFrame"}, "ModeFrame"},
        {{}, "GeneralFrame"},
        {{"ModeFrame", "GeneralFrame"}, "GeneralFrame"},
        {{"ModeFrame", "AdvancedFrame"}, "AdvancedFrame"},
        {{"AdvancedFrame", "CorrectionFrame"}, "CorrectionFrame"},
        {{"CorrectionFrame", "TriggerFrame", "GeneralFrame"}, "TriggerFrame"},
    };
    sentavo::SetupFormWindow& setup = *SetupForm;
    ui::Frame* pages[] = {&setup.GeneralFrame, &setup.ModeFrame, &setup.TriggerFrame, &setup.CorrectionFrame,
                          &setup.AdvancedFrame};
    for (const Case& c : cases) {
        // Every page is set in each round, shown or hidden, so nothing carries over from the case
        // before.
        for (ui::Frame* page : pages)
            page->SetVisible(std::find(c.visible.begin(), c.visible.end(), page->Name()) != c.visible.end());
        EXPECT_EQ(sentavo::GetVisibleSetupFrame().Name(), c.expected) << testing::PrintToString(c.visible);
    }
}

TEST_F(StatusCheckTest, SlideMovesOnlyForDownAndUp)
{
    ui::Frame& page = SetupForm->ModeFrame;
    const double top = page.TopTw();
    struct Case {
        const char* direction;
        double moved;
    };
    // The direction is matched with its case, so "Down" moves nothing. A slide that moves nothing
    // still spends the 101 ms.
    for (const Case c : {Case{"down", 1010}, Case{"up", -1010}, Case{"Down", 0}, Case{"", 0}}) {
        const std::uint64_t start = clock_.NowMs();
        sentavo::SlidePanel(page, c.direction);
        EXPECT_EQ(page.TopTw(), top + c.moved) << c.direction;
        EXPECT_EQ(clock_.NowMs(), start + 101) << c.direction;
        // Puts the page back, so that each case is measured from the same top.
        page.SetTopTw(top);
    }
}

TEST_F(StatusCheckTest, ScopePointsMessageNamesTheSelectedSensorInFull)
{
    sentavo::SetupFormWindow& setup = *SetupForm;
    setup.SensSelect.AddItem("S1");
    setup.SensSelect.SetItemData(0, 0);
    setup.SensSelect.AddItem("S3");
    // List position 1 stands for sensor 2, named S3. A lookup by position instead of item data
    // would show S2.
    setup.SensSelect.SetItemData(1, 2);
    setup.SensSelect.SetListIndex(1);

    // The text has no padding here and must still appear with its last characters, unlike a text
    // given straight to ShowStatusMessage.
    sentavo::ApplyScopePoints(true, "Scope points number\r\ncannot exceed 1024.");
    EXPECT_TRUE(sentavo::ScopePointsOverLimit);
    EXPECT_EQ(MainLine(), "Scope points number\r\ncannot exceed 1024.: S3");
    EXPECT_EQ(SetupLine(), "Scope points number\r\ncannot exceed 1024.: S3");

    // Pinned: the end of a push cannot hide it.
    std::string none;
    ShowStatusMessage(false, 0, none, false);
    EXPECT_EQ(MainLine(), "Scope points number\r\ncannot exceed 1024.: S3");

    // Nothing selected: the current sensor.
    setup.SensSelect.SetListIndex(-1);
    // With nothing selected the name comes from CurrentSensor; index 3 gives S4.
    sentavo::CurrentSensor = 3;
    sentavo::ApplyScopePoints(true, "Scope points number\r\ncannot exceed 1024.");
    EXPECT_EQ(MainLine(), "Scope points number\r\ncannot exceed 1024.: S4");
}

}  // namespace
}  // namespace windowstest
