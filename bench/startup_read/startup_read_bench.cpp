// The viewer's start-up reading of its settings: the eight "SENS" records (52 keys each) read
// from a Sentavo.INI that also holds the records of other sensors (1240 of them make about 1 MB,
// 62000 about 50 MB). Cold: each round begins without a parsed copy of the file, as a start-up
// does (a write through the profile functions to another file drops the copies). Warm: later
// rounds, as the sensor scan's reads see them. Fresh: a cold round whose file was rewritten just
// before it, as when the viewer starts right after the file was saved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "bench_folder.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "win/profile.h"

namespace {

// Settings away from the defaults, so that every key is in the file.
sentavo::SensorSettings Edited(int n)
{
    sentavo::SensorSettings s;
    sentavo::ExchangeSensorSettings(s, "", "", sentavo::kIniReset);
    s.Modes.Mode = n % 5;
    s.Trigger.level = -17.5 - n;
    s.Correction.FreqVal = 2.4e9 + n;
    return s;
}

// One record as the viewer writes it, under the section prefix given.
std::string RecordText(const std::string& scratch, int n, const std::string& prefix)
{
    std::filesystem::remove(scratch);
    sentavo::SensorSettings s = Edited(n);
    sentavo::ExchangeSensorSettings(s, scratch, prefix, sentavo::kIniWrite);
    std::ifstream in(scratch, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records of other sensors first, then SENS1 to SENS8, so every key is looked for past
// the whole file; written once, then left still long enough for its copy to be kept.
std::string StartUpText(int otherSensors, const std::string& scratch)
{
    const std::string other = RecordText(scratch, 0, "@");
    std::string text;
    for (int i = 0; i < otherSensors; ++i) {
        std::string record = other;
        for (std::size_t at = record.find("[@_"); at != std::string::npos; at = record.find("[@_", at))
            record.replace(at + 1, 1, "QPX-W83;" + std::to_string(100000 + i));
        text += record;
    }
    for (int n = 1; n <= 8; ++n)
        text += RecordText(scratch, n, "SENS" + std::to_string(n));
    return text;
}

// Longer than a file must have been still before its copy is kept.
void LetFileSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void ReadStartUpRecords(const std::string& file)
{
    for (int n = 1; n <= 8; ++n)
        sentavo::ExchangeSensorSettings(sentavo::Sensors[static_cast<std::size_t>(n - 1)].Settings, file,
                                        "SENS" + std::to_string(n), sentavo::kIniRead);
}

void StartUpReads(benchmark::State& state)
{
    enum Round { kWarm, kCold, kFresh };
    const auto round = static_cast<Round>(state.range(0));
    const int otherSensors = static_cast<int>(state.range(1));
    const qpx_bench::Folder folder("startup_read_bench");
    const std::string file = folder.File("Sentavo.INI");
    const std::string other = folder.File("other.ini");
    sentavo::ResetSentavoGlobal();
    sentavo::Sensors.assign(8, sentavo::SensorEntry{});
    const std::string text = StartUpText(otherSensors, folder.File("record.ini"));
    std::ofstream(file, std::ios::binary) << text;
    LetFileSettle();
    bool odd = false;
    for (auto _ : state) {
        if (round != kWarm) {
            state.PauseTiming();
            if (round == kFresh)
                std::ofstream(file, std::ios::binary) << text;
            odd = !odd;
            win::WritePrivateProfileString("A", "k", odd ? "1" : "2", other);
            state.ResumeTiming();
        }
        ReadStartUpRecords(file);
    }
    if (sentavo::Sensors[7].Settings.Trigger.level != -25.5)
        state.SkipWithError("the records did not read back");
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["keys"] = 8 * 52;
}

BENCHMARK(StartUpReads)
    ->ArgNames({"round", "others"})  // round: 0 warm, 1 cold, 2 fresh
    ->Args({1, 1240})
    ->Args({0, 1240})
    ->Unit(benchmark::kMillisecond);
// A round of the large file takes seconds; a few show the spread.
BENCHMARK(StartUpReads)
    ->ArgNames({"round", "others"})
    ->Args({1, 62000})
    ->Args({2, 62000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
