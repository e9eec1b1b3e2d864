#include "windows/viewer_forms.h"

#include "windows/main_window_design.h"

namespace sentavo {

namespace {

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

MDIMainWindow::MDIMainWindow() : ui::Window("MDIMain", ui::WindowKind::MdiFrame)
{
    BuildMainWindow(*this);
}
StatusFormWindow::StatusFormWindow() : ui::Window("StatusForm", ui::WindowKind::MdiChild)
{
    // Room for the six result columns and eight sensors.
    SetCaption("Sensor Status");
    MoveTw(0, 0, 5520, 3720);
    SensorFrame.MoveTw(0, 0, 5400, 3300);
    ResultGrid.MoveTw(60, 60, 5280, 3180);
    ResultGrid.SetCols(6);
    ResultGrid.SetColWidthTw(0, 1100);
    ResultGrid.OnClick = [this] { ResultGrid_Click(); };
    ResultGrid.OnDblClick = [this] { ResultGrid_DblClick(); };
}
GraphViewWindow::GraphViewWindow(std::string name) : ui::Window(std::move(name), ui::WindowKind::MdiChild) {}

ui::DefaultForm<MDIMainWindow> MDIMain;
ui::DefaultForm<StatusFormWindow> StatusForm;
ui::DefaultForm<ScopeDispWindow> ScopeDisp;
ui::DefaultForm<TimeSlotDispWindow> TimeSlotDisp;
ui::DefaultForm<TimeSlotTabFormWindow> TimeSlotTabForm;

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
