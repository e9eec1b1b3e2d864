// The recording window with the main window's Record Data command, and the recording file: its
// header, one line per measurement cycle and the tagged entries other callers may append.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>

#include "platform/clock.h"
#include "runtime/app.h"
#include "conversions/numeric.h"
#include "settings/sentavo_global.h"
#include "conversions/string_op.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "platform/ascii.h"
#include "win/regular_file.h"

namespace sentavo {

namespace {

constexpr runtime::Long kRecordHelpTopic = 1114;
constexpr const char* kCrLf = "\r\n";
constexpr const char* kFieldEnd = " ;";
constexpr const char* kRecordFilter =
    "All Files (*.*)|*.*|Text Files(*.txt)|*.txt|Dat Files (*.dat)|*.dat|CSV Files (*.csv)|*.csv";
constexpr int kCsvFilter = 4;
constexpr const char* kStopRecording = "Stop Recording";

std::string EngText(double value) { return Numeric::FormatEngValue(value, "", "", false); }
std::string EngText(std::string_view value) { return Numeric::FormatEngValue(value, "", "", false); }

// The time of day with the milliseconds of the current second: "09:05:03.250; ".
std::string TimeStamp()
{
    const float seconds = platform::Timer();
    const float fraction = seconds - std::floor(seconds);
    return runtime::TimeText() + runtime::FormatSingle(fraction, ".000") + "; ";
}

// The kind padded with underscores to ten characters, lower-cased: "comment___".
std::string Tag(const std::string& upperKind) { return platform::AsciiLower((upperKind + std::string(20, '_')).substr(0, 10)); }

// Two numbers joined by ";" are formatted each; a text without one as a whole.
std::string FormatEntryValue(const std::string& value)
{
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string::npos)
        return EngText(value);
    if (semicolon == 0)
        return EngText(value) + "; " + EngText(std::string_view{});
    return EngText(std::string_view(value).substr(0, semicolon)) + "; " +
           EngText(std::string_view(value).substr(semicolon + 1));
}

// What became of a whole write: the error's number (0: all written) and whether the file opened.
struct WriteOutcome {
    int error = 0;
    bool opened = false;
};

// Writes text in one piece, at the file's end or, when empty is set, as its only content. A
// failed or short write, as on a full disk, cuts the file back to the length it had before, so
// the file never ends in part of a line. The user names the file: a FIFO or a device is refused
// without waiting for a reader.
WriteOutcome WriteWhole(const std::string& path, const std::string& text, bool empty)
{
    const int fd = win::OpenRegularFile(path, O_WRONLY | O_CREAT | (empty ? 0 : O_APPEND));
    if (fd < 0)
        return {errno, false};
    struct stat before {};
    if ((empty && ::ftruncate(fd, 0) != 0) || ::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return {error, true};
    }
    int error = 0;
    std::size_t written = 0;
    while (written < text.size() && error == 0) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // The cut is all that can be done here; the write's own error is the one reported.
    if (error != 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        [[maybe_unused]] const int cut = ::truncate(path.c_str(), before.st_size);
    }
    return {error, true};
}

std::string Described(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\": " + win::FileErrorText(error != 0 ? error : EIO);
}

// Appends to the file; the error's description when the text could not be written whole.
std::optional<std::string> AppendToFile(const std::string& path, const std::string& text)
{
    const WriteOutcome outcome = WriteWhole(path, text, false);
    if (outcome.error == 0)
        return std::nullopt;
    return Described(outcome.opened ? "Cannot write to the recording file" : "Cannot open the recording file", path,
                     outcome.error);
}

// Creates or empties the file and writes the header: "Date;Time;", a W and a dBm column for every
// table entry, present or not, then the line end.
std::optional<std::string> StartRecordFile(const std::string& path)
{
    std::string header = "Date;Time;";
    for (const SensorEntry& entry : Sensors) {
        const std::string name = StringOp::StrTrimCrLf(entry.LogicalName);
        header += name + " (W);" + name + " (dBm);";
    }
    // A table without entries still ends its header line, or the first record would join it.
    header += kCrLf;
    const WriteOutcome outcome = WriteWhole(path, header, true);
    if (outcome.error == 0)
        return std::nullopt;
    return Described(outcome.opened ? "Cannot write the header of the recording file" : "Cannot create the recording file",
                     path, outcome.error);
}

}  // namespace

TimeFormWindow::TimeFormWindow() : ui::Window("TimeForm", ui::WindowKind::MdiChild)
{
    SetCaption("Record Data");
    MoveTw(0, 0, 4200, 1500);
    Frame1.MoveTw(60, 0, 3960, 1020);
    Image1.MoveTw(120, 300, 480, 480);
    lblRecText.MoveTw(720, 120, 2400, 255);
    TimeIntervalBox.MoveTw(720, 480, 1200, 315);
    Label2.MoveTw(2040, 510, 900, 255);
    Label2.SetCaption("seconds");
    SubmitTimeButton.MoveTw(3120, 360, 480, 480);
    SubmitTimeButton.SetToolTipText("Start recording");
    const std::string folder = runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
    SubmitTimeButton.SetPicture(ui::Picture{folder + "SubmitTimeButton.png"});

    OnLoad = [this] {
        lblRecText.SetCaption("Record data every");
        RecordFormLoaded = true;
    };
    TimeIntervalBox.OnKeyDown = [this](int& keyCode, int shift) { TimeIntervalBox_KeyDown(keyCode, shift); };
    SubmitTimeButton.OnClick = [this] { SubmitTimeButton_Click(); };
}

void TimeFormWindow::TimeIntervalBox_KeyDown(int keyCode, int)
{
    if (keyCode == ui::kKeyF1)
        ShowHelpTopic(static_cast<runtime::Long>(Handle()), kRecordHelpTopic);
}

void TimeFormWindow::SubmitTimeButton_Click()
{
    MDIMainWindow& main = *MDIMain;
    const double typed = runtime::Val(TimeIntervalBox.Text());
    // An interval beyond 16 bits ends the start without a word, as a cancelled dialog does.
    const std::optional<runtime::Integer> interval = runtime::ToInteger(typed);
    if (!interval) {
        Hide();
        return;
    }
    main.RecordInterval = *interval;

    ui::FileDialogRequest request;
    request.save = true;
    request.filter = kRecordFilter;
    request.filterIndex = kCsvFilter;
    request.overwritePrompt = true;
    const std::optional<ui::FileDialogResult> chosen = ui::Dialogs().ChooseFile(request);
    if (!chosen) {
        Hide();
        return;
    }
    main.RecordFileName = chosen->path;

    // The window stays up when the file fails, so nobody believes data are being recorded.
    if (const std::optional<std::string> error = StartRecordFile(main.RecordFileName)) {
        ui::MsgBox(*error, ui::kMbOk | ui::kMbIconExclamation);
        return;
    }
    Hide();

    const std::optional<runtime::Long> timerMs = runtime::ToLong(typed * 1000 + 200);
    RecordTimer.SetInterval(timerMs && *timerMs > 0 ? static_cast<std::uint32_t>(*timerMs) : 0);
    RecordTimer.SetEnabled(true);
    RecordIntervalSeconds = runtime::ToLong(typed).value_or(0);
    main.FileSaveData.SetCaption(kStopRecording);
}

std::string RecordEntryText(std::string& kind, std::string& value)
{
    kind = platform::AsciiUpper(kind);
    if (kind == "DATE" || kind == "NOVALNOTIME")
        return value + kFieldEnd;
    if (kind == "NOVAL")
        return TimeStamp() + value + kFieldEnd;
    if (kind == "CRLF")
        return value;
    const std::string tagged = TimeStamp() + " <" + Tag(kind) + ">; ";
    if (kind == "COMMENT" || kind == "LOOPCOUNT")
        return tagged + value;
    value = FormatEntryValue(value);
    return tagged + value;
}

bool TimeFormWindow::saveValue(std::string& kind, std::string& value)
{
    const std::string text = RecordEntryText(kind, value);
    if (const std::optional<std::string> error = AppendToFile(MDIMain->RecordFileName, text)) {
        ui::MsgBox(*error, ui::kMbOk | ui::kMbIconExclamation);
        return false;
    }
    return true;
}

void TimeFormWindow::saveMeasuredData(std::string& timeOfDay)
{
    ++SavedLines;
    SetMousePointer(ui::kPointerHourglass);
    ui::DoEvents();

    // The line is built whole and appended in one piece, so a failing file keeps its last whole line.
    std::string kind = "date";
    std::string date = runtime::DateText();
    std::string line = RecordEntryText(kind, date);
    kind = "date";
    std::string time = timeOfDay;
    line += RecordEntryText(kind, time);
    // The last table entry has no reading of its own.
    const std::size_t entries = Readings.empty() ? 0 : Readings.size() - 1;
    for (std::size_t i = 0; i < entries && i < Sensors.size(); ++i) {
        if (!Sensors[i].Present)
            continue;
        for (double reading : Readings[i].Values) {
            kind = "novalnotime";
            std::string value = EngText(reading);
            line += RecordEntryText(kind, value);
        }
    }
    kind = "crlf";
    std::string lineEnd = kCrLf;
    line += RecordEntryText(kind, lineEnd);

    if (const std::optional<std::string> error = AppendToFile(MDIMain->RecordFileName, line)) {
        ui::MsgBox(*error, ui::kMbOk | ui::kMbIconExclamation);
        // Ended as the menu's stop ends it, so the next cycle does not report again.
        if (MDIMain->FileSaveData.Caption() == kStopRecording)
            MDIMain->FileSaveData_Click();
    }

    SetMousePointer(ui::kPointerDefault);
    ui::DoEvents();
}

void MDIMainWindow::FileSaveData_Click()
{
    if (FileSaveData.Caption() == "Record Data...") {
        TimeForm->Show();
        return;
    }
    TimeForm->RecordTimer.SetEnabled(false);
    RecordIntervalSeconds = 0;
    FileSaveData.SetCaption("Record Data...");
    std::string finished = "Finished Recording ";
    ShowStatusMessage(false, 1, finished, false);
    std::string empty;
    ShowStatusMessage(false, 0, empty, false);
}

ui::DefaultForm<TimeFormWindow> TimeForm;

}  // namespace sentavo
