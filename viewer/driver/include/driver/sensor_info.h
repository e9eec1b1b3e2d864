#pragma once
// The sensor information window, the small wait window shown while it is filled, and the read
// of a sensor's information block from the driver into the window's two lists.

#include "runtime/basic.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace sentavo {

// One window per information request; the names and the values of the block row for row.
class SensInfoFormWindow : public ui::Window {
public:
    SensInfoFormWindow();

    ui::ListBox InfoHeader{*this, "InfoHeader"};
    ui::ListBox InfoValue{*this, "InfoValue"};

    // Selects the value of the chosen name.
    void InfoHeader_Click();
};

// "Reading Sensor       Information..." while the information block is read.
class WaitFormWindow : public ui::Window {
public:
    WaitFormWindow();

    ui::Label lblWait{*this, "lblWait"};
    // Ticks with nothing to do; kept as the window has always had it.
    ui::Timer WaitTimer{*this, "WaitTimer"};
};

inline constexpr const char* kWaitText = "Reading Sensor       Information...";
// Its size, twips.
inline constexpr double kWaitFormWidth = 2200;
inline constexpr double kWaitFormHeight = 1350;

extern ui::DefaultForm<WaitFormWindow> WaitForm;

// Fills names and values with the information block of sensor position (driver channel
// position + 1) from the open session: each header "name:value" gives one row in each list;
// a header without ":" gives its whole text as the name and an empty value, and anything
// after a second ":" is dropped. Neither list keeps its former rows. The driver's statuses
// are not examined: a failed count reads as 0 headers, a failed header as its blank buffer.
void ReadSensorInfo(runtime::Integer position, ui::ListControl& names, ui::ListControl& values);

}  // namespace sentavo
