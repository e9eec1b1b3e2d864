// The main window's layout of its child windows and their colours, its rate display and its
// commands.
#include <exception>
#include <optional>
#include <string>

#include "about/about_form.h"
#include "runtime/basic.h"
#include "controls/sentavo_api_access.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

// Has to equal the number of pictures BuildMainWindow puts into BusyImages, because
// UpdateRateDisplay uses it as the last valid index before it wraps to 1.
constexpr int kBusyPictureCount = 8;
constexpr runtime::Integer kTopmost = -1;
constexpr runtime::Integer kNotTopmost = -2;

// A size is set only when it came out above 0.
void SetHeightIfPositive(ui::Window& w, float height)
{
    if (height > 0)
        w.SetHeightTw(height);
}
void SetWidthIfPositive(ui::Window& w, float width)
{
    if (width > 0)
        w.SetWidthTw(width);
}

// A grid's look: cell background, header cells, and the area beyond the cells.
void ColourGrid(ui::Grid& grid, ui::Color cells, ui::Color headers)
{
    grid.SetBackColor(cells);
    grid.SetBackColorFixed(headers);
}

// The window and every part of its graph get the same blue, so no seam shows between them; only
// the grid lines are darker.
void ColourGraphView(GraphViewWindow& view)
{
    view.SetBackColor(palette::kBlue);
    view.Display.SetBackColor(palette::kBlue);
    view.Display.SetPlotAreaColor(palette::kBlue);
    view.Display.SetGridLineColor(palette::kDarkBlue);
}

}  // namespace

// Window visibility follows ScopeInUse and TimeSlotInUse. The space right of the status window and
// below the tool bar is then shared between the two graph windows or given to the one in use. With
// neither in use both are hidden and keep their old size and place.
void MDIMainWindow::MDIForm_Resize()
{
    ScopeDispWindow& scope = *ScopeDisp;
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    StatusFormWindow& status = *StatusForm;
    scope.SetVisible(ScopeInUse);
    slots.SetVisible(TimeSlotInUse);
    table.SetVisible(TimeSlotInUse);

    // With a height of 10500, tools of 2280 and a title bar of 300, availH is 10500 - 2280 - 600 -
    // 180 = 7440. Two graph windows then get 7440 / 2 - 90 = 3630 each, a single one 7320.
    const float t = SentavoAPIAccess::GetTitleBarHeight();
    const float availH = static_cast<float>(HeightTw()) - static_cast<float>(MainTools.HeightTw()) - 2 * t - 180;
    const float availW = static_cast<float>(WidthTw()) - static_cast<float>(status.WidthTw()) - 120;
    const float x = static_cast<float>(status.WidthTw()) + 120;
    const float tableH = availH - static_cast<float>(status.HeightTw()) - 180;

    if (ScopeInUse && TimeSlotInUse) {
        SetHeightIfPositive(scope, availH / 2 - 90);
        SetWidthIfPositive(scope, availW - 240);
        SetHeightIfPositive(slots, availH / 2 - 90);
        SetWidthIfPositive(slots, availW - 240);
        scope.SetTopTw(60);
        scope.SetLeftTw(x);
        // Reads the height the scope has just been given, so the scope must be sized first. The
        // 120 is the scope's top of 60 plus a gap of 60: a scope 3630 high ends at 3690 and the
        // slots start at 3750.
        slots.SetTopTw(static_cast<float>(scope.HeightTw()) + 120);
        slots.SetLeftTw(x);
        SetHeightIfPositive(table, tableH);
    } else if (TimeSlotInUse) {
        SetHeightIfPositive(slots, availH - 120);
        SetWidthIfPositive(slots, availW - 240);
        slots.SetTopTw(60);
        slots.SetLeftTw(x);
        SetHeightIfPositive(table, tableH);
    } else if (ScopeInUse) {
        SetHeightIfPositive(scope, availH - 120);
        SetWidthIfPositive(scope, availW - 240);
        scope.SetTopTw(60);
        scope.SetLeftTw(x);
    }
}

// Each call counts as one cycle and adds the stopwatch's reading. Nothing is shown until the sum
// passes 1000 ms, which keeps the caption readable and the divisors above 0. Five calls adding up
// to 1250 ms average 250 ms, so the caption reads "4 /s".
void MDIMainWindow::UpdateRateDisplay()
{
    RateCycleCount += 1;
    RateElapsedMs += RateStopwatch.ElapsedMs();
    if (!(RateElapsedMs > 1000))
        return;
    MeasSpeedInfo.SetCaption(runtime::Format(1 / ((RateElapsedMs / RateCycleCount) / 1000), "0") + " /s");
    RateElapsedMs = 0;
    RateCycleCount = 0;

    // BusyStep holds the picture number as text. Step 8 goes back to "1", so the index stays
    // within the one-based range of BusyImages.
    const double step = runtime::Val(BusyStep);
    BusyStep = step >= kBusyPictureCount ? "1" : runtime::Str(step + 1);
    BusySign.SetPicture(BusyImages.Item(static_cast<int>(runtime::Val(BusyStep))).picture);
    BusySign.Refresh();
}

void MDIMainWindow::CalcGrid_DblClick()
{
    const int row = CalcGrid.Row();
    const int col = CalcGrid.Col();
    // Editing starts at row 1; a double-click with the current row above that changes nothing.
    if (row < 1)
        return;
    // Cancelling keeps the cell: a cancelled edit must not throw the formula away.
    const std::optional<std::string> answer = ui::InputBox("INPUT:", {}, CalcGrid.TextMatrix(row, col));
    if (answer)
        CalcGrid.SetTextMatrix(row, col, *answer);
}

void MDIMainWindow::MHelpAbout_Click() { about::ShowAboutForm(); }

void MDIMainWindow::SettingAlwaysOnTop_Click()
{
    // The mark is flipped first and then read back as the new state. It acts on the setup window,
    // not on the main window.
    SettingAlwaysOnTop.SetChecked(!SettingAlwaysOnTop.Checked());
    AlwaysOnTop(*SetupForm, SettingAlwaysOnTop.Checked() ? kTopmost : kNotTopmost);
}

void MDIMainWindow::AlwaysOnTop(ui::Window& window, runtime::Integer flag)
{
    // Only kTopmost switches the state on; any other flag switches it off.
    window.SetAlwaysOnTop(flag == kTopmost);
}

void MDIMainWindow::Show_Settings_Click()
{
    SetupFormWindow& setup = *SetupForm;
    try {
        // While FormLoading is set, the scope window's Display_InteractionEnd does not copy form
        // values into a sensor's settings. Both the normal path and the fallback below must
        // therefore clear it again.
        setup.FormLoading = true;
        setup.Show();
        setup.SetTag(kSetupFormShownTag);
        setup.SetLeftTw(static_cast<float>(LeftTw()) + 100);
        setup.SetTopTw(static_cast<float>(MainFuncFrame.HeightTw()) + static_cast<float>(TopTw()) +
                       static_cast<float>(StatusForm->HeightTw()));
        setup.SetWidthTw(static_cast<float>(setup.Frame1.WidthTw()) + 120);
        setup.FormLoading = false;
        setup.Refresh();
        setup.Option1.SetValue(true);
    } catch (const ui::QuitLoop&) {
        // A QuitLoop has to travel on to the caller; caught by the general handler below, it would
        // be swallowed and the window shown again.
        throw;
    } catch (const std::exception&) {
        setup.Show();
        setup.FormLoading = false;
    }
}

// Each item carries its sensor's index as item data, because skipped sensors make list position
// and sensor index differ. With sensors 0 and 2 listed, position 1 holds data 2, so a
// CurrentSensor of 2 selects position 1. If the current sensor is not listed the first item is
// selected, and an empty list selects nothing.
void MDIMainWindow::UpdateSensSelect()
{
    ui::ComboBox& select = SetupForm->SensSelect;
    select.Clear();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        const SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        // A sensor is left out only when it is neither selected nor present, so a selected one
        // that is unplugged still appears.
        if (!entry.Selected && !entry.Present)
            continue;
        select.AddItem(entry.LogicalName);
        select.SetItemData(select.ListCount() - 1, i);
    }
    if (select.ListCount() > 0)
        select.SetListIndex(0);
    for (int position = 0; position < select.ListCount(); ++position) {
        if (select.ItemData(position) == CurrentSensor) {
            select.SetListIndex(position);
            return;
        }
    }
    if (select.ListCount() > 0)
        select.SetListIndex(0);
}

void InitDisplayColors()
{
    MDIMainWindow& main = *MDIMain;
    main.MainFuncFrame.SetBackColor(palette::kPanel);
    main.ConnectedFrame.SetBackColor(palette::kPanel);
    main.MainTools.SetBackColor(palette::kPanel);
    main.ConSensors.SetBackColor(palette::kPanel);
    main.CalcFrame.SetBackColor(palette::kPanel);
    ColourGrid(main.CalcGrid, palette::kCyan, palette::kTeal);

    StatusFormWindow& status = *StatusForm;
    status.SensorFrame.SetBackColor(palette::kBlue);
    ColourGrid(status.ResultGrid, palette::kCyan, palette::kTeal);
    // ColourGrid sets only the cells and headers; the area beyond them is coloured separately,
    // here and for TimeSlots below.
    status.ResultGrid.SetBackColorBkg(palette::kBlue);

    ColourGraphView(*ScopeDisp);
    ColourGraphView(*TimeSlotDisp);

    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    table.SetBackColor(palette::kBlue);
    table.MainFrame.SetBackColor(palette::kBlue);
    table.Label3.SetBackColor(palette::kBlue);
    table.NumberOfSamples.SetBackColor(palette::kBlue);
    table.TimeSlots.SetBackColorBkg(palette::kBlue);
    ColourGrid(table.TimeSlots, palette::kCyan, palette::kTeal);
}

}  // namespace sentavo
