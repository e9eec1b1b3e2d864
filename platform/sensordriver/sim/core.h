#pragma once
// The simulated sensors behind the driver and device-list libraries. Both libraries are thin
// C wrappers around these functions, so they share one set of attached sensors.

#include <cstdint>
#include <initializer_list>

namespace qpxsim {

std::int32_t Init(const char* resource, std::int16_t idQuery, std::int16_t reset, std::int32_t* handle);
std::int32_t AddSensor(std::int32_t vi, std::int32_t channel, const char* resource, std::int16_t idQuery, std::int16_t reset);
std::int32_t Close(std::int32_t vi);
std::int32_t ErrorMessage(std::int32_t vi, std::int32_t status, char* message);
std::int32_t ErrorQuery(std::int32_t vi, std::int32_t* code, char* message);
std::int32_t Initiate(std::int32_t vi);
std::int32_t SoftwareTrigger(std::int32_t vi, std::int32_t channel);
std::int32_t IsMeasurementComplete(std::int32_t vi, std::int32_t channel, std::int16_t* complete);
std::int32_t FetchMeasurement(std::int32_t vi, std::int32_t channel, double* value);
std::int32_t AverageCount(std::int32_t vi, std::int32_t channel, std::int32_t* count);
std::int32_t FetchBuffer(std::int32_t vi, std::int32_t channel, std::int32_t capacity, double* values, std::int32_t* count);
std::int32_t Zero(std::int32_t vi, std::int32_t channel);
std::int32_t IsZeroComplete(std::int32_t vi, std::int32_t channel, std::int16_t* complete);
std::int32_t SelfTest(std::int32_t vi, std::int32_t channel, char* report);
std::int32_t InfosCount(std::int32_t vi, std::int32_t channel, std::int32_t* count);
std::int32_t InfoHeader(std::int32_t vi, std::int32_t channel, std::int32_t index, std::int32_t bufferSize, char* header);
std::int32_t ChannelReset(std::int32_t vi, std::int32_t channel);
// Every setter: function is its exported name, values the arguments after the channel.
std::int32_t Set(const char* function, std::int32_t vi, std::int32_t channel, std::initializer_list<double> values);

std::int32_t LockDeviceList();
std::int32_t GetDeviceListLength(std::int32_t* length);
std::int32_t GetDeviceInfo(std::int32_t position, char* name, char* model, char* serial, std::int32_t* present);
std::int32_t CloseDeviceDriver();

}  // namespace qpxsim
