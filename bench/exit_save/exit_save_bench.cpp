// The viewer's exit save into a Sentavo.INI of about 50 MB (the records of some 60,000 other
// sensors): its time and the peak memory of a process that does nothing else. Each case runs in
// a child process of its own, so that its peak is its own; the parent writes the file record by
// record and stays small. Cases: the records of the present sensors already in the file (the
// usual exit: every key replaced), and sensors seen for the first time (new sections at the
// end); "after start-up" reads the settings first, as the viewer's start does, so the parsed
// copy of the file is there when the save begins; its peak is the start-up's, so that case is held
// to the time only. The file lives in $QPX_BENCH_DIR, else the current folder. The goal: within
// 2 s, peak under 4 times the file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_folder.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "settings/settings_save.h"

namespace {

constexpr std::uintmax_t kFileBytes = 50'000'000;
constexpr double kGoalSeconds = 2.0;
constexpr double kGoalPeakPerFileByte = 4.0;
constexpr double kMegabyte = 1'000'000.0;
constexpr double kRssUnit = 1024.0;  // ru_maxrss counts kilobytes

std::string SectionOf(int n)
{
    return "QPX-W83;" + std::to_string(100000 + n);
}

// Settings away from the defaults, so that every key is in the file; round tells one save's
// values from the last.
sentavo::SensorSettings Edited(int n, int round)
{
    sentavo::SensorSettings s;
    sentavo::ExchangeSensorSettings(s, "", "", sentavo::kIniReset);
    s.Modes.Mode = n % 5;
    s.Trigger.level = -17.5 - n - round;
    s.Correction.FreqVal = 2.4e9 + n + round;
    return s;
}

// One sensor's record as the viewer writes it, under a section prefix to replace.
std::string RecordText(const std::string& scratch)
{
    std::filesystem::remove(scratch);
    sentavo::SensorSettings s = Edited(0, 0);
    sentavo::ExchangeSensorSettings(s, scratch, "@", sentavo::kIniWrite);
    std::ifstream in(scratch, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records of sensors 0, 1, ... until the file reaches kFileBytes; returns how many.
int WriteBigFile(const std::string& file, const std::string& scratch)
{
    const std::string pattern = RecordText(scratch);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::uintmax_t written = 0;
    int n = 0;
    for (; written < kFileBytes; ++n) {
        std::string record = pattern;
        for (std::size_t at = record.find("[@_"); at != std::string::npos; at = record.find("[@_", at))
            record.replace(at + 1, 1, SectionOf(n));
        out << record;
        written += record.size();
    }
    return n;
}

struct Case {
    const char* name;
    int sensors;
    bool inFile;      // their records are in the file
    bool afterStart;  // the start-up's reads come first
};

struct Result {
    double seconds = 0;
    long peakBeforeKb = 0;
};

// In the child: the exit save of the case's sensors, as MFileExit_Click calls it.
Result RunCase(const Case& c, const std::string& file, int records)
{
    sentavo::ResetSentavoGlobal();
    sentavo::IniFileName = file;
    sentavo::SensorCount = static_cast<sentavo::Integer>(c.sensors);
    sentavo::Sensors.assign(static_cast<std::size_t>(c.sensors), sentavo::SensorEntry{});
    for (int i = 0; i < c.sensors; ++i) {
        sentavo::SensorEntry& e = sentavo::Sensors[static_cast<std::size_t>(i)];
        // Present sensors spread over the file, or past its last record.
        const int n = c.inFile ? records / 2 + i * (records / (2 * c.sensors)) : records + i;
        e.Present = true;
        e.IniSection = SectionOf(n);
        if (c.afterStart)
            sentavo::ExchangeSensorSettings(e.Settings, file, e.IniSection, sentavo::kIniRead);
        e.Settings = Edited(n, 1);
    }
    Result result;
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    result.peakBeforeKb = usage.ru_maxrss;
    const auto start = std::chrono::steady_clock::now();
    if (!sentavo::WritePresentSensorSettings())
        ::_exit(2);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace

int main()
{
    const qpx_bench::Folder folder("exit_save_bench");
    const std::string file = folder.File("Sentavo.INI");
    const int records = WriteBigFile(file, folder.File("record.ini"));
    const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / kMegabyte;
    std::printf("Sentavo.INI: %.1f MB, %d sensor records\n", fileMb, records);

    const Case cases[] = {
        {"records in the file", 1, true, false},
        {"records in the file", 8, true, false},
        {"records in the file, after start-up", 8, true, true},
        {"new sensors", 8, false, false},
    };
    bool met = true;
    for (const Case& c : cases) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return 1;
        std::fflush(stdout);  // the child must not print the parent's lines again
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const Result result = RunCase(c, file, records);
            if (::write(pipeEnds[1], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
                ::_exit(3);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        Result result;
        const bool got = ::read(pipeEnds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::close(pipeEnds[0]);
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-36s %d sensors: failed\n", c.name, c.sensors);
            met = false;
            continue;
        }
        const double peakMb = static_cast<double>(usage.ru_maxrss) * kRssUnit / kMegabyte;
        const double beforeMb = static_cast<double>(result.peakBeforeKb) * kRssUnit / kMegabyte;
        const bool ok = result.seconds <= kGoalSeconds && (c.afterStart || peakMb < kGoalPeakPerFileByte * fileMb);
        met = met && ok;
        std::printf("%-36s %d sensors: %7.2f s, peak %6.0f MB (%.1fx the file; %.0f MB before the save)%s\n",
                    c.name, c.sensors, result.seconds, peakMb, peakMb / fileMb, beforeMb, ok ? "" : "  over the goal");
    }
    std::printf("goal (within %.0f s, peak under %.0fx the file): %s\n", kGoalSeconds, kGoalPeakPerFileByte,
                met ? "met" : "missed");
    return met ? 0 : 1;
}
