/*
 * Keeps the state of a tool-tip window, logs each setting as the window message it stands for, and
 * writes the resulting tip straight into the registered controls. Messages all go through Send,
 * which stamps them with the current tool-tip handle. Create decides whether there is such a
 * handle; while it is 0, calls are still logged but no control changes. Destroy empties the tips
 * and forgets the controls, so a registered control must live until then.
 */
#include "tooltips/tool_tip_ex.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/window.h"

namespace sentavo::about {

using runtime::Long;

namespace {

// 32767 is the largest signed 16-bit value.
Long ClampDelay(Long ms) { return std::clamp<Long>(ms, 0, 32767); }

// Tool-tip windows get handles of their own, apart from the forms' handles.
ui::WindowHandle NewToolTipHandle()
{
    // The counter is shared by all objects and is raised before use, so the first handle is
    // 0x7F000001 and 0 stays free to mean no window.
    static ui::WindowHandle next = 0x7F000000u;
    return ++next;
}

}  // namespace

clsToolTipEx::~clsToolTipEx() { Destroy(); }

void clsToolTipEx::Send(Message m)
{
    m.window = window_;
    messages_.push_back(std::move(m));
}

void clsToolTipEx::Post(Long msg, Long wParam, Long lParam)
{
    Message m;
    m.msg = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    Send(std::move(m));
}

void clsToolTipEx::ApplyToTools()
{
    if (window_ == 0)
        return;
    for (ui::Control* c : tools_) {
        // Starts from the control's present tip so that its text survives; only width and times
        // are replaced.
        ui::ToolTip tip = c->ToolTipInfo();
        tip.maxWidthPx = static_cast<int>(maxWidth_);
        tip.showDelayMs = static_cast<int>(initialMs_);
        tip.visibleMs = static_cast<int>(autoPopMs_);
        c->SetToolTip(std::move(tip));
    }
}

void clsToolTipEx::MaxWidth(Long px)
{
    // Stored even without a window, because Create sends this value later.
    maxWidth_ = px;
    Post(TTM_SETMAXTIPWIDTH, 0, px);
    if (window_ != 0)
        ApplyToTools();
}

void clsToolTipEx::VisibleTime(Long ms)
{
    Post(TTM_SETDELAYTIME, TTDT_AUTOPOP, ClampDelay(ms));
    if (window_ != 0) {
        // Stored only while a window exists, as Create overwrites both times anyway.
        autoPopMs_ = ClampDelay(ms);
        ApplyToTools();
    }
}

void clsToolTipEx::DelayTime(Long ms)
{
    Post(TTM_SETDELAYTIME, TTDT_INITIAL, ClampDelay(ms));
    if (window_ != 0) {
        initialMs_ = ClampDelay(ms);
        ApplyToTools();
    }
}

void clsToolTipEx::ToolTipTextColor(Long colour) { Post(TTM_SETTIPTEXTCOLOR, colour, 0); }

void clsToolTipEx::ToolTipBackColor(Long colour) { Post(TTM_SETTIPBKCOLOR, colour, 0); }

void clsToolTipEx::Font(const runtime::FontSpec* font)
{
    if (!font)
        return;
    // Whole points, as the font object gives them, at the screen's vertical resolution.
    const Long points = static_cast<Long>(font->size);
    // A twip is 1/1440 inch. The lower bound of 1 prevents a division by zero.
    const Long pixelsPerInch = 1440 / std::max(1, runtime::Metrics().TwipsPerPixelY());
    // Negative, which in Windows font heights means the character height without internal leading.
    const Long height = -static_cast<Long>(std::lround(static_cast<double>(points) * pixelsPerInch / 72.0));
    Message m;
    m.msg = WM_SETFONT;
    m.lParam = 1;
    m.font = *font;
    m.fontHeight = height;
    Send(std::move(m));
}

void clsToolTipEx::Create(ui::WindowHandle parent, bool alwaysTip, bool balloon)
{
    style_ = WS_POPUP | TTS_NOPREFIX;
    if (alwaysTip)
        style_ |= TTS_ALWAYSTIP;
    if (balloon)
        style_ |= TTS_BALLOON;
    owner_ = parent;
    // A parent that is not a window leaves the handle at 0, and no control is touched from then
    // on.
    window_ = ui::Window::IsWindow(parent) ? NewToolTipHandle() : 0;
    autoPopMs_ = 5000;
    initialMs_ = 500;
    Post(TTM_SETMAXTIPWIDTH, 0, maxWidth_);
}

void clsToolTipEx::Destroy()
{
    // Makes a second call harmless, including the one from the destructor after an explicit
    // Destroy.
    if (window_ == 0)
        return;
    for (ui::Control* c : tools_)
        c->SetToolTip({});
    tools_.clear();
    window_ = 0;
}

void clsToolTipEx::AddControl(ui::Control& control, const std::string& text, bool centred)
{
    ToolInfo info;
    info.flags = TTF_IDISHWND | TTF_SUBCLASS | (centred ? TTF_CENTERTIP : 0);
    info.owner = &control;
    info.rect = {0, 0, control.Width(), control.Height()};
    info.text = text;
    Message m;
    m.msg = TTM_ADDTOOLA;
    m.tool = info;
    Send(std::move(m));
    if (window_ == 0)
        return;
    // A control added again keeps one entry here, while its tip below takes the new text.
    if (std::find(tools_.begin(), tools_.end(), &control) == tools_.end())
        tools_.push_back(&control);
    control.SetToolTip({text, static_cast<int>(maxWidth_), static_cast<int>(initialMs_), static_cast<int>(autoPopMs_)});
}

void clsToolTipEx::SetToolTipTitle(const std::string& title, Long icon)
{
    Message m;
    m.msg = TTM_SETTITLEA;
    m.wParam = icon;
    m.text = title;
    Send(std::move(m));
}

}  // namespace sentavo::about
