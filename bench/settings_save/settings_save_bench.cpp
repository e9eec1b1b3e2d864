// Saving the settings of 1 and 8 sensors to the program INI file: key by key (one atomic file
// replacement per key, as every save did before batches), the same keys in one batch per save
// (as now), the exit's write-back itself, and reading the settings back for comparison. The file lives in $QPX_BENCH_DIR, else the current folder,
// so that flushing reaches a real disk (a /tmp in memory hides that cost).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "settings/settings_save.h"
#include "win/profile.h"

namespace {

struct Entry {
    std::string section;
    std::string key;
    std::string value;
};

// n present sensors with settings away from the defaults, saved once so that every key exists
// (the usual case at exit); returns the keys as the file holds them.
std::vector<Entry> Prepare(int n, const std::string& file)
{
    sentavo::ResetSentavoGlobal();
    sentavo::IniFileName = file;
    sentavo::SensorCount = static_cast<sentavo::Integer>(n);
    sentavo::Sensors.assign(static_cast<std::size_t>(n), sentavo::SensorEntry{});
    for (int i = 0; i < n; ++i) {
        sentavo::SensorEntry& e = sentavo::Sensors[static_cast<std::size_t>(i)];
        e.Present = true;
        e.IniSection = "QPX-W83;10" + std::to_string(i);
        sentavo::ExchangeSensorSettings(e.Settings, "", "", sentavo::kIniReset);
        e.Settings.Trigger.level = -17.5 - i;
        e.Settings.Correction.FreqVal = 2.4e9;
        e.Settings.Modes.Mode = i % 5;
    }
    sentavo::WritePresentSensorSettings();

    std::vector<Entry> entries;
    std::vector<char> list(1 << 16);
    const auto names = [&](const char* section) {
        std::vector<std::string> out;
        const win::DWORD length = win::GetPrivateProfileString(section, nullptr, "", list.data(),
                                                               static_cast<win::DWORD>(list.size()), file.c_str());
        for (std::size_t at = 0; at < length;) {
            out.emplace_back(list.data() + at);
            at += out.back().size() + 1;
        }
        return out;
    };
    for (const std::string& section : names(nullptr))
        for (const std::string& key : names(section.c_str()))
            entries.push_back({section, key, win::GetPrivateProfileString(section, key, "", file)});
    return entries;
}

// Every iteration changes every value (a file that already holds the values is left alone).
std::string Varied(const Entry& e, bool odd)
{
    return odd ? e.value + "0" : e.value;
}

void SaveKeyByKey(benchmark::State& state)
{
    const qpx_bench::Folder folder("settings_save_bench");
    const std::string file = folder.File("Sentavo.INI");
    const std::vector<Entry> entries = Prepare(static_cast<int>(state.range(0)), file);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        for (const Entry& e : entries)
            win::WritePrivateProfileString(e.section, e.key, Varied(e, odd), file);
    }
    state.counters["keys"] = static_cast<double>(entries.size());
}

void SaveBatched(benchmark::State& state)
{
    const qpx_bench::Folder folder("settings_save_bench");
    const std::string file = folder.File("Sentavo.INI");
    const std::vector<Entry> entries = Prepare(static_cast<int>(state.range(0)), file);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        win::ProfileBatch batch(file);
        for (const Entry& e : entries)
            win::WritePrivateProfileString(e.section, e.key, Varied(e, odd), file);
        batch.Close();
    }
    state.counters["keys"] = static_cast<double>(entries.size());
}

// The exit's write-back itself, each save changing one value per sensor.
void SaveSensors(benchmark::State& state)
{
    const qpx_bench::Folder folder("settings_save_bench");
    Prepare(static_cast<int>(state.range(0)), folder.File("Sentavo.INI"));
    for (auto _ : state) {
        for (sentavo::SensorEntry& e : sentavo::Sensors)
            e.Settings.Trigger.level = -e.Settings.Trigger.level;
        sentavo::WritePresentSensorSettings();
    }
}

void Read(benchmark::State& state)
{
    const qpx_bench::Folder folder("settings_save_bench");
    Prepare(static_cast<int>(state.range(0)), folder.File("Sentavo.INI"));
    for (auto _ : state)
        for (int i = 0; i < sentavo::SensorCount; ++i) {
            sentavo::SensorEntry& e = sentavo::Sensors[static_cast<std::size_t>(i)];
            sentavo::ExchangeSensorSettings(e.Settings, sentavo::IniFileName, e.IniSection, sentavo::kIniRead);
        }
}

BENCHMARK(SaveKeyByKey)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBatched)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveSensors)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
