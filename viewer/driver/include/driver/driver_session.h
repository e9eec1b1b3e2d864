#pragma once
// Opening the sensors into the one driver session: position 0 creates it, every other
// position is added to it as driver channel position + 1.

#include <cstdint>
#include <string>

#include "runtime/basic.h"

namespace sentavo {

using runtime::Integer;

// Brings entry position into the session; the outcome is the entry's Opened flag. In
// simulation mode the entry is opened at once without any driver call. Each opening call is
// followed by a 100 ms pause on the program clock and the status check; a successful one
// clears SessionClosed. Position 0 closes a session still open before it creates a new one.
void OpenSensorSession(Integer position);

// Closes the open driver session with tvqpxz_close, traced; nothing while SessionClosed.
// InstrumentHandle keeps its value.
void CloseDriverSession();

// The failure report of an opening call: for a non-zero status shows the driver's message and
// error queue in a message box and, with closeOnError, closes the whole session (SessionClosed
// set, every entry's Opened cleared). Sets InitFailed unless the message mentions a
// descriptor. True when the status was not 0.
bool ReportInitError(std::int32_t sessionHandle, std::int32_t status, bool closeOnError);

// The check every driver call of the session opening and the configuration push hands its
// status to. Nothing for status 0. Otherwise traces the status with the driver's error text,
// appends a report (label, the message, an empty line) to the entry's StatusText and hands
// StatusText to the report handler.
void CheckDriverStatus(std::int32_t status, Integer position, const std::string& label);

// Shows a report of the status check: the message panel of the windows above, which set it
// when the main window is made (nullptr: the report stays in StatusText and the trace).
using DriverReportHandler = void (*)(Integer position, std::string& statusText);
void SetDriverReportHandler(DriverReportHandler handler);

}  // namespace sentavo
