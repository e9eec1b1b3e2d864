/*
 * Shows sensor text in a resizable window that works in one of two modes. As an error queue it
 * keeps codes even while closed and prints them again on opening; otherwise opening it queues a
 * fixed set of queries with the viewer, whose answers can be printed here. Mode and viewer should
 * be set before the window is created, because OnInitDialog acts on both. Text goes through one
 * append path, which drops it while there is no window.
 */
#include "power_viewer/sensor_status_dlg.h"

#include <cstdio>
#include <vector>

namespace updater {

// The bound has to match the number of entries: with fewer, the rest would be null pointers, and
// OnInitDialog turns each entry into a string.
const char* const CSensorStatusDlg::kStatusQueries[14] = {
    "sens:freq?",
    "sens:pow:avg:aper?",
    "sens:pow:avg:buff:stat?",
    "sens:corr:offs?",
    "sens:corr:offs:stat?",
    "sens:aver:stat?",
    "sens:aver:coun?",
    "sens:aver:tcon?",
    "sens:aver:count:auto?",
    "sens:aver:count:auto:res?",
    "sens:aver:count:auto:type?",
    "sens:rang:auto?",
    "trig:sour?",
    "trig:slop?",
};

CSensorStatusDlg::CSensorStatusDlg() : mfc::CDialog(IDD)
{
    using mfc::DialogItem;
    mfc::DialogTemplate& t = Template();
    t.caption = "Sensor status";
    t.clientWidth = 500;
    t.clientHeight = 300;
    t.items = {
        {DialogItem::Edit, IDC_TEXT, "", {8, 8, 492, 258},
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::ES_READONLY | mfc::WS_VSCROLL},
        {DialogItem::Button, mfc::IDOK, "&Exit", {8, 268, 88, 292}},
        {DialogItem::Button, IDC_CLEAR, "&Clear", {96, 268, 176, 292}},
        {DialogItem::Button, IDC_FONT, "Font", {380, 270, 400, 290}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
        {DialogItem::Button, IDC_COLOR, "Color", {406, 270, 426, 290}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
    };
    OnCommandId(IDC_CLEAR, [this] { OnClear(); });
    OnCommandId(IDC_FONT, [this] { panel.ChooseFont(); });
    OnCommandId(IDC_COLOR, [this] { panel.ChooseBackColor(); });
    output.SetEditControl(&editOutput);
    output.SetByteLimit(-1);
    panel.InitPanel(&textEdit, this);
    layout.SetParentWnd(this);
}

CSensorStatusDlg::~CSensorStatusDlg()
{
    if (HasWindow())
        DestroyWindow();
}

void CSensorStatusDlg::Serialize(mfc::CArchive& ar)
{
    layout.Serialize(ar);
    panel.SerializePanel(ar);
}

int CSensorStatusDlg::OnCreate()
{
    // The same object can be opened again after closing, so the panes of the previous window are
    // removed before new ones are added.
    layout.DeleteAllPanes();
    layout.AddStretchXY(IDC_TEXT);
    layout.AddMoveY(mfc::IDOK);
    layout.AddMoveY(IDC_CLEAR);
    layout.AddMoveXY(IDC_FONT);
    layout.AddMoveXY(IDC_COLOR);
    layout.BeginLayout();
    return 0;
}

void CSensorStatusDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_TEXT, textEdit);
}

bool CSensorStatusDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    output.Clear();
    panel.RefreshPanel(IDC_FONT, IDC_COLOR);
    layout.EndLayout();
    if (mode == kErrorQueue) {
        // The codes stay in the list while the window is closed: show them all again.
        std::vector<std::uint8_t> codes(errorCodes.GetCount());
        // The codes are taken out of the list before AddError puts each one back and prints it.
        // Reading them without removal would double the list at every opening.
        const std::size_t n = errorCodes.TakeMany(codes.data(), codes.size());
        for (std::size_t i = 0; i < n; ++i)
            AddError(codes[i]);
    } else if (viewer != nullptr) {
        for (const char* query : kStatusQueries)
            viewer->QueueSensorCommand(query);
        // One flush after the loop lets all the queries go out together.
        viewer->FlushSensorCommands();
        viewer->SetMeasureState(2);
    }
    return true;
}

// Tells the viewer and stores the code whether or not a window is open; only the printing depends
// on the window.
void CSensorStatusDlg::AddError(std::uint8_t code)
{
    if (viewer != nullptr)
        viewer->SetErrorShown(true);
    errorCodes.AddTail(code);
    AppendText(std::string(fenwold::ErrorName(code)) + "\r\n");
}

void CSensorStatusDlg::AppendText(const std::string& text)
{
    if (!HasWindow())
        return;
    output.Append(text);
    output.Flush(true);
}

void CSensorStatusDlg::Printf(const char* format, ...)
{
    char text[kPrintfLimit + 1];
    va_list args;
    va_start(args, format);
    // Longer output is cut to kPrintfLimit characters, with the last byte kept for the terminating
    // zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendText(text);
}

void CSensorStatusDlg::OnClear()
{
    output.Clear();
    errorCodes.RemoveAll();
    // Only the error queue withdraws the viewer's error mark; clearing the text in the other mode
    // leaves it as it was.
    if (mode == kErrorQueue && viewer != nullptr)
        viewer->SetErrorShown(false);
}

void CSensorStatusDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
}

void CSensorStatusDlg::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

mfc::HBRUSH CSensorStatusDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    return panel.CtlColor(dc, control, CDialog::OnCtlColor(dc, control, kind));
}

}  // namespace updater
