#pragma once
// The main window started with simulated sensors attached, ready for a measurement run: each
// sensor measures on its own count of 1 ms samples with an immediate trigger, and a 1 ms
// ticker lets an idle event pump move the virtual clock on, as time passes for a real run.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "main_fixture.h"
#include "trace/debug_if.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"

namespace measurementtest {

inline constexpr std::int16_t kTriggerSingle = 0;
inline constexpr std::int16_t kTriggerImmediate = 3;
inline constexpr std::int16_t kAveragingManual = 2;

class RunTest : public windowstest::MainWindowTest {
protected:
    // The sensors attached for the test (QPX_SIM_SENSORS syntax).
    virtual std::string Attached() const { return "QPX-W83:101:Power A,QPX-W30:7"; }

    void SetUp() override
    {
        windowstest::MainWindowTest::SetUp();
        ASSERT_EQ(sim().qpxsim_SetSensors(Attached().c_str()), 0);
        StartUp("DEBUG");
        sentavo::ScanMarksSelected = false;
        sentavo::DebugTrace().TimeSamping(false);
        for (std::size_t i = 0; i < static_cast<std::size_t>(sentavo::SensorCount); ++i)
            if (Entry(i).Present)
                Measure(i, 1);
        loop_->SetIdleJump(true);
        ticker_ = loop_->StartTimer(1, [] {});
        TakeCalls();
        TakeTrace();
    }

    // Entry i takes part with count samples of 1 ms each, triggered at once.
    static void Measure(std::size_t i, std::int32_t count)
    {
        sentavo::SensorSettings& s = Entry(i).Settings;
        s.Modes.Mode = sentavo::kModeContAv;
        s.Averaging.Enable = true;
        s.Averaging.Mode = kAveragingManual;
        s.Averaging.ManCount = count;
        s.Trigger.Mode = kTriggerImmediate;
        Entry(i).Selected = true;
    }

    // Unplugs every sensor, so that the next scan switches to simulation mode, and lets both
    // table entries measure there.
    void EnterSimulationMode()
    {
        ASSERT_EQ(sim().qpxsim_SetSensors(""), 0);
        sentavo::MDIMain->SensSearch_Timer();
        Measure(0, 1);
        Measure(1, 1);
    }

    std::uint64_t Now() const { return clock_.NowMs(); }

    // What the start spends opening the selected sensors: 100 ms for each driver call.
    static std::uint64_t OpeningMs()
    {
        if (sentavo::SimulationMode)
            return 0;
        std::uint64_t ms = 0;
        for (const sentavo::SensorEntry& entry : sentavo::Sensors)
            ms += entry.Present && entry.Selected ? 100 : 0;
        return ms;
    }

    // Runs action inside the run's event pump ms after the first cycle of the next run starts.
    void After(std::uint64_t ms, std::function<void()> action, std::string label = {})
    {
        loop_->At(Now() + OpeningMs() + ms, std::move(action), std::move(label));
    }

    // Starts a run and presses Stop ms later; returns when the run is over.
    void RunFor(std::uint64_t ms)
    {
        After(ms, [] { sentavo::MDIMain->StopIt.UserClick(); }, "Stop");
        sentavo::MDIMain->StartIt_Click();
    }

    // The sensor driver's calls so far (device-list calls left out), and forgets them all.
    std::vector<std::string> TakeDriverCalls()
    {
        std::vector<std::string> calls = TakeCalls();
        std::erase_if(calls, [](const std::string& c) { return c.rfind("tvqpxz_", 0) != 0; });
        return calls;
    }

    static std::size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    // The trace lines written so far (and forgets them).
    std::vector<std::string> TakeTrace()
    {
        const std::string file = dir_.File("DebugSentavo.txt");
        const std::string text = qpx_test::ReadBytes(file);
        std::remove(file.c_str());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, at - start));
            start = at + 2;
        }
        return lines;
    }

    std::string Handle() const { return std::to_string(sentavo::InstrumentHandle); }

    ui::TimerId ticker_ = 0;
};

}  // namespace measurementtest
