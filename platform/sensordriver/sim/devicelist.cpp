// libQPXControl2.so: the device-list functions over the simulated sensors.
#include "platform/sensordriver/qpxcontrol2.h"

#include "core.h"

extern "C" {

// These wrappers hold no state and pass arguments and status through unchanged, so a change in
// device-list behaviour belongs in the qpxsim functions rather than in this layer.
int32_t QpxLockDeviceList(void) { return qpxsim::LockDeviceList(); }
int32_t QpxGetDeviceListLength(int32_t* length) { return qpxsim::GetDeviceListLength(length); }
int32_t QpxGetDeviceInfo(int32_t position, char* name, char* model, char* serialNumber, int32_t* present)
{
    return qpxsim::GetDeviceInfo(position, name, model, serialNumber, present);
}
int32_t QpxCloseDriver(void) { return qpxsim::CloseDeviceDriver(); }

}  // extern "C"
