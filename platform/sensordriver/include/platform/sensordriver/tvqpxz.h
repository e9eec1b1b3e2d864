/* C interface of the sensor instrument driver (libtvqpxz.so).
 *
 * Every function returns a 32-bit status, 0 on success. The first argument is the session
 * handle that tvqpxz_init returns (except for tvqpxz_init itself); the second, where there is
 * one, the channel: 1 for the sensor the session was opened with, any number from 1 to
 * TVQPXZ_MAX_CHANNEL for sensors added with tvqpxz_AddSensor. On/off values are 16-bit
 * integers 1 and 0. Settings apply from the next tvqpxz_chans_initiate.
 *
 * tvqpxz_init creates a new session over the sensor its resource name
 * ("USB::0xb7a::<product id>::<serial number>") names; on failure it sets the handle to 0.
 * Fetches before a measurement completes fail; a buffer fetch never writes more than its
 * capacity and reports the number of values written.
 *
 * A failing call records its message for tvqpxz_error_message (per session, or process-wide
 * when there is no valid session) and queues it for tvqpxz_error_query.
 *
 * TVQPXZ_FUNCTIONS lists every function once: X(name, parameter list, argument names).
 */
#ifndef PLATFORM_SENSORDRIVER_TVQPXZ_H
#define PLATFORM_SENSORDRIVER_TVQPXZ_H

#include <stdint.h>

#define TVQPXZ_MAX_CHANNEL 64
#define TVQPXZ_TEXT_BUFFER 256 /* size of the text buffers of error_message, error_query, selfTest */

/* Status values. Parameter n out of range is TVQPXZ_ERROR_PARAMETER1 + n - 1 (n = 1..9). */
#define TVQPXZ_SUCCESS 0
#define TVQPXZ_ERROR_BASE ((int32_t)0xBF5A0000)
#define TVQPXZ_ERROR_PARAMETER1 (TVQPXZ_ERROR_BASE + 0x01)
#define TVQPXZ_ERROR_PARAMETER2 (TVQPXZ_ERROR_BASE + 0x02)
#define TVQPXZ_ERROR_PARAMETER3 (TVQPXZ_ERROR_BASE + 0x03)
#define TVQPXZ_ERROR_PARAMETER4 (TVQPXZ_ERROR_BASE + 0x04)
#define TVQPXZ_ERROR_PARAMETER5 (TVQPXZ_ERROR_BASE + 0x05)
#define TVQPXZ_ERROR_RESOURCE_NOT_FOUND (TVQPXZ_ERROR_BASE + 0x10)
#define TVQPXZ_ERROR_INVALID_RESOURCE (TVQPXZ_ERROR_BASE + 0x11)
#define TVQPXZ_ERROR_SENSOR_DISCONNECTED (TVQPXZ_ERROR_BASE + 0x12)
#define TVQPXZ_ERROR_NO_MEASUREMENT (TVQPXZ_ERROR_BASE + 0x13)
#define TVQPXZ_ERROR_MEASUREMENT_PENDING (TVQPXZ_ERROR_BASE + 0x14)
#define TVQPXZ_ERROR_ZERO_IN_PROGRESS (TVQPXZ_ERROR_BASE + 0x15)
#define TVQPXZ_ERROR_UNKNOWN_STATUS (TVQPXZ_ERROR_BASE + 0x16)

/* Enumerations the simulated sensors understand. */
#define TVQPXZ_MODE_CONTAV 0
#define TVQPXZ_MODE_BUFFERED_CONTAV 1
#define TVQPXZ_MODE_TIMESLOT 2
#define TVQPXZ_MODE_BURST 3
#define TVQPXZ_MODE_SCOPE 4
#define TVQPXZ_TRIGGER_SINGLE 0    /* waits for tvqpxz_meass_sendSoftwareTrigger */
#define TVQPXZ_TRIGGER_EXTERNAL 1  /* waits for the external trigger input */
#define TVQPXZ_TRIGGER_HOLD 2      /* waits for tvqpxz_meass_sendSoftwareTrigger */
#define TVQPXZ_TRIGGER_IMMEDIATE 3 /* starts at once */
#define TVQPXZ_TRIGGER_INTERNAL 4  /* starts when the signal reaches the trigger level */

#define TVQPXZ_FUNCTIONS(X) \
    X(tvqpxz_init, (const char* resourceName, int16_t idQuery, int16_t reset, int32_t* instrumentHandle), (resourceName, idQuery, reset, instrumentHandle)) \
    X(tvqpxz_AddSensor, (int32_t vi, int32_t channel, const char* resourceName, int16_t idQuery, int16_t reset), (vi, channel, resourceName, idQuery, reset)) \
    X(tvqpxz_close, (int32_t vi), (vi)) \
    X(tvqpxz_error_message, (int32_t vi, int32_t status, char* message), (vi, status, message)) \
    X(tvqpxz_error_query, (int32_t vi, int32_t* errorCode, char* message), (vi, errorCode, message)) \
    X(tvqpxz_chans_initiate, (int32_t vi), (vi)) \
    X(tvqpxz_meass_sendSoftwareTrigger, (int32_t vi, int32_t channel), (vi, channel)) \
    X(tvqpxz_chan_isMeasurementComplete, (int32_t vi, int32_t channel, int16_t* complete), (vi, channel, complete)) \
    X(tvqpxz_meass_fetchMeasurement, (int32_t vi, int32_t channel, double* value), (vi, channel, value)) \
    X(tvqpxz_avg_getCount, (int32_t vi, int32_t channel, int32_t* count), (vi, channel, count)) \
    X(tvqpxz_meass_fetchBufferMeasurement, (int32_t vi, int32_t channel, int32_t capacity, double* values, int32_t* count), (vi, channel, capacity, values, count)) \
    X(tvqpxz_chan_zero, (int32_t vi, int32_t channel), (vi, channel)) \
    X(tvqpxz_chan_isZeroComplete, (int32_t vi, int32_t channel, int16_t* complete), (vi, channel, complete)) \
    X(tvqpxz_chan_selfTest, (int32_t vi, int32_t channel, char* report), (vi, channel, report)) \
    X(tvqpxz_chan_infosCount, (int32_t vi, int32_t channel, int32_t* count), (vi, channel, count)) \
    X(tvqpxz_chan_infoHeader, (int32_t vi, int32_t channel, int32_t index, int32_t bufferSize, char* header), (vi, channel, index, bufferSize, header)) \
    X(tvqpxz_chan_reset, (int32_t vi, int32_t channel), (vi, channel)) \
    X(tvqpxz_avg_setEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_avg_setAutoEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_avg_setAutoType, (int32_t vi, int32_t channel, int32_t type), (vi, channel, type)) \
    X(tvqpxz_avg_setAutoResolution, (int32_t vi, int32_t channel, int32_t resolution), (vi, channel, resolution)) \
    X(tvqpxz_avg_setAutoMaxMeasuringTime, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_avg_setSlot, (int32_t vi, int32_t channel, int32_t slot), (vi, channel, slot)) \
    X(tvqpxz_avg_setAutoNoiseSignalRatio, (int32_t vi, int32_t channel, double ratio), (vi, channel, ratio)) \
    X(tvqpxz_avg_setCount, (int32_t vi, int32_t channel, int32_t count), (vi, channel, count)) \
    X(tvqpxz_avg_setTerminalControl, (int32_t vi, int32_t channel, int32_t control), (vi, channel, control)) \
    X(tvqpxz_chan_setCorrectionFrequency, (int32_t vi, int32_t channel, double hertz), (vi, channel, hertz)) \
    X(tvqpxz_corr_setOffsetEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_corr_setOffset, (int32_t vi, int32_t channel, double decibels), (vi, channel, decibels)) \
    X(tvqpxz_corr_setSParamDeviceEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_chan_setSourceGammaCorrEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_chan_setSourceGammaMagnitude, (int32_t vi, int32_t channel, double magnitude), (vi, channel, magnitude)) \
    X(tvqpxz_chan_setSourceGammaPhase, (int32_t vi, int32_t channel, double degrees), (vi, channel, degrees)) \
    X(tvqpxz_corr_setDutyCycleEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_corr_setDutyCycle, (int32_t vi, int32_t channel, double percent), (vi, channel, percent)) \
    X(tvqpxz_range_setAutoEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_range_setCrossoverLevel, (int32_t vi, int32_t channel, double decibels), (vi, channel, decibels)) \
    X(tvqpxz_range_setRange, (int32_t vi, int32_t channel, int32_t path), (vi, channel, path)) \
    X(tvqpxz_chan_setSamplingFrequency, (int32_t vi, int32_t channel, int32_t frequency), (vi, channel, frequency)) \
    X(tvqpxz_chan_setInitContinuousEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_trigger_setSource, (int32_t vi, int32_t channel, int32_t source), (vi, channel, source)) \
    X(tvqpxz_trigger_setSlope, (int32_t vi, int32_t channel, int32_t slope), (vi, channel, slope)) \
    X(tvqpxz_trigger_setDelay, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_trigger_setCount, (int32_t vi, int32_t channel, int32_t count), (vi, channel, count)) \
    X(tvqpxz_trigger_setLevel, (int32_t vi, int32_t channel, double watts), (vi, channel, watts)) \
    X(tvqpxz_trigger_setHysteresis, (int32_t vi, int32_t channel, double decibels), (vi, channel, decibels)) \
    X(tvqpxz_trigger_setHoldoff, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_chan_mode, (int32_t vi, int32_t channel, int32_t mode), (vi, channel, mode)) \
    X(tvqpxz_chan_setContAvBufferedEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_chan_setContAvAperture, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_chan_setContAvSmoothingEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_chan_setContAvBufferSize, (int32_t vi, int32_t channel, int32_t size), (vi, channel, size)) \
    X(tvqpxz_tslot_configureTimeSlot, (int32_t vi, int32_t channel, int32_t count, double width), (vi, channel, count, width)) \
    X(tvqpxz_timing_configureExclude, (int32_t vi, int32_t channel, double excludeStart, double excludeStop), (vi, channel, excludeStart, excludeStop)) \
    X(tvqpxz_chan_setBurstDropoutTolerance, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_scope_setAverageEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_scope_setAutoEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled)) \
    X(tvqpxz_scope_setAutoType, (int32_t vi, int32_t channel, int32_t type), (vi, channel, type)) \
    X(tvqpxz_scope_setAutoResolution, (int32_t vi, int32_t channel, int32_t resolution), (vi, channel, resolution)) \
    X(tvqpxz_scope_setAutoMaxMeasuringTime, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_scope_setAutoNoiseSignalRatio, (int32_t vi, int32_t channel, double ratio), (vi, channel, ratio)) \
    X(tvqpxz_scope_setAverageCount, (int32_t vi, int32_t channel, int32_t count), (vi, channel, count)) \
    X(tvqpxz_scope_setAverageTerminalControl, (int32_t vi, int32_t channel, int32_t control), (vi, channel, control)) \
    X(tvqpxz_scope_setPoints, (int32_t vi, int32_t channel, int32_t points), (vi, channel, points)) \
    X(tvqpxz_scope_setTime, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_scope_setOffsetTime, (int32_t vi, int32_t channel, double seconds), (vi, channel, seconds)) \
    X(tvqpxz_scope_setRealtimeEnabled, (int32_t vi, int32_t channel, int16_t enabled), (vi, channel, enabled))

#ifdef __cplusplus
extern "C" {
#endif

#define TVQPXZ_DECLARE(name, params, args) int32_t name params;
TVQPXZ_FUNCTIONS(TVQPXZ_DECLARE)
#undef TVQPXZ_DECLARE

#ifdef __cplusplus
}
#endif

#endif
