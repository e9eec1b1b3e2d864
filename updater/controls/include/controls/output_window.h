#pragma once
// The output buffer's edit control on screen, and the binary view window: a resizable dialog
// showing a BinaryView's bytes as a hexadecimal dump with its own font, colours and line
// length.

#include <cstddef>
#include <cstdint>

#include "controls/binary_view.h"
#include "controls/panel_element.h"
#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/output_buffer.h"

namespace updater {

// COutputBuffer writing into a live edit control.
class CEditOutput : public OutputEdit {
public:
    explicit CEditOutput(mfc::CEdit& edit) : edit(edit) {}
    bool HasWindow() const override { return edit.HasWindow(); }
    void SetWindowText(const std::string& text) override { edit.SetWindowText(text); }
    void SelectAllAndClear() override;
    std::int32_t GetLineCount() const override { return edit.GetLineCount(); }
    void LineScroll(std::int32_t lines) override { edit.LineScroll(lines); }
    std::int32_t GetSelectionStart() const override;
    std::int32_t LineFromChar(std::int32_t index) const override { return edit.LineFromChar(index); }
    std::int32_t LineIndex(std::int32_t line) const override { return edit.LineIndex(line); }

private:
    mfc::CEdit& edit;
};

class COutputWindowDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t kTemplateId = 201;
    enum : std::int32_t { kDump = 2001, kFont = 2002, kColour = 2003, kLineLength = 2004, kLineLengthEdit = 2005 };

    // Shows view, which keeps the bytes and the stored state; without one, a view of its own.
    explicit COutputWindowDlg(BinaryView* view = nullptr, mfc::CWnd* parent = nullptr);
    ~COutputWindowDlg() override;

    // New bytes when data is given and length is not 0; the dump is rebuilt.
    void ShowHex(const std::uint8_t* data = nullptr, std::size_t length = 0);
    // bytesPerLine, the layout, the panel.
    void Serialize(mfc::CArchive& ar) override { view->Serialize(ar); }

    BinaryView& View() { return *view; }
    COutputBuffer& Output() { return view->output; }

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    mfc::CEdit dumpEdit;
    CPanelElement panel;
    CUserResize layout;

private:
    BinaryView ownView;
    BinaryView* view;
    CEditOutput editOutput{dumpEdit};
};

}  // namespace updater
