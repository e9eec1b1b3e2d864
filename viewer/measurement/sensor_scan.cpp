// Sensor discovery: the device list polled every 500 ms, and the viewer's simulation mode.
#include "measurement/sensor_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "driver/device_list.h"
#include "controls/flex_grid_macros.h"
#include "settings/ini_io.h"
#include "driver/sensor_driver.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "settings/settings_save.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

using FlexGridMacros::GridSetCell;

constexpr runtime::Long kCentre = 4;
// Every scan writes these limits afresh into the scope and time minimum and maximum arrays.
constexpr double kBoundMin = -65;
constexpr double kBoundMax = 5;

// Product ids by model, first match wins. The ids go into the resource string as written.
struct ModelId {
    const char* model;
    const char* productId;
};
constexpr ModelId kModelIds[] = {
    {"QPX-W63", "0x003"}, {"QPX-W83", "0x016"}, {"QPX-W86", "0x018"}, {"QPX-W30", "0x021"},
    {"QPX-W40", "0x00c"}, {"QPX-W65", "0x013"}, {"QPX-W67", "0x014"}, {"QPX-W69", "0x015"},
    {"QPX-W25", "0x023"}, {"QPX-W72", "0x02c"}, {"QPX-W74", "0x02d"}, {"QPX-W32", "0x02e"},
    {"QPX-W35", "0x02f"}, {"QPX-W84", "0x017"}, {"QPX-W89", "0x019"}, {"CWY-W5", "0x0b"},
    {"CWY-W54", "0x01a"},
};
constexpr const char* kOtherModelId = "0x004";

// The text of a device-list buffer: up to its first NUL; a buffer the library filled to the
// end without one is taken whole (less its blank fill), so the sensor is still found.
std::string BufferText(const std::array<char, QPX_DEVICE_TEXT>& buffer)
{
    return DriverBufferText(buffer.data(), buffer.size());
}

std::string Number(long n) { return std::to_string(n); }

SensorEntry& Entry(Integer i) { return Sensors.at(static_cast<std::size_t>(i)); }

// Empties an entry's identity. Present goes False too, so a sensor placed here later reads
// its own settings instead of keeping the last holder's.
void ClearEntry(SensorEntry& entry)
{
    entry.Selected = false;
    entry.Opened = false;
    entry.Present = false;
    entry.LogicalName.clear();
    entry.ResourceString.clear();
    entry.IniSection.clear();
}

void WriteOrReport(bool written)
{
    if (!written)
        ReportSettingsNotWritten();
}

// Writes back every present entry, then clears them all, so that the next tick places the
// sensors again in device-list order.
void ReleasePresentEntries()
{
    // Clearing wipes Present and IniSection, so the write has to come first.
    WriteOrReport(WritePresentSensorSettings());
    for (Integer i = 0; i < SensorCount; ++i) {
        SensorEntry& entry = Entry(i);
        if (entry.Present)
            ClearEntry(entry);
    }
}

// What one tick has found out. In CommonTail, changed redraws the grid and removed releases the
// remaining sensors; in SensorBranch, presenceChanged refreshes the sensor selector.
struct TickFlags {
    bool changed = false;
    bool removed = false;
    bool presenceChanged = false;
};

// Runs on each tick whose device list starts with an empty entry. The two simulated entries are
// set up on entering the mode, or again if entry 0 is no longer present; entries from index 2 up
// are cleared every time.
void SimulationBranch(MDIMainWindow& main, TickFlags& flags)
{
    main.ConSensors.SetCaption("Simulation Mode");
    main.ConSensors.SetForeColor(palette::kRed);
    SetActionButtons(false);

    if (!Entry(0).Present || !SimulationMode) {
        struct Simulated {
            const char* name;
            const char* resource;
        };
        const Simulated simulated[] = {{"SensSim1", "QPX-W63;"}, {"SensSim2", "QPX-W65;"}};
        for (Integer i = 0; i < 2; ++i) {
            SensorEntry& entry = Entry(i);
            entry.Selected = true;
            entry.Present = true;
            entry.Opened = false;
            entry.LogicalName = simulated[i].name;
            entry.ResourceString = simulated[i].resource;
        }
        main.UpdateSensSelect();
        SimulationMode = true;
        flags.changed = true;
        for (auto* bound : {&ScopeMin, &ScopeMax, &TimeMin, &TimeMax})
            bound->resize(3);
    }

    // Sensors that stood above the two simulated ones give their settings back first.
    std::vector<std::size_t> leaving;
    for (Integer i = 2; i < SensorCount; ++i)
        if (Entry(i).Present)
            leaving.push_back(static_cast<std::size_t>(i));
    WriteOrReport(WriteSensorSettingsOf(leaving));
    for (Integer i = 2; i < SensorCount; ++i) {
        SensorEntry& entry = Entry(i);
        const bool wasPresent = entry.Present;
        entry.Selected = false;
        entry.Present = false;
        entry.Opened = false;
        entry.LogicalName.clear();
        entry.ResourceString.clear();
        if (wasPresent) {
            main.UpdateSensSelect();
            flags.changed = true;
        }
    }
}

void PlaceNewSensors()
{
    // A sensor already in the table keeps its place; a new one takes the first entry with an empty
    // ResourceString. Only that string is set, so Present is still False and MatchEntries treats
    // the sensor as newly arrived. With no free entry the device is passed over for this tick.
    for (const DeviceListEntry& device : DeviceList) {
        if (device.ResourceString.empty())
            continue;
        bool placed = false;
        for (Integer i = 0; i < SensorCount && !placed; ++i)
            placed = Entry(i).ResourceString == device.ResourceString;
        if (placed)
            continue;
        for (Integer i = 0; i < SensorCount; ++i) {
            if (Entry(i).ResourceString.empty()) {
                Entry(i).ResourceString = device.ResourceString;
                break;
            }
        }
    }
}

void MatchEntries(TickFlags& flags)
{
    // Presence is proved afresh on each tick: it is dropped here and set again only if the device
    // list holds the entry's resource string. Comparing it with wasPresent then tells arrivals
    // from departures.
    for (Integer i = 0; i < SensorCount; ++i) {
        SensorEntry& entry = Entry(i);
        const bool wasPresent = entry.Present;
        entry.Present = false;
        for (const DeviceListEntry& device : DeviceList) {
            if (device.ResourceString != entry.ResourceString)
                continue;
            // Keyed by model and serial number, so the settings follow the sensor to whichever
            // entry it lands in. The read below needs this name.
            entry.IniSection = device.Model + ";" + device.SerialNumber;
            // Settings are read on arrival only; a read on each tick would overwrite changes held
            // in memory.
            if (!wasPresent) {
                ExchangeSensorSettings(entry.Settings, IniFileName, entry.IniSection, kIniRead);
                entry.ScopeDataNew = false;
                entry.TimeSlotDataNew = false;
                entry.SlotTableDataNew = false;
                flags.changed = true;
            }
            entry.Present = true;
            // Without a name of its own, the sensor is called by its position counted from 1, so
            // entry 0 becomes "1".
            if (!device.Name.empty()) {
                if (device.Name != entry.LogicalName) {
                    entry.LogicalName = device.Name;
                    flags.changed = true;
                }
            } else if (entry.LogicalName != Number(i + 1)) {
                entry.LogicalName = Number(i + 1);
                flags.changed = true;
            }
        }
        // A section name without presence means the sensor has gone. Its settings are written by
        // index, since Present is already False, and before ClearEntry wipes the section name.
        if (!entry.IniSection.empty() && !entry.Present) {
            WriteOrReport(WriteSensorSettingsOf({static_cast<std::size_t>(i)}));
            ClearEntry(entry);
            entry.SlotStats.assign(1, SlotStatistics{});
            ResizeSensorArrays(CurrentSensor);
            // Makes CommonTail release the other sensors too, so the next tick fills the table
            // from the top without a gap.
            flags.removed = true;
            flags.changed = true;
        }
        if (entry.Present != wasPresent)
            flags.presenceChanged = true;
    }
}

void SensorBranch(MDIMainWindow& main, TickFlags& flags)
{
    // This branch also runs during a measurement or a sensor command, when the buttons must stay
    // as they are.
    if (!main.MeasurementRunning && !SensorCommandActive)
        SetActionButtons(true);
    const std::size_t connected = DeviceList.size();
    main.ConSensors.SetCaption(Number(static_cast<long>(connected)) + " sensor" + (connected > 1 ? "s" : "") +
                               " connected");
    // On leaving simulation, the simulated entries must be out before PlaceNewSensors looks for
    // free ones. The flag then makes CommonTail select the real sensors.
    if (SimulationMode) {
        ReleasePresentEntries();
        ScanMarksSelected = true;
    }
    SimulationMode = false;
    main.ConSensors.SetForeColor(palette::kGreen);

    PlaceNewSensors();
    MatchEntries(flags);
    if (flags.presenceChanged)
        main.UpdateSensSelect();
}

void CommonTail(TickFlags& flags)
{
    if (ScanMarksSelected) {
        for (Integer i = 0; i < SensorCount; ++i)
            if (Entry(i).Present)
                Entry(i).Selected = true;
        ScanMarksSelected = false;
        flags.changed = true;
    }
    if (flags.changed || SensorTableShrunk) {
        ui::Grid& grid = StatusForm->ResultGrid;
        // The timer sizes the table to at least SensorCount + 1, so the inclusive end is in range.
        // Entry i goes to row i + 1: with SensorCount 8, rows 1 to 9 are written and row 0 is left
        // alone.
        for (Integer i = 0; i <= SensorCount; ++i) {
            const SensorEntry& entry = Entry(i);
            GridSetCell(grid, i + 1, 0, entry.LogicalName, kCentre, true, false, entry.Selected ? palette::kSelectedName : palette::kUnselectedName);
            if (!entry.Selected && !entry.Present)
                for (Integer col = 1; col <= 5; ++col)
                    GridSetCell(grid, i + 1, col, "", kCentre, false, false, palette::kEmptiedValue);
        }
        SensorTableShrunk = false;
    }
    // The next tick finds the released sensors as new arrivals and reads their settings back, so
    // without this write changes held only in memory would be lost.
    if (flags.removed) {
        WriteOrReport(WritePresentSensorSettings());
        for (Integer i = 0; i < SensorCount; ++i) {
            SensorEntry& entry = Entry(i);
            if (entry.Present) {
                ClearEntry(entry);
                ResizeSensorArrays(CurrentSensor);
            }
        }
    }
}

}  // namespace

// Whole strings are compared, so the earlier CWY-W5 row does not catch CWY-W54, which gives 0x01a.
const char* ProductIdOfModel(const std::string& model)
{
    for (const ModelId& row : kModelIds)
        if (model == row.model)
            return row.productId;
    return kOtherModelId;
}

// Rebuilds DeviceList from the driver and trims Sensors to the number of devices found. The result
// is true only if a trimmed entry was present, which tells the timer that the selector needs a
// refresh.
bool ScanSensorList()
{
    std::array<char, QPX_DEVICE_TEXT> name{};
    std::array<char, QPX_DEVICE_TEXT> model{};
    std::array<char, QPX_DEVICE_TEXT> serial{};

    // One empty entry stands for no sensor: if nothing is found, its empty ResourceString sends
    // the timer into SimulationBranch.
    DeviceList.assign(1, DeviceListEntry{});
    const platform::sensordriver::DeviceListFunctions& list = QpxControl2();
    list.QpxLockDeviceList();
    std::int32_t count = 0;
    list.QpxGetDeviceListLength(&count);
    // A length of zero still probes indexes 0 and 1, and gives the arrays below three elements.
    if (count == 0)
        count = 2;
    // A negative length is no list the library could mean.
    if (count < 0)
        throw std::out_of_range("device list length " + std::to_string(count));

    const std::size_t bounds = static_cast<std::size_t>(count) + 1;
    for (auto* flags : {&ScopeAutoScale, &TimeAutoScale})
        flags->resize(bounds);
    for (auto* bound : {&ScopeMin, &TimeMin})
        bound->assign(bounds, kBoundMin);
    for (auto* bound : {&ScopeMax, &TimeMax})
        bound->assign(bounds, kBoundMax);

    std::int32_t found = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        // Cleared for each device, so a shorter text cannot be followed by remains of the previous
        // one.
        name.fill('\0');
        model.fill('\0');
        serial.fill('\0');
        std::int32_t present = 0;
        list.QpxGetDeviceInfo(j, name.data(), model.data(), serial.data(), &present);
        if (present <= 0)
            continue;
        ++found;
        DeviceListEntry entry;
        entry.Model = BufferText(model);
        entry.SerialNumber = BufferText(serial);
        entry.Name = BufferText(name);
        // Model QPX-W65 with serial P1 gives USB::0xb7a::0x013::P1. Table entries are matched to
        // devices by this string.
        entry.ResourceString = std::string("USB::0xb7a::") + ProductIdOfModel(entry.Model) + "::" + entry.SerialNumber;
        // The driver's index is kept as the position: with devices 0 and 2 present, the list has
        // three entries and entry 1 stays empty.
        DeviceList.resize(static_cast<std::size_t>(j) + 1);
        DeviceList[static_cast<std::size_t>(j)] = std::move(entry);
    }

    // This also trims the spare entries that the timer adds back afterwards: one sensor leaves a
    // table of 9, which the next scan cuts to 1, and the grid is redrawn.
    if (found > 0 && Sensors.size() > static_cast<std::size_t>(found)) {
        // The entries dropped here give their settings back first.
        std::vector<std::size_t> dropped;
        for (std::size_t i = static_cast<std::size_t>(found); i < Sensors.size(); ++i)
            if (Sensors[i].Present)
                dropped.push_back(i);
        WriteOrReport(WriteSensorSettingsOf(dropped));
        Sensors.resize(static_cast<std::size_t>(found));
        SensorTableShrunk = true;
        return !dropped.empty();
    }
    return false;
}

// One tick rescans if nothing is running, sizes the tables, takes the simulation or the sensor
// branch and lets CommonTail draw the result. When the scan is skipped, the branches work on the
// last device list.
void MDIMainWindow::SensSearch_Timer()
{
    try {
        // A present sensor dropped from the table leaves the selector too.
        bool droppedPresent = false;
        if (!MeasurementRunning && !ConfigPushActive && !SensorCommandActive) {
            droppedPresent = ScanSensorList();
            const std::size_t upper = DeviceList.size() - 1;
            // A list of one entry, which may be the empty one, gives room for 8 sensors; a longer
            // list sets the count itself. Two devices give SensorCount 2 and a table of three
            // entries, the last one spare.
            SensorCount = upper != 0 ? static_cast<Integer>(upper + 1) : 8;
            const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(SensorCount), upper) + 1;
            Sensors.resize(size);
            Readings.resize(size);
        }
        TickFlags flags;
        // A dropped entry is no longer in the table, so MatchEntries cannot notice its departure.
        flags.presenceChanged = droppedPresent;
        if (DeviceList.empty() || DeviceList[0].ResourceString.empty()) {
            SimulationBranch(*this, flags);
            if (droppedPresent)
                UpdateSensSelect();
        }
        else {
            SensorBranch(*this, flags);
        }
        CommonTail(flags);
    } catch (const ui::QuitLoop&) {
        // Passed on explicitly, as the handler below would swallow it.
        throw;
    } catch (...) {
        // A failing tick ends here, without a message; the next one starts afresh.
    }
}

}  // namespace sentavo
