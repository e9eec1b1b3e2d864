// libtvqpxz.so: the sensor instrument driver's C functions over the simulated sensors.
#include "platform/sensordriver/tvqpxz.h"

#include "core.h"

// The macro turns the exported name into text and passes it to Set as the key of the setting.
// FindSetting compares such keys with the kSettings table character for character, so renaming a
// setter means renaming its table row too. Flags, enums and counts widen to double without loss,
// because a double holds any 32-bit integer exactly.
#define SETTER(name, T) \
    int32_t name(int32_t vi, int32_t channel, T value) { return qpxsim::Set(#name, vi, channel, {static_cast<double>(value)}); }

extern "C" {

// The handle written here names the session in later calls, and Resolve looks channels up inside
// that session. The same channel number under two handles therefore means two separate channels.
int32_t tvqpxz_init(const char* resourceName, int16_t idQuery, int16_t reset, int32_t* instrumentHandle)
{
    return qpxsim::Init(resourceName, idQuery, reset, instrumentHandle);
}
int32_t tvqpxz_AddSensor(int32_t vi, int32_t channel, const char* resourceName, int16_t idQuery, int16_t reset)
{
    return qpxsim::AddSensor(vi, channel, resourceName, idQuery, reset);
}
int32_t tvqpxz_close(int32_t vi) { return qpxsim::Close(vi); }
int32_t tvqpxz_error_message(int32_t vi, int32_t status, char* message) { return qpxsim::ErrorMessage(vi, status, message); }
int32_t tvqpxz_error_query(int32_t vi, int32_t* errorCode, char* message) { return qpxsim::ErrorQuery(vi, errorCode, message); }
// Start here, then poll for completion, then fetch. The Readings helper reports
// TVQPXZ_ERROR_NO_MEASUREMENT for an idle channel and TVQPXZ_ERROR_MEASUREMENT_PENDING until the
// measuring time has passed.
int32_t tvqpxz_chans_initiate(int32_t vi) { return qpxsim::Initiate(vi); }
int32_t tvqpxz_meass_sendSoftwareTrigger(int32_t vi, int32_t channel) { return qpxsim::SoftwareTrigger(vi, channel); }
int32_t tvqpxz_chan_isMeasurementComplete(int32_t vi, int32_t channel, int16_t* complete)
{
    return qpxsim::IsMeasurementComplete(vi, channel, complete);
}
int32_t tvqpxz_meass_fetchMeasurement(int32_t vi, int32_t channel, double* value) { return qpxsim::FetchMeasurement(vi, channel, value); }
int32_t tvqpxz_avg_getCount(int32_t vi, int32_t channel, int32_t* count) { return qpxsim::AverageCount(vi, channel, count); }
// The number of values depends on the mode: buffered mode produces one per buffer entry (100 at
// power-on, up to 8192), time slot mode one per slot and scope mode one per point.
int32_t tvqpxz_meass_fetchBufferMeasurement(int32_t vi, int32_t channel, int32_t capacity, double* values, int32_t* count)
{
    return qpxsim::FetchBuffer(vi, channel, capacity, values, count);
}
// Zeroing takes time. Advance clears the channel's zeroing flag once the world's clock reaches
// zeroEndMs, which is why completion has its own query.
int32_t tvqpxz_chan_zero(int32_t vi, int32_t channel) { return qpxsim::Zero(vi, channel); }
int32_t tvqpxz_chan_isZeroComplete(int32_t vi, int32_t channel, int16_t* complete) { return qpxsim::IsZeroComplete(vi, channel, complete); }
int32_t tvqpxz_chan_selfTest(int32_t vi, int32_t channel, char* report) { return qpxsim::SelfTest(vi, channel, report); }
int32_t tvqpxz_chan_infosCount(int32_t vi, int32_t channel, int32_t* count) { return qpxsim::InfosCount(vi, channel, count); }
int32_t tvqpxz_chan_infoHeader(int32_t vi, int32_t channel, int32_t index, int32_t bufferSize, char* header)
{
    return qpxsim::InfoHeader(vi, channel, index, bufferSize, header);
}
int32_t tvqpxz_chan_reset(int32_t vi, int32_t channel) { return qpxsim::ChannelReset(vi, channel); }

// T must agree with the type callers declare. C linkage puts no parameter types in the symbol, so
// a caller that passes a double where int32_t is expected would still link and deliver a garbled
// value.
SETTER(tvqpxz_avg_setEnabled, int16_t)
SETTER(tvqpxz_avg_setAutoEnabled, int16_t)
SETTER(tvqpxz_avg_setAutoType, int32_t)
SETTER(tvqpxz_avg_setAutoResolution, int32_t)
SETTER(tvqpxz_avg_setAutoMaxMeasuringTime, double)
SETTER(tvqpxz_avg_setSlot, int32_t)
SETTER(tvqpxz_avg_setAutoNoiseSignalRatio, double)
SETTER(tvqpxz_avg_setCount, int32_t)
SETTER(tvqpxz_avg_setTerminalControl, int32_t)
SETTER(tvqpxz_chan_setCorrectionFrequency, double)
SETTER(tvqpxz_corr_setOffsetEnabled, int16_t)
SETTER(tvqpxz_corr_setOffset, double)
SETTER(tvqpxz_corr_setSParamDeviceEnabled, int16_t)
SETTER(tvqpxz_chan_setSourceGammaCorrEnabled, int16_t)
SETTER(tvqpxz_chan_setSourceGammaMagnitude, double)
SETTER(tvqpxz_chan_setSourceGammaPhase, double)
SETTER(tvqpxz_corr_setDutyCycleEnabled, int16_t)
SETTER(tvqpxz_corr_setDutyCycle, double)
SETTER(tvqpxz_range_setAutoEnabled, int16_t)
SETTER(tvqpxz_range_setCrossoverLevel, double)
SETTER(tvqpxz_range_setRange, int32_t)
SETTER(tvqpxz_chan_setSamplingFrequency, int32_t)
SETTER(tvqpxz_chan_setInitContinuousEnabled, int16_t)
SETTER(tvqpxz_trigger_setSource, int32_t)
SETTER(tvqpxz_trigger_setSlope, int32_t)
SETTER(tvqpxz_trigger_setDelay, double)
SETTER(tvqpxz_trigger_setCount, int32_t)
SETTER(tvqpxz_trigger_setLevel, double)
SETTER(tvqpxz_trigger_setHysteresis, double)
SETTER(tvqpxz_trigger_setHoldoff, double)
SETTER(tvqpxz_chan_mode, int32_t)
SETTER(tvqpxz_chan_setContAvBufferedEnabled, int16_t)
SETTER(tvqpxz_chan_setContAvAperture, double)
SETTER(tvqpxz_chan_setContAvSmoothingEnabled, int16_t)
SETTER(tvqpxz_chan_setContAvBufferSize, int32_t)
SETTER(tvqpxz_chan_setBurstDropoutTolerance, double)
SETTER(tvqpxz_scope_setAverageEnabled, int16_t)
SETTER(tvqpxz_scope_setAutoEnabled, int16_t)
SETTER(tvqpxz_scope_setAutoType, int32_t)
SETTER(tvqpxz_scope_setAutoResolution, int32_t)
SETTER(tvqpxz_scope_setAutoMaxMeasuringTime, double)
SETTER(tvqpxz_scope_setAutoNoiseSignalRatio, double)
SETTER(tvqpxz_scope_setAverageCount, int32_t)
SETTER(tvqpxz_scope_setAverageTerminalControl, int32_t)
SETTER(tvqpxz_scope_setPoints, int32_t)
SETTER(tvqpxz_scope_setTime, double)
SETTER(tvqpxz_scope_setOffsetTime, double)
SETTER(tvqpxz_scope_setRealtimeEnabled, int16_t)

int32_t tvqpxz_tslot_configureTimeSlot(int32_t vi, int32_t channel, int32_t count, double width)
{
    // SETTER takes a single value, so this pair is written out. The order matters: the measurement
    // model reads the count from element 0 and the width in seconds from element 1.
    return qpxsim::Set("tvqpxz_tslot_configureTimeSlot", vi, channel, {static_cast<double>(count), width});
}
int32_t tvqpxz_timing_configureExclude(int32_t vi, int32_t channel, double excludeStart, double excludeStop)
{
    // Element 0 is added to the start of each slot and element 1 is subtracted from its end, so
    // swapping them would shift the averaged window.
    return qpxsim::Set("tvqpxz_timing_configureExclude", vi, channel, {excludeStart, excludeStop});
}

}  // extern "C"
