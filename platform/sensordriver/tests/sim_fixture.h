#pragma once
// Loads the simulated driver, device-list and control libraries by name, as the viewer does,
// and runs every test on a virtual clock from a clean simulation.

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qpxtest {

using platform::sensordriver::DeviceListLibrary;
using platform::sensordriver::DriverLibrary;
using platform::sensordriver::SimulationControl;

inline DriverLibrary& Driver()
{
    static DriverLibrary library;
    return library;
}
inline DeviceListLibrary& Devices()
{
    static DeviceListLibrary library;
    return library;
}
inline SimulationControl& Sim()
{
    static SimulationControl library;
    return library;
}

class SimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Sim().IsLoaded()) {
            ASSERT_TRUE(Sim().Load()) << Sim().Error();
        }
        if (!Driver().IsLoaded()) {
            ASSERT_TRUE(Driver().Load()) << Driver().Error();
        }
        if (!Devices().IsLoaded()) {
            ASSERT_TRUE(Devices().Load()) << Devices().Error();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(Driver().IsLoaded() && Devices().IsLoaded() && Sim().IsLoaded());
        // The reset keeps the clock source: the driver was handed the process clock when it
        // was loaded, so the virtual clock below drives its timing.
        Sim()->qpxsim_Reset();
        Sim()->qpxsim_SetSensors("QPX-W83:101:Power A,QPX-W30:7,QPX-W63:55");
    }

    const platform::sensordriver::DriverFunctions& d() const { return Driver().Get(); }
    const platform::sensordriver::SimulationFunctions& sim() const { return Sim().Get(); }

    std::int32_t Open(const char* resource = "USB::0xb7a::0x016::101")
    {
        std::int32_t vi = -1;
        const std::int32_t status = d().tvqpxz_init(resource, 1, 1, &vi);
        EXPECT_EQ(status, TVQPXZ_SUCCESS) << Message(0, status);
        return vi;
    }

    std::string Message(std::int32_t vi, std::int32_t status) const
    {
        char buffer[TVQPXZ_TEXT_BUFFER];
        buffer[0] = '\0';
        d().tvqpxz_error_message(vi, status, buffer);
        return buffer;
    }

    double Setting(std::int32_t vi, std::int32_t channel, const char* function, int argument = 0) const
    {
        double value = -12345;
        EXPECT_EQ(sim().qpxsim_GetSetting(vi, channel, function, argument, &value), 0) << function;
        return value;
    }

    bool Complete(std::int32_t vi, std::int32_t channel) const
    {
        std::int16_t flag = -1;
        EXPECT_EQ(d().tvqpxz_chan_isMeasurementComplete(vi, channel, &flag), TVQPXZ_SUCCESS);
        EXPECT_TRUE(flag == 0 || flag == 1);
        return flag == 1;
    }

    platform::VirtualClock clock_{100000};
    platform::ScopedClock scoped_{clock_};
};

}  // namespace qpxtest
