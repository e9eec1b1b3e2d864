// The settings window's controls: where each sits, its caption, unit label and look, and the
// binding of every control event to its handler.
#include "session/setup_form.h"

#include <iterator>
#include <string>

#include "runtime/app.h"

namespace sentavo {

namespace {

// The pages start where the message frame ends while no message is shown, at 1935 twips.
constexpr double kPageTop = kMessageFrameHidden;
// Frames inside a page sit at left 60, so taking off 120 leaves the same 60 twips free on the
// right.
constexpr double kInner = kSetupFrameWidth - 120;  // width of a frame inside a page
constexpr double kRow = 315;                        // height of a text box or list
constexpr double kLine = 255;                       // height of a label or check box
constexpr double kBoxLeft = 1900;
constexpr double kBoxWidth = 900;
// A box ends at 1900 + 900 = 2800, which leaves 50 twips before its unit. Moving or widening the
// boxes means moving this too.
constexpr double kUnitLeft = 2850;

// Gives the folder with its closing slash, ready to be put before a file name. With an empty Path
// it returns an empty string instead of "/", so the names stay relative and do not point at the
// root folder.
std::string PictureFolder()
{
    return runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
}

}  // namespace

// The controls are laid out before the handlers are bound, so the captions, styles and positions
// set in BuildLayout come ahead of that binding. The window events are attached last; their
// lambdas hold this, so they are valid only as long as the window stays at its address.
SetupFormWindow::SetupFormWindow() : ui::Window("SetupForm")
{
    SetCaption("Settings");
    BuildLayout();
    BindHandlers();
    BindHelp();
    OnLoad = [this] { Form_Load(); };
    OnResize = [this] { Form_Resize(); };
    OnQueryUnload = [this](int& cancel, int mode) { Form_QueryUnload(cancel, mode); };
    OnUnload = [this](int& cancel) { Form_Unload(cancel); };
}

// Places everything in twips, relative to the container, with the message frame hidden. The local
// helpers keep rows uniform, and the parallel arrays below are matched by index, so an entry added
// to or moved in one has to be added or moved in its partners.
void SetupFormWindow::BuildLayout()
{
    // Gives each loose label the next free index in Captions. The text helper captures it by
    // reference, so the numbering runs on through all pages and a label inserted early shifts the
    // indexes after it.
    int captionCount = 0;
    // A label of its own beside a control: a field name or a unit.
    auto text = [&](ui::Control& container, const std::string& caption, double left, double top, double width) {
        ui::Label& label = Captions.Load(captionCount++, &container);
        label.SetCaption(caption);
        // A label is 255 high and a box 315, so 30 twips of extra top, half the difference,
        // centres the text on its box. Callers pass the top of the row, not of the label.
        label.MoveTw(left, top + 30, width, kLine);
    };
    // A named text box row: name at the left, box, optional unit.
    auto row = [&](ui::Control& container, ui::TextBox& box, const std::string& name, double top,
                   const std::string& unit = {}) {
        // An empty name is for rows whose left side is taken by a check box or option button that
        // names them. No label is created then, so nothing lies over that control and no index is
        // used.
        if (!name.empty())
            text(container, name, 120, top, kBoxLeft - 180);
        // The name label runs from 120 to 1840 and so ends 60 twips before the box.
        box.MoveTw(kBoxLeft, top, kBoxWidth, kRow);
        box.SetBackColor(kSettingsBoxColor);
        if (!unit.empty())
            text(container, unit, kUnitLeft, top, kSetupFrameWidth - kUnitLeft - 180);
    };
    auto check = [](ui::CheckBox& box, const std::string& caption, double left, double top, double width) {
        box.SetCaption(caption);
        box.MoveTw(left, top, width, kLine);
    };
    auto option = [](ui::OptionButton& button, const std::string& caption, double left, double top, double width) {
        button.SetCaption(caption);
        button.MoveTw(left, top, width, kLine);
    };

    // This is the height without a message; showing one makes the frame grow to 2835 and slides
    // the visible page down.
    Frame1.MoveTw(0, 0, kSetupFrameWidth, kMessageFrameHidden);
    lblSensor.SetCaption("SENSOR");
    lblSensor.MoveTw(60, 90, 840, kLine);
    SensSelect.SetStyle(ui::ComboBox::DropdownList);
    SensSelect.MoveTw(960, 60, kSetupFrameWidth - 1020, kRow);
    lblMode.SetCaption("Mode");
    lblMode.MoveTw(60, 450, 840, kLine);
    SensMode.SetStyle(ui::ComboBox::DropdownList);
    SensMode.MoveTw(960, 420, kSetupFrameWidth - 1020, kRow);
    // The page strip: two columns of buttons named after their pages.
    ui::OptionButton* strip[] = {&Option1, &Option2, &Option3, &Option4, &Option5};
    const char* pages[] = {"General Settings", "Mode Settings", "Trigger", "Correction", "Advanced Setup"};
    // Even indexes go to the left column and odd ones to the right, and i / 2 is divided as whole
    // numbers before the cast so that both buttons of a pair share a row. Index 3 lands at left
    // 1800, top 840 + 340 = 1180; index 4 at left 60, top 1520.
    for (std::size_t i = 0; i < std::size(strip); ++i)
        option(*strip[i], pages[i], i % 2 == 0 ? 60 : 1800, 840 + static_cast<double>(i / 2) * 340, 1700);
    InputErrorFrame.SetCaption("Input Error Active");
    // The top is the hidden height, 1935, and the height is 2835 - 1935 - 60 = 840. The frame thus
    // lies in the strip gained when the message frame grows, with 60 twips free below it.
    InputErrorFrame.MoveTw(60, kMessageFrameHidden, kSetupFrameWidth - 120, kMessageFrameShown - kMessageFrameHidden - 60);
    lblInputError.SetCaption("Input Error");
    lblInputError.MoveTw(60, 240, kSetupFrameWidth - 240, 555);

    // Same order as the page strip, because pages[i] captions both the button and its page.
    ui::Frame* pageFrames[] = {&GeneralFrame, &ModeFrame, &TriggerFrame, &CorrectionFrame, &AdvancedFrame};
    const double pageHeights[] = {5000, kModeFrameHeight, 4000, 2300, 4600};
    for (std::size_t i = 0; i < std::size(pageFrames); ++i) {
        pageFrames[i]->SetCaption(pages[i]);
        pageFrames[i]->MoveTw(0, kPageTop, kSetupFrameWidth, pageHeights[i]);
        // The pages lie on top of each other at the same position, so just one may be visible. The
        // first, the general page, starts out shown, which is also the page GetVisibleSetupFrame
        // falls back to.
        pageFrames[i]->SetVisible(i == 0);
    }

    // ---- general page ----
    text(GeneralFrame, "Type", 120, 270, 700);
    SensTypeInfo.MoveTw(840, 270, kSetupFrameWidth - 960, kRow);
    SensTypeInfo.SetReadOnly(true);
    text(GeneralFrame, "Name", 120, 630, 700);
    SensLogicalName.MoveTw(840, 630, kSetupFrameWidth - 960, kRow);
    AverageFrame.SetCaption("Averaging (excl. Scope)");
    AverageFrame.MoveTw(60, 1020, kInner, 2900);
    check(SensAVGState, "Averaging", 120, 240, 1500);
    check(MovingAveraging, "Moving Averaging", 1680, 240, 1700);
    const char* averagingModes[] = {"Resolution", "Fixed Noise: Content", "Normal: Length"};
    // Each top is 30 more than that of the matching row below (810, 1170, 1790), which centres the
    // option on its box. The first two stand under "Auto:" and the third under "Manual:".
    const double modeTops[] = {840, 1200, 1820};
    for (int i = 0; i < 3; ++i)
        option(SensAvgMode.Load(i, &AverageFrame), averagingModes[i], 120, modeTops[i], 1750);
    text(AverageFrame, "Auto:", 120, 540, 1000);
    text(AverageFrame, "Manual:", 120, 1520, 1000);
    row(AverageFrame, SensAvgResValue, "", 810, "dB");
    row(AverageFrame, SensAvgSNRValue, "", 1170);
    row(AverageFrame, SensAvgCount, "", 1790);
    row(AverageFrame, SensAvgMaxTime, "Max. Settl. Time", 2150, "s");
    row(AverageFrame, SensAvgSlot, "Ref Timeslot #", 2510);

    ActionFrame.SetCaption("Sensor Commands");
    ActionFrame.MoveTw(60, 4020, kInner, 840);
    // The order has to match kActionPictureKeys, kActionDisabledPictureKeys and the button list in
    // SetActionButtons; otherwise a button would get another one's picture.
    ui::CommandButton* buttons[] = {&SensorZero, &cmdZeroAll, &SensSelfTest, &SensInfo};
    const char* tips[] = {"Zero sensor", "Zero all sensors", "Self test", "Sensor information"};
    const std::string folder = PictureFolder();
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // A step of 660 with 480 wide buttons leaves gaps of 180; the fourth starts at 120 + 3 *
        // 660 = 2100.
        buttons[i]->MoveTw(120 + static_cast<double>(i) * 660, 240, 480, 480);
        buttons[i]->SetToolTipText(tips[i]);
        // The key is also the file name without its extension. Both looks are put into the list
        // here, since SetActionButtons later fetches them by key and loads nothing itself.
        TabImages.Add(ui::Picture{folder + kActionPictureKeys[i] + ".png"}, kActionPictureKeys[i]);
        TabImages.Add(ui::Picture{folder + kActionDisabledPictureKeys[i] + ".png"}, kActionDisabledPictureKeys[i]);
        // The buttons start with the enabled look.
        buttons[i]->SetPicture(TabImages.Item(kActionPictureKeys[i]).picture);
    }

    // ---- mode page ----
    ContAVFrame.SetCaption("Continuous Average");
    row(ContAVFrame, SensContAVTime, "Window", 300, "ms");
    check(SensContAVSmooth, "Smoothing", 120, 700, 1800);
    BufferAVFrame.SetCaption("Buffered Average");
    row(BufferAVFrame, SensBuffAVSize, "buffer size", 300);
    TimeSlotFrame.SetCaption("Time Slot");
    row(TimeSlotFrame, SensSlotCount, "No. of Timeslots", 300);
    row(TimeSlotFrame, SensSlotWidth, "Nominal Width", 660, "ms");
    row(TimeSlotFrame, SensSlotExclStart, "Exclude from Start", 1020, "ms");
    row(TimeSlotFrame, SensSlotExclStop, "Exclude from End", 1380, "ms");
    BurstAVFrame.SetCaption("Bursted Average");
    // The escape is the single byte B5, the micro sign in Latin-1. It ends before the s because s
    // is not a hexadecimal digit; a unit starting with a to f would be drawn into the escape.
    row(BurstAVFrame, SensBurstDropOut, "Dropout", 300, "\xB5s");
    ScopeFrame.SetCaption("Scope Mode");
    row(ScopeFrame, ScopePoints, "Points", 300);
    row(ScopeFrame, ScopeTime, "Meas Time", 660, "ms");
    row(ScopeFrame, ScopeTimeOffset, "Time Offset", 1020, "ms");
    check(ScopeRealtime, "Realtime", 120, 1380, 1500);
    check(ScopeAVGState, "Averaging", 120, 1700, 1500);
    check(ScopeMovingAveraging, "Moving Averaging", 1620, 1700, 1650);
    text(ScopeFrame, "Auto:", 120, 2000, 1000);
    // As on the general page, 30 more than the tops of the rows 2270, 2630 and 3270. The captions
    // come from the same averagingModes array, so rewording one changes both pages.
    const double scopeModeTops[] = {2300, 2660, 3300};
    for (int i = 0; i < 3; ++i)
        option(ScopeAvgMode.Load(i, &ScopeFrame), averagingModes[i], 120, scopeModeTops[i], 1750);
    text(ScopeFrame, "Manual", 120, 3000, 1000);
    row(ScopeFrame, ScopeAvgResValue, "", 2270, "dB");
    row(ScopeFrame, ScopeAvgSNRValue, "", 2630);
    row(ScopeFrame, ScopeAvgCount, "", 3270);
    row(ScopeFrame, ScopeAvgMaxTime, "Max. Settl. Time", 3640, "s");
    text(ScopeFrame, "Show exclude lines in Timeslot", 120, 4030, kInner - 360);
    ShowExclInTSlot.SetStyle(ui::ComboBox::DropdownList);
    ShowExclInTSlot.MoveTw(120, 4380, 1000, kRow);
    const double modeHeights[] = {1100, 800, 1800, 800, 4900};
    ui::Frame* modeFrames[] = {&ContAVFrame, &BufferAVFrame, &TimeSlotFrame, &BurstAVFrame, &ScopeFrame};
    // All five mode frames share one position and differ only in height, so they cover each other.
    // Which one is shown is not decided here. The scope frame needs 4900 because its last list
    // ends at 4380 + 315 = 4695.
    for (std::size_t i = 0; i < std::size(modeFrames); ++i)
        modeFrames[i]->MoveTw(120, 240, kSetupFrameWidth - 240, modeHeights[i]);

    // ---- trigger page ----
    text(TriggerFrame, "Source", 120, 300, 1000);
    SensTrigger.SetStyle(ui::ComboBox::DropdownList);
    // The list starts 400 twips left of the box column, at 1500, and is 1500 wide, giving its
    // entries more room than a number box has.
    SensTrigger.MoveTw(kBoxLeft - 400, 300, 1500, kRow);
    SlopeFrame.SetCaption("Slope");
    SlopeFrame.MoveTw(60, 700, kInner, 600);
    option(SensTriggerSlope.Load(0, &SlopeFrame), "Positiv", 120, 260, 1400);
    option(SensTriggerSlope.Load(1, &SlopeFrame), "Negativ", 1700, 260, 1400);
    row(TriggerFrame, SensTriggerLevel, "Level", 1420, "dBm");
    row(TriggerFrame, SensTriggerHyst, "Hyster.", 1780, "dB");
    row(TriggerFrame, SensTriggerDelay, "Delay", 2140, "ms");
    row(TriggerFrame, SensTriggerHoldOff, "Holdoff", 2500, "ms");
    row(TriggerFrame, SensTriggerCount, "Count", 2860);
    Frame2.MoveTw(60, 3280, kInner, 660);
    SensTriggerNow.MoveTw(120, 120, 480, 480);
    SensTriggerNow.SetToolTipText("Trigger now");
    // This picture joins the action buttons' list under its own key. It has no disabled
    // counterpart, and SetActionButtons leaves this button alone.
    TabImages.Add(ui::Picture{folder + kTriggerNowPictureKey + ".png"}, kTriggerNowPictureKey);
    SensTriggerNow.SetPicture(TabImages.Item(kTriggerNowPictureKey).picture);

    // ---- correction page ----
    // The frequency correction is always on: the label names the row, the check box stays.
    lblFreqCorr.SetCaption("Frequency");
    // The check box below carries the same caption, so with the label hidden the name appears
    // once.
    lblFreqCorr.SetVisible(false);
    check(CorrFreqEnable, "Frequency", 120, 330, 1700);
    row(CorrectionFrame, CorrFreqValue, "", 300, "MHz");
    check(CorrOffsetEnable, "Offset", 120, 690, 1700);
    row(CorrectionFrame, CorrOffsetValue, "", 660, "dB");
    check(CorrGammaEnabled, "Gamma", 120, 1050, 1100);
    // Two boxes share this row, so it is placed by hand instead of through row: 1250 to 2000 and
    // 2050 to 2800. The second ends where the single boxes end, which keeps the unit column
    // aligned.
    CorrGammaAmp.MoveTw(1250, 1020, 750, kRow);
    CorrGammaAmp.SetBackColor(kSettingsBoxColor);
    CorrGammaPhase.MoveTw(2050, 1020, 750, kRow);
    CorrGammaPhase.SetBackColor(kSettingsBoxColor);
    // The single byte B0 is the degree sign in Latin-1 and belongs to the phase box.
    text(CorrectionFrame, "\xB0", kUnitLeft, 1020, 300);
    check(CorrDutyEnable, "Duty Cycle", 120, 1410, 1700);
    row(CorrectionFrame, CorrDutyValue, "", 1380, "%");
    check(CorrSParaEnabled, "Use S parameter correction", 120, 1800, kInner - 120);

    // ---- advanced page ----
    SamplingFrame.SetCaption("Sampling");
    SamplingFrame.MoveTw(60, 240, kInner, 1000);
    text(SamplingFrame, "Frequency", 120, 270, 900);
    option(SensSampFreqHigh, "f1", 1100, 300, 800);
    option(SensSampFreqLow, "f2", 2000, 300, 800);
    check(SensInitCont, "Continuous Measurement", 120, 640, kInner - 240);
    RangeFrame.SetCaption("Diode Range Selection");
    RangeFrame.MoveTw(60, 1320, kInner, 1000);
    option(SensRangeAuto, "auto, cross-over:", 120, 300, 1800);
    SensRangeXOver.MoveTw(kBoxLeft, 270, kBoxWidth, kRow);
    SensRangeXOver.SetBackColor(kSettingsBoxColor);
    text(RangeFrame, "dB", kUnitLeft, 270, 400);
    option(SensRangeManual, "manual", 120, 660, 1800);
    SensRangeValue.SetStyle(ui::ComboBox::DropdownList);
    SensRangeValue.MoveTw(kBoxLeft, 630, 1200, kRow);
    GraphSettingsFrame.SetCaption("Graph Settings");
    GraphSettingsFrame.MoveTw(60, 2400, kInner, 2000);
    check(chkAutoScaleScope, "Autoscale scope display", 120, 240, kInner - 240);
    lblMin.SetCaption("Minimum");
    lblMin.MoveTw(900, 540, 900, kLine);
    lblMax.SetCaption("Maximum");
    lblMax.MoveTw(1900, 540, 900, kLine);
    // The columns at 900 and 1900 line up with the Minimum and Maximum labels, which head both
    // this pair and the time display's pair further down.
    txtMinScope.MoveTw(900, 800, 900, kRow);
    txtMaxScope.MoveTw(1900, 800, 900, kRow);
    text(GraphSettingsFrame, "dBm", kUnitLeft, 800, 450);
    check(chkAutoScaleTime, "Autoscale Time Display", 120, 1200, kInner - 240);
    txtMinTime.MoveTw(900, 1500, 900, kRow);
    txtMaxTime.MoveTw(1900, 1500, 900, kRow);
    text(GraphSettingsFrame, "dBm", kUnitLeft, 1500, 450);

    // The height is the hidden message frame plus the mode page, with 250 twips to spare, so a
    // taller mode page enlarges the window through kModeFrameHeight.
    MoveTw(0, 0, kSetupFrameWidth + 100, kMessageFrameHidden + kModeFrameHeight + 250);
}

ui::DefaultForm<SetupFormWindow> SetupForm;

// The buttons' own enabled state is not changed; the frame is switched for all four, and the
// pictures make that visible on each button.
void SetActionButtons(bool enabled)
{
    // Dereferencing the default form creates the window if it does not exist yet, so a call made
    // before the settings were ever opened builds them, along with the picture list read below.
    SetupFormWindow& form = *SetupForm;
    form.ActionFrame.SetEnabled(enabled);
    ui::CommandButton* buttons[] = {&form.SensorZero, &form.cmdZeroAll, &form.SensSelfTest, &form.SensInfo};
    // The reference picks one of the two key arrays without copying it; both list the buttons in
    // the order used above, so one index serves button and key.
    const auto& keys = enabled ? kActionPictureKeys : kActionDisabledPictureKeys;
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        buttons[i]->SetPicture(form.TabImages.Item(keys[i]).picture);
}

}  // namespace sentavo
