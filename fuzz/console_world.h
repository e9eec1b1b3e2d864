#pragma once
// The updater's console on one simulated sensor, for the fuzz targets that play through one of
// its windows: a virtual clock, a headless loop, scripted message boxes and a fresh console
// without a settings file, made anew for every input so that nothing one input leaves behind
// reaches the next.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/fenwold_dlg.h"
#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "usbio/sim.h"

#include "scratch_folder.h"

namespace qpx_fuzz {

// The console reads its settings file from the working folder when it is made; it is made in
// the scratch folder, and the working folder given back at once, so that relative corpus paths
// stay valid for the driver.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
    {
        if (::getcwd(previous_, sizeof previous_) == nullptr || ::chdir(folder.c_str()) != 0)
            std::abort();
    }
    ~InFolder()
    {
        if (::chdir(previous_) != 0)
            std::abort();
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char previous_[4096] = {};
};

class ConsoleWorld {
public:
    using Child = updater::CFenwoldDlg::Child;

    ConsoleWorld(const char* prefix, Child child) : folder_(ScratchFolder(prefix))
    {
        loop_->SetIdleJump(false);
        {
            InFolder settingsFolder(folder_);
            console_ = std::make_unique<updater::CFenwoldDlg>("");
        }
        if (!console_->Create())
            std::abort();
        if (!console_->ChildWindow(child).HasWindow())
            console_->OpenChild(child);
        if (!console_->ChildWindow(child).HasWindow())
            std::abort();
    }
    ~ConsoleWorld()
    {
        console_.reset();
        mfc::AfxSetMainWnd(nullptr);
    }
    ConsoleWorld(const ConsoleWorld&) = delete;
    ConsoleWorld& operator=(const ConsoleWorld&) = delete;

    updater::CFenwoldDlg& Console() { return *console_; }
    fenwold::CUsbSensorDevice& Device() { return console_->Device(); }
    usbio::SimulatedSensor& Sensor() { return *backend_.Sensor(0); }
    platform::VirtualClock& Clock() { return clock_; }
    const std::string& Folder() const { return folder_; }

    // Lets the writer finish and what the sensor sent reach the windows. The bound only keeps a
    // stuck writer from hanging the run (it then counts as a hang of its own).
    void Settle()
    {
        for (int i = 0; i < 20000 && Device().IsWriting(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (int round = 0; round < 4; ++round)
            ui::DoEvents();
    }
    // Time passes in steps of the windows' fastest timer, so each of them runs.
    void Pass(std::uint32_t ms)
    {
        for (std::uint32_t t = 0; t < ms; t += kStepMs) {
            clock_.Advance(kStepMs);
            Settle();
        }
    }

private:
    static constexpr std::uint32_t kStepMs = 100;

    const std::string& folder_;
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs uiDialogs_;
    mfc::ScriptedDialogService dialogs_;
    mfc::ScopedDialogService scopedDialogs_{dialogs_};
    usbio::SimBackend backend_{std::vector<usbio::SimSensorSpec>{usbio::SimSensorSpec{}}};
    usbio::ScopedBackend scopedBackend_{backend_};
    std::unique_ptr<updater::CFenwoldDlg> console_;
};

}  // namespace qpx_fuzz
