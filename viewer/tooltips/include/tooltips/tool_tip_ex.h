#pragma once
// clsToolTipEx drives one tool-tip window that any control can be registered with. There is
// no native tool-tip window here: the object keeps a record of every message it would send
// (tests read it) and gives each registered control its ui::ToolTip, which the shell shows
// after the delay, wrapped to the maximum width, for the visible time. Balloon, always-tip,
// centring, colours, title and font are only recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/basic.h"
#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/types.h"

namespace sentavo::about {

class clsToolTipEx {
public:
    // Tool-tip messages and the values that go with them.
    static constexpr runtime::Long TTM_SETDELAYTIME = 1027;
    static constexpr runtime::Long TTM_ADDTOOLA = 1028;
    static constexpr runtime::Long TTM_SETTIPBKCOLOR = 1043;
    static constexpr runtime::Long TTM_SETTIPTEXTCOLOR = 1044;
    static constexpr runtime::Long TTM_SETMAXTIPWIDTH = 1048;
    static constexpr runtime::Long TTM_SETTITLEA = 1056;
    static constexpr runtime::Long WM_SETFONT = 48;
    static constexpr runtime::Long TTDT_AUTOPOP = 2;
    static constexpr runtime::Long TTDT_INITIAL = 3;
    static constexpr std::uint32_t WS_POPUP = 0x80000000u;
    static constexpr std::uint32_t TTS_ALWAYSTIP = 0x01;
    static constexpr std::uint32_t TTS_NOPREFIX = 0x02;
    static constexpr std::uint32_t TTS_BALLOON = 0x40;
    static constexpr runtime::Long TTF_IDISHWND = 1;
    static constexpr runtime::Long TTF_CENTERTIP = 2;
    static constexpr runtime::Long TTF_SUBCLASS = 16;
    static constexpr runtime::Long kToolInfoSize = 40;

    // What a registration tells the tool-tip window about its tool.
    struct ToolInfo {
        runtime::Long size = kToolInfoSize;
        runtime::Long flags = 0;
        const ui::Control* owner = nullptr;  // the control is its own window and tool id
        ui::Rect rect{};                     // the control's client rectangle
        std::string text;
    };

    // One message as it would go to the tool-tip window (window 0: it goes nowhere).
    struct Message {
        ui::WindowHandle window = 0;
        runtime::Long msg = 0;
        runtime::Long wParam = 0;
        runtime::Long lParam = 0;
        std::string text;  // TTM_SETTITLEA's title
        ToolInfo tool;     // TTM_ADDTOOLA's record
        runtime::FontSpec font;  // WM_SETFONT's font, with fontHeight its created height
        runtime::Long fontHeight = 0;
    };

    clsToolTipEx() = default;
    ~clsToolTipEx();
    clsToolTipEx(const clsToolTipEx&) = delete;
    clsToolTipEx& operator=(const clsToolTipEx&) = delete;

    runtime::Long MaxWidth() const { return maxWidth_; }
    void MaxWidth(runtime::Long px);
    // Both clamped to 0-32767 ms.
    void VisibleTime(runtime::Long ms);
    void DelayTime(runtime::Long ms);
    void ToolTipTextColor(runtime::Long colour);
    void ToolTipBackColor(runtime::Long colour);
    // nullptr leaves the font as it is.
    void Font(const runtime::FontSpec* font);

    // A parent that is no window leaves the object without a tool-tip window; later calls
    // then have no effect (nothing is reported).
    void Create(ui::WindowHandle parent, bool alwaysTip, bool balloon);
    void Destroy();
    void AddControl(ui::Control& control, const std::string& text, bool centred);
    void SetToolTipTitle(const std::string& title, runtime::Long icon);

    ui::WindowHandle ToolTipWindow() const { return window_; }
    std::uint32_t Style() const { return style_; }
    ui::WindowHandle Owner() const { return owner_; }
    const std::vector<Message>& Messages() const { return messages_; }

private:
    void Send(Message m);
    void Post(runtime::Long msg, runtime::Long wParam, runtime::Long lParam);
    void ApplyToTools();

    ui::WindowHandle window_ = 0;
    ui::WindowHandle owner_ = 0;
    std::uint32_t style_ = 0;
    runtime::Long maxWidth_ = 300;
    runtime::Long initialMs_ = 500;   // the tool-tip window's own defaults
    runtime::Long autoPopMs_ = 5000;
    std::vector<ui::Control*> tools_;
    std::vector<Message> messages_;
};

}  // namespace sentavo::about
