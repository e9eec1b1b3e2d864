// The scope window: the shown sensor's trace, its trigger-level, exclusion and slot markers
// and the slot means. The markers are the graph's cursors; their layout is rebuilt from the
// sensor's record on every redraw, so each index names one role only.
#include <algorithm>
#include <cmath>

#include "runtime/app.h"
#include "controls/dsp_form.h"
#include "conversions/power_calc.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

// Cursor style codes the shell knows: a vertical time marker and a horizontal level marker.
constexpr int kStyleTime = 2;
constexpr int kStyleLevel = 6;
// Keeps the exclusions a hair apart so the slot's measured window never closes.
constexpr double kExclGap = 1e-5;

// Scales, rounds to a whole number and scales back: -12.34 with one decimal becomes -123.4, then
// -123, then -12.3. Exact halves follow the current rounding mode, by default to the even
// neighbour.
double RoundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

// The match is by name, so sensors that share a logical name all count as shown.
bool Shown(const SensorEntry& entry, const ui::ComboBox& selector)
{
    return entry.Present && entry.Selected && entry.LogicalName == selector.Text();
}

void RemoveAllButFirstCursor(ui::Graph& graph)
{
    // Cursors are numbered from 1 and taken from the end, so cursor 1 is the one that remains.
    while (graph.Cursors().Count() > 1)
        graph.Cursors().Remove(graph.Cursors().Count());
}

// Clamps start to its upper bound first and to 0 last, so it never goes negative.
void ClampExclusion(double& value, double upper) { value = std::max(std::min(value, upper), 0.0); }

}  // namespace

// Gives the next multiple of 5 strictly above the maximum, so the peak does not touch the top
// edge: 7.3 gives 10, 10 gives 15 and -12.4 gives -10.
double AutoScaleTop(double maximum)
{
    double top = std::floor(maximum) + 1;
    while (std::fmod(top, 5.0) != 0)
        top += 1;
    return top;
}

// Stores the limits typed for the sensor selected in the settings window, then applies them to the
// graph if it shows that same sensor. Without a loaded settings window or a selection there is
// nothing to read, and the axis stays as it is.
void RescaleLevelAxis(ui::Graph& graph, const ui::ComboBox& shown, bool inUse, ui::CheckBox& autoScale,
                      ui::TextBox& minBox, ui::TextBox& maxBox, std::vector<double>& mins, std::vector<double>& maxs,
                      double dataMax)
{
    SetupFormWindow* setup = SetupForm.IfLoaded();
    if (setup == nullptr || setup->SensSelect.ListIndex() < 0)
        return;
    // The list leaves out free positions: the sensor index travels as the item data.
    const Integer i = static_cast<Integer>(setup->SensSelect.ItemData(setup->SensSelect.ListIndex()));
    if (i < 0)
        return;
    const auto at = static_cast<std::size_t>(i);
    // The lists grow on demand; sensors passed over on the way get limits of 0.
    if (mins.size() <= at)
        mins.resize(at + 1, 0.0);
    if (maxs.size() <= at)
        maxs.resize(at + 1, 0.0);
    // Stored before the check below, so limits typed for a sensor that this graph does not show
    // are kept as well.
    mins[at] = runtime::Val(minBox.Text());
    maxs[at] = runtime::Val(maxBox.Text());
    if (shown.Text() != setup->SensSelect.Text() || !inUse)
        return;
    if (autoScale.Value() == 1) {
        // Automatic scaling always spans 70 below the top: a maximum of 7.3 gives an axis from -60
        // to 10.
        const double top = AutoScaleTop(dataMax);
        graph.SetAxisRange(2, top - 70, top);
    } else {
        graph.SetAxisRange(2, mins[at], maxs[at]);
    }
}

// Sorts the samples into slots by time and averages their magnitudes in watts. The conversion to
// dBm comes last, because averaging dBm values would give a different, lower result. A slot count
// below 0 is taken as 0, and an empty trace or a slot width of 0 leaves all counts at 0.
void ComputeSlotMeans(SensorEntry& entry)
{
    const SensorModes& m = entry.Settings.Modes;
    const Integer slots = std::max<Integer>(m.TSlotCount, 0);
    entry.SlotStats.resize(static_cast<std::size_t>(slots));
    std::vector<double> sums(entry.SlotStats.size(), 0.0);
    for (SlotStatistics& s : entry.SlotStats)
        s.Count = 0;
    const std::size_t n = entry.Trace.size();
    if (n > 0 && m.TSlotWidth > 0) {
        // The sample spacing comes from the trace's real length: 400 samples over 0.004 s lie
        // 0.00001 s apart, so with no offset sample 150 is at 0.0015 s, in slot 1 when slots are
        // 0.001 s wide.
        const double dt = m.ScopeTime / static_cast<double>(n);
        for (std::size_t j = 0; j < n; ++j) {
            const double t = m.ScopeOffset + static_cast<double>(j) * dt;
            const double k = std::floor(t / m.TSlotWidth);
            if (k < 0 || k >= slots)
                continue;
            // The start edge is left out and the stop edge counts. With slots of 0.001 s and
            // exclusions of 0.0001 s, slot 1 takes times above 0.0011 s up to and including 0.0019
            // s. Even without exclusions, a sample exactly on a slot's start is dropped.
            if (t <= k * m.TSlotWidth + m.TSlotExclStart || t > (k + 1) * m.TSlotWidth - m.TSlotExclStop)
                continue;
            const auto slot = static_cast<std::size_t>(k);
            sums[slot] += std::abs(entry.Trace[j]);
            ++entry.SlotStats[slot].Count;
        }
    }
    for (std::size_t k = 0; k < sums.size(); ++k) {
        SlotStatistics& s = entry.SlotStats[k];
        // A slot that received no sample is treated as 0 W, which avoids a division by zero.
        s.Mean = SpecialCalc::PowerWTodBm(s.Count > 0 ? sums[k] / s.Count : 0.0);
    }
}

ScopeDispWindow::ScopeDispWindow() : GraphViewWindow("ScopeDisp")
{
    SetCaption("Scope");
    MoveTw(0, 0, 9000, 4500);
    Scope_Zoom_Button.MoveTw(0, 0, 360, 360);
    Scope_Zoom_Button.SetToolTipText("Zoom");
    ShowTSlotMarkers.SetCaption("Slot markers");
    ShowTSlotMarkers.MoveTw(0, 0, 1500, 255);
    chkAddBoundingBox.SetCaption("Bounding box");
    chkAddBoundingBox.MoveTw(0, 270, 1500, 255);
    chkAddBoundingBox.SetVisible(false);
    for (ui::CheckBox* box : {&ShowTSlotMarkers, &chkAddBoundingBox}) {
        box->SetBackColor(palette::kBlue);
        box->SetForeColor(palette::kWhite);
    }
    const std::string folder = runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
    // The order matters, as the button picks by number: item 2 is shown in normal mode and item 1
    // while zoomed, so the picture stands for what the next click does.
    ZoomImages.Add(ui::Picture{folder + "zoomOffPic.png"}, "zoomOff");
    ZoomImages.Add(ui::Picture{folder + "zoomOnPic.png"}, "zoomOn");
    Scope_Zoom_Button.SetPicture(ZoomImages.Item(2).picture);

    Display.SetAxisCaption(1, "ms");
    Display.SetAxisCaption(2, "dBm");
    Display.SetAxisRange(2, -100, 30);
    Display.Plot(1).SetLineColor(palette::kTrace);
    // Cursor 1 carries no role; it stays through every rebuild.
    Display.Cursors().Add().SetColor(palette::kCursor);
    Display.SetTrackMode(ui::TrackMode::DragCursors);
    RescaleT.SetInterval(1000);
    RescaleT.SetEnabled(true);

    Scope_Sensorselect.OnClick = [this] { Scope_Sensorselect_Click(); };
    Scope_Zoom_Button.OnClick = [this] { Scope_Zoom_Button_Click(); };
    ShowTSlotMarkers.OnClick = [this] { ShowTSlotMarkers_Click(); };
    OnResize = [this] { Form_Resize(); };
    Display.OnCursorChange = [this](int c, double& x, double& y) { Display_CursorChange(c, x, y); };
    Display.OnInteractionEnd = [this] { Display_InteractionEnd(); };
}

void ScopeDispWindow::RescaleTScope()
{
    SetupFormWindow* setup = SetupForm.IfLoaded();
    if (setup == nullptr)
        return;
    // TraceMax is the peak of the trace last plotted by UpdateValues, so automatic scaling follows
    // that trace.
    RescaleLevelAxis(Display, Scope_Sensorselect, ScopeInUse, setup->chkAutoScaleScope, setup->txtMinScope,
                     setup->txtMaxScope, ScopeMin, ScopeMax, TraceMax);
}

// Rebuilds all markers from the shown sensor's record; the selector, the marker box, the zoom
// button and every cursor drag end here. With an internal trigger and three slots, cursor 2 is the
// trigger level, 3 and 4 are the exclusions and 5 to 8 the slot boundaries. Without the internal
// trigger each role moves down by one.
void ScopeDispWindow::Scope_Sensorselect_Click()
{
    // With no sensor shown no cursor keeps a role. Cursor 1 waits in the axes' corner, where
    // its lines lie on the frame.
    RemoveAllButFirstCursor(Display);
    Display.Cursors().Item(1).SetPosition(Display.AxisMinimum(1), Display.AxisMinimum(2));
    ScopeMarkerCount = static_cast<Integer>(Display.Cursors().Count());
    // An index of -1 marks a role no cursor has; cursor numbers start at 1, so a drag cannot match
    // it.
    TrigCursorIndex = ExclStartCursorIndex = ExclStopCursorIndex = FirstSlotCursorIndex = -1;
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!Shown(entry, Scope_Sensorselect))
            continue;
        // Runs before the markers are placed, because it may set the time axis whose minimum
        // positions the trigger cursor.
        UpdateValues(i);
        RemoveAllButFirstCursor(Display);
        ScopeMarkerCount = static_cast<Integer>(Display.Cursors().Count());
        TrigCursorIndex = ExclStartCursorIndex = ExclStopCursorIndex = FirstSlotCursorIndex = -1;
        if (entry.Settings.Trigger.Mode == kTriggerSourceInternal) {
            ui::GraphCursor& trig = Display.Cursors().Add();
            entry.ScopeViewState = 1;
            ++ScopeMarkerCount;
            TrigCursorIndex = static_cast<Integer>(Display.Cursors().Count());
            trig.SetFirstStyle(kStyleLevel);
            trig.SetColor(palette::kTriggerLevel);
            trig.SetPosition(Display.AxisMinimum(1), entry.Settings.Trigger.level);
        } else {
            entry.ScopeViewState = 0;
        }
        if (ShowTSlotMarkers.Value() == 1)
            AddSlotMarkers(entry);
        else if (Display.Annotations().Count() > 0)
            Display.Annotations().RemoveAll();
    }
    Display.Refresh();
}

// Settings are in seconds and the axis is in milliseconds, hence the factor 1000. With slots of
// 0.001 s, the exclusions shown in slot 1, a start of 0.0001 and a stop of 0.0002, the two markers
// lie at 1.1 and 1.8 ms. ScopeMarkerCount grows with each cursor added.
void ScopeDispWindow::AddSlotMarkers(const SensorEntry& entry)
{
    const SensorModes& m = entry.Settings.Modes;
    const double y = Display.AxisMinimum(2) + 2;
    auto add = [&](double x, int secondStyle, ui::Color colour) {
        ui::GraphCursor& c = Display.Cursors().Add();
        c.SetFirstStyle(kStyleTime);
        c.SetSecondStyle(secondStyle);
        c.SetColor(colour);
        c.SetPosition(x, y);
        ++ScopeMarkerCount;
        // A new cursor goes to the end, so the count is its number.
        return static_cast<Integer>(Display.Cursors().Count());
    };
    ExclStartCursorIndex = add((m.TSlotExclDispInSlot * m.TSlotWidth + m.TSlotExclStart) * 1000, kStyleLevel, palette::kYellow);
    ExclStopCursorIndex = add(((m.TSlotExclDispInSlot + 1) * m.TSlotWidth - m.TSlotExclStop) * 1000, kStyleLevel, palette::kYellow);
    // Runs one step past the last slot to draw its closing boundary: three slots need four lines.
    for (Integer k = 0; k <= std::max<Integer>(m.TSlotCount, 0); ++k) {
        const Integer index = add(k * m.TSlotWidth * 1000, 0, palette::kRed);
        if (k == 0)
            FirstSlotCursorIndex = index;
    }
    // One label per slot centre; a fresh trace fills in the means.
    const int slots = std::max<int>(m.TSlotCount, 0);
    // When the number of labels already fits they are only moved, so the means UpdateValues has
    // just written stay in place.
    if (Display.Annotations().Count() != slots) {
        Display.Annotations().RemoveAll();
        for (int k = 1; k <= slots; ++k)
            Display.Annotations().Add();
    }
    for (int k = 1; k <= slots; ++k)
        Display.Annotations().Item(k).SetPosition((k - 0.5) * m.TSlotWidth * 1000, y);
}

// Plots the sensor's trace if there is new, non-empty data; otherwise the old picture stays. The
// watts are kept in TraceW, while a copy converted to dBm gives the plot and the extremes that
// automatic scaling uses.
void ScopeDispWindow::UpdateValues(runtime::Integer sensor)
{
    if (sensor < 0 || static_cast<std::size_t>(sensor) >= Sensors.size())
        return;
    SensorEntry& entry = Sensors[static_cast<std::size_t>(sensor)];
    if (!entry.ScopeDataNew || entry.Trace.empty())
        return;
    const SensorModes& m = entry.Settings.Modes;
    TraceW = entry.Trace;
    std::vector<double> dBm = entry.Trace;
    SpecialCalc::ArrayWTodBm(dBm);
    DSP->Array.MaxMin(dBm, TraceMax, TraceMin);
    // The step follows the trace as fetched, whatever ScopePoints says.
    Display.PlotY(dBm, m.ScopeOffset * 1000, m.ScopeTime * 1000 / static_cast<double>(dBm.size()));
    // While zoomed, new traces leave the time range the user has drawn untouched.
    if (!ScopeZoomed)
        Display.SetAxisRange(1, m.ScopeOffset * 1000, (m.ScopeTime + m.ScopeOffset) * 1000);
    // During a rebuild the index is still -1 here, so the cursor's existence is checked before it
    // is moved.
    if (entry.Settings.Trigger.Mode == kTriggerSourceInternal && Display.Cursors().Exists(TrigCursorIndex))
        Display.Cursors().Item(TrigCursorIndex).SetYPosition(entry.Settings.Trigger.level);
    // ShowSlotMeans only adds labels, so the old ones have to go first or they would pile up with
    // each trace.
    if (Display.Annotations().Count() > 0)
        Display.Annotations().RemoveAll();
    if (ShowTSlotMarkers.Value() == 1)
        ShowSlotMeans(entry);
}

void ScopeDispWindow::ShowSlotMeans(SensorEntry& entry)
{
    ComputeSlotMeans(entry);
    const double width = entry.Settings.Modes.TSlotWidth;
    // The labels sit one text line above the bottom of the level axis.
    const double lineHeight = (Display.AxisMaximum(2) - Display.AxisMinimum(2)) * 14.0 /
                              std::max(1.0, (Display.HeightTw() / 15));
    // On an axis from -100 to 30 in a graph 4500 twips high, the line height is 130 * 14 / 300,
    // about 6.07, which puts the labels near -93.9. In a tall graph they still keep a distance of
    // at least 2.
    const double y = Display.AxisMinimum(2) + std::max(2.0, lineHeight);
    for (std::size_t k = 0; k < entry.SlotStats.size(); ++k) {
        ui::GraphAnnotation& label = Display.Annotations().Add();
        label.SetCaption(runtime::Format(entry.SlotStats[k].Mean, "0.00"));
        label.SetPosition((static_cast<double>(k) + 0.5) * width * 1000, y);
        label.SetTextColor(palette::kWhite);
    }
}

// The button's tag is the switch: empty means normal mode. ScopeZoomed has to change along with
// it, as UpdateValues reads that flag and not the tag. The track mode decides whether a mouse drag
// moves cursors or draws a zoom rectangle.
void ScopeDispWindow::Scope_Zoom_Button_Click()
{
    if (!Scope_Zoom_Button.Tag().empty()) {
        Scope_Zoom_Button.SetPicture(ZoomImages.Item(2).picture);
        Scope_Zoom_Button.SetTag({});
        Display.SetTrackMode(ui::TrackMode::DragCursors);
        Scope_Sensorselect_Click();
        ScopeZoomed = false;
    } else {
        Scope_Zoom_Button.SetPicture(ZoomImages.Item(1).picture);
        Scope_Sensorselect_Click();
        Display.SetTrackMode(ui::TrackMode::ZoomRect);
        Scope_Zoom_Button.SetTag("zoomed");
        ScopeZoomed = true;
    }
    Display.Refresh();
}

void ScopeDispWindow::ShowTSlotMarkers_Click() { Scope_Sensorselect_Click(); }

void ScopeDispWindow::Form_Resize()
{
    const double width = ScaleWidthTw();
    const double height = ScaleHeightTw();
    // A client area of 0, as in a minimised window, leaves the graph at its last size.
    if (height > 0)
        Display.SetHeightTw(height);
    if (width > 0)
        Display.SetWidthTw(width);
    // The boxes stick to the right edge; in a window narrower than a box the left side is held at
    // 0.
    for (ui::CheckBox* box : {&ShowTSlotMarkers, &chkAddBoundingBox})
        box->SetLeftTw(std::max(0.0, width - box->WidthTw()));
}

// Turns a dragged cursor into a setting of the shown sensor: the cursor's number gives the role,
// its position the value. The graph reports milliseconds and the settings hold seconds, so x is
// divided by 1000 and rounded to the microsecond.
void ScopeDispWindow::Display_CursorChange(int c, double& x, double& y)
{
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!entry.Present || !entry.Selected)
            continue;
        if (Display.Cursors().Count() > 1)
            Display.Cursors().Item(2).SetSecondStyle(kStyleTime);
        if (entry.LogicalName != Scope_Sensorselect.Text())
            continue;
        SensorModes& m = entry.Settings.Modes;
        const double t = RoundTo(x / 1000, 6);
        if (c == TrigCursorIndex) {
            entry.Settings.Trigger.level = RoundTo(y, 1);
        } else if (c == ExclStartCursorIndex) {
            // The exclusion is measured from the start of the slot it is shown in: with slots of
            // 0.001 s and slot 1, a drag to 1.2 ms gives 0.0002 s. A stop exclusion of 0.0003 s
            // would limit it to 0.00069 s.
            m.TSlotExclStart = t - m.TSlotExclDispInSlot * m.TSlotWidth;
            ClampExclusion(m.TSlotExclStart, m.TSlotWidth - m.TSlotExclStop - kExclGap);
        } else if (c == ExclStopCursorIndex) {
            m.TSlotExclStop = (m.TSlotExclDispInSlot + 1) * m.TSlotWidth - t;
            ClampExclusion(m.TSlotExclStop, m.TSlotWidth - m.TSlotExclStart - kExclGap);
        } else if (c == FirstSlotCursorIndex) {
            // The first boundary is always drawn at 0, so its shift goes into the trigger delay
            // and is taken off the scope offset. A drag to 0.2 ms adds 0.0002 s to one and
            // subtracts it from the other; the rebuild then puts the line back at 0.
            entry.Settings.Trigger.Delay += t;
            m.ScopeOffset -= t;
        } else if (FirstSlotCursorIndex > 0 && c > FirstSlotCursorIndex && c <= FirstSlotCursorIndex + m.TSlotCount) {
            // Boundary n lies n slot widths after the first, so its distance is divided by n. With
            // the first boundary as cursor 5 at 0 ms, dragging cursor 7 to 3 ms gives 3 / 1000 / 2
            // = 0.0015 s. The branch condition keeps the divisor at 1 or more.
            const double first = Display.Cursors().Item(FirstSlotCursorIndex).XPosition();
            const double width = (x - first) / 1000 / (c - FirstSlotCursorIndex);
            // A boundary dragged onto or before the first gives no slot at all: refused.
            if (width > 0) {
                m.TSlotWidth = width;
                // Narrower slots may no longer hold both exclusions, so each gives up half the
                // excess. With 0.0003 s on both sides and a new width of 0.0005 s, the excess is
                // 0.00011 s and each side falls to 0.000245 s.
                const double excess = m.TSlotExclStart + m.TSlotExclStop + kExclGap - width;
                if (excess > 0) {
                    m.TSlotExclStart -= excess / 2;
                    m.TSlotExclStop -= excess / 2;
                    // Halving can push a small exclusion below 0. With a start of 0.0005, a stop
                    // of 0 and a width of 0.0004, they become 0.000445 and -0.000055; the stop is
                    // raised to 0 and the last clamp brings the start to 0.00039.
                    ClampExclusion(m.TSlotExclStart, m.TSlotWidth - m.TSlotExclStop - kExclGap);
                    ClampExclusion(m.TSlotExclStop, m.TSlotWidth - m.TSlotExclStart - kExclGap);
                    // A stop raised to 0 above narrows the room the start was clamped to.
                    ClampExclusion(m.TSlotExclStart, m.TSlotWidth - m.TSlotExclStop - kExclGap);
                }
            }
        }
        // Removes and renumbers the cursors, so c and the role indexes must be used before this
        // call.
        Scope_Sensorselect_Click();
        // The settings window shows the current sensor only; for another sensor its fields must
        // not be overwritten.
        if (i == CurrentSensor && SetupForm.IfLoaded() != nullptr)
            SettingsToForm(entry.Settings);
    }
}

// Marks the shown sensor as modified once a drag is over, not at each step of it. For the current
// sensor the form is read back first, so the settings agree with what it displays; while the form
// is loading its fields are not yet reliable and the sensor is passed over.
void ScopeDispWindow::Display_InteractionEnd()
{
    SetupFormWindow* setup = SetupForm.IfLoaded();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!Shown(entry, Scope_Sensorselect) || (setup != nullptr && setup->FormLoading))
            continue;
        if (i == CurrentSensor && setup != nullptr)
            FormToSettings(entry.Settings);
        entry.SettingsModified = true;
    }
}

ui::DefaultForm<ScopeDispWindow> ScopeDisp;

}  // namespace sentavo
