#pragma once
// Driver session tests that watch the windows: the main window is made first, as in the
// program (the status window is its child), and the session's reports reach the message panel.

#include "driver/driver_session.h"
#include "driver_fixture.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"

namespace windowstest {

class WindowDriverTest : public drivertest::DriverTest {
protected:
    void SetUp() override
    {
        drivertest::DriverTest::SetUp();
        sentavo::MDIMain.Get();
        sentavo::SetDriverReportHandler(sentavo::ShowDriverReport);
    }
};

}  // namespace windowstest
