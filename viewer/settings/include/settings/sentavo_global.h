#pragma once
// Program-wide state of the viewer: the sensor table and the variables more than one window
// or module needs. Everything starts zero, empty or False; the start-up gives the first
// values. Single-threaded: only the user-interface thread touches any of it.

#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "runtime/basic.h"
#include "trace/debug_if.h"
#include "formula/math_parser.h"
#include "settings/sensor_settings.h"

namespace sentavo {

// Statistics of one time slot of the time-slot table.
struct SlotStatistics {
    bool Restart = false;          // the statistics start anew
    std::vector<double> Samples;   // the slot's 30 most recent readings
    double Power = 0;              // latest power, dBm
    double Mean = 0;
    double Sigma = 0;
    double StatWork1 = 0;          // working values of the table's statistics
    double StatWork2 = 0;
    // Ring position 0-29 of the next reading, -1 = not set up; in Scope mode the sample count
    // of the slot mean held in Mean.
    Integer Count = 0;
    double Max = 0;                // dBm
    double Min = 0;                // dBm
};

// One sensor position of the table `Sensors`; its index is the driver channel - 1. A value-
// initialised entry (the table grown) is all empty, zero or False, its settings included.
struct SensorEntry {
    std::string ResourceString;   // "USB::0xb7a::<product>::<serial>", simulated "QPX-W63;"...
    bool Present = false;
    bool Opened = false;
    bool Selected = false;
    bool TimeSlotDataNew = false;
    bool ScopeDataNew = false;
    bool SlotTableDataNew = false;
    std::string LogicalName;
    std::string IniSection;       // model + ";" + serial number
    Long MeasPending = 0;
    Integer ActivityCount = 0;
    double LastReading = 0;       // W
    std::vector<double> Trace;    // W
    std::vector<double> History;  // ring of the last 30 single readings
    Integer HistoryIndex = 0;
    bool HistoryFull = false;
    std::vector<SlotStatistics> SlotStats;
    bool SlotTableState = false;
    Long AverageCount = 0;
    bool SettingsModified = false;
    SensorSettings Settings;
    std::string StatusText;
    bool TriggerNow = false;
    Integer TimeSlotViewState = 0;
    Integer ScopeViewState = 0;
};

struct DeviceListEntry {
    std::string ResourceString;
    std::string Model;
    std::string SerialNumber;
    std::string Name;
};

struct ReadingBuffer {
    std::array<double, 2> Values{};  // (0) W, (1) dBm
};

inline constexpr std::size_t kHistoryLength = 30;
inline constexpr std::size_t kSlotSamples = 30;

// ---- the variables of the global module ----
extern Long RecordIntervalSeconds;
extern bool RecordFormLoaded;
extern bool RecordPending;
extern Integer SensorCount;
extern std::string IniFileName;
extern platform::Stopwatch RateStopwatch;
extern double RateElapsedMs;
extern Long RateCycleCount;
extern std::vector<ReadingBuffer> Readings;
extern Integer CurrentSensor;
extern Long InstrumentHandle;
extern std::vector<SensorEntry> Sensors;
extern bool SimulationMode;
extern std::vector<DeviceListEntry> DeviceList;
extern std::vector<MathParser> Formulas;
extern bool TimeSlotInUse;
extern bool ScopeInUse;
extern bool ScanMarksSelected;
extern bool StopRequested;
extern bool SessionClosed;  // no driver session open; True at start and after every close
extern bool ScopeModeChanged;
extern bool TimeSlotModeChanged;
extern std::vector<bool> ScopeAutoScale;
extern std::vector<bool> TimeAutoScale;
extern std::vector<double> ScopeMin;
extern std::vector<double> ScopeMax;
extern std::vector<double> TimeMin;
extern std::vector<double> TimeMax;
extern bool ScopeZoomed;
extern bool InitFailed;
extern Integer ScopeSensor;
extern Integer TimeSlotSensor;
extern bool SettingsDirty;
extern bool ScopePointsOverLimit;
extern bool StatusMessageShown;
extern bool ZeroRecoveryArmed;  // never set counts as disarmed
extern bool ConfigPushActive;
extern bool SensorTableShrunk;
// The user has been told once that the settings file cannot be written.
extern bool IniWriteFailureReported;
// A zeroing, self test or information read is running: its event pumps must not start a
// run or a second command, nor let the scan re-read the table under it.
extern bool SensorCommandActive;
// Cursor roles of the scope and time-slot graphs, rebuilt on every redraw; -1 = role absent.
extern Integer ScopeMarkerCount;
extern Integer TrigCursorIndex;
extern Integer ExclStartCursorIndex;
extern Integer ExclStopCursorIndex;
extern Integer FirstSlotCursorIndex;
extern Integer TimeSlotMarkerCount;
extern Integer TimeSlotTrigCursorIndex;

// Gives entry index the result arrays of its measurement mode: Timeslot gets TSlotCount fresh
// slot statistics, ContAv and Burst an empty 30-reading history; the other modes keep theirs.
// An index outside the table throws std::out_of_range.
void ResizeSensorArrays(Integer index);

// Puts every variable above back to its starting value (program start, and between tests).
void ResetSentavoGlobal();

}  // namespace sentavo
