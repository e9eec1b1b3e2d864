// The settings record's defaults and its five INI sections: round trips under every kind of
// section prefix, the key order of a fresh file, and files edited by hand.

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "settings/sensor_settings.h"
#include "qpx_test/temp_folder.h"

namespace sentavo {
namespace {

using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// A field of the record under test with the value it should hold; Booleans count as 1 and 0.
struct FieldValue {
    // Accepts any numeric or Boolean field and widens it to double, so one list can mix all field
    // types.
    template <class T>
    FieldValue(const char* name, T got, double want) : name(name), got(static_cast<double>(got)), want(want)
    {
    }
    const char* name;
    double got;
    double want;
};

// Uses EXPECT, so one run reports every wrong field by its name instead of stopping at the first.
void ExpectFields(std::initializer_list<FieldValue> fields)
{
    for (const FieldValue& f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;
}

// The default column, field by field.
void ExpectDefaults(const SensorSettings& s)
{
    const SensorModes& m = s.Modes;
    const SensorAveraging& a = s.Averaging;
    const SensorTrigger& t = s.Trigger;
    const SensorCorrection& c = s.Correction;
    const SensorAdvanced& v = s.Advanced;
    // 53 rows: the 52 stored keys and ContMeas. This list repeats the defaults instead of taking
    // them from the key tables, so a changed default fails here until both places agree.
    ExpectFields({
        {"Modes.Mode", m.Mode, 0}, {"Modes.ContAVAper", m.ContAVAper, 0.1},
        {"Modes.ContAvSmooth", m.ContAvSmooth, true}, {"Modes.BuffAVBuffer", m.BuffAVBuffer, 100},
        {"Modes.BurstAVDropTol", m.BurstAVDropTol, 0.0001}, {"Modes.TSlotCount", m.TSlotCount, 8},
        {"Modes.TSlotWidth", m.TSlotWidth, 0.001}, {"Modes.TSlotGraph", m.TSlotGraph, true},
        {"Modes.TSlotTable", m.TSlotTable, true}, {"Modes.TSlotExclStart", m.TSlotExclStart, 0},
        {"Modes.TSlotExclStop", m.TSlotExclStop, 0}, {"Modes.TSlotExclDispInSlot", m.TSlotExclDispInSlot, 0},
        {"Modes.ScopePoints", m.ScopePoints, 312}, {"Modes.ScopeTime", m.ScopeTime, 0.01},
        {"Modes.ScopeOffset", m.ScopeOffset, 0}, {"Modes.ScopeRealtime", m.ScopeRealtime, false},
        {"Modes.ScopeAVGEnable", m.ScopeAVGEnable, true}, {"Modes.ScopeAvgMode", m.ScopeAvgMode, 0},
        {"Modes.ScopeAVGNormVal", m.ScopeAVGNormVal, 3}, {"Modes.ScopeAVGSNVal", m.ScopeAVGSNVal, 0.1},
        {"Modes.ScopeAVGManCount", m.ScopeAVGManCount, 4}, {"Modes.ScopeAVGMaxSetTime", m.ScopeAVGMaxSetTime, 4},
        {"Modes.ScopeAVGMoving", m.ScopeAVGMoving, true},
        {"Averaging.Enable", a.Enable, true}, {"Averaging.Mode", a.Mode, 0}, {"Averaging.NormVal", a.NormVal, 3},
        {"Averaging.SNVal", a.SNVal, 0.1}, {"Averaging.ManCount", a.ManCount, 4},
        {"Averaging.MaxSetTime", a.MaxSetTime, 4}, {"Averaging.SlotNum", a.SlotNum, 4},
        {"Averaging.Moving", a.Moving, true},
        {"Trigger.Mode", t.Mode, 3}, {"Trigger.Slope", t.Slope, 0}, {"Trigger.Count", t.Count, 1},
        {"Trigger.Delay", t.Delay, 0}, {"Trigger.level", t.level, -30}, {"Trigger.Hyster", t.Hyster, 0},
        {"Trigger.HoldOff", t.HoldOff, 0},
        {"Correction.Freq", c.Freq, false}, {"Correction.FreqVal", c.FreqVal, 50000000},
        {"Correction.Offset", c.Offset, false}, {"Correction.OffsetVal", c.OffsetVal, 0},
        {"Correction.Gamma", c.Gamma, false}, {"Correction.GammaAmp", c.GammaAmp, 1},
        {"Correction.GammaPha", c.GammaPha, 0}, {"Correction.Duty", c.Duty, false},
        {"Correction.DutyVal", c.DutyVal, 1}, {"Correction.SParaCor", c.SParaCor, false},
        {"Advanced.RangeAuto", v.RangeAuto, true}, {"Advanced.RangeCross", v.RangeCross, 0},
        {"Advanced.RangePath", v.RangePath, 2}, {"Advanced.FreqHigh", v.FreqHigh, true},
        {"Advanced.ContMeas", v.ContMeas, false},
    });
}

// Every field away from its default and from zero (Booleans flipped from their defaults).
SensorSettings Unusual()
{
    // The braces fill members in declaration order, which is not quite the key order:
    // TSlotExclDispInSlot, here -1, follows the two exclusion times, while its key comes before
    // theirs. Swapping members of the same type in the struct would silently shift these values.
    SensorSettings s;
    s.Modes = {4,     0.25, false, 1000, 2.5e-5, 3,    0.0125, false, false, 1e-4, 2e-4, -1,
               1024,  0.02, -1e-3, true, false,  2,    1.5,    0.05,  16,    2.25, false};
    s.Averaging = {false, 2, 0.5, 0.02, 64, 10, 7, false};
    s.Trigger = {1, 1, 25, 1.5e-6, -17.75, 0.5, 0.001};
    s.Correction = {true, 2.4e9, true, -1.5, true, 0.3, -45.5, true, 0.125, true};
    // ContMeas is set, so the tests can see that each direction clears it.
    s.Advanced = {false, -12.5, 0, false, true};
    return s;
}

// A fresh folder per test; the INI file appears with the first write.
class SettingsFile : public ::testing::Test {
protected:
    TempFolder dir;
    std::string file = dir.File("Sentavo.INI");
};

// Keeps two states apart: a new record is all zero, and only a reset or a read fills in the
// defaults.
TEST_F(SettingsFile, ResetGivesTheDefaultsAndAFreshRecordIsZero)
{
    SensorSettings zero{};
    EXPECT_EQ(zero.Modes.TSlotCount, 0);
    EXPECT_EQ(zero.Trigger.level, 0);
    EXPECT_FALSE(zero.Modes.ContAvSmooth);
    EXPECT_EQ(zero, SensorSettings{});

    SensorSettings s = Unusual();
    // Directions are passed as numbers in these tests: 0 resets, 1 reads and 2 writes.
    ExchangeSensorSettings(s, file, "SENS1", 0);
    ExpectDefaults(s);
    EXPECT_NE(s, zero);
}

TEST_F(SettingsFile, MissingFileReadsAsDefaults)
{
    // Starts from unusual values, so a field that the read skipped would keep its old value and be
    // reported.
    SensorSettings s = Unusual();
    ExchangeSensorSettings(s, dir.File("absent.ini"), "SENS3", 1);
    ExpectDefaults(s);
}

TEST_F(SettingsFile, RoundTripOf52KeysUnderEveryPrefixKind)
{
    // The second prefix contains a hyphen and a semicolon, which must reach the section name
    // unchanged and be found again on reading.
    for (const char* prefix : {"SENS1", "QPX-W83;101", "Sensor"}) {
        SensorSettings written = Unusual();
        ExchangeSensorSettings(written, file, prefix, 2);
        EXPECT_FALSE(written.Advanced.ContMeas) << prefix;  // writing clears it

        SensorSettings read{};
        // Set beforehand to prove that reading clears the switch as well, rather than leaving it
        // alone.
        read.Advanced.ContMeas = true;
        ExchangeSensorSettings(read, file, prefix, 1);
        SensorSettings expected = Unusual();
        // The only field allowed to differ after the round trip.
        expected.Advanced.ContMeas = false;
        EXPECT_EQ(read, expected) << prefix;
    }
    // three records side by side, none disturbing the others
    const std::string text = ReadBytes(file);
    // One section from each of the three records, all in the same file.
    for (const char* section : {"[SENS1_MODE]", "[QPX-W83;101_ADVA]", "[Sensor_TRIG]"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // ContMeas must not appear in any section, since a stored switch would outlast the session.
    EXPECT_EQ(text.find("ContMeas"), std::string::npos);
}

TEST_F(SettingsFile, DoublesKeepFifteenDigits)
{
    SensorSettings s{};
    // Fills the other fields with defaults first, so only the three fields below are special.
    ExchangeSensorSettings(s, file, "P", 0);
    // Exactly 15 significant digits, so the text holds the whole value and the comparison can be
    // exact.
    s.Modes.ContAVAper = 0.123456789012345;
    s.Correction.FreqVal = 1.23456789012345e10;
    s.Trigger.level = -1.0 / 3;
    ExchangeSensorSettings(s, file, "P", 2);
    SensorSettings r{};
    ExchangeSensorSettings(r, file, "P", 1);
    EXPECT_EQ(r.Modes.ContAVAper, 0.123456789012345);
    EXPECT_EQ(r.Correction.FreqVal, 1.23456789012345e10);
    // One third needs more than 15 digits. It is written as -.333333333333333 and comes back about
    // 3.3e-16 off, within the tolerance.
    EXPECT_NEAR(r.Trigger.level, -1.0 / 3, 1e-15);
}

// Splits text into lines without their endings and drops blank ones, so the comparison does not
// depend on spacing between sections.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline stops at the line feed and leaves the carriage return of a Windows line ending
        // behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST_F(SettingsFile, FreshFileListsKeysInRecordOrder)
{
    SensorSettings s{};
    ExchangeSensorSettings(s, file, "Sensor", 0);
    // Written straight after the reset, so the file shows the defaults in written form: Booleans
    // as 1 and 0, and 0.1 as .1.
    ExchangeSensorSettings(s, file, "Sensor", 2);
    // The full file in order, five headings and 52 keys. Reordering a key table, renaming a key or
    // changing a default breaks this comparison.
    const std::vector<std::string> expected = {
        "[Sensor_MODE]",
        "Mode=0", "ContAVAper=.1", "ContAvSmooth=1", "BuffAVBuffer=100", "BurstAVDropTol=.0001",
        "TSlotCount=8", "TSlotWidth=.001", "TSlotGraph=1", "TSlotTable=1", "TSlotExclDispInSlot=0",
        "TSlotExclStart=0", "TSlotExclStop=0", "ScopePoints=312", "ScopeTime=.01", "ScopeOffset=0",
        "ScopeRealtime=0", "ScopeAVGEnable=1", "ScopeAvgMode=0", "ScopeAVGNormVal=3",
        "ScopeAVGSNVal=.1", "ScopeAVGManCount=4", "ScopeAVGMaxSetTime=4", "ScopeAVGMoving=1",
        "[Sensor_AVER]",
        "Enable=1", "Mode=0", "NormVal=3", "SNVal=.1", "ManCount=4", "MaxSetTime=4", "SlotNum=4",
        "Moving=1",
        "[Sensor_TRIG]",
        "Mode=3", "Slope=0", "Count=1", "Delay=0", "level=-30", "Hyster=0", "HoldOff=0",
        "[Sensor_CORR]",
        "Freq=0", "FreqVal=50000000", "Offset=0", "OffsetVal=0", "Gamma=0", "GammaAmp=1",
        "GammaPha=0", "Duty=0", "DutyVal=1", "SParaCor=0",
        "[Sensor_ADVA]",
        "RangeAuto=1", "RangeCross=0", "RangePath=2", "FreqHigh=1",
    };
    EXPECT_EQ(Lines(ReadBytes(file)), expected);
}

TEST_F(SettingsFile, HandEditedFileWithMissingEmptyAndMisfitKeys)
{
    // One file with every kind of irregular entry; each remark beside a line gives the rule it
    // triggers.
    WriteBytes(file,
               "[S_MODE]\r\n"
               "Mode=2.6\r\n"              // rounds to 3
               "ContAvSmooth=\r\n"         // empty: False, not the default
               "BuffAVBuffer=100000\r\n"   // too big for 16 bits: default
               "TSlotCount=\r\n"           // empty: 0
               "ScopeAVGManCount=3e9\r\n"  // too big for 32 bits: default
               "ScopePoints=500\r\n"       // read after the misfits
               "TSlotGraph=wahr\r\n"
               "[s_aver]\r\n"              // section names match in any case
               "Enable=wahr\r\n"
               "Moving=No\r\n"
               "[S_TRIG]\r\n"
               "Level=-12.5\r\n"           // key names too
               "Count=2.5\r\n"             // half to even
               "[S_CORR]\r\n"
               "Freq=TRUE\r\n"
               "FreqVal=1,5E9\r\n"         // a comma ends the number
               "[S_ADVA]\r\n"
               "ContMeas=1\r\n"            // never read
               "RangeAuto=0\r\n");
    // The starting values differ from both the file and the defaults, so a field the read passes
    // over shows up.
    SensorSettings s = Unusual();
    ExchangeSensorSettings(s, file, "S", 1);
    EXPECT_EQ(s.Modes.Mode, 3);
    // Contrast with the absent keys checked further down: an empty entry is an answer of its own,
    // False or 0, and does not fall back to the default.
    EXPECT_FALSE(s.Modes.ContAvSmooth);
    EXPECT_EQ(s.Modes.BuffAVBuffer, 100);
    EXPECT_EQ(s.Modes.TSlotCount, 0);
    EXPECT_EQ(s.Modes.ScopeAVGManCount, 4);
    // A misfit affects only its own key; the ones after it are read as usual.
    EXPECT_EQ(s.Modes.ScopePoints, 500);
    EXPECT_TRUE(s.Modes.TSlotGraph);
    // Found although the section is spelled [s_aver] in the file.
    EXPECT_TRUE(s.Averaging.Enable);
    EXPECT_FALSE(s.Averaging.Moving);
    EXPECT_EQ(s.Trigger.level, -12.5);
    // 2.5 goes to the even neighbour 2, while 2.6 above went to 3.
    EXPECT_EQ(s.Trigger.Count, 2);
    EXPECT_TRUE(s.Correction.Freq);
    // Reading 1,5E9 stops at the comma, so the exponent behind it is lost too and 1 remains.
    EXPECT_EQ(s.Correction.FreqVal, 1);
    // Neither the 1 in the file nor the True set beforehand survives the read.
    EXPECT_FALSE(s.Advanced.ContMeas);
    EXPECT_FALSE(s.Advanced.RangeAuto);
    // keys that are absent read as their defaults
    EXPECT_EQ(s.Modes.ContAVAper, 0.1);
    // The sections were present but lacked these keys, so defaults are filled in key by key, not
    // section by section.
    EXPECT_EQ(s.Averaging.SlotNum, 4);
    EXPECT_EQ(s.Trigger.Mode, 3);
    EXPECT_EQ(s.Advanced.RangePath, 2);
    EXPECT_TRUE(s.Advanced.FreqHigh);

    // writing back keeps the program's spelling of an existing key and adds the missing ones
    ExchangeSensorSettings(s, file, "S", 2);
    const std::string text = ReadBytes(file);
    // The key table spells this name "level"; the existing line keeps its capital letter and only
    // its value is replaced.
    EXPECT_NE(text.find("Level=-12.5"), std::string::npos);
    // Absent from the edited file, so it was read as the default 0 and is now written out.
    EXPECT_NE(text.find("HoldOff=0"), std::string::npos);
    EXPECT_NE(text.find("ContMeas=1"), std::string::npos);  // left as the user wrote it
}

}  // namespace
}  // namespace sentavo
