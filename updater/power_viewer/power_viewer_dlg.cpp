/*
 * Runs the meter window: it builds the controls and menu, carries out the user's commands and
 * shows and logs readings. Commands such as Apply or ToggleOffset store a setting or a command
 * text and then change the measurement state. A reading in value.lastValue reaches the log through
 * one posted message, kMsgLogValue, whether it was measured or simulated. Transfer errors arrive
 * on another thread, so their text crosses under errorLock and a message wakes the window.
 * OnInitDialog publishes the window handle before connecting the device, and OnDestroy clears it
 * before disconnecting.
 */
#include "power_viewer/power_viewer_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "platform/clock.h"
#include "power_viewer/refresh_rate_dlg.h"
#include "ui/types.h"
#include "ui/window.h"
#include "usbio/usbio.h"

namespace updater {

std::atomic<std::uint32_t> SensorAliveCount{0};

// Each pair is background then text, in the order of the Colour enum. Values are 0x00BBGGRR with
// red in the lowest byte, so 0x00FFFF is yellow and not cyan.
const std::array<std::uint32_t, CPowerViewerDlg::kColourCount> CPowerViewerDlg::kDefaultColours = {
    0x000000, 0x00FF00,  // result: green on black
    0x000000, 0x00FF00,  // unit
    0xFFFFFF, 0x000000,  // edits
    0xC0C0C0, 0x000000,  // buttons
    0x000000, 0x00FFFF,  // status line: yellow on black
};

CPowerViewerDlg::CPowerViewerDlg() : mfc::CDialog(IDD)
{
    using mfc::DialogItem;
    mfc::DialogTemplate& t = Template();
    t.caption = kTitle;
    t.clientWidth = 520;
    t.clientHeight = 300;
    t.items = {
        {DialogItem::Static, IDC_RESULT, "", {10, 10, 380, 90}},
        {DialogItem::Static, IDC_UNIT, "", {386, 10, 510, 90}},
        {DialogItem::Static, IDC_STATUS, "", {10, 96, 510, 122}},
        {DialogItem::Button, IDC_UNIT_W, "&W", {10, 132, 62, 156}},
        {DialogItem::Button, IDC_UNIT_DBM, "dB&m", {68, 132, 120, 156}},
        {DialogItem::Button, IDC_UNIT_DB, "d&B", {126, 132, 178, 156}},
        {DialogItem::Button, IDC_UNIT_PERCENT, "D%%", {184, 132, 236, 156}},
        {DialogItem::Button, IDC_TO_REFERENCE, "M2&Ref", {266, 132, 346, 156}},
        {DialogItem::Button, IDC_ZERO, "&Zero", {352, 132, 432, 156}},
        {DialogItem::Static, 0, "Frequency [Hz]:", {10, 172, 118, 192}},
        {DialogItem::Edit, IDC_FREQUENCY, "", {120, 170, 260, 192}},
        {DialogItem::Static, 0, "Offset [dB]:", {10, 200, 118, 220}},
        {DialogItem::Edit, IDC_OFFSET, "", {120, 198, 200, 220}},
        {DialogItem::Button, IDC_OFFSET_ON, "O&n", {206, 198, 266, 220}},
        {DialogItem::Static, 0, "Averaging:", {10, 228, 118, 248}},
        {DialogItem::Edit, IDC_AVERAGING, "", {120, 226, 200, 248}},
        {DialogItem::Button, IDC_AVERAGING_MANUAL, "Man&ual", {206, 226, 266, 248}},
        {DialogItem::Button, IDC_APPLY, "&Apply", {290, 198, 370, 222}},
        {DialogItem::Static, IDC_INFO, "", {10, 266, 420, 290}},
        {DialogItem::Button, mfc::IDCANCEL, "&Exit", {430, 266, 510, 290}},
    };
    BuildMenu();

    OnCommandId(IDC_UNIT_W, [this] { SetUnitMode(CPowerValue::kWatt); });
    OnCommandId(IDC_UNIT_DBM, [this] { SetUnitMode(CPowerValue::kDbm); });
    OnCommandId(IDC_UNIT_DB, [this] { SetUnitMode(CPowerValue::kDbRelative); });
    OnCommandId(IDC_UNIT_PERCENT, [this] { SetUnitMode(CPowerValue::kPercent); });
    OnCommandId(IDC_TO_REFERENCE, [this] { TakeReference(); });
    OnCommandId(IDC_ZERO, [this] { Zero(); });
    OnCommandId(IDC_APPLY, [this] { Apply(); });
    OnCommandId(IDC_OFFSET_ON, [this] { ToggleOffset(); });
    OnCommandId(IDC_AVERAGING_MANUAL, [this] { ToggleAveraging(); });
    OnNotify(IDC_AVERAGING, mfc::EN_CHANGE, [this] {
        if (showingEdit)
            return;
        sendAveragingCount = true;
        EnableApply(true);
    });
    OnNotify(IDC_FREQUENCY, mfc::EN_CHANGE, [this] {
        if (!showingEdit)
            EnableApply(true);
    });
    OnNotify(IDC_OFFSET, mfc::EN_CHANGE, [this] {
        if (!showingEdit)
            EnableApply(true);
    });

    OnMessage(kMsgRecords, [this](mfc::WPARAM, mfc::LPARAM delivered) {
        TakeRecords(static_cast<std::uint32_t>(delivered));
        return mfc::LRESULT{0};
    });
    OnMessage(kMsgLogValue, [this](mfc::WPARAM, mfc::LPARAM) {
        ShowReading();
        // Tested when the message is handled, so a reading posted before StopLog is still shown
        // but not written.
        if (logging)
            WriteLogLine();
        return mfc::LRESULT{0};
    });
    OnMessage(kMsgErrorBox, [this](mfc::WPARAM removed, mfc::LPARAM) {
        if (removed != 0) {
            if (measureState == kWaitReading)
                ShowStatus("No sensor");
            // Set before the call below, so ShowErrorBox takes the text and drops it without
            // opening a box.
            blocked = true;
        }
        ShowErrorBox();
        return mfc::LRESULT{0};
    });
    OnMessage(fenwold::WM_DEVICECHANGE, [this](mfc::WPARAM event, mfc::LPARAM data) { return OnDeviceChange(event, data); });
    ConnectRemoteControl();

    simulation.SetCallback(&CPowerViewerDlg::SimulationChanged, this);
    simulation.SetOwner(this);
    errorQueueWindow.SetMode(CSensorStatusDlg::kErrorQueue);
    errorQueueWindow.SetViewer(this);
    statusWindow.SetMode(CSensorStatusDlg::kSensorStatus);
    statusWindow.SetViewer(this);
    // Serves as the file dialog's first suggestion; StartLog replaces it with the path the user
    // picks.
    logFile.SetPath("*.log");
    layout.SetParentWnd(this);
}

CPowerViewerDlg::~CPowerViewerDlg()
{
    if (HasWindow())
        DestroyWindow();
}

void CPowerViewerDlg::BuildMenu()
{
    mfc::CMenu& menu = *GetMenu();
    // One log item: starting a log swaps it for "S&top Log", stopping swaps it back.
    menu.AppendItem(ID_FILE_START_LOG, kStartLogText, "&File");
    menu.AppendItem(ID_FILE_EXIT, "&Exit", "&File");
    menu.AppendItem(ID_VIEW_REFRESH_RATE, "&Display Refresh Rate ...", "&View");
    menu.AppendItem(ID_VIEW_COLOUR_RESULT, "&Colours: Result ...", "&View");
    menu.AppendItem(ID_VIEW_COLOUR_UNIT, "&Colours: Unit ...", "&View");
    menu.AppendItem(ID_VIEW_COLOUR_EDITS, "&Colours: Edits ...", "&View");
    menu.AppendItem(ID_VIEW_COLOUR_BUTTONS, "&Colours: Buttons ...", "&View");
    menu.AppendItem(ID_VIEW_COLOUR_DEFAULT, "&Colours: Default", "&View");
    // Index r gives r - 1 decimals in the dB and percent modes, while in watts it sets the number
    // of digits.
    menu.AppendItem(ID_RESOLUTION_4, "0.001 dB", "&Resolution");
    menu.AppendItem(ID_RESOLUTION_3, "0.01 dB", "&Resolution");
    menu.AppendItem(ID_RESOLUTION_2, "0.1 dB", "&Resolution");
    menu.AppendItem(ID_RESOLUTION_1, "1 dB", "&Resolution");
    menu.AppendItem(ID_OPTIONS_STATUS, "Read Sensor Status ...", "&Options");
    menu.AppendItem(ID_OPTIONS_ERROR_QUEUE, "Read &Error Queue ...", "&Options");
    menu.AppendItem(ID_OPTIONS_SIMULATION, "&Simulation...", "&Options");
    menu.AppendItem(ID_OPTIONS_RESET, "Reset Sensor", "&Options");
    menu.AppendItem(ID_OPTIONS_SELECT, "Select Sensor", "&Options");

    OnCommandId(ID_FILE_START_LOG, [this] { StartLog(); });
    OnCommandId(ID_FILE_STOP_LOG, [this] { StopLog(); });
    OnCommandId(ID_FILE_EXIT, [this] { Close(); });
    OnCommandId(ID_VIEW_REFRESH_RATE, [this] { ChooseRefreshRate(); });
    OnCommandId(ID_VIEW_COLOUR_RESULT, [this] { ChooseColours(kResultText, kResultBack); });
    OnCommandId(ID_VIEW_COLOUR_UNIT, [this] { ChooseColours(kUnitText, kUnitBack); });
    OnCommandId(ID_VIEW_COLOUR_EDITS, [this] { ChooseColours(kEditText, kEditBack); });
    OnCommandId(ID_VIEW_COLOUR_BUTTONS, [this] { ChooseColours(kButtonText, kButtonBack); });
    OnCommandId(ID_VIEW_COLOUR_DEFAULT, [this] {
        // This also resets the status line, whose two colours no menu item can choose.
        colours = kDefaultColours;
        ApplyColours();
    });
    OnCommandId(ID_RESOLUTION_4, [this] { SetResolution(4); });
    OnCommandId(ID_RESOLUTION_3, [this] { SetResolution(3); });
    OnCommandId(ID_RESOLUTION_2, [this] { SetResolution(2); });
    OnCommandId(ID_RESOLUTION_1, [this] { SetResolution(1); });
    OnCommandId(ID_OPTIONS_STATUS, [this] { SetMeasureState(kReadStatus); });
    OnCommandId(ID_OPTIONS_ERROR_QUEUE, [this] { OpenErrorQueue(); });
    OnCommandId(ID_OPTIONS_SIMULATION, [this] { OpenSimulation(); });
    OnCommandId(ID_OPTIONS_RESET, [this] { SetMeasureState(kInitialize); });
    OnCommandId(ID_OPTIONS_SELECT, [this] {
        if (device != nullptr)
            device->Restart(true);
        SetMeasureState(kNoSensor);
        ShowStatus("No sensor");
    });
}

void CPowerViewerDlg::Serialize(mfc::CArchive& ar)
{
    // Both directions must keep this order, because the values are written without names. The
    // offset switch and the averaging settings are not stored and start as off, automatic and 16.
    value.Serialize(ar);
    simulation.Serialize(ar);
    if (ar.IsStoring()) {
        for (std::uint32_t c : colours)
            ar << c;
        ar << refreshPeriod;
    } else {
        std::array<std::uint32_t, kColourCount> read{};
        for (std::uint32_t& c : read)
            ar >> c;
        std::uint32_t period = 0;
        ar >> period;
        ar.Commit([this, read, period] {
            colours = read;
            // The limits of the refresh dialog hold for stored values too: 0 becomes 40 ms, so the
            // timer never gets a zero period.
            refreshPeriod = std::clamp(period, CRefreshRateDlg::kMinimumMs, CRefreshRateDlg::kMaximumMs);
        });
    }
    errorQueueWindow.Serialize(ar);
    statusWindow.Serialize(ar);
}

int CPowerViewerDlg::OnCreate()
{
    // Panes of an earlier window are dropped first. The reading, status and info lines widen with
    // the window, the unit moves sideways and Exit follows the corner.
    layout.DeleteAllPanes();
    layout.AddStretchX(IDC_RESULT);
    layout.AddMoveX(IDC_UNIT);
    layout.AddStretchX(IDC_STATUS);
    layout.AddStretchX(IDC_INFO);
    layout.AddMoveXY(mfc::IDCANCEL);
    layout.BeginLayout();
    return 0;
}

bool CPowerViewerDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // From here on OnTransferError can post to the window, so this comes before Connect.
    handle.store(GetSafeHwnd());
    HookRemoteKeys();
    resultPanel.InitPanel(GetDlgItem(IDC_RESULT), this);
    resultPanel.SetFaceName("Arial");
    resultPanel.SetWeight(700);
    resultPanel.SetFontSize(40);
    unitPanel.InitPanel(GetDlgItem(IDC_UNIT), this);
    unitPanel.SetFaceName("Arial");
    unitPanel.SetWeight(700);
    unitPanel.SetFontSize(28);
    statusPanel.InitPanel(GetDlgItem(IDC_STATUS), this);
    statusPanel.SetFontSize(11);
    ApplyColours();
    layout.EndLayout();

    frequencyText.SetText(mfc::FormatString("%.0f", value.frequency));
    offsetText.SetText(mfc::FormatString("%.2f", value.offset));
    averagingText.SetText(std::to_string(averagingCount));
    ShowEditText(IDC_FREQUENCY, frequencyText.GetText());
    ShowEditText(IDC_OFFSET, offsetText.GetText());
    ShowEditText(IDC_AVERAGING, averagingText.GetText());
    EnableApply(false);
    // Passing the current index ticks the menu and draws the reading without marking the
    // resolution for sending.
    SetResolution(value.resolution);
    ShowSettings();

    // Simulation and sensor exclude each other at the start: an active simulation leaves the
    // device unconnected.
    simulationActive = simulation.IsActive();
    if (!simulationActive && device != nullptr) {
        device->Connect(GetSafeHwnd(), true);
        connected = true;
    }
    measureState = kNoSensor;
    ShowStatus("Initialize");
    SetTimer(kStartTimer, kStartDelayMs);
    SetTimer(kStateTimer, kStateTickMs);
    SetTimer(kRefreshTimer, refreshPeriod);
    // Comes last because the simulation dialog applies its settings as it opens, which calls
    // SimulationChanged on this window while OnInitDialog is still running.
    if (simulation.OpensOnStartup())
        OpenSimulation();
    return true;
}

void CPowerViewerDlg::OnDestroy()
{
    // Cleared first: from now on OnTransferError returns without posting.
    handle.store(0);
    for (mfc::UINT id : {kReadingTimer, kSimulationTimer, kStartTimer, kStateTimer, kRefreshTimer, kRestartTimer})
        KillTimer(id);
    // Closes the file and puts the start item back, so a new window begins with the right menu.
    StopLog();
    // These dialogs are members and outlive this window, so their windows are closed by hand.
    for (mfc::CDialog* owned : {static_cast<mfc::CDialog*>(&simulation), static_cast<mfc::CDialog*>(&errorQueueWindow),
                                static_cast<mfc::CDialog*>(&statusWindow)})
        if (owned->HasWindow())
            owned->DestroyWindow();
    if (device != nullptr) {
        device->SetOwnerWindow(console != nullptr && console->HasWindow() ? console->GetSafeHwnd() : 0);
        // The reader ends before the callback goes: no delivery reaches a window being destroyed.
        device->Disconnect(true);
        device->SetTransferCallback(nullptr);
    }
    connected = false;
}

void CPowerViewerDlg::Close()
{
    // Exit, the menu, the title bar and the error box can each lead here; a second call does
    // nothing.
    if (!HasWindow())
        return;
    // The window goes before the console is told, so OnDestroy has already disconnected the device
    // when the message is handled. The object has to outlive its window, since console and
    // autoClose are read afterwards.
    DestroyWindow();
    mfc::CDialog* target = console != nullptr ? console : dynamic_cast<mfc::CDialog*>(mfc::AfxGetMainWnd());
    if (target != nullptr)
        target->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose ? 1 : 0, 0);
}

void CPowerViewerDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
    layoutWatch.Start();
}

void CPowerViewerDlg::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

mfc::HBRUSH CPowerViewerDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    mfc::HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
    brush = resultPanel.CtlColor(dc, control, brush);
    brush = unitPanel.CtlColor(dc, control, brush);
    brush = statusPanel.CtlColor(dc, control, brush);
    if (control == nullptr || dc == nullptr)
        return brush;
    const std::int32_t id = control->GetDlgCtrlID();
    if (id == IDC_FREQUENCY || id == IDC_OFFSET || id == IDC_AVERAGING) {
        dc->SetTextColor(colours[kEditText]);
        // The brush fills the edit's area, but the text cells take their background from the
        // device context, so both need the same colour.
        dc->SetBkColor(colours[kEditBack]);
        return mfc::MakeBrush(colours[kEditBack]);
    }
    return brush;
}

void CPowerViewerDlg::ApplyColours()
{
    // The edits are absent here because OnCtlColor reads their colours directly; Invalidate makes
    // it run again.
    resultPanel.SetBackColor(colours[kResultBack]);
    resultPanel.SetTextColor(colours[kResultText]);
    unitPanel.SetBackColor(colours[kUnitBack]);
    unitPanel.SetTextColor(colours[kUnitText]);
    statusPanel.SetBackColor(colours[kStatusBack]);
    statusPanel.SetTextColor(colours[kStatusText]);
    if (!HasWindow())
        return;
    resultPanel.ApplyFont();
    unitPanel.ApplyFont();
    statusPanel.ApplyFont();
    Invalidate();
}

void CPowerViewerDlg::ChooseColours(Colour text, Colour back)
{
    std::uint32_t colour = colours[text];
    // Cancelling the first dialog changes nothing. Cancelling the second keeps the new text colour
    // and the old background.
    if (!mfc::ChooseColor(colour))
        return;
    colours[text] = colour;
    colour = colours[back];
    if (mfc::ChooseColor(colour))
        colours[back] = colour;
    ApplyColours();
}

// ---------------------------------------------------------------- user commands

void CPowerViewerDlg::SetUnitMode(std::uint32_t mode)
{
    // The reading itself stays in watts, so a new unit needs just a redraw.
    value.unitMode = mode;
    ShowReading();
}

void CPowerViewerDlg::TakeReference()
{
    // 0.0 selects the last reading, in watts whatever unit is shown; the dB display then reads 0
    // until the next reading.
    value.SetReference(0.0);
    ShowReading();
}

void CPowerViewerDlg::Zero()
{
    SetMeasureState(kZero);
}

void CPowerViewerDlg::ReadEdits()
{
    auto text = [this](std::int32_t id) { return GetDlgItem(id)->GetWindowText(); };
    value.frequency = frequencyText.ToDouble(text(IDC_FREQUENCY).c_str());
    value.offset = offsetText.ToDouble(text(IDC_OFFSET).c_str());
    const std::int32_t count = averagingText.ToInt(text(IDC_AVERAGING).c_str());
    // Checked before the cast, where -1 would become 4294967295; 0 and below count as 1.
    averagingCount = count > 0 ? static_cast<std::uint32_t>(count) : 1;
}

void CPowerViewerDlg::Apply()
{
    ReadEdits();
    EnableApply(false);
    ShowSettings();
    if (simulationActive)
        SendSetup();
    else
        SetMeasureState(kSetup);
}

void CPowerViewerDlg::ShowEditText(std::int32_t id, const std::string& text)
{
    if (!HasWindow())
        return;
    // What the sensor or the program shows is no change of the user's to apply.
    showingEdit = true;
    // The edit reports EN_CHANGE before SetWindowText returns, so a plain flag around the call is
    // enough.
    GetDlgItem(id)->SetWindowText(text);
    showingEdit = false;
}

void CPowerViewerDlg::EnableApply(bool on)
{
    if (HasWindow())
        GetDlgItem(IDC_APPLY)->EnableWindow(on);
}

void CPowerViewerDlg::ToggleOffset()
{
    offsetOn = !offsetOn;
    const char* state = offsetOn ? "on" : "off";
    // Switch and query travel as one text, so the sensor is asked at once for the state it took.
    // preparedCommand holds a single text: a new one replaces whatever is waiting.
    preparedCommand = mfc::FormatString("sens:corr:offs:stat %s\r\nsens:corr:offs:stat?", state);
    ShowSettings();
    SetMeasureState(kSendPrepared);
}

void CPowerViewerDlg::ToggleAveraging()
{
    averagingAuto = !averagingAuto;
    const char* state = averagingAuto ? "on" : "off";
    preparedCommand = mfc::FormatString("sens:aver:coun:auto %s\r\nsens:aver:coun:auto?", state);
    sendAveragingAuto = true;
    ShowSettings();
    SetMeasureState(kSendPrepared);
}

void CPowerViewerDlg::SetResolution(std::uint32_t index)
{
    if (index < CPowerValue::kMinResolution || index > CPowerValue::kMaxResolution)
        return;
    // Only a real change is marked for sending, so the comparison must come before the assignment.
    if (index != value.resolution)
        sendResolution = true;
    value.resolution = index;
    mfc::CMenu& menu = *GetMenu();
    menu.CheckMenuItem(ID_RESOLUTION_4, index == 4);
    menu.CheckMenuItem(ID_RESOLUTION_3, index == 3);
    menu.CheckMenuItem(ID_RESOLUTION_2, index == 2);
    menu.CheckMenuItem(ID_RESOLUTION_1, index == 1);
    ShowReading();
}

void CPowerViewerDlg::ChooseRefreshRate()
{
    CRefreshRateDlg dialog(refreshPeriod, this);
    if (dialog.DoModal() != mfc::IDOK)
        return;
    refreshPeriod = dialog.period;
    SetTimer(kRefreshTimer, refreshPeriod);
}

void CPowerViewerDlg::OpenErrorQueue()
{
    // An open window is closed and created again; the codes it collected stay in the dialog
    // object.
    if (errorQueueWindow.HasWindow())
        errorQueueWindow.DestroyWindow();
    if (errorQueueWindow.Create(CSensorStatusDlg::IDD, this)) {
        errorQueueWindow.SetWindowText("Error queue");
        errorQueueWindow.ShowWindow(mfc::SW_SHOW);
    }
}

void CPowerViewerDlg::OpenSimulation()
{
    if (simulation.HasWindow())
        simulation.DestroyWindow();
    if (simulation.Create(CMeasSimulationDlg::IDD, this))
        simulation.ShowWindow(mfc::SW_SHOW);
}

void CPowerViewerDlg::StartLog()
{
    mfc::FileDialogRequest request;
    request.open = false;
    request.title = "Save Log To";
    request.filter = kLogFilter;
    request.defaultExtension = "log";
    request.fileName = logFile.GetPath();
    const std::optional<std::string> chosen = mfc::ChooseFile(request);
    if (!chosen || chosen->empty())
        return;
    // A running log ends only once a new file is chosen; cancelling leaves it going. It is closed
    // before the path changes.
    StopLog();
    logFile.SetPath(*chosen);
    if (!logFile.OpenWrite(false, true))
        return;
    // Set only after the file has opened, so a failure leaves the start item in the menu and no
    // log running.
    logging = true;
    logWatch.Start();
    GetMenu()->ModifyMenu(ID_FILE_START_LOG, ID_FILE_STOP_LOG, kStopLogText);
}

void CPowerViewerDlg::StopLog()
{
    // StartLog and OnDestroy call this without asking first, so no log means nothing to do.
    if (!logging)
        return;
    logging = false;
    titleLogging = false;
    if (HasWindow())
        SetWindowText(kTitle);
    logFile.Close();
    GetMenu()->ModifyMenu(ID_FILE_STOP_LOG, ID_FILE_START_LOG, kStartLogText);
}

// ---------------------------------------------------------------- display

std::string CPowerViewerDlg::ResultText() const
{
    return HasWindow() ? const_cast<CPowerViewerDlg*>(this)->GetDlgItem(IDC_RESULT)->GetWindowText() : std::string();
}

std::string CPowerViewerDlg::UnitText() const
{
    return HasWindow() ? const_cast<CPowerViewerDlg*>(this)->GetDlgItem(IDC_UNIT)->GetWindowText() : std::string();
}

std::string CPowerViewerDlg::StatusText() const
{
    return statusShown;
}

void CPowerViewerDlg::ShowStatus(const std::string& text)
{
    statusShown = text;
    if (HasWindow())
        GetDlgItem(IDC_STATUS)->SetWindowText(text);
}

std::string CPowerViewerDlg::InfoText() const
{
    const std::string averaging = averagingAuto ? "auto" : std::to_string(averagingCount);
    // With the default settings this reads 5e+07 Hz, offset 0.00 dB off, averaging auto.
    return mfc::FormatString("%.6g Hz, offset %.2f dB %s, averaging %s", value.frequency, value.offset,
                             offsetOn ? "on" : "off", averaging.c_str());
}

void CPowerViewerDlg::ShowSettings()
{
    if (HasWindow())
        GetDlgItem(IDC_INFO)->SetWindowText(InfoText());
}

void CPowerViewerDlg::ShowReading()
{
    if (!HasWindow())
        return;
    const CPowerValue::Shown shown = value.Show();
    std::string number = shown.number;
    // The padding to eight characters keeps log lines aligned and is cut off for the screen.
    while (!number.empty() && number.back() == ' ')
        number.pop_back();
    GetDlgItem(IDC_RESULT)->SetWindowText((shown.sign == '-' ? "-" : "") + number);
    GetDlgItem(IDC_UNIT)->SetWindowText(shown.prefix + shown.unit);
}

std::string CPowerViewerDlg::LogLine()
{
    const platform::DateTime now = platform::CurrentClock().LocalNow();
    const std::string stamp = mfc::FormatString("%02d/%02d/%02d %02d:%02d:%02d", now.year % 100, now.month, now.day,
                                                now.hour, now.minute, now.second);
    // The sign is a blank or a minus and the number keeps its padding, so the columns line up. In
    // watts at index 4, 0.15 W gives a blank, 150.00 with two blanks, then m W.
    const CPowerValue::Shown shown = value.Show();
    return mfc::FormatString("%s.%03d ", stamp.c_str(), now.millisecond) +
           mfc::FormatString("%c%s%s %s (%s)\n", shown.sign, shown.number.c_str(), shown.prefix.c_str(),
                             shown.unit.c_str(), InfoText().c_str());
}

void CPowerViewerDlg::WriteLogLine()
{
    const std::string line = LogLine();
    // Each line reaches the file at once: a user may watch it grow, and a program that is
    // killed keeps every reading it logged.
    if (logFile.Write(line.data(), line.size()))
        logFile.Flush();
}

void CPowerViewerDlg::Refresh()
{
    // Simulated readings post their own message from NextSimulatedReading.
    if (simulationActive)
        return;
    // NaN and infinity stop here. NaN differs from itself, so the comparison below would otherwise
    // post a log line at every refresh.
    if (!std::isfinite(value.lastValue)) {
        ShowStatus("Invalid cal.");
        return;
    }
    if (logging && logWatch.Elapsed() >= 1000) {
        logWatch.Start();
        titleLogging = !titleLogging;
        SetWindowText(titleLogging ? kLoggingTitle : kTitle);
    }
    // A reading equal to the one shown is not posted again, so a steady value gives one log line.
    // shownValid lets the first reading pass even if it is 0, the initial shownValue.
    if (readingArrived && (!shownValid || value.lastValue != shownValue)) {
        shownValue = value.lastValue;
        shownValid = true;
        PostMessage(kMsgLogValue, 0, 0);
    }
}

void CPowerViewerDlg::NextSimulatedReading()
{
    value.lastValue = simulation.GetNextValue();
    readingArrived = true;
    measureWatch.Start();
    ShowStatus("Simulation");
    // Posted for each simulated reading, unlike in Refresh, so equal values in a row are logged as
    // well.
    PostMessage(kMsgLogValue, 0, 0);
}

// ---------------------------------------------------------------- errors and device changes

void CPowerViewerDlg::ErrorMessage(const std::string& text)
{
    mfc::MessageBox(text, "Error", mfc::MB_OK | mfc::MB_ICONERROR);
}

void CPowerViewerDlg::OnTransferError(const std::string& text)
{
    // Loaded once, so the test and the post use the same handle even if OnDestroy clears it in
    // between.
    const mfc::HWND window = handle.load();
    if (window == 0)
        return;
    {
        std::lock_guard lock(errorLock);
        // One text is kept; a newer error replaces an older one that has not been taken yet.
        errorText = text;
    }
    // A sensor that left the bus is a device change that may not have arrived yet.
    const bool removed = device != nullptr && device->GetLastStatus() == usbio::kStatusDeviceRemoved;
    mfc::PostMessage(window, kMsgErrorBox, removed ? 1 : 0, 0);
}

void CPowerViewerDlg::ShowErrorBox()
{
    std::string text;
    {
        // The lock covers just the move: held during the box, it would stop the reader thread
        // until the user answers.
        std::lock_guard lock(errorLock);
        text = std::move(errorText);
        errorText.clear();
    }
    // One box at a time; after a device change the transfer errors that follow are expected.
    if (text.empty() || blocked)
        return;
    // The box runs its own message loop, so further error messages can arrive while it is open;
    // with blocked set their texts are dropped.
    blocked = true;
    const int answer = mfc::MessageBox(text, "Error", mfc::MB_YESNO | mfc::MB_ICONERROR);
    // Yes allows later boxes again, No closes the viewer with blocked still set.
    if (answer == mfc::IDYES)
        blocked = false;
    else
        Close();
}

void CPowerViewerDlg::OnLogText(const std::string&)
{
    if (device == nullptr)
        return;
    // The text stays in the device: a log window is notified that there is some, and without one
    // it is cleared so that it does not pile up.
    const fenwold::WindowHandle logWindow = device->GetLogWindow();
    if (logWindow != 0 && ui::Window::IsWindow(logWindow))
        mfc::PostMessage(logWindow, fenwold::WM_DEVICE_LOG, 0, 0);
    else
        device->ClearLogText();
}

mfc::LRESULT CPowerViewerDlg::OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data)
{
    if (measureState == kWaitReading)
        ShowStatus("No sensor");
    // Set before the early return, so boxes for the transfer errors that follow are held back even
    // while a write is running.
    blocked = true;
    if (device == nullptr || device->IsWriting())
        return 0;
    const bool result =
        device->OnDeviceChange({static_cast<std::uint32_t>(event), reinterpret_cast<const std::uint8_t*>(data),
                                static_cast<std::int32_t>(kRestartTimer), false});
    // The run mode is queried only on an open device. Mode 2 arms the restart timer, so the next
    // step comes 100 ms later and outside this handler.
    if (device->IsOpened() && device->QueryRunMode() == 2)
        SetTimer(kRestartTimer, kRestartDelayMs);
    return result ? 1 : 0;
}

}  // namespace updater
