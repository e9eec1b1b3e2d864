#pragma once
// Tests of the settings window on a table of three sensors: entry 0 a diode sensor, entry 1 a
// free position, entry 2 a thermal sensor; the registry in the test's folder.

#include "main_fixture.h"

#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "win/registry.h"

namespace windowstest {

class SetupWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        win::SetRegistryStorePath(dir_.File("registry"));
        sentavo::SensorCount = 3;
        sentavo::Sensors.assign(3, sentavo::SensorEntry{});
        for (std::size_t i = 0; i < 3; ++i)
            sentavo::ExchangeSensorSettings(Entry(i).Settings, "", "", sentavo::kIniReset);
        Entry(0).Present = true;
        Entry(0).LogicalName = "Diode";
        Entry(0).IniSection = "QPX-W63;4711";
        Entry(2).Present = true;
        Entry(2).LogicalName = "Thermal";
        Entry(2).IniSection = "QPX-W83;101";
        sentavo::CurrentSensor = 0;
    }

    void TearDown() override
    {
        win::SetRegistryStorePath("");
        MainWindowTest::TearDown();
    }

    static sentavo::SetupFormWindow& Form() { return *sentavo::SetupForm; }
};

}  // namespace windowstest
