// The settings window's sensor commands: zeroing one sensor or all of them, the self test and
// the sensor information. Each opens its own driver session, works on the sensor's channel and
// closes the session again; the sensor's row of the status grid shows what is running.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sensordriver/tvqpxz.h"
#include "trace/debug_if.h"
#include "driver/driver_session.h"
#include "controls/flex_grid_macros.h"
#include "driver/sensor_driver.h"
#include "driver/sensor_info.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

constexpr Integer kStatusColumn = 3;
constexpr runtime::Long kCentre = 4;
// Between two completion polls the zeroing lets window events through for this long.
constexpr std::uint32_t kPollWaitMs = 10;
constexpr double kWaitOffset = 1000;
constexpr double kInfoCentreLift = 2000;
constexpr const char* kDisconnectPrompt = "Please disconnect RF power";

std::string Num(std::int64_t n) { return runtime::StrTrim(static_cast<double>(n)); }

bool ValidSensor(Integer index) { return index >= 0 && static_cast<std::size_t>(index) < Sensors.size(); }

// A position that holds a sensor the driver can open.
bool HoldsSensor(Integer index)
{
    return ValidSensor(index) && Sensors[static_cast<std::size_t>(index)].Present &&
           !runtime::Trim(Sensors[static_cast<std::size_t>(index)].ResourceString).empty();
}

void SetStatusCell(Integer index, const std::string& text, ui::Color color)
{
    ui::Grid& grid = StatusForm->ResultGrid;
    FlexGridMacros::GridSetCell(grid, index + 1, kStatusColumn, text, kCentre, true, false, color);
    grid.Refresh();
}

// Every entry leaves the session with it: the next start opens them all anew.
void ClosingStep(bool infoTrace)
{
    DebugIf& trace = DebugTrace();
    const std::string handle = Num(InstrumentHandle);
    trace.OutputDebug("tvqpxz_close( " + handle + " ) STARTING");
    if (!SessionClosed)
        Tvqpxz().tvqpxz_close(InstrumentHandle);
    SessionClosed = true;
    for (SensorEntry& entry : Sensors)
        entry.Opened = false;
    trace.OutputDebug(infoTrace ? std::string("tvqpxz_close -> FINISHED") : "tvqpxz_close( " + handle + " ) FINISHED");
}

// Sensor 0 always, and index when it is another one. False when the session or the sensor
// could not be opened (the opening has told the user); nothing is left to close then.
bool OpeningStep(Integer index)
{
    OpenSensorSession(0);
    if (SessionClosed)
        return false;
    if (index > 0)
        OpenSensorSession(index);
    if (!Sensors.at(0).Opened || !Sensors.at(static_cast<std::size_t>(index)).Opened) {
        if (!SessionClosed)
            ClosingStep(false);
        return false;
    }
    SessionClosed = false;
    return true;
}

// The driver's text for a failed call, read while the session is still open.
std::string DriverMessage(std::int32_t status)
{
    DebugIf& trace = DebugTrace();
    std::array<char, TVQPXZ_TEXT_BUFFER> buffer;
    buffer.fill(' ');
    trace.OutputDebug("tvqpxz_error_message( " + Num(InstrumentHandle) + ", " + Num(status) + " ) STARTING");
    Tvqpxz().tvqpxz_error_message(InstrumentHandle, status, buffer.data());
    trace.OutputDebug("tvqpxz_error_message -> FINISHED");
    return DriverReportText(buffer.data(), buffer.size());
}

void ShowFailure(const std::optional<std::string>& failure)
{
    if (failure)
        ui::MsgBox(*failure, ui::kMbOk | ui::kMbIconExclamation);
}

// Lets window events through for at most ms, waiting instead of spinning when there are none.
void WaitForWindowEvents(std::uint32_t ms)
{
    ui::EventLoop& loop = ui::Loop();
    bool due = false;
    const ui::TimerId timer = loop.StartTimer(ms, [&due] { due = true; });
    try {
        loop.RunUntil([&due] { return due; });
    } catch (...) {
        loop.StopTimer(timer);
        throw;
    }
    loop.StopTimer(timer);
}

// While a command runs its event pumps must start neither a run nor a second command, and
// the scan must not re-read the table under it.
class CommandScope {
public:
    CommandScope() : startEnabled_(MDIMain->StartIt.Enabled())
    {
        SensorCommandActive = true;
        SetActionButtons(false);
        MDIMain->StartIt.SetEnabled(false);
    }
    ~CommandScope()
    {
        SensorCommandActive = false;
        if (SetupForm.Exists())
            SetActionButtons(true);
        if (MDIMain.Exists())
            MDIMain->StartIt.SetEnabled(startEnabled_);
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    void EnableStartAfterwards() { startEnabled_ = true; }

private:
    bool startEnabled_;
};

}  // namespace

void SetupFormWindow::RunZeroing(Integer index, bool single)
{
    SetMousePointer(ui::kPointerHourglass);
    ui::DoEvents();
    if (!OpeningStep(index)) {
        SetMousePointer(ui::kPointerDefault);
        return;
    }
    if (single) {
        SetMousePointer(ui::kPointerDefault);
        ui::MsgBox(kDisconnectPrompt, ui::kMbOk | ui::kMbIconInformation);
        SetMousePointer(ui::kPointerHourglass);
    }
    SetStatusCell(index, "ZERO", palette::kStatusCommand);

    const auto& driver = Tvqpxz();
    DebugIf& trace = DebugTrace();
    const std::int32_t channel = index + 1;
    const std::string handleAndChannel = Num(InstrumentHandle) + ", " + Num(channel);
    std::optional<std::string> failure;

    trace.OutputDebug("tvqpxz_chan_zero( " + handleAndChannel + " ) STARTING");
    std::int32_t status = driver.tvqpxz_chan_zero(InstrumentHandle, channel);
    trace.OutputDebug("tvqpxz_chan_zero( " + handleAndChannel + " ) FINISHED");
    if (status != 0)
        failure = DriverMessage(status);

    std::int16_t complete = 0;
    while (!failure && complete != 1) {
        trace.OutputDebug("tvqpxz_chan_isZeroComplete " + handleAndChannel + ", " + Num(complete) + " ) STARTING");
        status = driver.tvqpxz_chan_isZeroComplete(InstrumentHandle, channel, &complete);
        trace.OutputDebug("tvqpxz_chan_isZeroComplete " + handleAndChannel + ", " + Num(complete) + " ) FINISHED");
        if (status != 0) {
            failure = DriverMessage(status);
            break;
        }
        if (complete != 1)
            WaitForWindowEvents(kPollWaitMs);
    }

    SetStatusCell(index, "", palette::kStatusPlain);
    ClosingStep(false);
    ZeroRecoveryArmed = true;
    if (single)
        OpeningStep(index);
    SetMousePointer(ui::kPointerDefault);
    ui::DoEvents();
    ShowFailure(failure);
}

void SetupFormWindow::ZeroSensor(Integer& index)
{
    if (!HoldsSensor(index))
        return;
    RunZeroing(index, false);
}

void SetupFormWindow::SensorZero_Click()
{
    if (SensorCommandActive || !HoldsSensor(CurrentSensor))
        return;
    CommandScope scope;
    RunZeroing(CurrentSensor, true);
}

void SetupFormWindow::cmdZeroAll_Click()
{
    if (SensorCommandActive)
        return;
    CommandScope scope;
    ui::MsgBox(kDisconnectPrompt, ui::kMbOk | ui::kMbIconInformation);
    // A free position's channel is in no session: its zeroing could never complete.
    for (Integer i = 0; static_cast<std::size_t>(i) < DeviceList.size(); ++i)
        ZeroSensor(i);
    for (Integer i = 0; i < SensorCount; ++i) {
        // Later positions join a session only once position 0 has created it.
        if (HoldsSensor(i) && (i == 0 || !SessionClosed))
            OpenSensorSession(i);
    }
    scope.EnableStartAfterwards();
}

void SetupFormWindow::SensSelfTest_Click()
{
    if (SensorCommandActive || !HoldsSensor(CurrentSensor))
        return;
    CommandScope scope;
    const Integer index = CurrentSensor;
    if (!OpeningStep(index))
        return;
    SetMousePointer(ui::kPointerHourglass);
    ui::DoEvents();
    SetStatusCell(index, "TEST", palette::kStatusCommand);

    const std::int32_t channel = index + 1;
    const std::string handleAndChannel = Num(InstrumentHandle) + ", " + Num(channel);
    std::array<char, TVQPXZ_TEXT_BUFFER> buffer;
    buffer.fill(' ');
    DebugIf& trace = DebugTrace();
    trace.OutputDebug("tvqpxz_chan_selfTest( " + handleAndChannel + ", " + std::string(buffer.data(), buffer.size()) +
                      " ) STARTING");
    const std::int32_t status = Tvqpxz().tvqpxz_chan_selfTest(InstrumentHandle, channel, buffer.data());
    const std::string report = DriverReportText(buffer.data(), buffer.size());
    trace.OutputDebug("tvqpxz_chan_selfTest( " + handleAndChannel + ", " + report + " ) FINISHED");
    std::optional<std::string> failure;
    if (status != 0)
        failure = DriverMessage(status);

    SetStatusCell(index, "", palette::kStatusPlain);
    ClosingStep(false);
    SetMousePointer(ui::kPointerDefault);
    ui::DoEvents();
    if (failure)
        ShowFailure(failure);
    else
        ui::MsgBox(report, ui::kMbOk | ui::kMbIconInformation);
}

void SetupFormWindow::SensInfo_Click()
{
    if (SensorCommandActive || !HoldsSensor(CurrentSensor))
        return;
    CommandScope scope;
    const Integer index = CurrentSensor;
    auto& info = ui::NewForm<SensInfoFormWindow>();

    MDIMainWindow& main = *MDIMain;
    WaitFormWindow& wait = *WaitForm;
    wait.MoveTw(Frame1.WidthTw() + main.LeftTw() + kWaitOffset, main.HeightTw() / 2 - kWaitFormHeight,
                kWaitFormWidth, kWaitFormHeight);
    wait.Show();
    main.AlwaysOnTop(wait, 1);
    SetMousePointer(ui::kPointerHourglass);
    ui::DoEvents();

    const bool opened = OpeningStep(index);
    if (opened) {
        ReadSensorInfo(index, info.InfoHeader, info.InfoValue);
        for (Integer i = static_cast<Integer>(Sensors.size()) - 1; i >= 0; --i) {
            if (Sensors[static_cast<std::size_t>(i)].Opened)
                ClosingStep(true);
        }
    }

    SetMousePointer(ui::kPointerDefault);
    main.AlwaysOnTop(wait, -1);
    wait.Hide();
    if (!opened) {
        info.Unload();
        return;
    }
    info.MoveTw(main.WidthTw() / 2 - info.WidthTw() / 2,
                (main.HeightTw() - kInfoCentreLift) / 2 - info.HeightTw() / 2, info.WidthTw(), info.HeightTw());
    info.Show();
}

}  // namespace sentavo
