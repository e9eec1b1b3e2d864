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

namespace sentavo {

namespace {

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

constexpr ui::Color kDarkBlue = 0xC00000;
constexpr ui::Color kBlue = 0xFF0000;
constexpr ui::Color kCyan = 0xFFFF00;
constexpr ui::Color kTeal = 0xC0C000;

// A grid's look: cell background, header cells, and the area beyond the cells.
void ColourGrid(ui::Grid& grid, ui::Color cells, ui::Color headers)
{
    grid.SetBackColor(cells);
    grid.SetBackColorFixed(headers);
}

void ColourGraphView(GraphViewWindow& view)
{
    view.SetBackColor(kBlue);
    view.Display.SetBackColor(kBlue);
    view.Display.SetPlotAreaColor(kBlue);
    view.Display.SetGridLineColor(kDarkBlue);
}

}  // namespace

void MDIMainWindow::MDIForm_Resize()
{
    ScopeDispWindow& scope = *ScopeDisp;
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    StatusFormWindow& status = *StatusForm;
    scope.SetVisible(ScopeInUse);
    slots.SetVisible(TimeSlotInUse);
    table.SetVisible(TimeSlotInUse);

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

void MDIMainWindow::UpdateRateDisplay()
{
    RateCycleCount += 1;
    RateElapsedMs += RateStopwatch.ElapsedMs();
    if (!(RateElapsedMs > 1000))
        return;
    MeasSpeedInfo.SetCaption(runtime::Format(1 / ((RateElapsedMs / RateCycleCount) / 1000), "0") + " /s");
    RateElapsedMs = 0;
    RateCycleCount = 0;

    const double step = runtime::Val(BusyStep);
    BusyStep = step >= kBusyPictureCount ? "1" : runtime::Str(step + 1);
    BusySign.SetPicture(BusyImages.Item(static_cast<int>(runtime::Val(BusyStep))).picture);
    BusySign.Refresh();
}

void MDIMainWindow::CalcGrid_DblClick()
{
    const int row = CalcGrid.Row();
    const int col = CalcGrid.Col();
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
    SettingAlwaysOnTop.SetChecked(!SettingAlwaysOnTop.Checked());
    AlwaysOnTop(*SetupForm, SettingAlwaysOnTop.Checked() ? kTopmost : kNotTopmost);
}

void MDIMainWindow::AlwaysOnTop(ui::Window& window, runtime::Integer flag)
{
    window.SetAlwaysOnTop(flag == kTopmost);
}

void MDIMainWindow::Show_Settings_Click()
{
    SetupFormWindow& setup = *SetupForm;
    try {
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
        throw;
    } catch (const std::exception&) {
        setup.Show();
        setup.FormLoading = false;
    }
}

void MDIMainWindow::UpdateSensSelect()
{
    ui::ComboBox& select = SetupForm->SensSelect;
    select.Clear();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        const SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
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
    main.MainFuncFrame.SetBackColor(kDarkBlue);
    main.ConnectedFrame.SetBackColor(kDarkBlue);
    main.MainTools.SetBackColor(kDarkBlue);
    main.ConSensors.SetBackColor(kDarkBlue);
    main.CalcFrame.SetBackColor(kDarkBlue);
    ColourGrid(main.CalcGrid, kCyan, kTeal);

    StatusFormWindow& status = *StatusForm;
    status.SensorFrame.SetBackColor(kBlue);
    ColourGrid(status.ResultGrid, kCyan, kTeal);
    status.ResultGrid.SetBackColorBkg(kBlue);

    ColourGraphView(*ScopeDisp);
    ColourGraphView(*TimeSlotDisp);

    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    table.SetBackColor(kBlue);
    table.MainFrame.SetBackColor(kBlue);
    table.Label3.SetBackColor(kBlue);
    table.NumberOfSamples.SetBackColor(kBlue);
    table.TimeSlots.SetBackColorBkg(kBlue);
    ColourGrid(table.TimeSlots, kCyan, kTeal);
}

}  // namespace sentavo
