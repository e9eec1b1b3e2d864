#pragma once
// The updater's console: owns the device, the command-line options, the settings file and every
// child window; opens one child at a time (hiding itself meanwhile) from its buttons or from the
// command line, and comes back when the child reports that it closed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/calibration_dlg.h"
#include "console/debug_window_dlg.h"
#include "console/firmware_update_dlg.h"
#include "console/terminal_dlg.h"
#include "console/update_sparam_dlg.h"
#include "formats/command_line.h"
#include "formats/param_file.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "power_viewer/power_viewer_dlg.h"
#include "usb/sensor_device.h"

namespace updater {

// Where the power viewer window was made last; the console clears its left and bottom.
extern mfc::RECT PowerViewerRect;

class CFenwoldDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 105;
    static constexpr std::uint32_t kSettingsVersion = 92;
    static constexpr const char* kTitle = "QPX Control Console";  // string 32836
    static constexpr const char* kSettingsFileName = "Fenwold.ini";
    static constexpr const char* kDefaultHelpFile = "Fenwold.hlp";
    static constexpr const char* kIcon = "fenwold.png";  // icon 107, beside the program
    static constexpr const char* kServiceAccessCode = "5817";

    enum : std::uint32_t {
        IDC_POWER_VIEWER = 1026,
        IDC_TERMINAL = 1077,
        IDC_FIRMWARE_UPDATE = 1041,
        IDC_UPDATE_SPARAMETERS = 1042,
        ID_FILE_SAVE_SETTINGS = 32786,
        ID_HELP_CONTENTS = 32785,
        ID_APP_ABOUT = 32780,
    };

    // The children, in the order the settings file holds them.
    enum class Child { Terminal, Calibration, PowerViewer, DebugWindow, FirmwareUpdate, SParameterUpdate };

    // Parses the command line and loads the settings file of the working folder.
    explicit CFenwoldDlg(const std::string& commandLine);
    ~CFenwoldDlg() override;

    // The settings file's frame: version, help file, then each child's state.
    void Serialize(mfc::CArchive& ar) override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnClose() override;

    void OpenChild(Child which);
    void ShowDebugWindow();
    void SaveSettings();
    void HelpContents();
    void ShowAbout();

    // How the program ends: 0 for OK, Cancel and the close box, else what the child passed.
    int ExitCode() const { return exitCode; }

    const std::string& HelpFile() const { return helpFile; }
    std::uint32_t SettingsVersion() const { return settingsVersion; }
    const mfc::RECT& ConsoleRect() const { return consoleRect; }
    const CCommandLineOptions& Options() const { return options; }
    fenwold::CUsbSensorDevice& Device() { return device; }
    CParamFile& SettingsFile() { return settingsFile; }
    CTerminalDlg& Terminal() { return terminal; }
    CCalibrationDlg& Calibration() { return calibration; }
    CPowerViewerDlg* PowerViewer() { return powerViewer.get(); }
    CDebugWindowDlg& DebugWindow() { return debugWindow; }
    CFirmwareUpdateDlg& FirmwareUpdate() { return firmwareUpdate; }
    CUpdateSParamDlg& SParameterUpdate() { return sParameterUpdate; }

    // The window opened for a child; tests put an inert dialog in its place.
    mfc::CDialog& ChildWindow(Child which);
    void SetChildWindow(Child which, mfc::CDialog* window) { replacements[static_cast<std::size_t>(which)] = window; }

    // The device's selection handler: runs the device selection dialog.
    static void SelectDevice(fenwold::CUsbSensorDevice& device, void* context);

private:
    mfc::LRESULT OnChildClosed(mfc::WPARAM closeProgram, mfc::LPARAM result);
    void HandChildWhatItNeeds(Child which);
    void RenewPowerViewer();
    bool HelpFileExists() const;

    std::string helpFile;
    CCalibrationDlg calibration;
    std::unique_ptr<CPowerViewerDlg> powerViewer;
    CTerminalDlg terminal;
    CDebugWindowDlg debugWindow;
    CFirmwareUpdateDlg firmwareUpdate;
    CUpdateSParamDlg sParameterUpdate;
    fenwold::CUsbSensorDevice* devicePointer = nullptr;
    CCommandLineOptions options;
    std::string icon;
    fenwold::CUsbSensorDevice device;
    CParamFile settingsFile;
    mfc::RECT consoleRect;
    std::uint32_t settingsVersion = 0;

    std::array<mfc::CDialog*, 6> replacements{};
    int exitCode = 0;
};

}  // namespace updater
