#pragma once
// The viewer's windows as far as the program-wide code reaches into them: the main window
// with its public variables, the result status window and the three view windows. Each is
// created and loaded at its first use.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/basic.h"
#include "ui/common_dialog.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/graph.h"
#include "ui/grid.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace sentavo {

class MDIMainWindow : public ui::Window {
public:
    MDIMainWindow();

    // True while a measurement run is active.
    bool MeasurementRunning = false;
    // Recording file and interval entry, set by the recording window.
    std::string RecordFileName;
    runtime::Integer RecordInterval = 0;

    ui::Frame MainFuncFrame{*this, "MainFuncFrame"};
    ui::PictureBox MainTools{*this, "MainTools"};
    ui::Frame ConnectedFrame{*this, "ConnectedFrame"};
    ui::Label ConSensors{*this, "ConSensors", &ConnectedFrame};
    ui::Label lblMeasAwait{*this, "lblMeasAwait", &ConnectedFrame};
    ui::Frame CalcFrame{*this, "CalcFrame"};
    ui::Grid CalcGrid{*this, "CalcGrid", &CalcFrame};

    // Run commands, rate display and busy indicator on the function frame.
    ui::CommandButton StartIt{*this, "StartIt", &MainFuncFrame};
    ui::CommandButton StopIt{*this, "StopIt", &MainFuncFrame};
    ui::CommandButton Show_Settings{*this, "Show_Settings", &MainFuncFrame};
    ui::ComboBox SensSyncMode{*this, "SensSyncMode", &MainFuncFrame};
    ui::Label MeasSpeedInfo{*this, "MeasSpeedInfo", &MainFuncFrame};
    ui::PictureBox BusySign{*this, "BusySign", &MainFuncFrame};
    ui::ImageList BusyImages{*this, "BusyImages"};
    // Rescans the device list every 500 ms once the start-up has enabled it.
    ui::Timer SensSearch{*this, "SensSearch"};

    // Menus. File: the settings-file commands come first, then recording, then Exit.
    ui::MenuItem MFile{*this, "MFile"};
    ui::MenuItem Load_Sensor_Settings{*this, "Load_Sensor_Settings", &MFile};
    ui::MenuItem Save_Sensor_Settings{*this, "Save_Sensor_Settings", &MFile};
    ui::MenuItem MFileSettingsSep{*this, "MFileSettingsSep", &MFile};
    ui::MenuItem FileSaveData{*this, "FileSaveData", &MFile};
    ui::MenuItem MFileSep{*this, "MFileSep", &MFile};
    ui::MenuItem MFileExit{*this, "MFileExit", &MFile};
    ui::MenuItem MSettings{*this, "MSettings"};
    ui::MenuItem SettingAlwaysOnTop{*this, "SettingAlwaysOnTop", &MSettings};
    ui::MenuItem MHelp{*this, "MHelp"};
    ui::MenuItem Helpfunction{*this, "Helpfunction", &MHelp};
    ui::MenuItem MHelpAbout{*this, "MHelpAbout", &MHelp};

    // ---- start-up, scan, layout and exit ----
    void MDIForm_Load();
    void SensSearch_Timer();
    void UpdateSensSelect();
    // Ends the program (through the loop's quit request); returns only to unwind.
    void MFileExit_Click();
    void MDIForm_Unload(int& cancel);
    void MDIForm_Resize();
    void UpdateRateDisplay();
    void CalcGrid_DblClick();
    void FileSaveData_Click();
    void MHelpAbout_Click();
    void SettingAlwaysOnTop_Click();
    // flag -1 makes the window topmost, any other value an ordinary window again.
    void AlwaysOnTop(ui::Window& window, runtime::Integer flag);
    void Show_Settings_Click();

    // ---- one sensor's settings kept in a file of the user's choice ----
    void Load_Sensor_Settings_Click();
    void Save_Sensor_Settings_Click();
    // The file dialog both settings-file commands share; what one sets stays for the other.
    ui::CommonDialog Dialog;

    // ---- the measurement run, Stop and help ----
    void StartIt_Click();
    void StopIt_Click();
    // Empties the value cells of sensor index's row: white for a single reading (mark True),
    // grey for a sensor whose results go to the scope or time-slot views.
    void SetTableMark(runtime::Integer index, bool mark);
    void Helpfunction_Click();
    // F1 (key code 112) opens the main window's help topic.
    void MDIForm_KeyDown(int keyCode, int shift);

    // The program's command line as given (the start-up looks for "DEBUG" in it).
    std::string CommandLine;
    // The busy indicator's step as text; its number is the picture index.
    std::string BusyStep;

    // One reading of sensor s (ContAv, Burst) into its entry, Readings and the result grid,
    // with the spread of its last 30 readings.
    void GetSingleReading(runtime::Integer s);
    // Up to 1024 values of sensor s (time slots, scope points) into its Trace.
    void GetMultiReading(runtime::Integer s);
    // 10 ^ (dBm / 10 - 3).
    double dBmToW(double dBm) const;
    void loadSimLevel(double& level);
    double randomizeValue(double& base, double& spread) const;

private:
    runtime::Long SimLevel = 0;
    bool exiting_ = false;
};

class StatusFormWindow : public ui::Window {
public:
    StatusFormWindow();

    ui::Frame SensorFrame{*this, "SensorFrame"};
    ui::Grid ResultGrid{*this, "ResultGrid", &SensorFrame};
};

// The scope and the time-slot window share their layout: one graph.
class GraphViewWindow : public ui::Window {
public:
    explicit GraphViewWindow(std::string name);

    ui::Graph Display{*this, "Display"};
};

class ScopeDispWindow : public GraphViewWindow {
public:
    ScopeDispWindow() : GraphViewWindow("ScopeDisp") {}

    ui::ComboBox Scope_Sensorselect{*this, "Scope_Sensorselect"};

    void UpdateValues(runtime::Integer sensor);
    void RescaleTScope();
    void Scope_Sensorselect_Click();
};

class TimeSlotDispWindow : public GraphViewWindow {
public:
    TimeSlotDispWindow() : GraphViewWindow("TimeSlotDisp") {}

    ui::ComboBox Timeslot_Sensorselect{*this, "Timeslot_Sensorselect"};

    void UpdateValues(runtime::Integer sensor);
    void RescaleTTimeSlot();
    void Timeslot_Sensorselect_Click();
};

class TimeSlotTabFormWindow : public ui::Window {
public:
    TimeSlotTabFormWindow();

    ui::Frame MainFrame{*this, "MainFrame"};
    ui::Label Label3{*this, "Label3", &MainFrame};
    ui::Label NumberOfSamples{*this, "NumberOfSamples", &MainFrame};
    ui::Grid TimeSlots{*this, "TimeSlots", &MainFrame};

    void UpdateValues(runtime::Integer& sensor, std::vector<double>& trace);
    void RefreshValues(runtime::Integer sensor);
};

// The recording window; loading it sets RecordFormLoaded.
class TimeFormWindow : public ui::Window {
public:
    TimeFormWindow();

    // The recording timer; switched off to end a recording.
    ui::IntervalTimer RecordTimer;

    // Appends one line of every sensor's current reading to the recording file.
    void saveMeasuredData(std::string& timeOfDay);
    // How often saveMeasuredData ran since the window was made.
    std::int64_t SavedLines = 0;
};

extern ui::DefaultForm<MDIMainWindow> MDIMain;
extern ui::DefaultForm<StatusFormWindow> StatusForm;
extern ui::DefaultForm<ScopeDispWindow> ScopeDisp;
extern ui::DefaultForm<TimeSlotDispWindow> TimeSlotDisp;
extern ui::DefaultForm<TimeSlotTabFormWindow> TimeSlotTabForm;
extern ui::DefaultForm<TimeFormWindow> TimeForm;

// Starts the viewer: loads the main window, runs its start-up (MDIForm_Load) and shows it;
// from then on the main window's resize and unload events run the layout and the exit.
// Windows used before (tests of single modules) stay plain containers.
void StartViewer(const std::string& commandLine = {});

// The viewer's colour scheme (0xBBGGRR): blue windows and frames, cyan grids with teal
// headers. Colours the main window and the view windows, loading any not yet loaded.
void InitDisplayColors();

}  // namespace sentavo
