/*
 * Sets up the frame and child windows in their constructors and defines the MDIMain and StatusForm
 * default forms.
 */
#include "windows/viewer_forms.h"

#include "windows/main_window_design.h"

namespace sentavo {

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
    // A 60 margin on each side gives 5400 - 120 = 5280 wide and 3300 - 120 = 3180 high.
    ResultGrid.MoveTw(60, 60, 5280, 3180);
    ResultGrid.SetCols(6);
    ResultGrid.SetColWidthTw(0, 1100);
    // The handlers capture this, so they must not run after the window is destroyed.
    ResultGrid.OnClick = [this] { ResultGrid_Click(); };
    ResultGrid.OnDblClick = [this] { ResultGrid_DblClick(); };
}
GraphViewWindow::GraphViewWindow(std::string name) : ui::Window(std::move(name), ui::WindowKind::MdiChild) {}

ui::DefaultForm<MDIMainWindow> MDIMain;
ui::DefaultForm<StatusFormWindow> StatusForm;

}  // namespace sentavo
