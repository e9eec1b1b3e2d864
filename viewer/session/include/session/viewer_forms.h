#pragma once
// The viewer's windows as far as the program-wide code reaches into them: the main window
// with its public variables, the result status window and the three view windows. Each is
// created and loaded at its first use.

#include <string>

#include "runtime/basic.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/graph.h"
#include "ui/grid.h"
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
};

class TimeSlotDispWindow : public GraphViewWindow {
public:
    TimeSlotDispWindow() : GraphViewWindow("TimeSlotDisp") {}
};

class TimeSlotTabFormWindow : public ui::Window {
public:
    TimeSlotTabFormWindow();

    ui::Frame MainFrame{*this, "MainFrame"};
    ui::Label Label3{*this, "Label3", &MainFrame};
    ui::Label NumberOfSamples{*this, "NumberOfSamples", &MainFrame};
    ui::Grid TimeSlots{*this, "TimeSlots", &MainFrame};
};

extern ui::DefaultForm<MDIMainWindow> MDIMain;
extern ui::DefaultForm<StatusFormWindow> StatusForm;
extern ui::DefaultForm<ScopeDispWindow> ScopeDisp;
extern ui::DefaultForm<TimeSlotDispWindow> TimeSlotDisp;
extern ui::DefaultForm<TimeSlotTabFormWindow> TimeSlotTabForm;

// The viewer's colour scheme (0xBBGGRR): blue windows and frames, cyan grids with teal
// headers. Colours the main window and the view windows, loading any not yet loaded.
void InitDisplayColors();

}  // namespace sentavo
