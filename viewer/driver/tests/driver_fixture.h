#pragma once
// Tests of the viewer's driver session against the simulated driver, loaded by name as the
// viewer loads it, on a virtual clock and a headless window loop with scripted dialogs. No
// window is made: the windows' own tests add them (window_driver_fixture.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "trace/debug_if.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "qpx_test/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace drivertest {

inline platform::sensordriver::SimulationControl& Sim()
{
    static platform::sensordriver::SimulationControl library;
    return library;
}

// Replaces every "{h}" by the handle.
inline std::string WithHandle(std::string text, std::int32_t handle)
{
    const std::string h = std::to_string(handle);
    for (std::size_t at = text.find("{h}"); at != std::string::npos; at = text.find("{h}", at + h.size()))
        text.replace(at, 3, h);
    return text;
}

class DriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Sim().IsLoaded()) {
            ASSERT_TRUE(Sim().Load()) << Sim().Error();
        }
        if (!sentavo::SensorDriverBound()) {
            ASSERT_TRUE(sentavo::BindSensorDriver()) << sentavo::SensorDriverError();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(sentavo::SensorDriverBound());
        sim().qpxsim_Reset();
        ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W30:101:Power A,QPX-W30:7,QPX-W63:55,QPX-W30:9"), 0);
        sentavo::ResetSentavoGlobal();
        sentavo::Sensors.resize(4);
        sentavo::Readings.resize(4);
        sentavo::SensorCount = 4;
        const char* resources[] = {"USB::0xb7a::0x021::101", "USB::0xb7a::0x021::7", "USB::0xb7a::0x003::55",
                                   "USB::0xb7a::0x021::9"};
        const char* names[] = {"S1", "S2", "S3", "S4"};
        for (std::size_t i = 0; i < 4; ++i) {
            sentavo::Sensors[i].ResourceString = resources[i];
            sentavo::Sensors[i].LogicalName = names[i];
            sentavo::Sensors[i].Selected = true;
            sentavo::Sensors[i].Present = true;
        }
        // Time passes only by the code's own sleeps.
        loop_->SetIdleJump(false);
        sentavo::DebugIf& trace = sentavo::DebugTrace();
        trace.DebugFileName(dir_.File("trace.txt"));
        trace.STAT(true);
        trace.TimeSamping(false);
        trace.DebugHeader("");
    }

    void TearDown() override
    {
        sentavo::DebugTrace().STAT(false);
        sentavo::DebugTrace().DebugHeader("");
        sim().qpxsim_ClearFaults();
    }

    const platform::sensordriver::SimulationFunctions& sim() const { return Sim().Get(); }
    const platform::sensordriver::DriverFunctions& d() const { return sentavo::Tvqpxz(); }

    // The trace lines written so far (and forgets them).
    std::vector<std::string> TakeTrace()
    {
        const std::string text = qpx_test::ReadBytes(dir_.File("trace.txt"));
        std::remove(dir_.File("trace.txt").c_str());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, at - start));
            start = at + 2;
        }
        EXPECT_EQ(start, text.size()) << "a trace line without CR LF";
        return lines;
    }

    // The driver calls made so far (and forgets them).
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls = Sim().Calls();
        sim().qpxsim_ClearCalls();
        return calls;
    }

    // Opens a session on sensor 0 directly at the driver and makes it the viewer's.
    std::int32_t OpenDirectly()
    {
        std::int32_t vi = 0;
        EXPECT_EQ(d().tvqpxz_init("USB::0xb7a::0x021::101", 1, 1, &vi), 0);
        sentavo::InstrumentHandle = vi;
        sim().qpxsim_ClearCalls();
        return vi;
    }

    void Inject(const char* function, std::int32_t channel, std::int32_t status, const char* message,
                std::int32_t times = 1)
    {
        ASSERT_EQ(sim().qpxsim_InjectFault(function, channel, status, message, times), 0);
    }

    qpx_test::TempFolder dir_;
    platform::VirtualClock clock_{50000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
};

}  // namespace drivertest
