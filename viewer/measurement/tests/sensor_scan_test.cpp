// The sensor scan: device-list reading, placement and matching of sensors, simulation mode
// and its edges, and the settings written back before entries are cleared or dropped.

#include "main_fixture.h"

#include <cstring>

#include "settings/ini_io.h"
#include "measurement/sensor_scan.h"
#include "settings/sensor_settings.h"

namespace {

using windowstest::CellColor;
using windowstest::MainWindowTest;
using namespace sentavo;

// The value of one key as the file holds it ("" when missing).
std::string IniValueOf(const std::string& file, const std::string& section, const std::string& key)
{
    // The string form is asked for, so the tests compare a mode as text, "4" and not 4.
    return std::get<std::string>(IniReadValue(file, section, key, std::string("<missing>"), std::string()));
}

// A model outside the table gets the fallback id 0x004. The lower-case spelling, the trailing
// space and the empty name all end there, so a near match counts as no match. The ids are compared
// character by character: CWY-W5 must give "0x0b", and "0x00b" would fail although it is the same
// number.
TEST(ModelTable, GivesEachModelItsProductId)
{
    struct Case {
        const char* model;
        const char* id;
    };
    const Case cases[] = {
        {"QPX-W63", "0x003"}, {"QPX-W83", "0x016"}, {"QPX-W86", "0x018"}, {"QPX-W30", "0x021"},
        {"QPX-W40", "0x00c"}, {"QPX-W65", "0x013"}, {"QPX-W67", "0x014"}, {"QPX-W69", "0x015"},
        {"QPX-W25", "0x023"}, {"QPX-W72", "0x02c"}, {"QPX-W74", "0x02d"}, {"QPX-W32", "0x02e"},
        {"QPX-W35", "0x02f"}, {"QPX-W84", "0x017"}, {"QPX-W89", "0x019"}, {"CWY-W5", "0x0b"},
        {"CWY-W54", "0x01a"},
        // Exact, case-sensitive matches only.
        {"qpx-w83", "0x004"}, {"QPX-W83 ", "0x004"}, {"", "0x004"}, {"QPX-W99", "0x004"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ProductIdOfModel(c.model), c.id) << c.model;
}

// Follows one sensor from the device list through its resource string and INI section to the setup
// window, the main window and the result grid.
TEST_F(MainWindowTest, OneSensorAtPositionZero)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
    // The file has to exist before StartUp, since the settings are read while the sensor is being
    // placed. The section is model, semicolon and serial number, with "_MODE" appended for this
    // group of settings.
    qpx_test::WriteBytes(IniFile(), "[QPX-W83;101_MODE]\r\nMode=3\r\n");
    StartUp();
    ASSERT_EQ(DeviceList.size(), 1u);
    // Built from the fixed USB prefix, the product id looked up for the model and the serial
    // number: QPX-W83 gives 0x016, then comes 101.
    EXPECT_EQ(DeviceList[0].ResourceString, "USB::0xb7a::0x016::101");
    // SensorCount is not the number of sensors found: a single sensor gives 8, while two give 2.
    // DeviceList and the caption tell how many were found.
    EXPECT_EQ(SensorCount, 8);
    EXPECT_FALSE(SimulationMode);
    EXPECT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x016::101");
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 3);
    EXPECT_TRUE(Entry(0).Present);
    // The simulator was given no name for this sensor, so the entry is called by its position
    // counted from 1.
    EXPECT_EQ(Entry(0).LogicalName, "1");
    EXPECT_FALSE(Entry(1).Present);
    MDIMainWindow& main = *MDIMain;
    EXPECT_EQ(main.ConSensors.Caption(), "1 sensor connected");
    EXPECT_EQ(main.ConSensors.ForeColor(), 0x00FF00u);
    EXPECT_TRUE(SetupForm->ActionFrame.Enabled());
    // Just the file name is looked for in the source, so the test does not depend on the folder
    // the pictures are loaded from.
    EXPECT_NE(SetupForm->SensorZero.Image().source.find("zeroSensPic.png"), std::string::npos);
    EXPECT_NE(SetupForm->SensInfo.Image().source.find("sensInfoPic.png"), std::string::npos);
    ASSERT_EQ(SetupForm->SensSelect.ListCount(), 1);
    EXPECT_EQ(SetupForm->SensSelect.List(0), "1");

    // The first timer tick marks the present sensor selected.
    EXPECT_FALSE(Entry(0).Selected);
    // StartUp has already scanned and placed the sensor, but selecting it is left to the tick,
    // which also switches ScanMarksSelected off.
    Tick();
    EXPECT_TRUE(Entry(0).Selected);
    EXPECT_FALSE(ScanMarksSelected);
    // Entry n is shown in grid row n + 1, so entry 0 is in row 1.
    EXPECT_EQ(ResultGrid().TextMatrix(1, 0), "1");
    EXPECT_EQ(CellColor(ResultGrid(), 1, 0), 0x00FF00u);
}

// A simulator item is model, serial number and an optional name, split by colons. QPX-W99 is not
// in the model table, yet it is placed like any other sensor, with the fallback id 0x004.
TEST_F(MainWindowTest, TwoNamedSensorsAndOddModels)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("CWY-W5:101:Power A,QPX-W99:7"), 0);
    StartUp();
    Tick();
    EXPECT_EQ(SensorCount, 2);
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "2 sensors connected");
    EXPECT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x0b::101");
    EXPECT_EQ(Entry(0).LogicalName, "Power A");
    EXPECT_EQ(Entry(1).ResourceString, "USB::0xb7a::0x004::7");
    EXPECT_EQ(Entry(1).IniSection, "QPX-W99;7");
    EXPECT_EQ(Entry(1).LogicalName, "2");
    // A rename on the device reaches the entry at the next tick.
    ASSERT_EQ(sim().qpxsim_Rename(1, "Probe B"), 0);
    // The resource string and the section do not contain the name, so a rename changes what is
    // displayed and leaves the sensor's settings where they are.
    Tick();
    EXPECT_EQ(Entry(1).LogicalName, "Probe B");
    EXPECT_EQ(ResultGrid().TextMatrix(2, 0), "Probe B");
    ASSERT_EQ(SetupForm->SensSelect.ListCount(), 2);
}

// The leading comma leaves position 0 empty. That alone decides for simulation mode: the sensor
// waiting at position 1 does not prevent it.
TEST_F(MainWindowTest, EmptyFirstPositionMeansSimulationMode)
{
    ASSERT_EQ(sim().qpxsim_SetSensors(",QPX-W83:101"), 0);
    StartUp();
    EXPECT_TRUE(SimulationMode);
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "Simulation Mode");
    EXPECT_EQ(Entry(0).LogicalName, "SensSim1");
    EXPECT_EQ(Entry(1).LogicalName, "SensSim2");
}

// Position 1 of the list is the gap and the second sensor stands at position 2, but it is matched
// to entry 1, the first free one. The gap still counts towards SensorCount, which gives 3 for two
// real sensors.
TEST_F(MainWindowTest, AGapBelowALaterSensorMatchesTheFreeEntries)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,,QPX-W30:7"), 0);
    StartUp();
    EXPECT_EQ(SensorCount, 3);
    EXPECT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x016::101");
    EXPECT_EQ(Entry(1).ResourceString, "USB::0xb7a::0x021::7");
    // Entry 2 has no resource string, as the gap has none: it counts as present.
    EXPECT_TRUE(Entry(2).Present);
    // Model and serial number are both empty here, so just the separator is left of the section
    // name.
    EXPECT_EQ(Entry(2).IniSection, ";");
    EXPECT_EQ(Entry(2).LogicalName, "3");
}

TEST_F(MainWindowTest, UnterminatedDeviceTextsAreTakenWhole)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101:Power A"), 0);
    sim().qpxsim_SetUnterminatedTexts(1);
    StartUp();
    EXPECT_FALSE(SimulationMode);
    EXPECT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x016::101");
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    EXPECT_EQ(Entry(0).LogicalName, "Power A");
}

TEST_F(MainWindowTest, FullLengthTextWithoutNulIsKeptWhole)
{
    // A device list of our own: a serial number of all 128 characters, no NUL and no fill.
    static const std::string serial(QPX_DEVICE_TEXT, 'S');
    platform::sensordriver::DeviceListFunctions table{};
    table.QpxLockDeviceList = [] () -> std::int32_t { return 0; };
    table.QpxGetDeviceListLength = [](std::int32_t* n) -> std::int32_t { *n = 1; return 0; };
    table.QpxGetDeviceInfo = [](std::int32_t, char* name, char* model, char* sn, std::int32_t* present) -> std::int32_t {
        // Eight bytes are the seven characters of the model and its NUL, so the model ends
        // normally and the serial number is the one text without an end mark.
        std::memcpy(model, "QPX-W83", 8);
        // Fills the buffer to its last byte. A reader that looked for a NUL instead of stopping at
        // QPX_DEVICE_TEXT would run past the end.
        std::memcpy(sn, serial.data(), QPX_DEVICE_TEXT);
        name[0] = '\0';
        *present = 1;
        return 0;
    };
    table.QpxCloseDriver = [] () -> std::int32_t { return 0; };
    UseDeviceListTable(&table);
    StartUp();
    EXPECT_EQ(Entry(0).ResourceString, "USB::0xb7a::0x016::" + serial);
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;" + serial);
}

TEST_F(MainWindowTest, FailingDeviceListEndsTheTickSilently)
{
    StartUp();
    platform::sensordriver::DeviceListFunctions failing{};
    // Throwing from the first call of a scan ends it before anything has been read from the list.
    failing.QpxLockDeviceList = [] () -> std::int32_t { throw std::runtime_error("gone"); };
    UseDeviceListTable(&failing);
    // A marker: no sensor is set, so a tick that got as far as naming the entries would put the
    // simulated name back.
    Entry(0).LogicalName = "kept";
    Tick();
    EXPECT_EQ(Entry(0).LogicalName, "kept");
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
    // A table too short for the sensor count fails inside the tick, not the program.
    UseDeviceListTable(nullptr);
    // Makes the entry table shorter than the scan expects, so the failure comes from the program's
    // own data and not from the driver.
    Sensors.resize(1);
    Tick();
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

// The sensor is plugged in after StartUp found none, so each tick has something new to find. The
// two flags are raised one at a time, which shows that either is enough to hold the scan back.
TEST_F(MainWindowTest, NoRescanWhileARunOrPushIsActive)
{
    StartUp();
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
    for (bool* flag : {&MDIMain->MeasurementRunning, &ConfigPushActive}) {
        *flag = true;
        // Empties the call log, so that what is taken after the tick is the tick's own. An empty
        // log then means that the driver was not even asked.
        TakeCalls();
        Tick();
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_TRUE(SimulationMode);
        EXPECT_EQ(MDIMain->ConSensors.Caption(), "Simulation Mode");
        *flag = false;
    }
    // With both flags down again, one tick is enough to find the waiting sensor and leave
    // simulation mode.
    Tick();
    EXPECT_FALSE(SimulationMode);
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
}

TEST_F(MainWindowTest, UnpluggedSensorKeepsItsSectionInSimulationAndWritesItLater)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
    StartUp();
    Tick();
    // Changed in memory alone, so the file can hold this 4 later only if a scan writes it back.
    Entry(0).Settings.Modes.Mode = 4;
    ASSERT_EQ(sim().qpxsim_Unplug(0), 0);
    Tick();
    EXPECT_TRUE(SimulationMode);
    // Gone sensors write back first (the matching runs on the previous list): here the tick
    // goes straight to simulation mode, so the entry keeps section and settings.
    EXPECT_EQ(Entry(0).LogicalName, "SensSim1");
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 4);

    ASSERT_EQ(sim().qpxsim_Plug(0, "QPX-W83", "101", ""), 0);
    // This tick has to write the old entry before it places the sensor. In the other order, the
    // placement would read the section without the new mode and the 4 would be lost.
    Tick();
    EXPECT_FALSE(SimulationMode);
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W83;101_MODE", "Mode"), "4");
    // The sensor reads its own section again when it is placed.
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 4);
    EXPECT_EQ(Entry(0).LogicalName, "1");
}

TEST_F(MainWindowTest, SensorPlacedWhereASimulatedOneStoodReadsItsOwnSettings)
{
    // The two modes differ to show which section was read: 4 belongs to the first simulated
    // sensor, 2 to the real one that takes over its entry.
    qpx_test::WriteBytes(IniFile(), "[SENS1_MODE]\r\nMode=4\r\n[QPX-W83;101_MODE]\r\nMode=2\r\n");
    StartUp();
    ASSERT_EQ(Entry(0).Settings.Modes.Mode, 4);
    ASSERT_EQ(sim().qpxsim_Plug(0, "QPX-W83", "101", ""), 0);
    Tick();
    // The simulated entries went to their (empty) sections, were cleared and count as absent.
    EXPECT_EQ(IniValueOf(IniFile(), "_MODE", "Mode"), "4");
    EXPECT_FALSE(Entry(1).Present);
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 2);
    // Marked selected in the same tick.
    EXPECT_TRUE(Entry(0).Selected);
}

TEST_F(MainWindowTest, DroppedEntriesWriteTheirSettingsFirst)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,QPX-W30:7"), 0);
    StartUp();
    Tick();
    ASSERT_EQ(Entry(1).IniSection, "QPX-W30;7");
    // Differs from what the file holds, so finding 3 there proves the write took place before the
    // entry was dropped.
    Entry(1).Settings.Modes.Mode = 3;
    ASSERT_EQ(sim().qpxsim_Unplug(1), 0);
    Tick();
    // The table shrank to the one sensor found: entry 1 went, its settings were kept.
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W30;7_MODE", "Mode"), "3");
    // Entry 1 can still be looked at after the drop, but it is blank: not present and without a
    // section.
    EXPECT_FALSE(Entry(1).Present);
    EXPECT_EQ(Entry(1).IniSection, "");
    // One sensor is left, so the count goes from 2 to 8, the same value as when starting with one
    // sensor.
    EXPECT_EQ(SensorCount, 8);
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "1 sensor connected");
    ASSERT_EQ(SetupForm->SensSelect.ListCount(), 1);

    // Plugged in again, it reads what it wrote.
    ASSERT_EQ(sim().qpxsim_Plug(1, "QPX-W30", "7", ""), 0);
    Tick();
    EXPECT_EQ(Entry(1).IniSection, "QPX-W30;7");
    EXPECT_EQ(Entry(1).Settings.Modes.Mode, 3);
}

TEST_F(MainWindowTest, VanishedSensorFreesItsPlaceAndTheOthersAreReplaced)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,QPX-W30:7,QPX-W63:55"), 0);
    StartUp();
    Tick();
    // Three different modes, so settings that end up in a neighbour's section or entry are
    // noticed.
    Entry(0).Settings.Modes.Mode = 1;
    Entry(1).Settings.Modes.Mode = 2;
    Entry(2).Settings.Modes.Mode = 4;
    ASSERT_EQ(sim().qpxsim_Unplug(1), 0);
    Tick();
    // Every sensor's settings went to its own section.
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W83;101_MODE", "Mode"), "1");
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W30;7_MODE", "Mode"), "2");
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W63;55_MODE", "Mode"), "4");
    // The file is checked after the first tick and the placement after this second one. QPX-W63
    // moves from entry 2 to entry 1 and must bring its mode 4 along, not take over the 2 that
    // stood there.
    Tick();
    // Placed again in device-list order, each with its own settings.
    EXPECT_EQ(Entry(0).IniSection, "QPX-W83;101");
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 1);
    EXPECT_EQ(Entry(1).IniSection, "QPX-W63;55");
    EXPECT_EQ(Entry(1).Settings.Modes.Mode, 4);
    // The emptied position 1 lies below a sensor and is counted, so the caption says 3 with two
    // sensors left.
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "3 sensors connected");
}

TEST_F(MainWindowTest, SimulationClearsEntriesAboveTheTwoAfterWritingThem)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,QPX-W30:7,QPX-W63:55"), 0);
    StartUp();
    Tick();
    Entry(2).Settings.Modes.Mode = 3;
    // All sensors go at once. Simulation uses entries 0 and 1, so entry 2 is the one that has to
    // be written and then cleared.
    ASSERT_EQ(sim().qpxsim_SetSensors(""), 0);
    Tick();
    EXPECT_TRUE(SimulationMode);
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W63;55_MODE", "Mode"), "3");
    EXPECT_FALSE(Entry(2).Present);
    EXPECT_EQ(Entry(2).ResourceString, "");
    EXPECT_EQ(ScopeMin.size(), 3u);
}

TEST_F(MainWindowTest, UnwritableIniGivesOneMessageNamingTheFile)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,QPX-W30:7"), 0);
    // The folder is not created, so writing Sentavo.INI in it fails. The path is set before
    // StartUp, so it holds for the whole test.
    runtime::App().Path = dir_.File("missing-folder");
    StartUp();
    Tick();
    ASSERT_EQ(sim().qpxsim_Unplug(1), 0);
    Tick();
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find(dir_.File("missing-folder") + "/Sentavo.INI"), std::string::npos);
    ASSERT_EQ(sim().qpxsim_Plug(1, "QPX-W30", "7", ""), 0);
    Tick();
    // A second sensor goes and its settings cannot be written either, but the message count must
    // stay at one: a scan on a timer would otherwise bring up box after box.
    ASSERT_EQ(sim().qpxsim_Unplug(0), 0);
    Tick();
    EXPECT_EQ(dialogs_->messageBoxes.size(), 1u);
}

// The four calls are the lock, the length and the info for positions 0 and 1, so two positions are
// queried although no sensor is set. Closing the driver is not part of a tick.
TEST_F(MainWindowTest, EmptyListIsReadAsTwoPositions)
{
    StartUp();
    TakeCalls();
    Tick();
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 4u);
    // rfind with start position 0 matches at the beginning or not at all, so this is a starts-with
    // test that leaves the arguments open.
    EXPECT_EQ(calls[0].rfind("QpxLockDeviceList(", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("QpxGetDeviceListLength(", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2].rfind("QpxGetDeviceInfo(0", 0), 0u) << calls[2];
    EXPECT_EQ(calls[3].rfind("QpxGetDeviceInfo(1", 0), 0u) << calls[3];
    // Two positions were queried, but the stored list has one element, and the range vectors below
    // have three.
    EXPECT_EQ(DeviceList.size(), 1u);
    EXPECT_EQ(ScopeMin, (std::vector<double>{-65, -65, -65}));
    EXPECT_EQ(TimeMax, (std::vector<double>{5, 5, 5}));
}

}  // namespace
