#pragma once
// An updater-style dialog for looking at the framework through the Qt shell: a log edit with
// a selection, a port combo inside a group box, a font button shown by its state bitmaps, a
// read-out panel drawn into a rectangle and a progress bar.

#include <cstring>
#include <string>

#include "mfc/gdi.h"
#include "mfc/wnd.h"

namespace mfcdemo {

enum : std::int32_t { kLog = 3001, kPort = 3002, kFont = 3003, kGroup = 3004, kPanel = 3005, kProgress = 3006 };

// The read-out panel's rectangle and colours.
inline constexpr mfc::RECT kPanelRect{250, 70, 390, 110};
inline constexpr mfc::COLORREF kPanelBack = 0x00400000;  // dark blue
inline constexpr mfc::COLORREF kPanelText = 0x0000FFFF;  // yellow

class PanelDialog : public mfc::CDialog {
public:
    PanelDialog() : CDialog(160)
    {
        Template() = {.caption = "Firmware update", .clientWidth = 400, .clientHeight = 200, .items = {
            {mfc::DialogItem::Edit, kLog, "", {16, 24, 230, 110},
             mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::WS_VSCROLL},
            {mfc::DialogItem::Combo, kPort, "", {16, 120, 230, 144}, mfc::WS_VISIBLE | mfc::CBS_DROPDOWN},
            {mfc::DialogItem::Button, kFont, "", {250, 24, 314, 46}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
            {mfc::DialogItem::Static, kPanel, "", {250, 70, 390, 110}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Progress, kProgress, "", {16, 166, 390, 184}, mfc::WS_VISIBLE},
            {mfc::DialogItem::GroupBox, kGroup, "Sensor", {8, 6, 238, 154}, mfc::WS_VISIBLE},
        }};
    }

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        log.SubclassDlgItem(kLog, this);
        log.SetWindowText("Boot loader 1.04\r\nErasing flash\r\nWriting block 1 of 8\r\nWriting block 2 of 8");
        log.SetSel(log.LineIndex(1), log.LineIndex(1) + 13);  // "Erasing flash"
        port.SubclassDlgItem(kPort, this);
        port.AddString("COM1");
        port.AddString("USB 0");
        port.SetCurSel(1);
        font.SubclassDlgItem(kFont, this);
        font.LoadBitmaps("IDB_FONTU", "IDB_FONTD", "IDB_FONTU", "IDB_FONTX");
        progress.SubclassDlgItem(kProgress, this);
        progress.SetRange32(0, 8);
        progress.SetPos(2);
        // The panel's placeholder only marks where the text goes.
        if (CWnd* panel = GetDlgItem(kPanel))
            panel->ShowWindow(mfc::SW_HIDE);
        return true;
    }

    void OnPaint(mfc::CDC* dc) override
    {
        dc->FillSolidRect(kPanelRect, kPanelBack);
        mfc::LOGFONT f{};
        std::strcpy(f.faceName, "DejaVu Sans");
        f.height = -20;
        f.weight = 700;
        dc->SelectFont(f);
        dc->SetTextColor(kPanelText);
        dc->SetBkMode(mfc::TRANSPARENT);
        dc->DrawText(reading, kPanelRect, mfc::DT_CENTER | mfc::DT_VCENTER | mfc::DT_SINGLELINE);
    }

    std::string reading = "-12.50 dBm";
    mfc::CEdit log;
    mfc::CComboBox port;
    mfc::CBitmapButton font;
    mfc::CProgressCtrl progress;
};

}  // namespace mfcdemo
