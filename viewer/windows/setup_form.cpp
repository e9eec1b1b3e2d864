// The settings window's controls: where each sits, its caption, unit label and look, and the
// binding of every control event to its handler.
#include "windows/setup_form.h"

#include <iterator>
#include <string>

#include "runtime/app.h"

namespace sentavo {

namespace {

// Builds the window's layout in code when it is constructed: the strip and five pages are placed
// first, then the events are bound. The pages share one place below the strip, with only the first
// visible at the start, and the mode page stacks its five mode frames in the same manner. Small
// Place helpers keep captions, boxes and units in common columns. Button pictures go into
// TabImages under their keys during the build, and SetActionButtons later swaps them by looking
// those keys up.
constexpr double kPageTop = kMessageFrameHidden;
constexpr double kInner = kSetupFrameWidth - 120;  // width of a frame inside a page
constexpr double kRow = 315;                        // height of a text box or list
constexpr double kLine = 255;                       // height of a label or check box
// The columns of a settings row: the box runs from 2250 to 2950, and its unit starts 50 further
// right at 3000. Boxes placed by hand on the later pages line up with these edges.
constexpr double kBoxLeft = 2250;
constexpr double kBoxWidth = 700;
constexpr double kUnitLeft = 3000;

// The position is the averaging mode itself: it becomes the index of the option button, which the
// settings exchange stores in the record. Another order here would give stored modes a different
// caption.
constexpr const char* kAveragingModes[] = {"Resolution", "Fixed Noise: Content", "Normal: Length"};

// The slash is part of the result, so callers append a file name directly. An empty application
// path gives bare file names, not names starting at the root.
std::string PictureFolder()
{
    return runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
}

}  // namespace

SetupFormWindow::SetupFormWindow() : ui::Window("SetupForm")
{
    SetCaption("Settings");
    // Must precede any indexed use of the option button arrays, since their elements are loaded
    // during the layout.
    BuildLayout();
    BindHandlers();
    BindHelp();
    // The handlers capture this window's address, so they are valid only for this object. In the
    // two closing handlers cancel is passed on by reference, which lets the form's method write
    // its answer back to the caller.
    OnLoad = [this] { Form_Load(); };
    OnResize = [this] { Form_Resize(); };
    OnQueryUnload = [this](int& cancel, int mode) { Form_QueryUnload(cancel, mode); };
    OnUnload = [this](int& cancel) { Form_Unload(cancel); };
}

void SetupFormWindow::PlaceText(ui::Control& container, const std::string& caption, double left, double top,
                                double width)
{
    // Each caption takes the next free index of the array, so Captions must not be loaded with
    // indexes of its own elsewhere. The index depends on the order in which the pages are built.
    ui::Label& label = Captions.Load(captionCount_++, &container);
    label.SetCaption(caption);
    // The 30 centres a label beside a box given the same top: the box is 315 high and the label
    // 255, which leaves 30 above and below.
    label.MoveTw(left, top + 30, width, kLine);
}

// The container receives only the captions; the box keeps the parent it already has, so that
// parent must be the same container for the row to line up. An empty name or unit simply creates
// no label.
void SetupFormWindow::PlaceRow(ui::Control& container, ui::TextBox& box, const std::string& name, double top,
                               const std::string& unit)
{
    // The name starts at 120 and is 2070 wide, so it ends at 2190, 60 before the box.
    if (!name.empty())
        PlaceText(container, name, 120, top, kBoxLeft - 180);
    box.MoveTw(kBoxLeft, top, kBoxWidth, kRow);
    box.SetBackColor(kSettingsBoxColor);
    if (!unit.empty())
        PlaceText(container, unit, kUnitLeft, top, kSetupFrameWidth - kUnitLeft - 180);
}

// Unlike PlaceText this adds no offset, so a check box beside a row is given a top 30 lower:
// "Offset" sits at 690 for the row at 660.
void SetupFormWindow::PlaceCheck(ui::CheckBox& box, const std::string& caption, double left, double top, double width)
{
    box.SetCaption(caption);
    box.MoveTw(left, top, width, kLine);
}

// As with PlaceCheck, the caller adds the 30 itself: the option at 840 belongs to the row at 810.
void SetupFormWindow::PlaceOption(ui::OptionButton& button, const std::string& caption, double left, double top,
                                  double width)
{
    button.SetCaption(caption);
    button.MoveTw(left, top, width, kLine);
}

void SetupFormWindow::BuildLayout()
{
    BuildStrip();
    BuildGeneralPage();
    BuildModePage();
    BuildTriggerPage();
    BuildCorrectionPage();
    BuildAdvancedPage();
    // The height comes from the strip and the mode frame, so a change to either constant resizes
    // the window along with it.
    MoveTw(0, 0, kSetupFrameWidth + 100, kMessageFrameHidden + kModeFrameHeight + 250);
}

void SetupFormWindow::BuildStrip()
{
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
    // The division is done on integers before the cast, giving two buttons to a row: index 3 lands
    // at left 1800, top 1180, and index 4 at left 60, top 1520.
    for (std::size_t i = 0; i < std::size(strip); ++i)
        PlaceOption(*strip[i], pages[i], i % 2 == 0 ? 60 : 1800, 840 + static_cast<double>(i / 2) * 340, 1700);
    InputErrorFrame.SetCaption("Input Error Active");
    // Has the same top as the pages, so the two would overlap if it were shown while the pages
    // stand where they are placed below.
    InputErrorFrame.MoveTw(60, kMessageFrameHidden, kSetupFrameWidth - 120, kMessageFrameShown - kMessageFrameHidden - 60);
    lblInputError.SetCaption("Input Error");
    lblInputError.MoveTw(60, 240, kSetupFrameWidth - 240, 555);

    // Same order as the strip buttons and their captions above; the heights follow it too. A new
    // page needs an entry in each of these lists.
    ui::Frame* pageFrames[] = {&GeneralFrame, &ModeFrame, &TriggerFrame, &CorrectionFrame, &AdvancedFrame};
    const double pageHeights[] = {5000, kModeFrameHeight, 4000, 2300, 3800};
    for (std::size_t i = 0; i < std::size(pageFrames); ++i) {
        pageFrames[i]->SetCaption(pages[i]);
        pageFrames[i]->MoveTw(0, kPageTop, kSetupFrameWidth, pageHeights[i]);
        pageFrames[i]->SetVisible(i == 0);
    }
}

void SetupFormWindow::BuildGeneralPage()
{
    PlaceText(GeneralFrame, "Type", 120, 270, 700);
    SensTypeInfo.MoveTw(840, 270, kSetupFrameWidth - 960, kRow);
    SensTypeInfo.SetReadOnly(true);
    PlaceText(GeneralFrame, "Name", 120, 630, 700);
    SensLogicalName.MoveTw(840, 630, kSetupFrameWidth - 960, kRow);
    AverageFrame.SetCaption("Averaging (excl. Scope)");
    AverageFrame.MoveTw(60, 1020, kInner, 2900);
    PlaceCheck(SensAVGState, "Averaging", 120, 240, 1500);
    PlaceCheck(MovingAveraging, "Moving Averaging", 1450, 240, 1900);
    const double modeTops[] = {840, 1200, 1820};
    // Load creates the button inside the frame under index i, the number OptionIndex later reads
    // back. The tops are those of the three rows below plus 30.
    for (int i = 0; i < 3; ++i)
        PlaceOption(SensAvgMode.Load(i, &AverageFrame), kAveragingModes[i], 120, modeTops[i], 2100);
    PlaceText(AverageFrame, "Auto:", 120, 540, 1000);
    PlaceText(AverageFrame, "Manual:", 120, 1520, 1000);
    // The rows for the three modes have no name of their own, because the option button on the
    // same line serves as one.
    PlaceRow(AverageFrame, SensAvgResValue, "", 810, "dB");
    PlaceRow(AverageFrame, SensAvgSNRValue, "", 1170);
    PlaceRow(AverageFrame, SensAvgCount, "", 1790);
    PlaceRow(AverageFrame, SensAvgMaxTime, "Max. Settl. Time", 2150, "s");
    PlaceRow(AverageFrame, SensAvgSlot, "Ref Timeslot #", 2510);

    ActionFrame.SetCaption("Sensor Commands");
    ActionFrame.MoveTw(60, 4020, kInner, 840);
    // The tips and both picture key lists are matched to this order by index, and SetActionButtons
    // repeats it. Moving a button means changing all of them together.
    ui::CommandButton* buttons[] = {&SensorZero, &cmdZeroAll, &SensSelfTest, &SensInfo};
    const char* tips[] = {"Zero sensor", "Zero all sensors", "Self test", "Sensor information"};
    const std::string folder = PictureFolder();
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // Steps of 660 with a width of 480 leave 180 between buttons; the fourth starts at 2100.
        buttons[i]->MoveTw(120 + static_cast<double>(i) * 660, 240, 480, 480);
        buttons[i]->SetToolTipText(tips[i]);
        // The enabled and the disabled picture are both stored now, so that SetActionButtons finds
        // either one by its key.
        TabImages.Add(ui::Picture{folder + kActionPictureKeys[i] + ".png"}, kActionPictureKeys[i]);
        TabImages.Add(ui::Picture{folder + kActionDisabledPictureKeys[i] + ".png"}, kActionDisabledPictureKeys[i]);
        buttons[i]->SetPicture(TabImages.Item(kActionPictureKeys[i]).picture);
    }
}

void SetupFormWindow::BuildModePage()
{
    ContAVFrame.SetCaption("Continuous Average");
    PlaceRow(ContAVFrame, SensContAVTime, "Window", 300, "ms");
    PlaceCheck(SensContAVSmooth, "Smoothing", 120, 700, 1800);
    BufferAVFrame.SetCaption("Buffered Average");
    PlaceRow(BufferAVFrame, SensBuffAVSize, "buffer size", 300);
    TimeSlotFrame.SetCaption("Time Slot");
    PlaceRow(TimeSlotFrame, SensSlotCount, "No. of Timeslots", 300);
    PlaceRow(TimeSlotFrame, SensSlotWidth, "Nominal Width", 660, "ms");
    PlaceRow(TimeSlotFrame, SensSlotExclStart, "Exclude from Start", 1020, "ms");
    PlaceRow(TimeSlotFrame, SensSlotExclStop, "Exclude from End", 1380, "ms");
    BurstAVFrame.SetCaption("Bursted Average");
    // The micro sign is written as a single Latin-1 byte. The escape ends at the s only because s
    // is not a hexadecimal digit; a following letter from a to f would be taken into it.
    PlaceRow(BurstAVFrame, SensBurstDropOut, "Dropout", 300, "\xB5s");
    ScopeFrame.SetCaption("Scope Mode");
    PlaceRow(ScopeFrame, ScopePoints, "Points", 300);
    PlaceRow(ScopeFrame, ScopeTime, "Meas Time", 660, "ms");
    PlaceRow(ScopeFrame, ScopeTimeOffset, "Time Offset", 1020, "ms");
    PlaceCheck(ScopeRealtime, "Realtime", 120, 1380, 1500);
    PlaceCheck(ScopeAVGState, "Averaging", 120, 1700, 1500);
    PlaceCheck(ScopeMovingAveraging, "Moving Averaging", 1300, 1700, 1900);
    PlaceText(ScopeFrame, "Auto:", 120, 2000, 1000);
    // Again 30 below the tops of the matching rows at 2270, 2630 and 3270; a row and its option
    // have to be moved together.
    const double scopeModeTops[] = {2300, 2660, 3300};
    for (int i = 0; i < 3; ++i)
        PlaceOption(ScopeAvgMode.Load(i, &ScopeFrame), kAveragingModes[i], 120, scopeModeTops[i], 2100);
    PlaceText(ScopeFrame, "Manual", 120, 3000, 1000);
    PlaceRow(ScopeFrame, ScopeAvgResValue, "", 2270, "dB");
    PlaceRow(ScopeFrame, ScopeAvgSNRValue, "", 2630);
    PlaceRow(ScopeFrame, ScopeAvgCount, "", 3270);
    PlaceRow(ScopeFrame, ScopeAvgMaxTime, "Max. Settl. Time", 3640, "s");
    PlaceText(ScopeFrame, "Show exclude lines in Timeslot", 120, 4030, kInner - 360);
    // Only the style and place are set here; the entries come from FillExclusionSlots, which
    // depends on the slot count.
    ShowExclInTSlot.SetStyle(ui::ComboBox::DropdownList);
    ShowExclInTSlot.MoveTw(120, 4380, 1000, kRow);
    // Matched by index to the frames on the next line. The scope frame must hold the slot list,
    // whose lower edge is at 4380 + 315 = 4695, within its 4900.
    const double modeHeights[] = {1100, 800, 1800, 800, 4900};
    ui::Frame* modeFrames[] = {&ContAVFrame, &BufferAVFrame, &TimeSlotFrame, &BurstAVFrame, &ScopeFrame};
    // All five get the same corner and cover one another, so only one of them can usefully be
    // visible at a time.
    for (std::size_t i = 0; i < std::size(modeFrames); ++i)
        modeFrames[i]->MoveTw(120, 240, kSetupFrameWidth - 240, modeHeights[i]);
}

void SetupFormWindow::BuildTriggerPage()
{
    PlaceText(TriggerFrame, "Source", 120, 300, 1000);
    SensTrigger.SetStyle(ui::ComboBox::DropdownList);
    SensTrigger.MoveTw(kBoxLeft - 400, 300, 1500, kRow);
    SlopeFrame.SetCaption("Slope");
    SlopeFrame.MoveTw(60, 700, kInner, 600);
    // Element 0 is the positive slope and element 1 the negative; SettingsToForm and
    // FormToSettings rely on these indexes.
    PlaceOption(SensTriggerSlope.Load(0, &SlopeFrame), "Positiv", 120, 260, 1400);
    PlaceOption(SensTriggerSlope.Load(1, &SlopeFrame), "Negativ", 1700, 260, 1400);
    PlaceRow(TriggerFrame, SensTriggerLevel, "Level", 1420, "dBm");
    PlaceRow(TriggerFrame, SensTriggerHyst, "Hyster.", 1780, "dB");
    PlaceRow(TriggerFrame, SensTriggerDelay, "Delay", 2140, "ms");
    PlaceRow(TriggerFrame, SensTriggerHoldOff, "Holdoff", 2500, "ms");
    PlaceRow(TriggerFrame, SensTriggerCount, "Count", 2860);
    Frame2.MoveTw(60, 3280, kInner, 660);
    SensTriggerNow.MoveTw(120, 120, 480, 480);
    SensTriggerNow.SetToolTipText("Trigger now");
    const std::string folder = PictureFolder();
    TabImages.Add(ui::Picture{folder + kTriggerNowPictureKey + ".png"}, kTriggerNowPictureKey);
    SensTriggerNow.SetPicture(TabImages.Item(kTriggerNowPictureKey).picture);
}

void SetupFormWindow::BuildCorrectionPage()
{
    // The frequency correction is always on: the label names the row, the check box stays.
    lblFreqCorr.SetCaption("Frequency");
    lblFreqCorr.SetVisible(false);
    PlaceCheck(CorrFreqEnable, "Frequency", 120, 330, 1700);
    PlaceRow(CorrectionFrame, CorrFreqValue, "", 300, "MHz");
    PlaceCheck(CorrOffsetEnable, "Offset", 120, 690, 1700);
    PlaceRow(CorrectionFrame, CorrOffsetValue, "", 660, "dB");
    PlaceCheck(CorrGammaEnabled, "Gamma", 120, 1050, 1250);
    // Placed by hand because this row holds two boxes: amplitude from 1400 to 2150 and phase from
    // 2250 to 2950, which ends level with the single boxes of the other rows.
    CorrGammaAmp.MoveTw(1400, 1020, 750, kRow);
    CorrGammaAmp.SetBackColor(kSettingsBoxColor);
    CorrGammaPhase.MoveTw(2250, 1020, 700, kRow);
    CorrGammaPhase.SetBackColor(kSettingsBoxColor);
    PlaceText(CorrectionFrame, "\xB0", kUnitLeft, 1020, 300);
    PlaceCheck(CorrDutyEnable, "Duty Cycle", 120, 1410, 1700);
    PlaceRow(CorrectionFrame, CorrDutyValue, "", 1380, "%");
    PlaceCheck(CorrSParaEnabled, "Use S parameter correction", 120, 1800, kInner - 120);
}

void SetupFormWindow::BuildAdvancedPage()
{
    SamplingFrame.SetCaption("Sampling");
    SamplingFrame.MoveTw(60, 240, kInner, 1000);
    PlaceText(SamplingFrame, "Frequency", 120, 270, 900);
    PlaceOption(SensSampFreqHigh, "f1", 1100, 300, 800);
    PlaceOption(SensSampFreqLow, "f2", 2000, 300, 800);
    PlaceCheck(SensInitCont, "Continuous Measurement", 120, 640, kInner - 240);
    RangeFrame.SetCaption("Diode Range Selection");
    RangeFrame.MoveTw(60, 1320, kInner, 1000);
    // The box for this option is placed by hand 30 higher, at 270, as PlaceRow would place it; the
    // caption of the button names both the choice and the value.
    PlaceOption(SensRangeAuto, "auto, cross-over:", 120, 300, 2100);
    SensRangeXOver.MoveTw(kBoxLeft, 270, kBoxWidth, kRow);
    SensRangeXOver.SetBackColor(kSettingsBoxColor);
    PlaceText(RangeFrame, "dB", kUnitLeft, 270, 400);
    PlaceOption(SensRangeManual, "manual", 120, 660, 1800);
    SensRangeValue.SetStyle(ui::ComboBox::DropdownList);
    SensRangeValue.MoveTw(kBoxLeft - 300, 630, 1300, kRow);
    GraphSettingsFrame.SetCaption("Graph Settings");
    GraphSettingsFrame.MoveTw(60, 2400, kInner, 1300);
    // The scope and the time limits share their place: the mode shows one set of them.
    PlaceCheck(chkAutoScaleScope, "Autoscale scope display", 120, 240, kInner - 240);
    PlaceCheck(chkAutoScaleTime, "Autoscale Time Display", 120, 240, kInner - 240);
    lblMin.SetCaption("Minimum");
    lblMin.MoveTw(900, 560, 900, kLine);
    lblMax.SetCaption("Maximum");
    lblMax.MoveTw(1900, 560, 900, kLine);
    // The two minimum boxes coincide, as do the two maximum boxes, and the captions above serve
    // either pair. A pair must therefore be moved as one and shown without the other.
    txtMinScope.MoveTw(900, 820, 900, kRow);
    txtMaxScope.MoveTw(1900, 820, 900, kRow);
    txtMinTime.MoveTw(900, 820, 900, kRow);
    txtMaxTime.MoveTw(1900, 820, 900, kRow);
    PlaceText(GraphSettingsFrame, "dBm", kUnitLeft - 150, 820, 450);
}

ui::DefaultForm<SetupFormWindow> SetupForm;

// Switches the frame around the buttons and changes only their pictures; the buttons' own enabled
// state is untouched. CommandScope calls this with false when a sensor command starts and with
// true when it ends, after checking that the window still exists, because the form is dereferenced
// here at once.
void SetActionButtons(bool enabled)
{
    SetupFormWindow& form = *SetupForm;
    form.ActionFrame.SetEnabled(enabled);
    ui::CommandButton* buttons[] = {&form.SensorZero, &form.cmdZeroAll, &form.SensSelfTest, &form.SensInfo};
    const auto& keys = enabled ? kActionPictureKeys : kActionDisabledPictureKeys;
    // Pictures are looked up by key in the window's TabImages, so BuildGeneralPage must have
    // stored them first; the constructor sees to that.
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        buttons[i]->SetPicture(form.TabImages.Item(keys[i]).picture);
}

}  // namespace sentavo
