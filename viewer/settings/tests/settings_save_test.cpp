// Saving sensor settings rewrites the INI file once per save, with the bytes that writing the
// keys one at a time leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qpx_test/replace_hook.h"
#include "qpx_test/temp_folder.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "settings/settings_save.h"
#include "win/profile.h"

namespace sentavo {
namespace {

using qpx_test::ReadBytes;
using qpx_test::ReplaceProbe;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

struct Section {
    const char* suffix;
    std::vector<std::pair<const char*, const char*>> keys;  // in the order they are written
};

// A record at its defaults as the file holds it: 52 keys in five sections, no "ContMeas".
const std::vector<Section> kDefaultRecord = {
    {"_MODE",
     {{"Mode", "0"}, {"ContAVAper", ".1"}, {"ContAvSmooth", "1"}, {"BuffAVBuffer", "100"},
      {"BurstAVDropTol", ".0001"}, {"TSlotCount", "8"}, {"TSlotWidth", ".001"}, {"TSlotGraph", "1"},
      {"TSlotTable", "1"}, {"TSlotExclDispInSlot", "0"}, {"TSlotExclStart", "0"}, {"TSlotExclStop", "0"},
      {"ScopePoints", "312"}, {"ScopeTime", ".01"}, {"ScopeOffset", "0"}, {"ScopeRealtime", "0"},
      {"ScopeAVGEnable", "1"}, {"ScopeAvgMode", "0"}, {"ScopeAVGNormVal", "3"}, {"ScopeAVGSNVal", ".1"},
      {"ScopeAVGManCount", "4"}, {"ScopeAVGMaxSetTime", "4"}, {"ScopeAVGMoving", "1"}}},
    {"_AVER",
     {{"Enable", "1"}, {"Mode", "0"}, {"NormVal", "3"}, {"SNVal", ".1"}, {"ManCount", "4"}, {"MaxSetTime", "4"},
      {"SlotNum", "4"}, {"Moving", "1"}}},
    {"_TRIG",
     {{"Mode", "3"}, {"Slope", "0"}, {"Count", "1"}, {"Delay", "0"}, {"level", "-30"}, {"Hyster", "0"},
      {"HoldOff", "0"}}},
    {"_CORR",
     {{"Freq", "0"}, {"FreqVal", "50000000"}, {"Offset", "0"}, {"OffsetVal", "0"}, {"Gamma", "0"},
      {"GammaAmp", "1"}, {"GammaPha", "0"}, {"Duty", "0"}, {"DutyVal", "1"}, {"SParaCor", "0"}}},
    {"_ADVA", {{"RangeAuto", "1"}, {"RangeCross", "0"}, {"RangePath", "2"}, {"FreqHigh", "1"}}},
};

// The reference: the default record written key by key (no batch), with its trigger level
// replaced by level.
void WriteKeyByKey(const std::string& file, const std::string& prefix, const std::string& level = "-30")
{
    for (const Section& section : kDefaultRecord)
        for (const auto& [key, value] : section.keys)
            ASSERT_EQ(win::WritePrivateProfileString(prefix + section.suffix, key,
                                                     std::string(key) == "level" ? level : value, file),
                      win::TRUE);
}

SensorSettings Defaults(double level = -30)
{
    SensorSettings s;
    ExchangeSensorSettings(s, "", "", kIniReset);
    s.Trigger.level = level;
    return s;
}

// A file written by an older run and edited by hand: LF line ends, keys out of order, one
// changed value, a key the program never writes, and other programs' sections around it.
const std::string kEdited =
    "[Other]\nkeep=me\n"
    "[Sensor_TRIG]\nlevel=-12\nMode=3\n"
    "[Sensor_ADVA]\nContMeas=1\nRangeAuto=0\n"
    "; tail comment\n";

class SensorSave : public ::testing::TestWithParam<const char*> {};

TEST_P(SensorSave, OneSensorReplacesTheFileOnceWithTheKeyByKeyBytes)
{
    TempFolder dir;
    const std::string file = dir.File("Sentavo.INI");
    const std::string reference = dir.File("reference.ini");
    const std::string start = GetParam();
    if (!start.empty()) {
        WriteBytes(file, start);
        WriteBytes(reference, start);
    }
    WriteKeyByKey(reference, "Sensor");

    ReplaceProbe probe;
    SensorSettings s = Defaults();
    s.Advanced.ContMeas = true;
    ExchangeSensorSettings(s, file, "Sensor", kIniWrite);
    EXPECT_EQ(probe.Replacements(file), 1);
    EXPECT_EQ(ReadBytes(file), ReadBytes(reference));
    EXPECT_FALSE(s.Advanced.ContMeas);
}

INSTANTIATE_TEST_SUITE_P(Files, SensorSave, ::testing::Values("", kEdited.c_str()));

class ExitSave : public ::testing::Test {
protected:
    void SetUp() override { ResetSentavoGlobal(); }
    void TearDown() override { ResetSentavoGlobal(); }

    // Eight present sensors, each with its own trigger level, and a ninth position that is
    // not present (its settings must not be written).
    void EightSensors(const std::string& file)
    {
        IniFileName = file;
        SensorCount = 9;
        Sensors.assign(9, SensorEntry{});
        for (int i = 0; i < 8; ++i) {
            Sensors[i].Present = true;
            Sensors[i].IniSection = "QPX-W83;10" + std::to_string(i);
            Sensors[i].Settings = Defaults(-i);
        }
        Sensors[8].IniSection = "GONE";
        Sensors[8].Settings = Defaults();
    }
};

TEST_F(ExitSave, EightSensorsReplaceTheFileOnceWithTheKeyByKeyBytes)
{
    TempFolder dir;
    const std::string file = dir.File("Sentavo.INI");
    const std::string reference = dir.File("reference.ini");
    const std::string start = "[SENS1_MODE]\r\nMode=2\r\n[QPX-W83;103_TRIG]\r\nlevel=-99\r\n";
    WriteBytes(file, start);
    WriteBytes(reference, start);
    for (int i = 0; i < 8; ++i)
        WriteKeyByKey(reference, "QPX-W83;10" + std::to_string(i), std::to_string(-i));
    EightSensors(file);

    ReplaceProbe probe;
    const std::uint64_t reads = win::ProfileFileReads();
    EXPECT_TRUE(WritePresentSensorSettings());
    EXPECT_EQ(win::ProfileFileReads() - reads, 1u) << "the save read the file more than once";
    EXPECT_EQ(probe.Replacements(file), 1);
    EXPECT_EQ(ReadBytes(file), ReadBytes(reference));
    EXPECT_EQ(ReadBytes(file).find("GONE"), std::string::npos);
    EXPECT_TRUE(Sensors[3].Present);
    EXPECT_EQ(Sensors[3].IniSection, "QPX-W83;103");
}

TEST_F(ExitSave, FailedReplacementKeepsTheOldFileAndIsReportedOnce)
{
    TempFolder dir;
    const std::string file = dir.File("Sentavo.INI");
    WriteBytes(file, kEdited);
    EightSensors(file);

    ReplaceProbe probe;
    probe.FailAt(win::ReplaceStep::Flush, EIO);
    EXPECT_FALSE(WritePresentSensorSettings());
    EXPECT_EQ(probe.Replacements(file), 1);
    EXPECT_EQ(ReadBytes(file), kEdited);
}

TEST_F(ExitSave, ABatchAroundSeveralSavesJoinsThem)
{
    TempFolder dir;
    const std::string file = dir.File("Sentavo.INI");
    EightSensors(file);
    ReplaceProbe probe;
    {
        win::ProfileBatch outer(file);
        EXPECT_TRUE(WritePresentSensorSettings());
        SensorSettings s = Defaults();
        ExchangeSensorSettings(s, file, "Sensor", kIniWrite);
        EXPECT_EQ(probe.Replacements(file), 0);
        EXPECT_EQ(outer.Close(), win::TRUE);
    }
    EXPECT_EQ(probe.Replacements(file), 1);
    SensorSettings back;
    ExchangeSensorSettings(back, file, "QPX-W83;105", kIniRead);
    EXPECT_EQ(back, Defaults(-5));
}

}  // namespace
}  // namespace sentavo
