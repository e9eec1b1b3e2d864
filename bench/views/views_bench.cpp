// The views' share of a measurement cycle: the scope window's update of one 1024-point trace
// (with and without the slot markers and means) and the time-slot table's update and refresh
// of 1024 slots, to set beside bench/session's fetch cycle.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/clock.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace {

using namespace sentavo;

struct Views {
    Views()
    {
        ResetSentavoGlobal();
        MDIMain->Show();
        Sensors.resize(1);
        SensorCount = 1;
        SensorEntry& e = Sensors[0];
        e.Present = e.Selected = true;
        e.LogicalName = "Pulse";
    }
    platform::VirtualClock clock{1000};
    platform::ScopedClock scoped{clock};
    ui::ScopedHeadlessLoop loop;
    ui::ScopedDialogs dialogs;
};

void ScopeUpdate(benchmark::State& state)
{
    Views views;
    SensorEntry& e = Sensors[0];
    SensorModes& m = e.Settings.Modes;
    m.Mode = kModeScope;
    m.ScopePoints = 1024;
    m.ScopeTime = 0.008;
    m.TSlotCount = 8;
    m.TSlotWidth = 0.001;
    e.Settings.Trigger.Mode = 4;
    e.Trace.resize(1024);
    for (std::size_t j = 0; j < e.Trace.size(); ++j)
        e.Trace[j] = 1e-3 * (1.5 + std::sin(static_cast<double>(j) / 40));
    ScopeDispWindow& scope = *ScopeDisp;
    scope.Show();
    scope.Scope_Sensorselect.AddItem("Pulse");
    scope.Scope_Sensorselect.SetListIndex(0);
    scope.ShowTSlotMarkers.SetValue(state.range(0) != 0 ? 1 : 0);
    scope.Scope_Sensorselect_Click();
    for (auto _ : state) {
        e.ScopeDataNew = true;
        scope.UpdateValues(0);
        scope.RescaleTScope();
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(ScopeUpdate)->ArgName("markers")->Arg(0)->Arg(1);

void SlotTableCycle(benchmark::State& state)
{
    Views views;
    SensorEntry& e = Sensors[0];
    e.Settings.Modes.Mode = kModeTimeslot;
    e.Settings.Modes.TSlotCount = 1024;
    ResizeSensorArrays(0);
    e.Trace.assign(1024, 1e-3);
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    slots.Show();
    slots.Timeslot_Sensorselect.AddItem("Pulse");
    slots.Timeslot_Sensorselect.SetListIndex(0);
    Integer index = 0;
    // Past the first 30 readings, so every update also computes the statistics.
    for (int i = 0; i < 31; ++i)
        TimeSlotTabForm->UpdateValues(index, e.Trace);
    for (auto _ : state) {
        e.TimeSlotDataNew = true;
        e.SlotTableDataNew = true;
        slots.UpdateValues(0);
        TimeSlotTabForm->UpdateValues(index, e.Trace);
        TimeSlotTabForm->RefreshValues(0);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(SlotTableCycle);

}  // namespace

BENCHMARK_MAIN();
