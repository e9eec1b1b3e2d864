/*
 * Resets, reads or writes a whole sensor settings record as five sections of an INI file. Each
 * section has a table that pairs a key name with a field and its default; one template walks a
 * table and hands every row to the typed INI routine, so adding a setting takes a new row and no
 * new code. The direction argument passes unchanged from the entry function to each key. The
 * continuous-measurement switch is in no table and is handled apart.
 */
#include "settings/sensor_settings.h"

#include <optional>
#include <string>
#include <variant>

#include "settings/ini_io.h"
#include "win/profile.h"

namespace sentavo {

namespace {

// One key of a section: its name, the field it holds and the field's reset value. Integer and
// Long defaults are typed, so a read value is rounded into them as a number.
template <class Record>
struct IniKey {
    // Spelling used when the key is first written; reading finds the key in any case.
    const char* name;
    // The alternative held here carries the field's type, which later decides how the value is
    // converted. A field of another type needs a new alternative.
    std::variant<Integer Record::*, Long Record::*, double Record::*, bool Record::*> field;
    // Used for a reset, for a key missing from the file and for a number that does not fit the
    // field. A key that is present but empty does not get it: numbers become 0 and Booleans False.
    IniValue defaultValue;
};

// The rows stand in the order a fresh file gets its keys.
const IniKey<SensorModes> kModeKeys[] = {
    {"Mode", &SensorModes::Mode, Long{0}},
    {"ContAVAper", &SensorModes::ContAVAper, 0.1},
    {"ContAvSmooth", &SensorModes::ContAvSmooth, true},
    {"BuffAVBuffer", &SensorModes::BuffAVBuffer, Integer{100}},
    {"BurstAVDropTol", &SensorModes::BurstAVDropTol, 0.0001},
    {"TSlotCount", &SensorModes::TSlotCount, Integer{8}},
    {"TSlotWidth", &SensorModes::TSlotWidth, 0.001},
    {"TSlotGraph", &SensorModes::TSlotGraph, true},
    {"TSlotTable", &SensorModes::TSlotTable, true},
    {"TSlotExclDispInSlot", &SensorModes::TSlotExclDispInSlot, Integer{0}},
    {"TSlotExclStart", &SensorModes::TSlotExclStart, 0.0},
    {"TSlotExclStop", &SensorModes::TSlotExclStop, 0.0},
    {"ScopePoints", &SensorModes::ScopePoints, Integer{312}},
    {"ScopeTime", &SensorModes::ScopeTime, 0.01},
    {"ScopeOffset", &SensorModes::ScopeOffset, 0.0},
    {"ScopeRealtime", &SensorModes::ScopeRealtime, false},
    {"ScopeAVGEnable", &SensorModes::ScopeAVGEnable, true},
    {"ScopeAvgMode", &SensorModes::ScopeAvgMode, Integer{0}},
    {"ScopeAVGNormVal", &SensorModes::ScopeAVGNormVal, 3.0},
    {"ScopeAVGSNVal", &SensorModes::ScopeAVGSNVal, 0.1},
    {"ScopeAVGManCount", &SensorModes::ScopeAVGManCount, Long{4}},
    {"ScopeAVGMaxSetTime", &SensorModes::ScopeAVGMaxSetTime, 4.0},
    {"ScopeAVGMoving", &SensorModes::ScopeAVGMoving, true},
};

// "Mode" and "Enable"-like names may repeat between tables, because each table goes to a section
// of its own: with prefix SENS1, this Mode is in [SENS1_AVER] and the trigger's in [SENS1_TRIG].
const IniKey<SensorAveraging> kAveragingKeys[] = {
    {"Enable", &SensorAveraging::Enable, true},
    {"Mode", &SensorAveraging::Mode, Integer{0}},
    {"NormVal", &SensorAveraging::NormVal, 3.0},
    {"SNVal", &SensorAveraging::SNVal, 0.1},
    {"ManCount", &SensorAveraging::ManCount, Long{4}},
    {"MaxSetTime", &SensorAveraging::MaxSetTime, 4.0},
    {"SlotNum", &SensorAveraging::SlotNum, Integer{4}},
    {"Moving", &SensorAveraging::Moving, true},
};

const IniKey<SensorTrigger> kTriggerKeys[] = {
    {"Mode", &SensorTrigger::Mode, Integer{3}},
    {"Slope", &SensorTrigger::Slope, Integer{0}},
    {"Count", &SensorTrigger::Count, Long{1}},
    {"Delay", &SensorTrigger::Delay, 0.0},
    {"level", &SensorTrigger::level, -30.0},
    {"Hyster", &SensorTrigger::Hyster, 0.0},
    {"HoldOff", &SensorTrigger::HoldOff, 0.0},
};

// Each switch and its value are separate keys, and the value is exchanged whatever the switch
// holds: a fresh file gets Freq=0 and still FreqVal=50000000.
const IniKey<SensorCorrection> kCorrectionKeys[] = {
    {"Freq", &SensorCorrection::Freq, false},
    {"FreqVal", &SensorCorrection::FreqVal, 50000000.0},
    {"Offset", &SensorCorrection::Offset, false},
    {"OffsetVal", &SensorCorrection::OffsetVal, 0.0},
    {"Gamma", &SensorCorrection::Gamma, false},
    {"GammaAmp", &SensorCorrection::GammaAmp, 1.0},
    {"GammaPha", &SensorCorrection::GammaPha, 0.0},
    {"Duty", &SensorCorrection::Duty, false},
    {"DutyVal", &SensorCorrection::DutyVal, 1.0},
    {"SParaCor", &SensorCorrection::SParaCor, false},
};

// ContMeas is left out on purpose: a row here would store it and bring it back in the next
// session.
const IniKey<SensorAdvanced> kAdvancedKeys[] = {
    {"RangeAuto", &SensorAdvanced::RangeAuto, true},
    {"RangeCross", &SensorAdvanced::RangeCross, 0.0},
    {"RangePath", &SensorAdvanced::RangePath, Integer{2}},
    {"FreqHigh", &SensorAdvanced::FreqHigh, true},
};

// The record type is deduced from both arguments, so pairing a record with another record's table
// does not compile. N comes from the array, so a new row needs no count changed.
template <class Record, std::size_t N>
void ExchangeSection(Record& record, const IniKey<Record> (&keys)[N], std::string_view fileName,
                     const std::string& section, Long direction)
{
    for (const IniKey<Record>& key : keys)
        std::visit(
            [&](auto member) {
                // The lambda is instantiated once per field type; record.*member is then a
                // reference to the real field, which a read or reset changes in place.
                IniExchange(fileName, section, key.name, record.*member, direction, key.defaultValue);
            },
            key.field);
}

}  // namespace

// A reset only changes memory, so the file name may then be empty. Every direction clears
// ContMeas, a write included, which is why the record is not const. The prefix "SENS1" leads to
// sections SENS1_MODE, SENS1_AVER, SENS1_TRIG, SENS1_CORR and SENS1_ADVA.
void ExchangeSensorSettings(SensorSettings& settings, std::string_view fileName,
                            std::string_view sectionPrefix, Long direction)
{
    // 52 keys written one by one would rewrite the whole file 52 times; the batch writes it
    // once, with the same bytes. Its failure goes unreported, as a single write's would.
    std::optional<win::ProfileBatch> batch;
    // Declared outside the condition, the batch lives until the function returns and so spans all
    // five sections. Reads and resets have nothing to collect.
    if (direction == kIniWrite)
        batch.emplace(fileName);

    // A string_view cannot be joined to a literal with +, hence the copy.
    const std::string prefix(sectionPrefix);
    ExchangeSection(settings.Modes, kModeKeys, fileName, prefix + "_MODE", direction);
    ExchangeSection(settings.Averaging, kAveragingKeys, fileName, prefix + "_AVER", direction);
    ExchangeSection(settings.Trigger, kTriggerKeys, fileName, prefix + "_TRIG", direction);
    ExchangeSection(settings.Correction, kCorrectionKeys, fileName, prefix + "_CORR", direction);
    ExchangeSection(settings.Advanced, kAdvancedKeys, fileName, prefix + "_ADVA", direction);
    // the continuous-measurement switch lasts one session only
    IniExchange(fileName, prefix + "_ADVA", "ContMeas", settings.Advanced.ContMeas, kIniReset, IniValue(false));
}

}  // namespace sentavo
