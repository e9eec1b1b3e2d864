#pragma once
// Tests of the viewer's main window against the simulated driver and device-list libraries,
// loaded by name as the viewer loads them, on a virtual clock and a headless window loop with
// scripted dialogs. The program folder ("Sentavo.INI") and the home folder (the trace) are a
// temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/temp_folder.h"
#include "runtime/app.h"
#include "trace/debug_if.h"
#include "driver/device_list.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace windowstest {

inline platform::sensordriver::SimulationControl& MainSim()
{
    static platform::sensordriver::SimulationControl library;
    return library;
}

// The back colour of one cell of a grid (the grid's current cell moves there).
inline ui::Color CellColor(ui::Grid& grid, int row, int col)
{
    grid.SetRow(row);
    grid.SetCol(col);
    return grid.CellBackColor();
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!MainSim().IsLoaded()) {
            ASSERT_TRUE(MainSim().Load()) << MainSim().Error();
        }
        if (!sentavo::SensorDriverBound()) {
            ASSERT_TRUE(sentavo::BindSensorDriver()) << sentavo::SensorDriverError();
        }
    }

    void SetUp() override
    {
        sim().qpxsim_Reset();
        ASSERT_EQ(sim().qpxsim_SetSensors(""), 0);
        sentavo::ResetSentavoGlobal();
        savedPath_ = runtime::App().Path;
        runtime::App().Path = dir_.Path();
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        ::setenv("HOME", dir_.Path().c_str(), 1);
        loop_->SetIdleJump(false);
        sentavo::DebugTrace().STAT(false);
    }

    void TearDown() override
    {
        sentavo::UseDeviceListTable(nullptr);
        sentavo::DebugTrace().STAT(false);
        runtime::App().Path = savedPath_;
        ::setenv("HOME", savedHome_.c_str(), 1);
    }

    const platform::sensordriver::SimulationFunctions& sim() const { return MainSim().Get(); }

    // The start-up, as the program runs it (the main window's first scan included).
    void StartUp(const std::string& commandLine = {}) { sentavo::StartViewer(commandLine); }

    // One tick of the sensor-search timer.
    static void Tick() { sentavo::MDIMain->SensSearch_Timer(); }

    static sentavo::SensorEntry& Entry(std::size_t i) { return sentavo::Sensors.at(i); }
    static ui::Grid& ResultGrid() { return sentavo::StatusForm->ResultGrid; }

    std::string IniFile() const { return dir_.File("Sentavo.INI"); }
    std::string IniText() const { return qpx_test::ReadBytes(IniFile()); }

    // The device-list calls made so far (and forgets them).
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls = MainSim().Calls();
        sim().qpxsim_ClearCalls();
        return calls;
    }

    qpx_test::TempFolder dir_;
    platform::VirtualClock clock_{50000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
    std::string savedPath_;
    std::string savedHome_;
};

}  // namespace windowstest
