#pragma once
// Everything the user can set for one sensor, and its five INI sections. A value-initialised
// record is all zero (as a sensor entry added by growing the table starts); the defaults come
// from a reset (ExchangeSensorSettings with direction 0). Times in seconds, frequencies in Hz.

#include <string_view>

#include "runtime/basic.h"

namespace sentavo {

using runtime::Integer;
using runtime::Long;

// Measurement modes (SensorModes::Mode), numbered as the driver and the files number them.
inline constexpr Long kModeContAv = 0;
inline constexpr Long kModeBufferedContAv = 1;
inline constexpr Long kModeTimeslot = 2;
inline constexpr Long kModeBurst = 3;
inline constexpr Long kModeScope = 4;

// How the sensor picks its averaging length (SensorAveraging::Mode, SensorModes::ScopeAvgMode):
// for a resolution, for a noise content, or a count the user gives.
inline constexpr Integer kAverageByResolution = 0;
inline constexpr Integer kAverageByNoiseRatio = 1;
inline constexpr Integer kAverageManualCount = 2;

// Trigger sources (SensorTrigger::Mode), in the order of the setup page's list.
inline constexpr Integer kTriggerSourceSingle = 0;
inline constexpr Integer kTriggerSourceExternal = 1;
inline constexpr Integer kTriggerSourceHold = 2;
inline constexpr Integer kTriggerSourceImmediate = 3;
inline constexpr Integer kTriggerSourceInternal = 4;

// Trigger slopes (SensorTrigger::Slope).
inline constexpr Integer kSlopePositive = 0;
inline constexpr Integer kSlopeNegative = 1;

struct SensorModes {                 // section suffix "_MODE"
    Long Mode = 0;                   // kMode…
    double ContAVAper = 0;
    bool ContAvSmooth = false;
    Integer BuffAVBuffer = 0;
    double BurstAVDropTol = 0;
    Integer TSlotCount = 0;
    double TSlotWidth = 0;
    bool TSlotGraph = false;
    bool TSlotTable = false;
    double TSlotExclStart = 0;
    double TSlotExclStop = 0;
    Integer TSlotExclDispInSlot = 0;  // zero-based slot; -1 = none chosen
    Integer ScopePoints = 0;
    double ScopeTime = 0;
    double ScopeOffset = 0;
    bool ScopeRealtime = false;
    bool ScopeAVGEnable = false;
    Integer ScopeAvgMode = 0;         // kAverage…
    double ScopeAVGNormVal = 0;
    double ScopeAVGSNVal = 0;
    Long ScopeAVGManCount = 0;
    double ScopeAVGMaxSetTime = 0;
    bool ScopeAVGMoving = false;

    bool operator==(const SensorModes&) const = default;
};

struct SensorAveraging {             // "_AVER"
    bool Enable = false;
    Integer Mode = 0;                 // kAverage…
    double NormVal = 0;
    double SNVal = 0;
    Long ManCount = 0;
    double MaxSetTime = 0;
    Integer SlotNum = 0;
    bool Moving = false;

    bool operator==(const SensorAveraging&) const = default;
};

struct SensorTrigger {               // "_TRIG"
    Integer Mode = 0;                 // kTriggerSource…
    Integer Slope = 0;                // kSlope…
    Long Count = 0;
    double Delay = 0;
    double level = 0;                 // dBm
    double Hyster = 0;
    double HoldOff = 0;

    bool operator==(const SensorTrigger&) const = default;
};

struct SensorCorrection {            // "_CORR"
    bool Freq = false;
    double FreqVal = 0;
    bool Offset = false;
    double OffsetVal = 0;
    bool Gamma = false;
    double GammaAmp = 0;
    double GammaPha = 0;
    bool Duty = false;
    double DutyVal = 0;
    bool SParaCor = false;

    bool operator==(const SensorCorrection&) const = default;
};

struct SensorAdvanced {              // "_ADVA"
    bool RangeAuto = false;
    double RangeCross = 0;
    Integer RangePath = 0;            // path 1, path 2, path 3
    bool FreqHigh = false;            // True = f1, False = f2
    bool ContMeas = false;            // never kept in a file

    bool operator==(const SensorAdvanced&) const = default;
};

struct SensorSettings {
    SensorModes Modes;
    SensorAveraging Averaging;
    SensorTrigger Trigger;
    SensorCorrection Correction;
    SensorAdvanced Advanced;

    bool operator==(const SensorSettings&) const = default;
};

// Resets (direction 0), reads (1) or writes (2) the 53 fields of one record under the sections
// sectionPrefix + "_MODE", "_AVER", "_TRIG", "_CORR" and "_ADVA". ContMeas is never read or
// written: every call sets it to False. A fresh file gets its keys in the order of the record.
// Writing replaces the file once (a profile batch), joining a batch the caller has open.
void ExchangeSensorSettings(SensorSettings& settings, std::string_view fileName,
                            std::string_view sectionPrefix, Long direction);

}  // namespace sentavo
