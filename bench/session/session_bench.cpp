// The viewer's own cost of one configuration push, of one fetch cycle and of one whole
// measurement cycle (start, poll, fetch, result grid, formulas), per sensor, for 1 to 8 sensors,
// against a driver that answers every call at once (no library, no trace file).
#include <benchmark/benchmark.h>

#include <tuple>

#include "platform/clock.h"
#include "measurement/config_push.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace {

#define QPX_AT_ONCE(name, params, args)            \
    std::int32_t AtOnce_##name params              \
    {                                              \
        std::ignore = std::forward_as_tuple args;  \
        return 0;                                  \
    }
TVQPXZ_FUNCTIONS(QPX_AT_ONCE)
#undef QPX_AT_ONCE

std::int32_t Fetch(std::int32_t, std::int32_t, double* value)
{
    *value = 1.234e-3;
    return 0;
}

std::int32_t Count(std::int32_t, std::int32_t, std::int32_t* count)
{
    *count = 16;
    return 0;
}

std::int32_t FetchBuffer(std::int32_t, std::int32_t, std::int32_t capacity, double* values, std::int32_t* count)
{
    const std::int32_t n = capacity < 312 ? capacity : 312;
    for (std::int32_t i = 0; i < n; ++i)
        values[i] = 1e-3;
    *count = n;
    return 0;
}

std::int32_t Complete(std::int32_t, std::int32_t, std::int16_t* complete)
{
    *complete = 1;
    return 0;
}

// The whole-cycle benchmark's state: every cycle starts with one initiate, which counts an
// iteration; when the benchmark has enough, Stop ends the run after that cycle's first poll.
benchmark::State* cycleState = nullptr;

std::int32_t InitiateCycle(std::int32_t)
{
    if (cycleState && !cycleState->KeepRunning())
        sentavo::MDIMain->StopIt_Click();
    return 0;
}

platform::sensordriver::DriverFunctions AtOnceTable()
{
    platform::sensordriver::DriverFunctions table;
#define QPX_AT_ONCE_ENTRY(name, params, args) table.name = &AtOnce_##name;
    TVQPXZ_FUNCTIONS(QPX_AT_ONCE_ENTRY)
#undef QPX_AT_ONCE_ENTRY
    table.tvqpxz_meass_fetchMeasurement = &Fetch;
    table.tvqpxz_avg_getCount = &Count;
    table.tvqpxz_meass_fetchBufferMeasurement = &FetchBuffer;
    table.tvqpxz_chan_isMeasurementComplete = &Complete;
    table.tvqpxz_chans_initiate = &InitiateCycle;
    return table;
}

// n sensors with full settings records: even positions in ContAv, odd ones in Scope (or all
// in ContAv, so that both formulas have their readings).
class Setup {
public:
    explicit Setup(int n, bool allContAv = false)
    {
        sentavo::UseSensorDriverTable(&table_);
        sentavo::ResetSentavoGlobal();
        sentavo::InstrumentHandle = 1001;
        sentavo::Sensors.resize(static_cast<std::size_t>(n));
        sentavo::Readings.resize(static_cast<std::size_t>(n));
        sentavo::SensorCount = static_cast<sentavo::Integer>(n);
        for (int i = 0; i < n; ++i) {
            sentavo::SensorEntry& e = sentavo::Sensors[static_cast<std::size_t>(i)];
            e.LogicalName = "Sensor " + std::to_string(i + 1);
            sentavo::SensorSettings& s = e.Settings;
            s.Averaging = {true, 0, 3, 0.01, 16, 4, 1, false};
            s.Correction = {true, 1e9, true, 1.5, true, 0.1, 45, true, 50, true};
            s.Advanced = {true, -5, 1, true, false};
            s.Trigger = {3, 0, 1, 0.001, -30, 0.5, 0.002};
            s.Modes.Mode = i % 2 == 0 || allContAv ? sentavo::kModeContAv : sentavo::kModeScope;
            s.Modes.ContAVAper = 0.02;
            s.Modes.ScopePoints = 312;
            s.Modes.ScopeTime = 0.01;
            sentavo::ResizeSensorArrays(static_cast<sentavo::Integer>(i));
        }
        sentavo::MDIMain.Get();
    }
    ~Setup() { sentavo::UseSensorDriverTable(nullptr); }

private:
    platform::VirtualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
    platform::sensordriver::DriverFunctions table_ = AtOnceTable();
};

void ConfigurationPush(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Setup setup(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            sentavo::ApplySensorSettings(static_cast<sentavo::Integer>(i));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_sensor"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ConfigurationPush)->DenseRange(1, 8);

void FetchCycle(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Setup setup(n);
    sentavo::MDIMainWindow& main = *sentavo::MDIMain;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const auto s = static_cast<sentavo::Integer>(i);
            if (sentavo::Sensors[static_cast<std::size_t>(i)].Settings.Modes.Mode == sentavo::kModeContAv)
                main.GetSingleReading(s);
            else
                main.GetMultiReading(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_sensor"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FetchCycle)->DenseRange(1, 8);

// Whole measurement cycles of a run: each iteration is one cycle, from one initiate to the
// next, with the activity bar, the poll, the fetch, the result grid and both default formulas.
void MeasurementCycle(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Setup setup(n, true);
    sentavo::MDIMainWindow& main = *sentavo::MDIMain;
    sentavo::StatusForm->ResultGrid.SetRows(n + 1);
    sentavo::StatusForm->ResultGrid.SetCols(6);
    ui::Grid& formulas = main.CalcGrid;
    formulas.SetRows(3);
    formulas.SetCols(3);
    formulas.SetTextMatrix(1, 0, "DIFF");
    formulas.SetTextMatrix(1, 1, "ABS(X1dB-X2dB)");
    formulas.SetTextMatrix(2, 0, "SWR");
    formulas.SetTextMatrix(2, 1, "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))");
    sentavo::Formulas.assign(2, sentavo::MathParser{});
    sentavo::SessionClosed = true;
    for (sentavo::SensorEntry& e : sentavo::Sensors) {
        e.Present = true;
        e.Selected = true;
        e.ResourceString = "USB::0xb7a::0x016::" + e.LogicalName;
    }
    cycleState = &state;
    main.StartIt_Click();
    cycleState = nullptr;
    // Equal readings: no difference; one sensor alone leaves the formula without its second.
    if (formulas.TextMatrix(1, 2) != (n >= 2 ? "0.000" : "---"))
        state.SkipWithError("the formulas were not evaluated");
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_sensor"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MeasurementCycle)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
