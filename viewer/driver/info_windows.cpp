/*
 * Lays out two windows in twips: the sensor information window, where a click in the name list on
 * the left moves the selection of the value list on the right, and the wait window, a label with a
 * timer interval of 500 ms.
 */
#include "driver/sensor_info.h"

#include <cstdint>

namespace sentavo {

namespace {
// Twips.
constexpr double kInfoWidth = 6600;
constexpr double kInfoHeight = 4200;
constexpr double kNameWidth = 2700;
constexpr std::uint32_t kWaitTimerMs = 500;
}  // namespace

SensInfoFormWindow::SensInfoFormWindow() : ui::Window("SensInfoForm")
{
    SetCaption("Sensor Information");
    MoveTw(0, 0, kInfoWidth, kInfoHeight);
    const double listHeight = ScaleHeightTw() - 240;
    InfoHeader.MoveTw(120, 120, kNameWidth, listHeight);
    // The 300 is the left margin of 120, the gap of 60 and a right margin of 120, so the list ends
    // 120 twips short of the inside width.
    InfoValue.MoveTw(120 + kNameWidth + 60, 120, ScaleWidthTw() - kNameWidth - 300, listHeight);
    InfoHeader.OnClick = [this] { InfoHeader_Click(); };
}

void SensInfoFormWindow::InfoHeader_Click()
{
    const int index = InfoHeader.ListIndex();
    // The two lists are row for row; a row the value list lacks selects nothing.
    InfoValue.SetListIndex(index < InfoValue.ListCount() ? index : -1);
}

WaitFormWindow::WaitFormWindow() : ui::Window("WaitForm")
{
    MoveTw(0, 0, kWaitFormWidth, kWaitFormHeight);
    lblWait.SetCaption(kWaitText);
    lblWait.MoveTw(120, 240, ScaleWidthTw() - 240, ScaleHeightTw() - 360);
    WaitTimer.SetInterval(kWaitTimerMs);
}

ui::DefaultForm<WaitFormWindow> WaitForm;

}  // namespace sentavo
