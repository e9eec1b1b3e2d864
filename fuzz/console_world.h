#pragma once
// The updater's console on one simulated sensor, for the fuzz targets that play through one of
// its windows: a virtual clock, a headless loop, scripted message boxes and a fresh console in
// the run's scratch folder (without a settings file), made anew for every input so that
// nothing one input leaves behind reaches the next.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "updater/fenwold_dlg.h"
#include "usbio/sim.h"

#include "scratch_folder.h"

namespace qpx_fuzz {

// Enters the scratch folder once; the console keeps its settings file in the working folder.
inline const std::string& ConsoleFolder(const char* prefix)
{
    static const std::string folder = [prefix] {
        const std::string made = ScratchFolder(prefix);
        if (::chdir(made.c_str()) != 0)
            std::abort();
        return made;
    }();
    return folder;
}

class ConsoleWorld {
public:
    using Child = updater::CFenwoldDlg::Child;

    ConsoleWorld(const char* prefix, Child child) : folder_(ConsoleFolder(prefix))
    {
        std::remove(updater::CFenwoldDlg::kSettingsFileName);
        loop_->SetIdleJump(false);
        console_ = std::make_unique<updater::CFenwoldDlg>("");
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
