/*
 * Defines the state shared across the program and returns it to its start values. The start values
 * stand twice, in the definitions and in the reset function, and the two lists must stay in step.
 * The sensor table is the central piece: each entry carries its settings and its result arrays,
 * and the resize function prepares those arrays for the mode the settings name. Mode and slot
 * count must therefore be set before it is called.
 */
#include "settings/sentavo_global.h"

#include <stdexcept>

namespace sentavo {

Long RecordIntervalSeconds = 0;
bool RecordFormLoaded = false;
bool RecordPending = false;
// Kept apart from Sensors.size(), so the two can differ; the code that saves all sensors uses the
// smaller.
Integer SensorCount = 0;
std::string IniFileName;
platform::Stopwatch RateStopwatch;
double RateElapsedMs = 0;
Long RateCycleCount = 0;
std::vector<ReadingBuffer> Readings;
Integer CurrentSensor = 0;
Long InstrumentHandle = 0;
std::vector<SensorEntry> Sensors;
bool SimulationMode = false;
std::vector<DeviceListEntry> DeviceList;
std::vector<MathParser> Formulas;
bool TimeSlotInUse = false;
bool ScopeInUse = false;
bool ScanMarksSelected = false;
bool StopRequested = false;
// The one flag here that starts as true.
bool SessionClosed = true;
bool ScopeModeChanged = false;
bool TimeSlotModeChanged = false;
std::vector<bool> ScopeAutoScale;
std::vector<bool> TimeAutoScale;
std::vector<double> ScopeMin;
std::vector<double> ScopeMax;
std::vector<double> TimeMin;
std::vector<double> TimeMax;
bool ScopeZoomed = false;
bool InitFailed = false;
Integer ScopeSensor = 0;
Integer TimeSlotSensor = 0;
bool SettingsDirty = false;
bool ScopePointsOverLimit = false;
bool StatusMessageShown = false;
bool ZeroRecoveryArmed = false;
bool ConfigPushActive = false;
bool SensorTableShrunk = false;
// Set with the first save warning and cleared only by the reset in this file, so later failures
// stay quiet.
bool IniWriteFailureReported = false;
bool SensorCommandActive = false;
Integer ScopeMarkerCount = 0;
// Cursor indexes start at -1, which no element can have, while marker counts start at 0.
Integer TrigCursorIndex = -1;
Integer ExclStartCursorIndex = -1;
Integer ExclStopCursorIndex = -1;
Integer FirstSlotCursorIndex = -1;
Integer TimeSlotMarkerCount = 0;
Integer TimeSlotTrigCursorIndex = -1;

// Works on the arrays inside one entry; the table itself keeps its size, so references to entries
// stay valid. Arrays that belong to another mode are left as they are.
void ResizeSensorArrays(Integer index)
{
    // With two entries, 0 and 1 pass while 2 and -1 throw before anything is changed.
    if (index < 0 || static_cast<std::size_t>(index) >= Sensors.size())
        throw std::out_of_range("sensor index " + std::to_string(index) + " outside the table");
    SensorEntry& entry = Sensors[static_cast<std::size_t>(index)];
    switch (entry.Settings.Modes.Mode) {
    case kModeTimeslot: {
        const int n = entry.Settings.Modes.TSlotCount;
        entry.SlotTableState = false;
        // assign replaces every slot, where resize would keep the old figures of the first ones. A
        // count of zero or less gives no slots; cast directly, -1 would ask for an enormous
        // vector.
        entry.SlotStats.assign(n > 0 ? static_cast<std::size_t>(n) : 0, SlotStatistics{});
        for (SlotStatistics& slot : entry.SlotStats) {
            slot.Samples.assign(kSlotSamples, 0.0);
            slot.Mean = 0;
            slot.Sigma = 0;
            slot.StatWork1 = 0;
            slot.StatWork2 = 0;
            slot.Restart = true;
            // Tells that the slot's ring of samples is not set up yet, which 0 would not.
            slot.Count = -1;
        }
        break;
    }
    case kModeContAv:
    case kModeBurst:
        // The history has its full length at once, filled with zeros, so its size says nothing
        // about how much was measured; the index and the full flag below carry that.
        entry.History.assign(kHistoryLength, 0.0);
        entry.HistoryIndex = -1;
        entry.HistoryFull = false;
        break;
    // Buffered and scope modes, and any unknown value, keep their arrays untouched.
    default:
        break;
    }
}

// Every variable defined above has its line here. One that is forgotten keeps its old value and
// leaks from one test into the next, as the tests rely on this call before and after each case.
void ResetSentavoGlobal()
{
    RecordIntervalSeconds = 0;
    RecordFormLoaded = false;
    RecordPending = false;
    SensorCount = 0;
    IniFileName.clear();
    RateStopwatch.Restart();
    RateElapsedMs = 0;
    RateCycleCount = 0;
    Readings.clear();
    CurrentSensor = 0;
    InstrumentHandle = 0;
    // Destroys the entries with their arrays; references into the table must not be used
    // afterwards.
    Sensors.clear();
    SimulationMode = false;
    DeviceList.clear();
    Formulas.clear();
    TimeSlotInUse = false;
    ScopeInUse = false;
    ScanMarksSelected = false;
    StopRequested = false;
    SessionClosed = true;
    ScopeModeChanged = false;
    TimeSlotModeChanged = false;
    ScopeAutoScale.clear();
    TimeAutoScale.clear();
    ScopeMin.clear();
    ScopeMax.clear();
    TimeMin.clear();
    TimeMax.clear();
    ScopeZoomed = false;
    InitFailed = false;
    ScopeSensor = 0;
    TimeSlotSensor = 0;
    SettingsDirty = false;
    ScopePointsOverLimit = false;
    StatusMessageShown = false;
    ZeroRecoveryArmed = false;
    ConfigPushActive = false;
    SensorTableShrunk = false;
    IniWriteFailureReported = false;
    SensorCommandActive = false;
    ScopeMarkerCount = 0;
    TrigCursorIndex = -1;
    ExclStartCursorIndex = -1;
    ExclStopCursorIndex = -1;
    FirstSlotCursorIndex = -1;
    TimeSlotMarkerCount = 0;
    TimeSlotTrigCursorIndex = -1;
}

}  // namespace sentavo
