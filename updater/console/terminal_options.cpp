/*
 * Keeps the settings behind four option windows and carries out the actions that start from them:
 * stopping the send loop, filtering the output, recording response times and limiting the output
 * panel. The values live in members of the dialog objects and DoDataExchange moves them to and
 * from the controls, so the objects can be used while their windows are closed; methods that may
 * run then ask HasWindow first. Three of the windows share CTerminalOptionWindow, which ties
 * window creation to the layout and fills the controls once they exist. Handlers are bound in the
 * constructors, before there is a window.
 */
#include "console/terminal_options.h"

#include <algorithm>

#include "console/archive_values.h"
#include "console/terminal_dlg.h"
#include "controls/wait_cursor.h"
#include "mfc/cursor.h"
#include "mfc/format.h"
#include "platform/clock.h"
#include "usb/sensor_device.h"

namespace updater {

namespace {

using mfc::DialogItem;

// Seconds since 1970 of a local calendar time (the days from the civil-date count).
std::int64_t CalendarSeconds(const platform::DateTime& t)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. 1 January 1970 gives y = 1969, era 4, yoe 369, mp 10, doy 306 and
    // doe 135080, and the sum 584388 + 135080 - 719468 comes to day 0.
    const std::int64_t y = t.month <= 2 ? t.year - 1 : t.year;
    // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe then
    // stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (t.month + 9) % 12;
    // Gives the days before the month in a year that starts in March: mp 0 gives 0, and mp 1,
    // April, gives 155 / 5 = 31.
    const std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

// Maps a value of 0 or 1 to two check boxes. When filling the window, a value other than 1 checks
// the first box, so exactly one is set. When saving, only the second box decides: both cleared
// gives 0.
void DDX_RadioPair(mfc::CDataExchange* dx, std::int32_t firstId, std::int32_t secondId, std::int32_t& value)
{
    std::int32_t second = value == 1 ? 1 : 0;
    std::int32_t first = 1 - second;
    mfc::DDX_Check(dx, firstId, first);
    mfc::DDX_Check(dx, secondId, second);
    if (dx->m_bSaveAndValidate)
        value = second != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- common window

int CTerminalOptionWindow::OnCreate()
{
    // The layout needs its parent before BeginLayout, and OnInitDialog ends what is begun here.
    layout.SetParentWnd(this);
    layout.BeginLayout();
    return 0;
}

// The base class runs first, then the layout is closed, and only then do the members go into the
// controls. Derived windows call this before they touch member controls such as delayEdit, which
// DDX_Control attaches during the exchange.
bool CTerminalOptionWindow::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    layout.EndLayout();
    UpdateData(false);
    return true;
}

void CTerminalOptionWindow::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

// Input that fails the exchange leaves the window open. Otherwise only the window is destroyed;
// the object keeps the values for the next opening.
void CTerminalOptionWindow::OnOK()
{
    if (UpdateData(true))
        DestroyWindow();
}

// A click on one of two check boxes that act as a choice: the other one is cleared.
static void BindRadioPair(mfc::CDialog& dialog, std::int32_t firstId, std::int32_t secondId)
{
    // Binds both directions, so each box clears its partner. The handlers hold the dialog by
    // reference and therefore must not outlive it.
    for (const auto& pair : {std::pair{firstId, secondId}, std::pair{secondId, firstId}}) {
        // Named copies: clang 14 cannot capture structured bindings.
        const std::int32_t id = pair.first;
        const std::int32_t other = pair.second;
        dialog.OnNotify(static_cast<mfc::UINT>(id), mfc::BN_CLICKED, [&dialog, id, other] {
            // Set explicitly because a click on the box that is already checked would clear it and
            // leave the pair without a choice.
            static_cast<mfc::CButton*>(dialog.GetDlgItem(id))->SetCheck(1);
            static_cast<mfc::CButton*>(dialog.GetDlgItem(other))->SetCheck(0);
            // Stores the choice at once, without waiting for OK. The exchange covers the whole
            // window, so the other fields are read too.
            dialog.UpdateData(true);
        });
    }
}

// ---------------------------------------------------------------- loop controls

CLoopControlsDlg::CLoopControlsDlg() : CTerminalOptionWindow(IDD)
{
    Template() = {.caption = "Loop controls", .clientWidth = 220, .clientHeight = 120, .items = {
        {DialogItem::Static, -1, "Delay / ms", {12, 14, 90, 32}},
        {DialogItem::Edit, IDC_DELAY, "", {96, 12, 204, 34}},
        {DialogItem::Static, -1, "Counter", {12, 46, 90, 64}},
        {DialogItem::Edit, IDC_COUNTER, "", {96, 44, 204, 66}, mfc::WS_VISIBLE | mfc::ES_READONLY},
        {DialogItem::CheckBox, IDC_OPEN_ON_STARTUP, "Open on startup", {12, 84, 130, 104}},
        {DialogItem::Button, mfc::IDOK, "OK", {140, 80, 204, 106}},
    }};
    // Runs on each edit of the delay, not only when the user has finished typing.
    OnNotify(IDC_DELAY, mfc::EN_CHANGE, [this] { OnDelayChanged(); });
}

bool CLoopControlsDlg::OnInitDialog()
{
    CTerminalOptionWindow::OnInitDialog();
    delayEdit.EnableWindow(true);
    return true;
}

void CLoopControlsDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_DELAY, delayEdit);
    mfc::DDX_Check(dx, IDC_OPEN_ON_STARTUP, openOnStartup);
    mfc::DDX_Text(dx, IDC_COUNTER, loopCounter);
    mfc::DDX_Text(dx, IDC_DELAY, loopDelay);
}

// Reads only the delay through an exchange object of its own, leaving the other members as they
// are. The loop flag is cleared even without a terminal; with one, its mode is reset before the
// loop is stopped.
void CLoopControlsDlg::OnDelayChanged()
{
    // A half-typed number is no error here; the loop just stops until it is started again.
    mfc::CDataExchange dx(this, true);
    mfc::DDX_Text(&dx, IDC_DELAY, loopDelay);
    loopRunning = 0;
    if (terminal != nullptr) {
        terminal->loopMode = CTerminalDlg::kNoLoop;
        terminal->StopLoop();
    }
}

// Shows the current members, such as the loop counter, in an open window. With the window closed
// nothing is lost, since OnInitDialog fills the controls from the same members.
void CLoopControlsDlg::Refresh()
{
    if (HasWindow())
        UpdateData(false);
}

void CLoopControlsDlg::Serialize(mfc::CArchive& ar)
{
    // The order of the values is the archive's format, with the layout last; changing it would
    // make existing archives read wrongly. The counter is not stored.
    SerializeValues(ar, openOnStartup, loopDelay);
    layout.Serialize(ar);
}

// ---------------------------------------------------------------- post-filter

COutputPostfilterDlg::COutputPostfilterDlg() : CTerminalOptionWindow(IDD)
{
    Template() = {.caption = "Output postfilter", .clientWidth = 300, .clientHeight = 176, .items = {
        {DialogItem::CheckBox, IDC_STARTING_WITH, "Starting with", {12, 12, 140, 32}},
        {DialogItem::CheckBox, IDC_CONTAINING, "Containing", {12, 36, 140, 56}},
        {DialogItem::CheckBox, IDC_ONLY, "Only", {156, 12, 220, 32}},
        {DialogItem::CheckBox, IDC_NOT, "Not", {156, 36, 220, 56}},
        {DialogItem::Edit, IDC_FILTER_TEXT, "", {12, 68, 288, 92}},
        {DialogItem::Static, -1, "Linecounter", {12, 106, 96, 124}},
        {DialogItem::Edit, IDC_LINE_COUNTER, "", {100, 104, 180, 126}, mfc::WS_VISIBLE | mfc::ES_READONLY},
        {DialogItem::Button, IDC_APPLY, "Apply", {200, 102, 288, 128}},
        {DialogItem::CheckBox, IDC_OPEN_ON_STARTUP, "Open on startup", {12, 144, 140, 164}},
        {DialogItem::Button, mfc::IDOK, "OK", {200, 140, 288, 166}},
    }};
    BindRadioPair(*this, IDC_STARTING_WITH, IDC_CONTAINING);
    BindRadioPair(*this, IDC_ONLY, IDC_NOT);
    OnCommandId(IDC_APPLY, [this] { Apply(); });
    // Stored on the click, so the setting holds even if the window is closed by another way than
    // OK.
    OnNotify(IDC_OPEN_ON_STARTUP, mfc::BN_CLICKED, [this] { UpdateData(true); });
}

void COutputPostfilterDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_LINE_COUNTER, lineCounterEdit);
    DDX_RadioPair(dx, IDC_STARTING_WITH, IDC_CONTAINING, matchMode);
    DDX_RadioPair(dx, IDC_ONLY, IDC_NOT, polarity);
    mfc::DDX_Text(dx, IDC_FILTER_TEXT, filterText);
    mfc::DDX_Check(dx, IDC_OPEN_ON_STARTUP, openOnStartup);
}

// Filters the output panel with the current settings. It also works with the window closed, using
// the members as they stand, and does nothing without a terminal or an output.
void COutputPostfilterDlg::Apply()
{
    if (HasWindow())
        UpdateData(true);
    if (terminal == nullptr || output == nullptr)
        return;
    terminal->UpdateData(true);
    // Every Apply filters the whole output as it stood before the first one.
    output->Flush(false);
    // The first Apply keeps a copy and later ones put it back before filtering. Filtering for "a"
    // and then for "b" thus gives the lines with "b" from the full text, not from those left by
    // "a". An empty copy counts as none and is taken again.
    if (savedOutput.empty())
        savedOutput = output->FullText();
    else
        output->SetText(savedOutput);
    if (!FilterOutput())
        output->SetText(savedOutput);
    terminal->UpdateData(false);
}

// Rebuilds the output from the lines that pass and counts them. The caller must have checked that
// output is not null. The text is copied before the panel is cleared, since the loop reads from
// that copy.
bool COutputPostfilterDlg::FilterOutput()
{
    CWaitCursorHolder cursor;
    cursor.SetWaitCursor();
    const std::string text = output->FullText();
    output->Clear(true);
    lineCount = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Worked out before end is replaced, because npos + 1 would wrap to 0 and the loop would
        // start over for ever. For "ab\r\ncd" the first line ends at 3 and the next starts at 4;
        // the second has no line feed, so next becomes 6, the size.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        // Drops the carriage return so that the filter sees the bare line. Lines are written back
        // with "\r\n", including a last one that had no line end.
        if (end > start && text[end - 1] == '\r')
            --end;
        const std::string line = text.substr(start, end - start);
        if (LinePasses(line)) {
            output->Append(line + "\r\n");
            ++lineCount;
        }
        start = next;
    }
    output->Flush(false);
    if (lineCounterEdit.HasWindow())
        lineCounterEdit.SetWindowText(mfc::FormatString("%d", lineCount));
    cursor.SetArrowCursor();
    return true;
}

bool COutputPostfilterDlg::LinePasses(const std::string& line) const
{
    // An empty filter is found at position 0, so it matches every line in both modes. The polarity
    // is applied afterwards, in Passes.
    const std::size_t at = line.find(filterText);
    const bool matched = matchMode == kContaining ? at != std::string::npos : at == 0;
    return Passes(matched);
}

// Judges a received text that may hold several lines as one whole: a single matching line makes it
// a match. LinePasses, in contrast, expects one line.
bool COutputPostfilterDlg::MatchesReceived(const std::string& text) const
{
    bool matched = false;
    if (matchMode == kContaining) {
        matched = text.find(filterText) != std::string::npos;
    } else {
        // Looks for a hit at the start of a line, going on from each hit that is not. With the
        // filter "OK" and the text "xOK\nOK", the hit at 1 follows an "x" and is skipped; the one
        // at 4 follows a line feed and matches.
        for (std::size_t at = text.find(filterText); at != std::string::npos && !matched;
             at = text.find(filterText, at + 1))
            matched = at == 0 || text[at - 1] == '\n';
    }
    return Passes(matched);
}

void COutputPostfilterDlg::Serialize(mfc::CArchive& ar)
{
    // The filter settings are kept, but neither the saved output nor the line count.
    SerializeValues(ar, polarity, matchMode, filterText, openOnStartup);
    layout.Serialize(ar);
}

// ---------------------------------------------------------------- response time

CResponseTimeDlg::CResponseTimeDlg() : CTerminalOptionWindow(IDD)
{
    Template() = {.caption = "Response time", .clientWidth = 320, .clientHeight = 220, .items = {
        {DialogItem::Static, -1, "Current", {12, 14, 80, 32}},
        {DialogItem::Edit, IDC_CURRENT, "", {84, 12, 200, 34}, mfc::WS_VISIBLE | mfc::ES_READONLY},
        {DialogItem::Static, -1, "Inter:", {12, 46, 80, 64}},
        {DialogItem::Combo, IDC_INTERVALS, "", {84, 44, 200, 66}},
        {DialogItem::Static, -1, "Limit / ms:", {12, 78, 80, 96}},
        {DialogItem::Edit, IDC_LIMIT, "", {84, 76, 200, 98}},
        {DialogItem::Static, -1, "Max:", {12, 110, 80, 128}},
        {DialogItem::Combo, IDC_EXTREMES, "", {84, 108, 200, 130}},
        {DialogItem::Button, IDC_MAX, "Max", {212, 76, 308, 98}},
        {DialogItem::Button, IDC_MIN, "Min", {212, 108, 308, 130}},
        {DialogItem::CheckBox, IDC_TRIGGER_FIRST, "Trigger on first incoming response", {12, 140, 308, 158}},
        {DialogItem::CheckBox, IDC_TRIGGER_MATCHING, "Trigger on response matching filter settings",
         {12, 160, 308, 178}},
        {DialogItem::CheckBox, IDC_OPEN_ON_STARTUP, "Open on startup", {12, 190, 150, 210}},
        {DialogItem::Button, mfc::IDOK, "OK", {220, 186, 308, 212}},
    }};
    BindRadioPair(*this, IDC_TRIGGER_FIRST, IDC_TRIGGER_MATCHING);
    OnNotify(IDC_OPEN_ON_STARTUP, mfc::BN_CLICKED, [this] { UpdateData(true); });
    OnCommandId(IDC_MAX, [this] { SetMaxMode(true); });
    OnCommandId(IDC_MIN, [this] { SetMaxMode(false); });
}

void CResponseTimeDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_EXTREMES, extremeList);
    mfc::DDX_Control(dx, IDC_INTERVALS, intervalList);
    if (!dx->m_bSaveAndValidate) {
        // The lists show what was recorded, also after the window was closed and opened again.
        if (extremeList.GetCount() != static_cast<std::int32_t>(extremes.size())) {
            extremeList.ResetContent();
            for (const std::string& entry : extremes)
                extremeList.AddString(entry);
        }
        if (intervalList.GetCount() != static_cast<std::int32_t>(intervals.size())) {
            intervalList.ResetContent();
            for (const std::string& entry : intervals)
                intervalList.AddString(entry);
        }
        // The newest entry stands in the combo's text and the older ones in its list. It is set
        // after the refill because resetting a combo also clears its text.
        extremeList.SetWindowText(extremeText);
        intervalList.SetWindowText(intervalText);
    }
    mfc::DDX_Text(dx, IDC_LIMIT, limit);
    mfc::DDX_Text(dx, IDC_CURRENT, currentText);
    mfc::DDX_Check(dx, IDC_OPEN_ON_STARTUP, openOnStartup);
    DDX_RadioPair(dx, IDC_TRIGGER_FIRST, IDC_TRIGGER_MATCHING, trigger);
}

// Starts waiting for one response and blanks the previous result. MeasureResponse clears the flag
// once it has a time, so each arming yields at most one measurement.
void CResponseTimeDlg::ArmMeasurement()
{
    currentText.clear();
    armed = 1;
    if (HasWindow())
        UpdateData(false);
}

void CResponseTimeDlg::MeasureResponse()
{
    // With the window closed the measurement is skipped but stays armed.
    if (!HasWindow() || armed == 0)
        return;
    std::uint32_t ms = 0;
    if (device == nullptr || !device->GetResponseTime(ms))
        return;  // only keep-alives so far: stay armed for the answer
    armed = 0;
    currentText = mfc::FormatString("%ld ms", static_cast<long>(ms));
    // Compared as 64-bit signed numbers, so an unsigned time and a signed limit do not mix. With a
    // limit of 100, max mode records 101 but not 100, and min mode records 99 but not 100.
    if (maxMode != 0 ? static_cast<std::int64_t>(ms) > limit : static_cast<std::int64_t>(ms) < limit)
        RecordExtreme(ms);
    UpdateData(false);
}

// Makes the response the newest entry and moves the previous one to the front of its list,
// together with the time that has passed since the last recorded one.
void CResponseTimeDlg::RecordExtreme(std::uint32_t ms)
{
    const platform::DateTime now = platform::Now();
    const std::int64_t nowSeconds = CalendarSeconds(now);
    // A clock that was set back gives 0 instead of a negative span. A span of 3725 seconds is
    // shown as 01:02-05.
    const std::int64_t span = std::max<std::int64_t>(0, nowSeconds - lastRecordTime);
    // Entries that come too soon are dropped without touching lastRecordTime, so the spacing
    // counts from the last entry recorded, not from the last one seen.
    if (span < kRecordSpacingSeconds)
        return;
    if (!extremeText.empty()) {
        extremes.insert(extremes.begin(), extremeText);
        if (extremeList.HasWindow())
            extremeList.InsertString(0, extremeText);
    }
    extremeText = mfc::FormatString("%ld ms  %02d:%02d-%02d", static_cast<long>(ms), now.hour, now.minute, now.second);
    if (!intervalText.empty()) {
        intervals.insert(intervals.begin(), intervalText);
        if (intervalList.HasWindow())
            intervalList.InsertString(0, intervalText);
    }
    // The span's hours count on past a day, as a time span's total hours do.
    intervalText = mfc::FormatString("%02d:%02d-%02d", static_cast<int>(span / 3600 % 24), static_cast<int>(span / 60 % 60),
                               static_cast<int>(span % 60));
    lastRecordTime = nowSeconds;
}

// Switches between recording times above and below the limit and starts with empty lists, also
// when the mode was already the chosen one.
void CResponseTimeDlg::SetMaxMode(bool on)
{
    // Takes over what the user has typed, such as a new limit, before UpdateData(false) below
    // writes the members back over the fields.
    if (HasWindow())
        UpdateData(true);
    maxMode = on ? 1 : 0;
    intervalText.clear();
    extremeText.clear();
    extremes.clear();
    intervals.clear();
    if (HasWindow()) {
        extremeList.ResetContent();
        intervalList.ResetContent();
        UpdateData(false);
    }
}

void CResponseTimeDlg::Serialize(mfc::CArchive& ar)
{
    SerializeValues(ar, limit, openOnStartup, trigger);
    layout.Serialize(ar);
}

// ---------------------------------------------------------------- advanced options

CAdvancedOptionsDlg::CAdvancedOptionsDlg() : mfc::CDialog(IDD)
{
    Template() = {.caption = "Advcanced options", .clientWidth = 300, .clientHeight = 150, .items = {
        {DialogItem::Static, -1, "Max. number of bytes in output panel:", {12, 12, 288, 30}},
        {DialogItem::Edit, IDC_MAX_BYTES, "", {12, 34, 160, 56}},
        {DialogItem::Static, -1, "No byte limitation in output panel:", {12, 70, 288, 88}},
        {DialogItem::CheckBox, IDC_NO_LIMIT, "", {12, 92, 40, 112}},
        {DialogItem::Button, mfc::IDOK, "OK", {200, 114, 288, 140}},
    }};
    OnNotify(IDC_NO_LIMIT, mfc::BN_CLICKED, [this] {
        // Must come first, since EnableByteCount goes by the member and not by the check box.
        UpdateData(true);
        EnableByteCount();
    });
}

bool CAdvancedOptionsDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // Brings the field in line with the stored setting when the window opens; later clicks on the
    // check box do the same.
    EnableByteCount();
    return true;
}

void CAdvancedOptionsDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Text(dx, IDC_MAX_BYTES, maxOutputBytes);
    mfc::DDX_Check(dx, IDC_NO_LIMIT, noByteLimit);
}

// Greys out the byte count while there is no limit. The number itself stays in the field and the
// member, so it is there again when the limit is switched back on.
void CAdvancedOptionsDlg::EnableByteCount()
{
    if (mfc::CWnd* field = GetDlgItem(IDC_MAX_BYTES))
        field->EnableWindow(noByteLimit == 0);
}

}  // namespace updater
