// Moving one sensor's settings record into the settings window and back, with the unit
// conversions between the record (seconds, hertz) and the window (ms, µs, MHz).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "runtime/basic.h"
#include "settings/ini_io.h"
#include "windows/setup_form.h"
#include "ui/dialogs.h"

namespace sentavo {

namespace {

// Copies each field twice over, once per direction: SettingsToForm multiplies into the window's
// units and FormToSettings divides back out, so a field added or rescaled in one needs the
// matching change in the other. Both work on the global SetupForm. The sensor's and the scope's
// averaging sets share one pair of templates, driven by tables of member pointers and structs of
// control references. FormLoading stays raised while the window is filled. On the way back,
// WholeNumbers gathers the integer entries that do not fit and reports them once, after the last
// field is read.
constexpr double kMilli = 1000;
// Equal to kMega but used the other way round: seconds are multiplied by kMicro for display, hertz
// are divided by kMega. 0.000002 s shows as 2, and 50000000 Hz shows as 50.
constexpr double kMicro = 1000000;
constexpr double kMega = 1000000;

std::string Text(double value) { return runtime::StrTrim(value); }

double Number(const ui::TextBox& box) { return ReadInvariantNumber(box.Text()); }

void SetChecked(ui::CheckBox& box, bool on) { box.SetValue(on ? 1 : 0); }

// An index from the record selects a position only when the list has it.
void SelectIfListed(ui::ListControl& list, Long index)
{
    // An index outside the list, -1 included, leaves the present selection standing; it does not
    // clear it.
    if (index >= 0 && index < list.ListCount())
        list.SetListIndex(static_cast<int>(index));
}

void SelectOption(ui::ControlArray<ui::OptionButton>& group, Long index)
{
    // UBound is the last index itself, hence the <=. A control array may have gaps, so the element
    // must also exist before it is touched.
    if (index >= 0 && index <= group.UBound() && group.Exists(static_cast<int>(index)))
        group[static_cast<int>(index)].SetValue(true);
}

Integer OptionIndex(const ui::ControlArray<ui::OptionButton>& group)
{
    if (group[0].Value())
        return 0;
    // The third button is not asked: with no button set the answer is 2 as well.
    return group[1].Value() ? 1 : 2;
}

// Whole-number boxes: a value beyond the field is refused, and the field and its box keep the
// stored value; the first refusal of a copy is reported.
class WholeNumbers {
public:
    // Keeps a reference to the window and later pointers to its boxes, so the object must not
    // outlive the window. FormToSettings holds it as a local.
    explicit WholeNumbers(SetupFormWindow& form) : form_(form) {}

    void Take(ui::TextBox& box, Integer& field)
    {
        const double value = Number(box);
        // The conversion yields nothing when the value does not fit, and the field is then not
        // written. With 10 stored and 40000 typed, the field stays 10 and Report puts "10" back
        // into the box.
        if (const auto whole = runtime::ToInteger(value))
            field = *whole;
        else
            Refuse(box, field, "-32768", "32767");
    }
    void Take(ui::TextBox& box, Long& field)
    {
        const double value = Number(box);
        if (const auto whole = runtime::ToLong(value))
            field = *whole;
        else
            Refuse(box, field, "-2147483648", "2147483647");
    }

    // Puts the kept values back into their boxes, as a fill by program, and tells the user.
    void Report()
    {
        if (refused_.empty())
            return;
        // The earlier state is put back instead of a plain false, so a report made during a fill
        // would not end that fill's loading state. The message box opens only after the boxes are
        // corrected and the flag is restored.
        const bool wasLoading = form_.FormLoading;
        form_.FormLoading = true;
        for (const auto& [box, text] : refused_)
            box->SetText(text);
        form_.FormLoading = wasLoading;
        ui::MsgBox("Please enter a whole number from " + range_ + ".", ui::kMbIconExclamation, "Settings");
    }

private:
    template <class T>
    void Refuse(ui::TextBox& box, T kept, const char* low, const char* high)
    {
        // Only the first refusal sets the range. If an Integer box and then a Long box are
        // refused, both get their stored values back, but the message names -32768 to 32767.
        if (refused_.empty())
            range_ = std::string(low) + " to " + high;
        refused_.emplace_back(&box, std::to_string(kept));
    }

    SetupFormWindow& form_;
    // The boxes belong to the window. The text is fixed at the moment of refusal, so a later
    // change to the field does not alter it.
    std::vector<std::pair<ui::TextBox*, std::string>> refused_;
    std::string range_;
};

// One set of averaging fields, as the record keeps it twice: the sensor's own (SensorAveraging)
// and the scope's (the ScopeAVG fields of SensorModes). The pages show both sets alike.
template <class Record>
struct AveragingFields {
    // These name members and hold no values: r.*f.enable picks the field out of whichever record
    // is passed. The two tables below fill them by position, so a change of order here must be
    // repeated there; exchanging two of the same type, such as normVal and snVal, would still
    // compile.
    bool Record::*enable;
    Integer Record::*mode;
    double Record::*normVal;
    double Record::*snVal;
    Long Record::*manCount;
    double Record::*maxSetTime;
    bool Record::*moving;
};

constexpr AveragingFields<SensorAveraging> kSensorAveraging{
    &SensorAveraging::Enable,  &SensorAveraging::Mode,       &SensorAveraging::NormVal, &SensorAveraging::SNVal,
    &SensorAveraging::ManCount, &SensorAveraging::MaxSetTime, &SensorAveraging::Moving};
constexpr AveragingFields<SensorModes> kScopeAveraging{
    &SensorModes::ScopeAVGEnable,   &SensorModes::ScopeAvgMode,       &SensorModes::ScopeAVGNormVal,
    &SensorModes::ScopeAVGSNVal,    &SensorModes::ScopeAVGManCount,   &SensorModes::ScopeAVGMaxSetTime,
    &SensorModes::ScopeAVGMoving};

// References to the window's own controls, filled by position in the two functions below. Several
// neighbours share a type, so the compiler would not notice a swapped pair.
struct AveragingBoxes {
    ui::CheckBox& state;
    ui::ControlArray<ui::OptionButton>& mode;
    ui::TextBox& resolution;
    ui::TextBox& noiseRatio;
    ui::TextBox& count;
    ui::TextBox& maxTime;
    ui::CheckBox& moving;
};

AveragingBoxes SensorAveragingBoxes(SetupFormWindow& f)
{
    return {f.SensAVGState,  f.SensAvgMode,    f.SensAvgResValue, f.SensAvgSNRValue,
            f.SensAvgCount,  f.SensAvgMaxTime, f.MovingAveraging};
}

AveragingBoxes ScopeAveragingBoxes(SetupFormWindow& f)
{
    return {f.ScopeAVGState, f.ScopeAvgMode,    f.ScopeAvgResValue,    f.ScopeAvgSNRValue,
            f.ScopeAvgCount, f.ScopeAvgMaxTime, f.ScopeMovingAveraging};
}

// Record is deduced from the arguments, so a record cannot be paired with the other record's
// table. No unit factor is applied: maxSetTime is in seconds on both sides.
template <class Record>
void ShowAveraging(const AveragingBoxes& b, const Record& r, const AveragingFields<Record>& f)
{
    SetChecked(b.state, r.*f.enable);
    SelectOption(b.mode, r.*f.mode);
    b.resolution.SetText(Text(r.*f.normVal));
    b.noiseRatio.SetText(Text(r.*f.snVal));
    b.count.SetText(Text(r.*f.manCount));
    b.maxTime.SetText(Text(r.*f.maxSetTime));
    SetChecked(b.moving, r.*f.moving);
}

template <class Record>
void TakeAveraging(const AveragingBoxes& b, Record& r, const AveragingFields<Record>& f, WholeNumbers& whole)
{
    r.*f.enable = b.state.Value() == 1;
    r.*f.mode = OptionIndex(b.mode);
    r.*f.normVal = Number(b.resolution);
    r.*f.snVal = Number(b.noiseRatio);
    // The count is the one whole-number entry of the set, so it alone can be refused; the caller's
    // collector carries the refusal to the final report.
    whole.Take(b.count, r.*f.manCount);
    r.*f.maxSetTime = Number(b.maxTime);
    r.*f.moving = b.moving.Value() != 0;
}

}  // namespace

void SettingsToForm(const SensorSettings& settings)
{
    SetupFormWindow& f = *SetupForm;
    const SensorModes& m = settings.Modes;
    const SensorAveraging& a = settings.Averaging;
    const SensorTrigger& t = settings.Trigger;
    const SensorCorrection& c = settings.Correction;
    const SensorAdvanced& v = settings.Advanced;

    f.FormLoading = true;
    // The slot list must be filled before a slot is selected at the end of this function. Passing
    // -1 leaves the new list without a selection until then.
    f.FillExclusionSlots(m.TSlotCount, -1);
    // The mode is matched by the number attached to each entry, not by position. A mode that no
    // entry carries leaves the selection as it was.
    for (int i = 0; i < f.SensMode.ListCount(); ++i) {
        if (f.SensMode.ItemData(i) == m.Mode)
            f.SensMode.SetListIndex(i);
    }

    f.SensContAVTime.SetText(Text(m.ContAVAper * kMilli));
    SetChecked(f.SensContAVSmooth, m.ContAvSmooth);
    f.SensBuffAVSize.SetText(Text(m.BuffAVBuffer));
    f.SensBurstDropOut.SetText(Text(m.BurstAVDropTol * kMicro));
    f.SensSlotCount.SetText(Text(m.TSlotCount));
    f.SensSlotWidth.SetText(Text(m.TSlotWidth * kMilli));
    f.SensSlotExclStart.SetText(Text(m.TSlotExclStart * kMilli));
    f.SensSlotExclStop.SetText(Text(m.TSlotExclStop * kMilli));
    f.ScopePoints.SetText(Text(m.ScopePoints));
    f.ScopeTime.SetText(Text(m.ScopeTime * kMilli));
    f.ScopeTimeOffset.SetText(Text(m.ScopeOffset * kMilli));
    SetChecked(f.ScopeRealtime, m.ScopeRealtime);
    ShowAveraging(ScopeAveragingBoxes(f), m, kScopeAveraging);

    ShowAveraging(SensorAveragingBoxes(f), a, kSensorAveraging);
    f.SensAvgSlot.SetText(Text(a.SlotNum));

    SelectIfListed(f.SensTrigger, t.Mode);
    // Every value other than kSlopePositive selects the second button.
    f.SensTriggerSlope[t.Slope == kSlopePositive ? 0 : 1].SetValue(true);
    f.SensTriggerCount.SetText(Text(t.Count));
    // Rounds the milliseconds to three decimals: 0.0012345678 s becomes 1.2345678 ms, then
    // 1234.5678, 1235 and finally 1.235. This keeps long binary fractions out of the box.
    f.SensTriggerDelay.SetText(Text(std::round(t.Delay * kMilli * 1000) / 1000));
    f.SensTriggerLevel.SetText(Text(t.level));
    f.SensTriggerHyst.SetText(Text(t.Hyster));
    f.SensTriggerHoldOff.SetText(Text(t.HoldOff * kMilli));
    f.SensTriggerNow.SetVisible(t.Mode == kTriggerSourceSingle);

    // The record's Freq flag is not consulted, and FormToSettings stores it as true whatever the
    // check box says.
    SetChecked(f.CorrFreqEnable, true);
    f.CorrFreqValue.SetText(Text(c.FreqVal / kMega));
    SetChecked(f.CorrOffsetEnable, c.Offset);
    f.CorrOffsetValue.SetText(Text(c.OffsetVal));
    SetChecked(f.CorrGammaEnabled, c.Gamma);
    f.CorrGammaAmp.SetText(Text(c.GammaAmp));
    f.CorrGammaPhase.SetText(Text(c.GammaPha));
    SetChecked(f.CorrDutyEnable, c.Duty);
    f.CorrDutyValue.SetText(Text(c.DutyVal));
    SetChecked(f.CorrSParaEnabled, c.SParaCor);

    f.SensRangeAuto.SetValue(v.RangeAuto);
    f.SensRangeXOver.SetText(Text(v.RangeCross));
    SelectIfListed(f.SensRangeValue, v.RangePath);
    f.SensSampFreqHigh.SetValue(v.FreqHigh);
    SetChecked(f.SensInitCont, v.ContMeas);

    // The exclusion line's slot, kept within the slots the count box now gives.
    const Integer wanted = std::max<Integer>(m.TSlotExclDispInSlot, 0);
    const double count = runtime::RoundHalfEven(Number(f.SensSlotCount));
    // With 4 slots, a wanted position of 2 stays 2 and one of 6 becomes 3, the last. A count of 0
    // gives -1, which SelectIfListed ignores; the floor of -1 in the next call covers negative
    // counts.
    const double position = count > wanted ? wanted : count - 1;
    SelectIfListed(f.ShowExclInTSlot, static_cast<Long>(std::max(position, -1.0)));
    f.FormLoading = false;
}

// Writes straight into the caller's record, so a member not assigned here, or one whose entry is
// refused, keeps its earlier value.
void FormToSettings(SensorSettings& settings)
{
    SetupFormWindow& f = *SetupForm;
    SensorModes& m = settings.Modes;
    SensorAveraging& a = settings.Averaging;
    SensorTrigger& t = settings.Trigger;
    SensorCorrection& c = settings.Correction;
    SensorAdvanced& v = settings.Advanced;
    WholeNumbers whole(f);

    // Without a selection there is no item to ask, so the stored mode is kept. The other lists
    // store their ListIndex as it is, -1 for none.
    if (f.SensMode.ListIndex() >= 0)
        m.Mode = f.SensMode.ItemData(f.SensMode.ListIndex());
    m.ContAVAper = Number(f.SensContAVTime) / kMilli;
    m.ContAvSmooth = f.SensContAVSmooth.Value() == 1;
    whole.Take(f.SensBuffAVSize, m.BuffAVBuffer);
    m.BurstAVDropTol = Number(f.SensBurstDropOut) / kMicro;
    whole.Take(f.SensSlotCount, m.TSlotCount);
    // At least one slot is kept: an entry of 0 or -3 is stored as 1.
    if (m.TSlotCount < 1)
        m.TSlotCount = 1;
    m.TSlotWidth = Number(f.SensSlotWidth) / kMilli;
    m.TSlotExclStart = Number(f.SensSlotExclStart) / kMilli;
    m.TSlotExclStop = Number(f.SensSlotExclStop) / kMilli;
    // A stored -1, meaning no selection, is raised to position 0 when SettingsToForm shows the
    // record again.
    m.TSlotExclDispInSlot = static_cast<Integer>(f.ShowExclInTSlot.ListIndex());
    whole.Take(f.ScopePoints, m.ScopePoints);
    m.ScopeTime = Number(f.ScopeTime) / kMilli;
    m.ScopeOffset = Number(f.ScopeTimeOffset) / kMilli;
    m.ScopeRealtime = f.ScopeRealtime.Value() == 1;
    TakeAveraging(ScopeAveragingBoxes(f), m, kScopeAveraging, whole);

    TakeAveraging(SensorAveragingBoxes(f), a, kSensorAveraging, whole);
    whole.Take(f.SensAvgSlot, a.SlotNum);

    t.Mode = static_cast<Integer>(f.SensTrigger.ListIndex());
    t.Slope = f.SensTriggerSlope[0].Value() ? kSlopePositive : kSlopeNegative;
    whole.Take(f.SensTriggerCount, t.Count);
    // Whole milliseconds, a half to the even neighbour.
    t.Delay = runtime::RoundHalfEven(Number(f.SensTriggerDelay)) / kMilli;
    t.level = Number(f.SensTriggerLevel);
    t.Hyster = Number(f.SensTriggerHyst);
    t.HoldOff = Number(f.SensTriggerHoldOff) / kMilli;

    c.Freq = true;
    c.FreqVal = Number(f.CorrFreqValue) * kMega;
    c.Offset = f.CorrOffsetEnable.Value() == 1;
    c.OffsetVal = Number(f.CorrOffsetValue);
    c.Gamma = f.CorrGammaEnabled.Value() == 1;
    c.GammaAmp = Number(f.CorrGammaAmp);
    c.GammaPha = Number(f.CorrGammaPhase);
    c.Duty = f.CorrDutyEnable.Value() == 1;
    c.DutyVal = Number(f.CorrDutyValue);
    c.SParaCor = f.CorrSParaEnabled.Value() == 1;

    v.RangeAuto = f.SensRangeAuto.Value();
    v.RangeCross = Number(f.SensRangeXOver);
    v.RangePath = static_cast<Integer>(f.SensRangeValue.ListIndex());
    v.FreqHigh = f.SensSampFreqHigh.Value();
    v.ContMeas = f.SensInitCont.Value() == 1;

    // Has to come last: refusals from all boxes then share one message, and the record is complete
    // before the message box opens.
    whole.Report();
}

void SetupFormWindow::FillExclusionSlots(Integer count, Integer wanted)
{
    ShowExclInTSlot.Clear();
    // The list may stop short of the count; the selection below is then limited to the entries
    // really added.
    const Integer slots = std::min(count, kListLimit);
    for (Integer slot = 1; slot <= slots; ++slot)
        ShowExclInTSlot.AddItem(std::to_string(slot));
    if (slots < 1)
        return;
    // Positions count from 0 while the entries read from 1: with 8 slots, wanted 2 selects the
    // entry "3", and wanted 9 falls back to position 7, the entry "8". A wanted -1 passes through
    // and clears the selection; anything lower makes no selection call.
    const Integer position = wanted < slots ? wanted : static_cast<Integer>(slots - 1);
    if (position >= -1)
        ShowExclInTSlot.SetListIndex(position);
}

}  // namespace sentavo
