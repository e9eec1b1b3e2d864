// The settings window's behaviour: its lists, the change rule every edit ends in, the sensor
// and mode lists, the pages and the window's own events.
#include <algorithm>
#include <string>

#include "runtime/basic.h"
#include "controls/flex_grid_macros.h"
#include "settings/reg_access.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"
#include "ui/grid.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

// Turns the settings window's events into changes of the current sensor's record, and shows a
// record in the window when the selection moves. BindHandlers wires the controls; an ordinary edit
// ends in SettingsChanged, which copies the form into the entry at CurrentSensor unless
// FormLoading or formLoad_ says that the program itself is filling the controls. SensSelect_Click
// runs the other way: it moves CurrentSensor, fills the form from the record and picks the mode,
// and that selection runs SensMode_Click, which shows the matching frames and rebuilds the view
// windows' selectors.
constexpr double kModeFrameLeft = 120;
constexpr double kModeFrameTop = 240;
// Shared by Form_Load, which sets the starting width, and Form_Resize, which caps it, so the
// window opens exactly at its widest.
constexpr double kSizeSlack = 100;
constexpr double kHeightSlack = 250;
constexpr runtime::Long kGridCentre = 4;
constexpr double kScopePointsLimit = 1024;

// One line of a mode list. The mode travels as item data, so a shorter list can leave modes out
// without its positions having to equal the mode values.
struct ModeEntry {
    const char* text;
    Long mode;
};
// SensMode_Click compares the texts "Scope" and "Timeslot" literally, so rewording them in these
// lists would break its choice of visible controls.
constexpr ModeEntry kAllModes[] = {{"ContAv", kModeContAv},
                                   {"Buffered Cont Avg", kModeBufferedContAv},
                                   {"Timeslot", kModeTimeslot},
                                   {"Burst", kModeBurst},
                                   {"Scope", kModeScope}};
constexpr ModeEntry kDiodeModes[] = {{"Cont Avg", kModeContAv},
                                     {"Timeslot", kModeTimeslot},
                                     {"Burst", kModeBurst},
                                     {"Scope", kModeScope}};
constexpr ModeEntry kSpecialModes[] = {{"Cont Avg", kModeContAv}};

// Order and wording both count: Form_Load preselects position 3, "Immediate", SensTrigger_Click
// compares the position with kTriggerSourceSingle, and SettingsChanged compares the text with
// "External".
constexpr const char* kTriggerSources[] = {"Single", "External", "Hold", "Immediate", "Internal"};
constexpr const char* kRangePaths[] = {"path 1", "path 2", "path 3"};

// Which mode list a model gets, by the model text's contents.
enum class ModelFamily { Diode, Special };
struct ModelRow {
    const char* model;
    ModelFamily family;
};
// The order of the rows has no effect, because a search looks at one family and stops at any hit.
// Select_Sensor_Type asks for Diode first, which would decide for a text matching both families.
constexpr ModelRow kModelFamilies[] = {
    // Diode sensors: triggered modes and the range paths, no buffered average.
    {"QPX-W67", ModelFamily::Diode},
    {"QPX-W65", ModelFamily::Diode},
    {"QPX-W40", ModelFamily::Diode},
    {"QPX-W63", ModelFamily::Diode},
    {"QPX-W69", ModelFamily::Diode},
    // Thermal and average sensors: continuous average only, no reference slot.
    {"QPX-W83", ModelFamily::Special},
    {"QPX-W86", ModelFamily::Special},
    {"QPX-W30", ModelFamily::Special},
    {"QPX-W25", ModelFamily::Special},
    {"QPX-W74", ModelFamily::Special},
    {"QPX-W32", ModelFamily::Special},
    {"QPX-W35", ModelFamily::Special},
    {"QPX-W84", ModelFamily::Special},
    {"QPX-W89", ModelFamily::Special},
    {"QPX-W46", ModelFamily::Special},
};

// The model is searched for inside the text, not compared with it, so a section text that also
// carries a serial number still matches. A text that contains no listed model belongs to neither
// family.
bool IsFamily(const std::string& model, ModelFamily family)
{
    return std::any_of(std::begin(kModelFamilies), std::end(kModelFamilies), [&](const ModelRow& row) {
        return row.family == family && model.find(row.model) != std::string::npos;
    });
}

// The array length is deduced from the argument, so a mode added to a table needs no count changed
// here. Clearing first also drops the old selection, and the caller has to select again.
template <std::size_t N>
void FillModes(ui::ComboBox& list, const ModeEntry (&modes)[N])
{
    list.Clear();
    for (const ModeEntry& entry : modes) {
        list.AddItem(entry.text);
        // The entry just added is taken to be the last one, which holds as long as the list
        // appends and does not sort.
        list.SetItemData(list.ListCount() - 1, entry.mode);
    }
}

// Turns an index into a record, or nullptr when it is negative or beyond the table; callers test
// for that instead of checking ranges themselves. The pointer refers into the Sensors vector, so
// it must not be kept across a change of the vector's size.
SensorEntry* Entry(Integer index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= Sensors.size())
        return nullptr;
    return &Sensors[static_cast<std::size_t>(index)];
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, since an empty one is found
    // at every position and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Reads a per-sensor list that may be shorter than the sensor table: a missing element counts as
// false, zero or empty. Returning by value also lets it serve std::vector<bool>, whose elements
// cannot be bound as ordinary references.
template <class T>
T At(const std::vector<T>& values, Integer index)
{
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)] : T{};
}

void Store(std::vector<bool>& values, Integer index, bool value)
{
    if (index < 0)
        return;
    // Grows the list just far enough: storing at index 3 in a list of one element adds false for 1
    // and 2 before setting 3. The index is tested for being negative first, as the cast would turn
    // it into a huge size.
    if (static_cast<std::size_t>(index) >= values.size())
        values.resize(static_cast<std::size_t>(index) + 1, false);
    values[static_cast<std::size_t>(index)] = value;
}

// The view windows live inside the main window: before it is up (and while the lists are first
// filled) there is nothing to tell them.
bool ViewsUp() { return MDIMain.IfLoaded() != nullptr; }

// Runs the scope window's own selection handler without moving its selection, so that it takes up
// the changed record.
void ScopeSelectionChanged()
{
    if (ViewsUp())
        ScopeDisp->Scope_Sensorselect_Click();
}

void SlotSelectionChanged()
{
    if (ViewsUp())
        TimeSlotDisp->Timeslot_Sensorselect_Click();
}

}  // namespace

void SetupFormWindow::BindHandlers()
{
    // The handlers capture this and the controls are members of the window, so they do not outlive
    // it. Each event holds one handler: a later assignment to the same event replaces the earlier
    // one.
    auto edited = [this] { SettingsEdited(); };
    for (ui::TextBox* box :
         {&CorrDutyValue, &CorrFreqValue, &CorrGammaAmp, &CorrGammaPhase, &CorrOffsetValue, &SensAvgCount,
          &SensAvgMaxTime, &SensAvgResValue, &SensAvgSlot, &SensAvgSNRValue, &ScopeAvgCount, &ScopeAvgMaxTime,
          &ScopeAvgResValue, &ScopeAvgSNRValue, &ScopeTime, &ScopeTimeOffset, &SensBuffAVSize, &SensBurstDropOut,
          &SensContAVTime, &SensRangeXOver, &SensSlotExclStart, &SensSlotExclStop, &SensSlotWidth,
          &SensTriggerCount, &SensTriggerHoldOff, &SensTriggerHyst, &SensTriggerLevel})
        box->OnChange = edited;
    for (ui::Control* control :
         {static_cast<ui::Control*>(&CorrDutyEnable), static_cast<ui::Control*>(&CorrFreqEnable),
          static_cast<ui::Control*>(&CorrGammaEnabled), static_cast<ui::Control*>(&CorrOffsetEnable),
          static_cast<ui::Control*>(&CorrSParaEnabled), static_cast<ui::Control*>(&MovingAveraging),
          static_cast<ui::Control*>(&ScopeMovingAveraging), static_cast<ui::Control*>(&ScopeRealtime),
          static_cast<ui::Control*>(&SensContAVSmooth), static_cast<ui::Control*>(&SensInitCont),
          static_cast<ui::Control*>(&SensRangeAuto), static_cast<ui::Control*>(&SensRangeManual),
          static_cast<ui::Control*>(&SensSampFreqHigh), static_cast<ui::Control*>(&SensSampFreqLow)})
        control->OnClick = edited;
    SensAvgMode.OnClick = [this](int) { SettingsEdited(); };
    ScopeAvgMode.OnClick = [this](int) { SettingsEdited(); };
    SensTriggerSlope.OnClick = [this](int) { SettingsEdited(); };
    SensTrigger.OnChange = edited;
    // A path picked from the list is an edit like any other (the list takes no typing).
    SensRangeValue.OnChange = edited;
    SensRangeValue.OnClick = edited;

    // The averaging switches need more than the plain change rule, because the fields they govern
    // must be enabled or greyed as well.
    SensAVGState.OnClick = [this] { AveragingSwitched(); };
    ScopeAVGState.OnClick = [this] { AveragingSwitched(); };
    // These values also affect the scope display, so the view is refreshed after the record has
    // been written.
    SensTriggerDelay.OnChange = [this] { ScopeLinkedEdited(); };
    ShowExclInTSlot.OnChange = [this] { ScopeLinkedEdited(); };
    ShowExclInTSlot.OnClick = [this] { ScopeLinkedEdited(); };
    SensTrigger.OnClick = [this] { SensTrigger_Click(); };

    SensSelect.OnClick = [this] { SensSelect_Click(); };
    SensSelect.OnDropDown = [this] { SensSelect_DropDown(); };
    SensMode.OnClick = [this] { SensMode_Click(); };
    SensSlotCount.OnChange = [this] { SensSlotCount_Change(); };
    ScopePoints.OnChange = [this] { ScopePoints_Change(); };
    SensLogicalName.OnValidate = [this](bool& cancel) { SensLogicalName_Validate(cancel); };
    SensTriggerNow.OnClick = [this] { SensTriggerNow_Click(); };
    chkAutoScaleScope.OnClick = [this] { chkAutoScaleScope_Click(); };
    chkAutoScaleTime.OnClick = [this] { chkAutoScaleTime_Click(); };
    Option1.OnClick = [this] { Option1_Click(); };
    Option2.OnClick = [this] { Option2_Click(); };
    Option3.OnClick = [this] { Option3_Click(); };
    Option4.OnClick = [this] { Option4_Click(); };
    Option5.OnClick = [this] { Option5_Click(); };

    SensorZero.OnClick = [this] { SensorZero_Click(); };
    cmdZeroAll.OnClick = [this] { cmdZeroAll_Click(); };
    SensSelfTest.OnClick = [this] { SensSelfTest_Click(); };
    SensInfo.OnClick = [this] { SensInfo_Click(); };
}

// ---- the change rule ----

void SetupFormWindow::SettingsChanged(Integer sensorIndex)
{
    // With the external source the level box is locked and greyed. This comes before the loading
    // test below, so the box also follows a source that is set by the program.
    if (SensTrigger.Text() != "External") {
        SensTriggerLevel.SetEnabled(true);
        SensTriggerLevel.SetBackColor(kSettingsBoxColor);
    } else {
        SensTriggerLevel.SetEnabled(false);
        SensTriggerLevel.SetBackColor(kDisabledBoxColor);
    }
    // Set even while the form is being filled; the loading test below protects the sensor's
    // record, not this flag.
    SettingsDirty = true;
    // While the program fills the controls they hold a mix of old and new values. Copying them now
    // would write one sensor's values into another's record.
    if (FormLoading || formLoad_)
        return;
    SensorEntry* entry = Entry(sensorIndex);
    if (entry == nullptr)
        return;
    // The whole form is copied, not just the edited control, so every control has to show this
    // sensor's values by the time an edit arrives.
    FormToSettings(entry->Settings);
    entry->SettingsModified = true;
}

void SetupFormWindow::SettingsEdited() { SettingsChanged(CurrentSensor); }

void SetupFormWindow::AveragingSwitched()
{
    // The record is written first, because the locking below reads the mode from it.
    SettingsChanged(CurrentSensor);
    Integer index = CurrentSensor;
    LockUnlockSensAveragingDisp(index);
}

void SetupFormWindow::ScopeLinkedEdited()
{
    SettingsChanged(CurrentSensor);
    ScopeSelectionChanged();
}

void SetupFormWindow::SensTrigger_Click()
{
    // The record has to be written before the views are told, since they read the records and
    // would otherwise draw the previous trigger source.
    SettingsChanged(CurrentSensor);
    ScopeSelectionChanged();
    SlotSelectionChanged();
    SensTriggerNow.SetVisible(SensTrigger.ListIndex() == kTriggerSourceSingle);
}

void SetupFormWindow::SensTriggerNow_Click()
{
    // Leaves a request in the record and makes no driver call here. Without a valid current sensor
    // the click has no effect.
    if (SensorEntry* entry = Entry(CurrentSensor))
        entry->TriggerNow = true;
}

// ---- the axis limits of the view windows ----

void SetupFormWindow::ShowAxisLimits(Integer index)
{
    if (index < 0)
        return;
    // The check boxes' click handlers store under CurrentSensor, so that must already name the
    // sensor being shown. SensSelect_Click therefore moves it before calling this method.
    chkAutoScaleScope.SetValue(At(ScopeAutoScale, index) ? 1 : 0);
    chkAutoScaleTime.SetValue(At(TimeAutoScale, index) ? 1 : 0);
    txtMinTime.SetText(runtime::StrTrim(At(TimeMin, index)));
    txtMaxTime.SetText(runtime::StrTrim(At(TimeMax, index)));
    txtMinScope.SetText(runtime::StrTrim(At(ScopeMin, index)));
    txtMaxScope.SetText(runtime::StrTrim(At(ScopeMax, index)));
}

void SetupFormWindow::chkAutoScaleScope_Click()
{
    // With nothing selected in the list the box belongs to no sensor, and the click is not stored.
    if (SensSelect.ListIndex() < 0)
        return;
    Store(ScopeAutoScale, CurrentSensor, chkAutoScaleScope.Value() == 1);
}

void SetupFormWindow::chkAutoScaleTime_Click()
{
    if (SensSelect.ListIndex() < 0)
        return;
    Store(TimeAutoScale, CurrentSensor, chkAutoScaleTime.Value() == 1);
}

// ---- sensor and mode lists ----

void SetupFormWindow::SensSelect_Click()
{
    const int position = SensSelect.ListIndex();
    if (position < 0)
        return;
    SensSelect.SetTag(std::to_string(position));
    // Set before the first control is touched, so that the change events raised by the filling do
    // not reach the record.
    FormLoading = true;
    // The list leaves out free positions: the entry's own index travels as its item data.
    CurrentSensor = static_cast<Integer>(SensSelect.ItemData(position));
    SensorEntry* entry = Entry(CurrentSensor);
    if (entry == nullptr) {
        // The early exit has to lower the flag itself; left up, it would make SettingsChanged skip
        // later edits by the user.
        FormLoading = false;
        return;
    }
    SensLogicalName.SetText(entry->LogicalName);
    SensTypeInfo.SetText(ReplaceAll(entry->IniSection, ";", ", S/N "));
    ShowAxisLimits(CurrentSensor);
    // The views' lists hold just the sensors in their own mode and can be shorter than this one,
    // hence the test of the position against their count.
    if (ViewsUp() && ScopeModeChanged && position < ScopeDisp->Scope_Sensorselect.ListCount())
        ScopeDisp->Scope_Sensorselect.SetListIndex(position);
    if (ViewsUp() && TimeSlotModeChanged && position < TimeSlotDisp->Timeslot_Sensorselect.ListCount())
        TimeSlotDisp->Timeslot_Sensorselect.SetListIndex(position);
    // The trigger cursors of the graphs belong to the view windows, which rebuild them from
    // the records on their own selection change.
    const SensorSettings settings = entry->Settings;
    // The form is filled from a copy, so a handler that writes to the record during the filling
    // cannot change the values still to be shown.
    SettingsToForm(settings);
    // The methods below take their index by reference. They get a local copy, so CurrentSensor
    // itself is not exposed to them.
    Integer index = CurrentSensor;
    Select_Sensor_Type(index);
    index = CurrentSensor;
    LockUnlockSensAveragingDisp(index);
    ScopeSelectionChanged();
    SlotSelectionChanged();
}

// Rewrites the axis limits from the stored values when the list opens. With no selection it passes
// -1, for which ShowAxisLimits leaves the fields as they are.
void SetupFormWindow::SensSelect_DropDown() { ShowAxisLimits(SensSelect.ListIndex() < 0 ? -1 : CurrentSensor); }

// Works in two parts. The first adjusts the visible controls and also runs while the program fills
// the form; the second, behind the null test of entry, changes the record and the view windows and
// runs just for a real change of a valid sensor.
void SetupFormWindow::SensMode_Click()
{
    const int position = SensMode.ListIndex();
    if (position < 0)
        return;
    const Long chosen = SensMode.ItemData(position);
    // A fill by program shows a record (maybe another sensor's): it leaves every record alone.
    SensorEntry* entry = formLoad_ || FormLoading ? nullptr : Entry(CurrentSensor);
    if (entry != nullptr) {
        // The mode is stored before the arrays are resized, so the resizing finds the new mode in
        // the record.
        entry->Settings.Modes.Mode = chosen;
        ResizeSensorArrays(CurrentSensor);
    }
    CorrDutyEnable.SetEnabled(false);
    CorrDutyValue.SetEnabled(false);

    // From here the text decides, while the item data decides which mode frame shows.
    const std::string text = SensMode.List(position);
    const bool scope = text == "Scope";
    const bool timeslot = text == "Timeslot";
    for (ui::Control* c : {static_cast<ui::Control*>(&chkAutoScaleScope), static_cast<ui::Control*>(&txtMinScope),
                           static_cast<ui::Control*>(&txtMaxScope)})
        c->SetVisible(scope);
    for (ui::Control* c : {static_cast<ui::Control*>(&chkAutoScaleTime), static_cast<ui::Control*>(&txtMinTime),
                           static_cast<ui::Control*>(&txtMaxTime)})
        c->SetVisible(!scope);
    // SensSelect_Click reads these two flags later to decide whether the selection of a view
    // window should follow.
    ScopeModeChanged = scope;
    TimeSlotModeChanged = timeslot;
    AverageFrame.SetVisible(!scope);
    if (text == "ContAv") {
        CorrDutyEnable.SetEnabled(true);
        CorrDutyValue.SetEnabled(true);
    }

    const Long mode = entry != nullptr ? entry->Settings.Modes.Mode : chosen;
    // The order must follow the values of the mode constants, because the position is compared
    // with the mode. A mode outside 0 to 4 hides all five frames.
    ui::Frame* frames[] = {&ContAVFrame, &BufferAVFrame, &TimeSlotFrame, &BurstAVFrame, &ScopeFrame};
    for (Long m = 0; m < 5; ++m)
        frames[m]->SetVisible(m == mode);
    if (entry == nullptr)
        return;

    // The record has to hold the new mode before the selectors are rebuilt, since they are filled
    // from the records.
    SettingsChanged(CurrentSensor);
    Integer index = CurrentSensor;
    LockUnlockSensAveragingDisp(index);
    if (!ViewsUp())
        return;
    // This also recomputes TimeSlotInUse and ScopeInUse, which decide the visibility of the
    // windows below, so it has to run first.
    RebuildViewSelectors();
    MDIMain->MDIForm_Resize();
    TimeSlotDisp->SetVisible(TimeSlotInUse);
    TimeSlotTabForm->SetVisible(TimeSlotInUse);
    ScopeDisp->SetVisible(ScopeInUse);
    ScopeDisp->Scope_Sensorselect_Click();
}

// Sorts the present and selected sensors into the two view lists by mode and notes whether each
// list got any. It uses the view windows without a test, so the caller must have checked ViewsUp.
void SetupFormWindow::RebuildViewSelectors()
{
    TimeSlotInUse = false;
    ScopeInUse = false;
    ui::ComboBox& scopeList = ScopeDisp->Scope_Sensorselect;
    ui::ComboBox& slotList = TimeSlotDisp->Timeslot_Sensorselect;
    // Clearing loses the selection, so the positions are kept beforehand. No selection, -1, is
    // treated as position 0.
    const int scopeWas = std::max(scopeList.ListIndex(), 0);
    const int slotWas = std::max(slotList.ListIndex(), 0);
    scopeList.Clear();
    slotList.Clear();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        const SensorEntry& e = Sensors[static_cast<std::size_t>(i)];
        if (!e.Present || !e.Selected)
            continue;
        if (e.Settings.Modes.Mode == kModeTimeslot) {
            TimeSlotInUse = true;
            slotList.AddItem(e.LogicalName);
        } else if (e.Settings.Modes.Mode == kModeScope) {
            ScopeInUse = true;
            scopeList.AddItem(e.LogicalName);
        }
    }
    // Restores positions, not sensors: if position 2 was selected and two entries remain, the
    // first is taken. An empty list stays without a selection.
    for (auto [list, was] : {std::pair{&scopeList, scopeWas}, std::pair{&slotList, slotWas}}) {
        if (was < list->ListCount())
            list->SetListIndex(was);
        else if (list->ListCount() > 0)
            list->SetListIndex(0);
    }
}

bool SetupFormWindow::IsSpecialModel(const std::string& model) { return IsFamily(model, ModelFamily::Special); }

void SetupFormWindow::Select_Sensor_Type(Integer& sensorIndex)
{
    SensorEntry* entry = Entry(sensorIndex);
    if (entry == nullptr)
        return;
    const std::string model = entry->IniSection;
    if (IsFamily(model, ModelFamily::Diode)) {
        TriggerFrame.SetEnabled(true);
        AdvancedFrame.SetEnabled(true);
        Integer index = CurrentSensor;
        LockUnlockSensAveragingDisp(index);
        // The refill drops the selection, so the loop below has to find the sensor's mode again by
        // item data.
        FillModes(SensMode, kDiodeModes);
    } else if (IsSpecialModel(model)) {
        SensAvgSlot.SetEnabled(false);
        FillModes(SensMode, kSpecialModes);
    }
    // Selecting runs SensMode_Click, which resets the sensor's statistics and marks its settings.
    const Long mode = entry->Settings.Modes.Mode;
    // If the list does not offer the stored mode nothing is selected here, and the record keeps
    // its mode.
    for (int i = 0; i < SensMode.ListCount(); ++i) {
        if (SensMode.ItemData(i) == mode) {
            SensMode.SetListIndex(i);
            break;
        }
    }
}

// Enables the averaging fields from their two switches, which work independently of each other.
// The index serves just to look up the mode, and an invalid one merely locks the slot field.
void SetupFormWindow::LockUnlockSensAveragingDisp(Integer& sensorIndex)
{
    const bool sensOn = SensAVGState.Value() == 1;
    for (ui::Control* c : {static_cast<ui::Control*>(&MovingAveraging), static_cast<ui::Control*>(&SensAvgResValue),
                           static_cast<ui::Control*>(&SensAvgSNRValue), static_cast<ui::Control*>(&SensAvgMaxTime),
                           static_cast<ui::Control*>(&SensAvgCount)})
        c->SetEnabled(sensOn);
    for (ui::OptionButton* b : SensAvgMode.Elements())
        b->SetEnabled(sensOn);
    const SensorEntry* entry = Entry(sensorIndex);
    // The slot needs two conditions: averaging switched on and a sensor in timeslot mode.
    SensAvgSlot.SetEnabled(sensOn && entry != nullptr && entry->Settings.Modes.Mode == kModeTimeslot);

    const bool scopeOn = ScopeAVGState.Value() == 1;
    for (ui::Control* c : {static_cast<ui::Control*>(&ScopeMovingAveraging), static_cast<ui::Control*>(&ScopeAvgResValue),
                           static_cast<ui::Control*>(&ScopeAvgSNRValue), static_cast<ui::Control*>(&ScopeAvgCount),
                           static_cast<ui::Control*>(&ScopeAvgMaxTime)})
        c->SetEnabled(scopeOn);
    for (ui::OptionButton* b : ScopeAvgMode.Elements())
        b->SetEnabled(scopeOn);
}

void SetupFormWindow::SensSlotCount_Change()
{
    if (runtime::Val(SensSlotCount.Text()) <= 0) {
        // The new text raises this handler again, which does the rest.
        SensSlotCount.SetText("1");
        return;
    }
    if (SensSlotCount.Text() == "0" || SensSlotCount.Text().empty())
        return;
    SettingsChanged(CurrentSensor);
    SensorEntry* entry = Entry(CurrentSensor);
    if (entry == nullptr)
        return;
    // The change rule has just put the new count into the record, and the arrays are resized after
    // that.
    ResizeSensorArrays(CurrentSensor);
    // Refilling the exclusion list would lose its chosen slot, so the choice is handed over to be
    // restored.
    const Integer remembered = entry->Settings.Modes.TSlotExclDispInSlot;
    // Read again: a refused count has been put back in the box meanwhile.
    const double count = runtime::RoundHalfEven(runtime::Val(SensSlotCount.Text()));
    // Half values round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The clamp comes
    // before the cast because converting a double that does not fit the integer type is undefined.
    FillExclusionSlots(static_cast<Integer>(std::clamp<double>(count, 0, kListLimit)), remembered);
}

void SetupFormWindow::ScopePoints_Change()
{
    const double points = runtime::Val(ScopePoints.Text());
    // Exactly 1024 is still allowed; 1025 brings the message.
    if (points > kScopePointsLimit)
        ApplyScopePoints(true, "Scope points number\r\ncannot exceed 1024.");
    else
        ScopePointsOverLimit = false;
    // In simulation the box is set back to the limit. If that raises this handler again, the inner
    // run sees 1024 and clears the over-limit flag, and the change rule below then reads the
    // corrected text.
    if (SimulationMode && points > kScopePointsLimit)
        ScopePoints.SetText("1024");
    SettingsChanged(CurrentSensor);
}

void SetupFormWindow::SensLogicalName_Validate(bool&)
{
    SensorEntry* entry = Entry(CurrentSensor);
    if (entry == nullptr)
        return;
    // An emptied name falls back to the sensor's number counted from 1, so sensor 0 becomes "1".
    // Validation therefore has no reason to cancel, and the parameter stays unused.
    if (SensLogicalName.Text().empty())
        SensLogicalName.SetText(std::to_string(CurrentSensor + 1));
    entry->LogicalName = SensLogicalName.Text();
    RegAccess::RegWriteValue(win::HKEY_LOCAL_MACHINE, kSensorNamesKey, entry->IniSection,
                             RegAccess::RegInput{entry->LogicalName});
    // Row 0 of the grid is its header, so the sensor's row is its index plus one.
    if (entry->Selected)
        FlexGridMacros::GridSetCell(StatusForm->ResultGrid, static_cast<Integer>(CurrentSensor + 1), 0,
                                    entry->LogicalName, kGridCentre, true, false, palette::kSelectedName);
    MDIMain->UpdateSensSelect();
}

// ---- pages ----

void SetupFormWindow::ShowSettingsPage(Integer& page)
{
    // Page numbers start at 1 and follow this order, so page 3 shows TriggerFrame. A number
    // outside 1 to 5 would hide every page.
    ui::Frame* frames[] = {&GeneralFrame, &ModeFrame, &TriggerFrame, &CorrectionFrame, &AdvancedFrame};
    for (Integer i = 0; i < 5; ++i)
        frames[i]->SetVisible(page == i + 1);
    GetVisibleSetupFrame().SetTopTw(Frame1.HeightTw());
}

void SetupFormWindow::Option1_Click() { Integer page = 1; ShowSettingsPage(page); }
void SetupFormWindow::Option2_Click() { Integer page = 2; ShowSettingsPage(page); }
void SetupFormWindow::Option3_Click() { Integer page = 3; ShowSettingsPage(page); }
void SetupFormWindow::Option4_Click() { Integer page = 4; ShowSettingsPage(page); }
void SetupFormWindow::Option5_Click() { Integer page = 5; ShowSettingsPage(page); }

// ---- window events ----

void SetupFormWindow::Form_Load()
{
    // Filling and preselecting the lists below raises their handlers. The flag keeps those from
    // writing the start values into a sensor's record.
    formLoad_ = true;
    ModeFrame.SetHeightTw(kModeFrameHeight);
    SetWidthTw(Frame1.WidthTw() + kSizeSlack);
    FillModes(SensMode, kAllModes);
    SensMode.SetListIndex(0);
    SensTrigger.Clear();
    for (const char* source : kTriggerSources)
        SensTrigger.AddItem(source);
    SensTrigger.SetListIndex(3);
    SensTriggerSlope[0].SetValue(true);
    SensTriggerSlope[1].SetValue(false);
    SensRangeValue.Clear();
    for (const char* path : kRangePaths)
        SensRangeValue.AddItem(path);
    SensRangeValue.SetListIndex(2);
    // All pages share one place below Frame1, so just one may be visible at a time; the window
    // starts with the general page.
    for (ui::Frame* page : {&GeneralFrame, &ModeFrame, &TriggerFrame, &CorrectionFrame, &AdvancedFrame}) {
        page->SetLeftTw(0);
        page->SetTopTw(Frame1.HeightTw());
        page->SetVisible(page == &GeneralFrame);
    }
    for (ui::Frame* frame : {&ScopeFrame, &TimeSlotFrame, &BufferAVFrame, &BurstAVFrame, &ContAVFrame}) {
        frame->SetLeftTw(kModeFrameLeft);
        frame->SetTopTw(kModeFrameTop);
    }
    formLoad_ = false;
}

void SetupFormWindow::Form_Resize()
{
    const double widest = Frame1.WidthTw() + kSizeSlack;
    // The test is strict, so a resize event caused by this correction finds the width at the limit
    // and changes nothing more.
    if (WidthTw() > widest)
        SetWidthTw(widest);
    const double highest = Frame1.HeightTw() + ModeFrame.HeightTw() + kHeightSlack;
    if (HeightTw() > highest)
        SetHeightTw(highest);
}

void SetupFormWindow::Form_QueryUnload(int& cancel, int)
{
    // Closing is refused and turned into hiding, so the window and the contents of its controls
    // remain for the next showing.
    cancel = 1;
    Hide();
    SetTag("");
}

void SetupFormWindow::Form_Unload(int&)
{
    Hide();
    SetTag("");
}

}  // namespace sentavo
