/*
 * Exchanges one sensor's settings between memory and an INI file through one list of IniExchange
 * calls, in which section, key, field and default stand side by side. The same list serves reading
 * and writing, since the caller's direction is passed on to the calls. The section prefix picks
 * the sensor, and each group of settings has its own section under it. A write is collected in a
 * batch that lasts until the function returns; other directions run without one.
 */
#include "session/sensor_settings.h"

#include <optional>
#include <string>

#include "session/ini_io.h"
#include "win/profile.h"

namespace sentavo {

// The prefix is all that tells one sensor's sections from another's, so two sensors given the same
// prefix would share all five sections and the later write would replace the earlier one.
void ExchangeSensorSettings(SensorSettings& settings, std::string_view fileName,
                            std::string_view sectionPrefix, Long direction)
{
    // 52 keys written one by one would rewrite the whole file 52 times; the batch writes it
    // once, with the same bytes. Its failure goes unreported, as a single write's would.
    std::optional<win::ProfileBatch> batch;
    // The optional stays empty unless writing. It is declared outside this test so that the batch
    // outlives every IniExchange call below; inside the if it would end before the first of them.
    if (direction == kIniWrite)
        batch.emplace(fileName);

    // A string_view cannot be joined to a literal with +, so one owned copy is made for the five
    // names. A prefix "S1" gives "S1_MODE", "S1_AVER" and so on.
    const std::string prefix(sectionPrefix);
    // The suffixes keep equal keys apart: "Mode" is a key in the _MODE, _AVER and _TRIG sections,
    // with a different field behind each.
    const std::string mode = prefix + "_MODE";
    const std::string aver = prefix + "_AVER";
    const std::string trig = prefix + "_TRIG";
    const std::string corr = prefix + "_CORR";
    const std::string adva = prefix + "_ADVA";

    // Integer and Long defaults are typed, so they are read as numbers and rounded in.
    const auto I = [](int v) { return IniValue(static_cast<Integer>(v)); };
    const auto L = [](long v) { return IniValue(static_cast<Long>(v)); };
    // The parameter type turns whole literals into floating defaults, so D(3) carries 3.0. With
    // I(3) the field would count as a whole number, and a stored 2.5 would lose its fraction.
    const auto D = [](double v) { return IniValue(v); };
    const auto B = [](bool v) { return IniValue(v); };

    SensorModes& m = settings.Modes;
    // The key strings are the file format. A key renamed here, even as part of renaming its field,
    // no longer finds the values saved under the old name.
    IniExchange(fileName, mode, "Mode", m.Mode, direction, L(0));
    IniExchange(fileName, mode, "ContAVAper", m.ContAVAper, direction, D(0.1));
    IniExchange(fileName, mode, "ContAvSmooth", m.ContAvSmooth, direction, B(true));
    IniExchange(fileName, mode, "BuffAVBuffer", m.BuffAVBuffer, direction, I(100));
    IniExchange(fileName, mode, "BurstAVDropTol", m.BurstAVDropTol, direction, D(0.0001));
    IniExchange(fileName, mode, "TSlotCount", m.TSlotCount, direction, I(8));
    IniExchange(fileName, mode, "TSlotWidth", m.TSlotWidth, direction, D(0.001));
    IniExchange(fileName, mode, "TSlotGraph", m.TSlotGraph, direction, B(true));
    IniExchange(fileName, mode, "TSlotTable", m.TSlotTable, direction, B(true));
    IniExchange(fileName, mode, "TSlotExclDispInSlot", m.TSlotExclDispInSlot, direction, I(0));
    IniExchange(fileName, mode, "TSlotExclStart", m.TSlotExclStart, direction, D(0));
    IniExchange(fileName, mode, "TSlotExclStop", m.TSlotExclStop, direction, D(0));
    IniExchange(fileName, mode, "ScopePoints", m.ScopePoints, direction, I(312));
    IniExchange(fileName, mode, "ScopeTime", m.ScopeTime, direction, D(0.01));
    IniExchange(fileName, mode, "ScopeOffset", m.ScopeOffset, direction, D(0));
    IniExchange(fileName, mode, "ScopeRealtime", m.ScopeRealtime, direction, B(false));
    IniExchange(fileName, mode, "ScopeAVGEnable", m.ScopeAVGEnable, direction, B(true));
    IniExchange(fileName, mode, "ScopeAvgMode", m.ScopeAvgMode, direction, I(0));
    IniExchange(fileName, mode, "ScopeAVGNormVal", m.ScopeAVGNormVal, direction, D(3));
    IniExchange(fileName, mode, "ScopeAVGSNVal", m.ScopeAVGSNVal, direction, D(0.1));
    IniExchange(fileName, mode, "ScopeAVGManCount", m.ScopeAVGManCount, direction, L(4));
    IniExchange(fileName, mode, "ScopeAVGMaxSetTime", m.ScopeAVGMaxSetTime, direction, D(4));
    IniExchange(fileName, mode, "ScopeAVGMoving", m.ScopeAVGMoving, direction, B(true));

    // These defaults repeat those of the scope's own averaging fields above (on, mode 0, 3, 0.1,
    // 4, 4, moving). The two sets are stored separately, so a changed default has to be considered
    // in both places.
    SensorAveraging& a = settings.Averaging;
    IniExchange(fileName, aver, "Enable", a.Enable, direction, B(true));
    IniExchange(fileName, aver, "Mode", a.Mode, direction, I(0));
    IniExchange(fileName, aver, "NormVal", a.NormVal, direction, D(3));
    IniExchange(fileName, aver, "SNVal", a.SNVal, direction, D(0.1));
    IniExchange(fileName, aver, "ManCount", a.ManCount, direction, L(4));
    IniExchange(fileName, aver, "MaxSetTime", a.MaxSetTime, direction, D(4));
    IniExchange(fileName, aver, "SlotNum", a.SlotNum, direction, I(4));
    IniExchange(fileName, aver, "Moving", a.Moving, direction, B(true));

    SensorTrigger& t = settings.Trigger;
    IniExchange(fileName, trig, "Mode", t.Mode, direction, I(3));
    IniExchange(fileName, trig, "Slope", t.Slope, direction, I(0));
    IniExchange(fileName, trig, "Count", t.Count, direction, L(1));
    IniExchange(fileName, trig, "Delay", t.Delay, direction, D(0));
    IniExchange(fileName, trig, "level", t.level, direction, D(-30));
    IniExchange(fileName, trig, "Hyster", t.Hyster, direction, D(0));
    IniExchange(fileName, trig, "HoldOff", t.HoldOff, direction, D(0));

    SensorCorrection& c = settings.Correction;
    // Each switch is exchanged apart from its value, and the values go through even while their
    // switch is off. A correction that is turned off therefore keeps its number in the file.
    IniExchange(fileName, corr, "Freq", c.Freq, direction, B(false));
    IniExchange(fileName, corr, "FreqVal", c.FreqVal, direction, D(50000000));
    IniExchange(fileName, corr, "Offset", c.Offset, direction, B(false));
    IniExchange(fileName, corr, "OffsetVal", c.OffsetVal, direction, D(0));
    IniExchange(fileName, corr, "Gamma", c.Gamma, direction, B(false));
    IniExchange(fileName, corr, "GammaAmp", c.GammaAmp, direction, D(1));
    IniExchange(fileName, corr, "GammaPha", c.GammaPha, direction, D(0));
    IniExchange(fileName, corr, "Duty", c.Duty, direction, B(false));
    IniExchange(fileName, corr, "DutyVal", c.DutyVal, direction, D(1));
    IniExchange(fileName, corr, "SParaCor", c.SParaCor, direction, B(false));

    SensorAdvanced& v = settings.Advanced;
    IniExchange(fileName, adva, "RangeAuto", v.RangeAuto, direction, B(true));
    IniExchange(fileName, adva, "RangeCross", v.RangeCross, direction, D(0));
    IniExchange(fileName, adva, "RangePath", v.RangePath, direction, I(2));
    IniExchange(fileName, adva, "FreqHigh", v.FreqHigh, direction, B(true));
    // the continuous-measurement switch lasts one session only
    IniExchange(fileName, adva, "ContMeas", v.ContMeas, kIniReset, B(false));
}

}  // namespace sentavo
