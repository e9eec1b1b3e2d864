/* Test-only control interface of the simulated sensors (libqpxsensorsim.so), shared by the
 * driver and the device-list library.
 *
 * Sensors: a device list of positions, each empty or holding model, serial number and an
 * optional device name. qpxsim_Reset reads QPX_SIM_SENSORS: a comma-separated list of
 * "model:serial[:name]" items; an empty item leaves its position empty, for example
 * "QPX-W83:101:Power A,,QPX-W30:7". Trailing empty positions do not count. A serial number
 * with blanks or control characters, or longer than 127 characters, could never be opened
 * through the device list, so its item counts as malformed and qpxsim_Plug refuses it.
 *
 * Signals are keyed by serial number and survive unplugging: average power in W while on,
 * an optional pulse (period and width in s, 0 = continuous wave), optional explicit time-slot
 * powers, noise (relative and floor in W, per single sample; a reading's noise shrinks with
 * the square root of the averaging count) and the external trigger input.
 *
 * Timing: the library reads milliseconds from the clock source (a monotonic real clock until
 * one is installed). A measurement completes after its measuring time, counted from the
 * trigger: count x 1 ms in ContAv and burst, buffer size x 1 ms buffered, count x slot count x
 * slot width in time slot, count x max(scope time, 1 ms) in scope; plus the trigger delay;
 * at least 1 ms. The count is the manual count, or 4^resolution (auto by resolution), or
 * (single-sample noise / ratio)^2 (auto by noise ratio), limited by the maximum measuring time.
 * A zeroing takes qpxsim_SetZeroDuration milliseconds (4000 by default).
 *
 * Faults: qpxsim_InjectFault makes the named function fail for a channel (0: any channel)
 * with the given status and message, for times calls (0 or less: until cleared). The failing
 * call changes nothing else.
 *
 * qpxsim_Reset restores everything (sensors from QPX_SIM_SENSORS, signals, faults, call log,
 * sessions, zero duration, random seed) except the clock source. qpxsim_SetSensors takes the
 * same list syntax and returns how many items were malformed (their positions stay empty).
 * Functions returning int32_t give 0 on success and -1 for bad arguments unless said otherwise.
 *
 * Call log: every call of the driver and device-list functions as
 * "name(arg, arg, ...)" (strings quoted, numbers in shortest form, out-parameters left out)
 * with its returned status. It keeps the latest 100000 calls.
 */
#ifndef PLATFORM_SENSORDRIVER_SIMCONTROL_H
#define PLATFORM_SENSORDRIVER_SIMCONTROL_H

#include <stdint.h>

typedef uint64_t (*QpxSimClockFn)(void* context);

#define QPXSIM_FUNCTIONS(X) \
    X(void, qpxsim_Reset, (void), ()) \
    X(void, qpxsim_SetClockSource, (QpxSimClockFn nowMs, void* context), (nowMs, context)) \
    X(int32_t, qpxsim_SetSensors, (const char* list), (list)) \
    X(int32_t, qpxsim_Plug, (int32_t position, const char* model, const char* serialNumber, const char* name), (position, model, serialNumber, name)) \
    X(int32_t, qpxsim_Unplug, (int32_t position), (position)) \
    X(int32_t, qpxsim_Rename, (int32_t position, const char* name), (position, name)) \
    X(void, qpxsim_SetUnterminatedTexts, (int32_t on), (on)) \
    X(int32_t, qpxsim_SetSignal, (const char* serialNumber, double powerW, double pulsePeriodS, double pulseWidthS), (serialNumber, powerW, pulsePeriodS, pulseWidthS)) \
    X(int32_t, qpxsim_SetSlotPowers, (const char* serialNumber, const double* powersW, int32_t count), (serialNumber, powersW, count)) \
    X(int32_t, qpxsim_SetNoise, (const char* serialNumber, double relative, double floorW), (serialNumber, relative, floorW)) \
    X(int32_t, qpxsim_SetExternalTrigger, (const char* serialNumber, int32_t on), (serialNumber, on)) \
    X(void, qpxsim_SetSeed, (uint64_t seed), (seed)) \
    X(void, qpxsim_SetZeroDuration, (uint32_t ms), (ms)) \
    X(int32_t, qpxsim_InjectFault, (const char* function, int32_t channel, int32_t status, const char* message, int32_t times), (function, channel, status, message, times)) \
    X(void, qpxsim_ClearFaults, (void), ()) \
    X(int32_t, qpxsim_CallCount, (void), ()) \
    X(int32_t, qpxsim_CallText, (int32_t index, char* buffer, int32_t size), (index, buffer, size)) \
    X(int32_t, qpxsim_CallStatus, (int32_t index), (index)) \
    X(void, qpxsim_ClearCalls, (void), ()) \
    X(int32_t, qpxsim_GetSetting, (int32_t vi, int32_t channel, const char* function, int32_t argument, double* value), (vi, channel, function, argument, value)) \
    X(int32_t, qpxsim_OpenSessionCount, (void), ())

#ifdef __cplusplus
extern "C" {
#endif

#define QPXSIM_DECLARE(ret, name, params, args) ret name params;
QPXSIM_FUNCTIONS(QPXSIM_DECLARE)
#undef QPXSIM_DECLARE

#ifdef __cplusplus
}
#endif

#endif
