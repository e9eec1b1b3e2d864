#pragma once
// The viewer's windows as far as the program-wide code reaches into them: the main window
// with its public variables, the result status window and the three view windows. Each is
// created and loaded at its first use.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/basic.h"
#include "settings/sentavo_global.h"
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

    // A click on a present sensor's cell selects it in the settings window; a double click
    // also switches it in or out of the measurement.
    void ResultGrid_Click();
    void ResultGrid_DblClick();

private:
    void ToggleSensorMeasure(runtime::Integer& sensor);
};

// The scope and the time-slot window share their layout: one graph.
class GraphViewWindow : public ui::Window {
public:
    explicit GraphViewWindow(std::string name);

    ui::Graph Display{*this, "Display"};
};

// The scope window: one Scope-mode sensor's trace in dBm over ms, with the trigger level and,
// on request, the time-slot and exclusion markers and the slot means. Its cursors are rebuilt
// from the shown sensor's record on every redraw; dragging one edits that setting.
class ScopeDispWindow : public GraphViewWindow {
public:
    ScopeDispWindow();

    ui::ComboBox Scope_Sensorselect{*this, "Scope_Sensorselect"};
    ui::CommandButton Scope_Zoom_Button{*this, "Scope_Zoom_Button"};
    ui::CheckBox ShowTSlotMarkers{*this, "ShowTSlotMarkers"};
    ui::CheckBox chkAddBoundingBox{*this, "chkAddBoundingBox"};
    // Picture 1 while zoomed, picture 2 while not.
    ui::ImageList ZoomImages{*this, "ZoomImages"};

    std::vector<double> TraceW;
    double TraceMax = 30.0;
    double TraceMin = -100.0;
    ui::IntervalTimer RescaleT;

    void UpdateValues(runtime::Integer sensor);
    void RescaleTScope();
    void Scope_Sensorselect_Click();
    void Scope_Zoom_Button_Click();
    void ShowTSlotMarkers_Click();
    void Form_Resize();
    void Display_CursorChange(int cursorIndex, double& x, double& y);
    void Display_InteractionEnd();

private:
    void AddSlotMarkers(const SensorEntry& entry);
    void ShowSlotMeans(SensorEntry& entry);
};

// Mean of each time slot of sensor's trace (W samples spread over ScopeTime from ScopeOffset,
// the exclusion windows left out), into its SlotStats: Count the sample count, Mean in dBm
// (-970 for an empty slot). The records are sized to TSlotCount first.
void ComputeSlotMeans(SensorEntry& entry);

// Top of the automatic level axis: the smallest multiple of 5 strictly above the floor of the
// largest level (so -15.5 gives -15).
double AutoScaleTop(double maximum);

// Sets a view's level axis from the settings window: the limits of the settings window's
// sensor are stored (even while another is shown); the axis follows them, or dataMax with
// auto scale, when that sensor is the one the view shows.
void RescaleLevelAxis(ui::Graph& graph, const ui::ComboBox& shown, bool inUse, ui::CheckBox& autoScale,
                      ui::TextBox& minBox, ui::TextBox& maxBox, std::vector<double>& mins, std::vector<double>& maxs,
                      double dataMax);

// The time-slot window: one Timeslot-mode sensor's slot powers as a staircase, with the
// trigger level; it drives the time-slot table.
class TimeSlotDispWindow : public GraphViewWindow {
public:
    TimeSlotDispWindow();

    ui::ComboBox Timeslot_Sensorselect{*this, "Timeslot_Sensorselect"};

    double SlotMax = 30.0;
    double SlotMin = -100.0;
    ui::IntervalTimer RescaleT;

    void UpdateValues(runtime::Integer sensor);
    void RescaleTTimeSlot();
    void Timeslot_Sensorselect_Click();
    void Form_Resize();
    void Display_CursorChange(int cursorIndex, double& x, double& y);
};

// The time-slot table: running statistics over the last 30 readings of every slot of one
// sensor ("SLOT", "Power", "Max", "Min", "Mean", "Sigma").
class TimeSlotTabFormWindow : public ui::Window {
public:
    TimeSlotTabFormWindow();

    ui::Frame MainFrame{*this, "MainFrame"};
    ui::Label Label3{*this, "Label3", &MainFrame};
    ui::Label NumberOfSamples{*this, "NumberOfSamples", &MainFrame};
    ui::CommandButton ResetStat{*this, "ResetStat", &MainFrame};
    ui::Grid TimeSlots{*this, "TimeSlots", &MainFrame};

    // Takes sensor's newest slot readings (W, one per slot) into its rings; once the rings
    // have wrapped, every slot's maximum, minimum, mean and sigma (dBm) follow each reading.
    // Records that do not fit the slot count are set up afresh instead.
    void UpdateValues(runtime::Integer& sensor, std::vector<double>& trace);
    // Shows sensor's statistics, one row per slot, and sizes the window to the grid.
    void RefreshValues(runtime::Integer sensor);
    // Starts the statistics of the sensor the time-slot window shows anew.
    void ResetStat_Click();
    void Form_Resize();
};

// The recording window: the interval entry and the button that names the file and starts the
// recording; the measurement loop then appends one line per cycle through saveMeasuredData.
// Loading it sets RecordFormLoaded.
class TimeFormWindow : public ui::Window {
public:
    TimeFormWindow();

    ui::Frame Frame1{*this, "Frame1"};
    ui::PictureBox Image1{*this, "Image1", &Frame1};
    ui::Label lblRecText{*this, "lblRecText", &Frame1};
    ui::TextBox TimeIntervalBox{*this, "TimeIntervalBox", &Frame1};
    ui::Label Label2{*this, "Label2", &Frame1};
    ui::CommandButton SubmitTimeButton{*this, "SubmitTimeButton", &Frame1};

    // The recording timer; it has no tick of its own: the measurement loop paces the lines.
    ui::IntervalTimer RecordTimer;

    // F1 (key code 112) opens the recording window's help topic.
    void TimeIntervalBox_KeyDown(int keyCode, int shift);
    // Asks for the file, writes its header and switches the recording on.
    void SubmitTimeButton_Click();
    // Appends one line: date, the cycle's start time, then W and dBm of every present sensor.
    // A line that cannot be written whole is reported once and ends the recording; the file
    // keeps its last whole line.
    void saveMeasuredData(std::string& timeOfDay);
    // Appends one entry of the given kind; the kind is upper-cased in place and, for the value
    // kinds, value replaced by its formatted text. False (after a message) when not written.
    bool saveValue(std::string& kind, std::string& value);
    // How often saveMeasuredData ran since the window was made.
    std::int64_t SavedLines = 0;
};

// The text saveValue appends for an entry: kind upper-cased in place and, for the value
// kinds, value replaced by its formatted text.
std::string RecordEntryText(std::string& kind, std::string& value);

// Opens the viewer's help topic for the owner window's handle (0: no owner).
void ShowHelpTopic(runtime::Long owner, runtime::Long topic);

extern ui::DefaultForm<MDIMainWindow> MDIMain;
extern ui::DefaultForm<StatusFormWindow> StatusForm;
extern ui::DefaultForm<ScopeDispWindow> ScopeDisp;
extern ui::DefaultForm<TimeSlotDispWindow> TimeSlotDisp;
extern ui::DefaultForm<TimeSlotTabFormWindow> TimeSlotTabForm;
extern ui::DefaultForm<TimeFormWindow> TimeForm;

// The main window's commands that the measurement run above the windows carries out: Start,
// Stop, Exit and the scan timer's tick. The run's start-up (MDIForm_Load) sets them; until then
// those controls do nothing.
struct MainRunCommands {
    void (*Start)(MDIMainWindow& main) = nullptr;
    void (*Stop)(MDIMainWindow& main) = nullptr;
    void (*Exit)(MDIMainWindow& main) = nullptr;
    void (*ScanTick)(MDIMainWindow& main) = nullptr;
};
void SetMainRunCommands(const MainRunCommands& commands);

// Starts the viewer: loads the main window, runs its start-up (MDIForm_Load) and shows it;
// from then on the main window's resize and unload events run the layout and the exit.
// Windows used before (tests of single modules) stay plain containers.
void StartViewer(const std::string& commandLine = {});

// The viewer's colour scheme (0xBBGGRR): blue windows and frames, cyan grids with teal
// headers. Colours the main window and the view windows, loading any not yet loaded.
void InitDisplayColors();

}  // namespace sentavo
