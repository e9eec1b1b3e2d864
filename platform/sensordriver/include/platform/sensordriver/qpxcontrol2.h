/* C interface of the device-list library (libQPXControl2.so).
 *
 * QpxLockDeviceList takes a snapshot of the attached sensors; the two readers below work on
 * that snapshot (or on the live list before the first lock). QpxGetDeviceInfo fills three
 * caller buffers of QPX_DEVICE_TEXT bytes each (device name, model, serial number) with at
 * most QPX_DEVICE_TEXT - 1 characters and a NUL, and sets present to 1 for a position that
 * holds a sensor and to 0 for a gap or a position beyond the list.
 */
#ifndef PLATFORM_SENSORDRIVER_QPXCONTROL2_H
#define PLATFORM_SENSORDRIVER_QPXCONTROL2_H

#include <stdint.h>

#define QPX_DEVICE_TEXT 128
#define QPX_DEVICE_ERROR_ARGUMENT (-2)

#define QPXCONTROL2_FUNCTIONS(X) \
    X(QpxLockDeviceList, (void), ()) \
    X(QpxGetDeviceListLength, (int32_t* length), (length)) \
    X(QpxGetDeviceInfo, (int32_t position, char* name, char* model, char* serialNumber, int32_t* present), (position, name, model, serialNumber, present)) \
    X(QpxCloseDriver, (void), ())

#ifdef __cplusplus
extern "C" {
#endif

#define QPXCONTROL2_DECLARE(name, params, args) int32_t name params;
QPXCONTROL2_FUNCTIONS(QPXCONTROL2_DECLARE)
#undef QPXCONTROL2_DECLARE

#ifdef __cplusplus
}
#endif

#endif
