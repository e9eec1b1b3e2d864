/*
 * Shows a binary view as a hex dump in a resizable dialog. The view, the caller's or the dialog's
 * own, holds the bytes per line, the panel style and the window placement, so these pass from one
 * dialog to the next when the caller keeps the view. While the dialog is up, the view's output is
 * pointed at the dialog's edit control, and it goes back to the view's own text on destruction.
 * Panes are registered in OnCreate, and OnInitDialog closes the layout before the first dump is
 * drawn.
 */
#include "controls/output_window.h"

namespace updater {

void CEditOutput::SelectAllAndClear()
{
    edit.SetSel(0, -1);
    edit.ReplaceSel("");
}

std::int32_t CEditOutput::GetSelectionStart() const
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    edit.GetSel(start, end);
    return start;
}

COutputWindowDlg::COutputWindowDlg(BinaryView* shown, mfc::CWnd* parent)
    : CDialog(kTemplateId, parent), view(shown != nullptr ? shown : &ownView)
{
    using mfc::DialogItem;
    Template() = {.caption = "Binary view", .clientWidth = 520, .clientHeight = 260, .items = {
        {DialogItem::Edit, kDump, "", {7, 7, 513, 220},
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::ES_READONLY | mfc::WS_VSCROLL | mfc::WS_HSCROLL},
        {DialogItem::Button, mfc::IDOK, "&OK", {7, 230, 67, 252}, mfc::WS_VISIBLE},
        {DialogItem::Button, kFont, "Font", {75, 230, 95, 250}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
        {DialogItem::Button, kColour, "Color", {100, 230, 120, 250}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
        {DialogItem::Button, kLineLength, "&Linelength:", {300, 230, 380, 252}, mfc::WS_VISIBLE},
        {DialogItem::Edit, kLineLengthEdit, "", {385, 231, 435, 251}, mfc::WS_VISIBLE},
        {DialogItem::Button, mfc::IDCANCEL, "&Cancel", {453, 230, 513, 252}, mfc::WS_VISIBLE},
    }};
    layout.SetParentWnd(this);
    layout.UseState(&view->layout);
    // Binds the panel's window; the look itself is the view's, kept and stored there.
    panel.InitPanel(&dumpEdit, this);
    panel.UseStyle(&view->panel);
    OnCommandId(kFont, [this] { panel.ChooseFont(); });
    OnCommandId(kColour, [this] { panel.ChooseBackColor(); });
    // UpdateData(true) runs DoDataExchange, which stores the new line length in the view, so the
    // dump that follows already uses it.
    OnCommandId(kLineLength, [this] {
        if (UpdateData(true))
            ShowHex();
    });
}

COutputWindowDlg::~COutputWindowDlg()
{
    // The view may outlive this dialog, so its output must not keep pointing at a member that is
    // about to go.
    view->output.SetEditControl(&view->dumpEdit);
}

int COutputWindowDlg::OnCreate()
{
    // Clearing first keeps a second creation of the window from registering each control twice.
    layout.DeleteAllPanes();
    layout.AddStretchXY(kDump);
    layout.AddMoveXY(mfc::IDCANCEL);
    layout.AddMoveXY(kLineLength);
    layout.AddMoveXY(kLineLengthEdit);
    layout.AddMoveY(mfc::IDOK);
    layout.AddMoveY(kFont);
    layout.AddMoveY(kColour);
    layout.BeginLayout();
    return 0;
}

bool COutputWindowDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    view->output.SetEditControl(&editOutput);
    if (!view->caption.empty())
        SetWindowText(view->caption);
    layout.EndLayout();
    panel.RefreshPanel(kFont, kColour);
    ShowHex();
    return true;
}

void COutputWindowDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, kDump, dumpEdit);
    // Starts from the view's value, so one exchange serves both directions; a field that fails to
    // parse leaves the view's line length as it was.
    std::uint32_t perLine = view->GetBytesPerLine();
    mfc::DDX_Text(dx, kLineLengthEdit, perLine);
    if (dx->m_bSaveAndValidate && !dx->Failed())
        view->SetBytesPerLine(perLine);
}

void COutputWindowDlg::ShowHex(const std::uint8_t* data, std::size_t length)
{
    view->ShowHex(data, length);
    // The line length may have been brought into range.
    if (HasWindow())
        if (mfc::CWnd* field = GetDlgItem(kLineLengthEdit))
            field->SetWindowText(std::to_string(view->GetBytesPerLine()));
}

void COutputWindowDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
}

void COutputWindowDlg::OnMove(std::int32_t, std::int32_t)
{
    // A move changes no pane, but the placement kept in the view has to follow it.
    layout.SaveParentRect();
}

mfc::HBRUSH COutputWindowDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    return panel.CtlColor(dc, control, CDialog::OnCtlColor(dc, control, kind));
}

void COutputWindowDlg::OnOK()
{
    // Ending the dialog is followed by destroying the window, which brings OnDestroy and the
    // redirect of the output.
    EndDialog(mfc::IDOK);
    DestroyWindow();
}

void COutputWindowDlg::OnCancel()
{
    EndDialog(mfc::IDCANCEL);
    DestroyWindow();
}

void COutputWindowDlg::OnDestroy()
{
    // Writes go on into the view's own text while no window shows it.
    view->output.SetEditControl(&view->dumpEdit);
}

}  // namespace updater
