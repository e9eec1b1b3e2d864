/*
 * Opens, checks and closes the one driver session that the sensors share. Its state lives in the
 * globals InstrumentHandle, SessionClosed and InitFailed and in the Sensors entries. Position 0
 * comes first, because its init call supplies the handle that later positions are added to. An
 * opening status goes first to CheckDriverStatus, which writes a report into the entry, and then
 * to ReportInitError, which shows a message box and can close the session.
 */
#include "driver/driver_session.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/clock.h"
#include "trace/debug_if.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "conversions/string_op.h"
#include "ui/dialogs.h"
#include "platform/ascii.h"

namespace sentavo {

namespace {

constexpr std::uint32_t kOpeningPauseMs = 100;
constexpr std::int16_t kIdQuery = 1;
constexpr std::int16_t kReset = 1;

DriverReportHandler reportHandler = nullptr;

// The text is upper-cased before the search, so the word is found in any letter case.
bool MentionsDescriptor(const std::string& text)
{
    return platform::AsciiUpper(text).find("DESCRIPTOR") != std::string::npos;
}

}  // namespace

void OpenSensorSession(Integer position)
{
    if (!SimulationMode) {
        const auto index = static_cast<std::size_t>(position);
        // Cleared before any driver call, so an early return for a blank resource or a failure
        // leaves the entry not opened. The at() call throws for a position outside the table,
        // which makes the plain indexing below valid.
        Sensors.at(index).Opened = false;
        const auto& driver = Tvqpxz();
        DebugIf& trace = DebugTrace();
        std::int32_t status = 0;
        // The entry is re-read after each call: a status check lets window events through.
        const std::string resource = Sensors[index].ResourceString;
        if (position == 0) {
            if (runtime::Trim(resource).empty())
                return;
            // A second init would leave the first session open behind it.
            CloseDriverSession();
            trace.OutputDebug("tvqpxz_init(" + resource + ", 1, 1," + runtime::Str(InstrumentHandle) + ")" +
                              " STARTING");
            // The driver writes the new session handle into InstrumentHandle, which the later
            // calls use.
            status = driver.tvqpxz_init(resource.c_str(), kIdQuery, kReset, &InstrumentHandle);
            platform::Sleep(kOpeningPauseMs);
            if (status == 0)
                SessionClosed = false;
            // The report goes under position 0 before ReportInitError runs below, so it is in
            // StatusText before the message box appears.
            CheckDriverStatus(status, 0, "tvqpxz_init");
            trace.OutputDebug("tvqpxz_init FINISHED -> instrumentHandle: " + runtime::StrTrim(InstrumentHandle));
        } else if (InstrumentHandle != 0) {
            if (runtime::Trim(resource).empty())
                return;
            // Driver channels count from 1 and channel 1 belongs to position 0, so position 1 is
            // added as channel 2.
            const std::int32_t channel = position + 1;
            trace.OutputDebug("tvqpxz_AddSensor(" + runtime::StrTrim(InstrumentHandle) + ", " +
                              runtime::StrTrim(channel) + ", " + resource + ", 1, 1" + ")" + " STARTING");
            status = driver.tvqpxz_AddSensor(InstrumentHandle, channel, resource.c_str(), kIdQuery, kReset);
            platform::Sleep(kOpeningPauseMs);
            if (status == 0)
                SessionClosed = false;
            CheckDriverStatus(status, position, "tvqpxz_AddSensor");
            trace.OutputDebug("tvqpxz_AddSensor FINISHED");
            // A sensor that cannot be added is also deselected; a failed init leaves the selection
            // of position 0 as it was.
            if (status != 0)
                Sensors.at(index).Selected = false;
        }
        // With closeOnError set, one sensor that fails to open ends the session for the others
        // too, and their Opened flags are cleared.
        if (ReportInitError(InstrumentHandle, status, true))
            return;
    }
    // Simulation mode comes straight here. The entry is looked up only now because window events
    // during the status check may have changed the table.
    SensorEntry& entry = Sensors.at(static_cast<std::size_t>(position));
    entry.Opened = true;
    entry.ActivityCount = 0;
}

void CloseDriverSession()
{
    if (SessionClosed)
        return;
    DebugIf& trace = DebugTrace();
    trace.OutputDebug("tvqpxz_close( " + runtime::StrTrim(InstrumentHandle) + " ) STARTING");
    Tvqpxz().tvqpxz_close(InstrumentHandle);
    // Set whatever the close call returns, so a second call does nothing and the same handle is
    // not closed twice.
    SessionClosed = true;
    trace.OutputDebug("tvqpxz_close -> FINISHED");
}

// Message and error queue are both fetched before the session is closed, since the driver needs
// the session handle for them. The message box comes before the closing as well.
bool ReportInitError(std::int32_t sessionHandle, std::int32_t status, bool closeOnError)
{
    std::string message;
    const bool failed = status != 0;
    if (failed) {
        const auto& driver = Tvqpxz();
        DebugIf& trace = DebugTrace();
        std::array<char, TVQPXZ_TEXT_BUFFER> buffer;

        trace.OutputDebug("tvqpxz_error_message( " + runtime::StrTrim(InstrumentHandle) + ", " +
                          runtime::StrTrim(status) + " ) STARTING");
        // The blanks let DriverBufferText find the end of the text if the driver writes no
        // terminating NUL; without them, leftovers of an earlier call could show up.
        buffer.fill(' ');
        driver.tvqpxz_error_message(sessionHandle, status, buffer.data());
        message = StringOp::StrTrimCrLf(DriverBufferText(buffer.data(), buffer.size()));
        trace.OutputDebug("tvqpxz_error_message -> FINISHED");

        std::int32_t code = 0;
        trace.OutputDebug("tvqpxz_error_query( " + runtime::StrTrim(InstrumentHandle) + ", " +
                          runtime::StrTrim(code) + " ) STARTING");
        buffer.fill(' ');
        driver.tvqpxz_error_query(sessionHandle, &code, buffer.data());
        const std::string queue = DriverBufferText(buffer.data(), buffer.size());
        trace.OutputDebug("tvqpxz_error_query -> FINISHED");

        ui::MsgBox(message + "\r\n(" + queue + ")", ui::kMbOk);
        if (closeOnError) {
            // A session that never opened, or that is already closed, is not closed again.
            if (!SessionClosed)
                driver.tvqpxz_close(sessionHandle);
            // The whole session is gone: the next cycle opens every sensor anew.
            SessionClosed = true;
            // Entries opened successfully before this failure lose their flag too, as they
            // belonged to the same session.
            for (SensorEntry& entry : Sensors)
                entry.Opened = false;
        }
    }
    InitFailed = !MentionsDescriptor(message);
    return failed;
}

// Leaves the session open and InitFailed untouched; closing after a failed opening is up to
// ReportInitError.
void CheckDriverStatus(std::int32_t status, Integer position, const std::string& label)
{
    if (status == 0)
        return;
    DebugIf& trace = DebugTrace();
    trace.OutputDebug("   ERROR: Session " + runtime::StrTrim(InstrumentHandle) + ", Code " +
                      runtime::StrTrim(status) + "=0x" + runtime::Hex(status));

    std::array<char, TVQPXZ_TEXT_BUFFER> buffer;
    buffer.fill(' ');
    // The status of this call is kept apart from the one being reported, so a failure of the error
    // query itself can be traced below.
    const std::int32_t messageStatus = Tvqpxz().tvqpxz_error_message(InstrumentHandle, status, buffer.data());
    const std::string message = StringOp::StrTrimCrLf(DriverBufferText(buffer.data(), buffer.size()));
    trace.OutputDebug("   error_message: " + message);

    // The queue is read to keep the driver's queue short; its text is not carried on.
    std::int32_t code = status;
    buffer.fill(' ');
    const std::int32_t queryStatus = Tvqpxz().tvqpxz_error_query(InstrumentHandle, &code, buffer.data());
    trace.OutputDebug("   error_query: ''");
    // Only negative statuses count as failures of the error handling; a positive one passes
    // without this line.
    if (queryStatus < 0 || messageStatus < 0)
        trace.OutputDebug("   THIS ERROR PROCESSING CAUSED ERRORS ITSELF");

    SensorEntry& entry = Sensors.at(static_cast<std::size_t>(position));
    // Reports are appended, so the handler receives earlier ones still in StatusText along with
    // the new one. It gets the entry's own string by reference and can change or clear it.
    entry.StatusText += label + "\r\n  " + message + "\r\n  \r\n";
    if (reportHandler)
        reportHandler(position, entry.StatusText);
}

void SetDriverReportHandler(DriverReportHandler handler)
{
    // Replaces the former handler; there is one at a time.
    reportHandler = handler;
}

}  // namespace sentavo
