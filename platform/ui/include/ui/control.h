#pragma once
// Controls: the model of every control kind the programs put on their windows. A control
// belongs to one window, which owns it; it may sit in a container (a frame or picture box,
// or a menu for menu items). Values set by the program raise the same events as the user's
// changes (see each setter); Clear and AddItem raise nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/metrics.h"
#include "ui/loop.h"
#include "ui/peer.h"
#include "ui/types.h"

namespace ui {

class Window;

struct ToolTip {
    std::string text;       // lines separated by CR LF
    int maxWidthPx = 0;     // 0: no limit
    int showDelayMs = 500;  // pointer rests this long before the tip shows
    int visibleMs = 5000;   // the tip hides after this long
    friend bool operator==(const ToolTip&, const ToolTip&) = default;
};

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual ControlKind Kind() const = 0;
    Window& Parent() const { return *parent_; }
    Control* Container() const { return container_; }
    const std::string& Name() const { return name_; }
    int Index() const { return index_; }  // element of a control array; -1 otherwise

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Own state and that of every container (a disabled or hidden frame takes its contents
    // with it). EffectiveEnabled also needs the window enabled.
    bool EffectiveEnabled() const;
    bool EffectiveVisible() const;

    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color c);

    // Relative to the container's (or the window's) client area; pixels or twips (stored in
    // twips, see types.h).
    int Left() const { return TwipsToPx(left_); }
    int Top() const { return TwipsToPx(top_); }
    int Width() const { return TwipsToPx(width_); }
    int Height() const { return TwipsToPx(height_); }
    Rect Geometry() const { return {Left(), Top(), Width(), Height()}; }
    void SetLeft(int v) { MoveTw(PxToTwips(v), top_, width_, height_); }
    void SetTop(int v) { MoveTw(left_, PxToTwips(v), width_, height_); }
    void SetWidth(int v) { MoveTw(left_, top_, PxToTwips(v), height_); }
    void SetHeight(int v) { MoveTw(left_, top_, width_, PxToTwips(v)); }
    void Move(int left, int top, int width, int height)
    {
        MoveTw(PxToTwips(left), PxToTwips(top), PxToTwips(width), PxToTwips(height));
    }
    double LeftTw() const { return left_; }
    double TopTw() const { return top_; }
    double WidthTw() const { return width_; }
    double HeightTw() const { return height_; }
    void SetLeftTw(double v) { MoveTw(v, top_, width_, height_); }
    void SetTopTw(double v) { MoveTw(left_, v, width_, height_); }
    void SetWidthTw(double v) { MoveTw(left_, top_, v, height_); }
    void SetHeightTw(double v) { MoveTw(left_, top_, width_, v); }
    // Negative sizes are refused (std::invalid_argument).
    virtual void MoveTw(double left, double top, double width, double height);

    // The window's font until one is set.
    const runtime::FontSpec& Font() const;
    void SetFont(runtime::FontSpec font);

    // Whether moving the focus here raises Validate on the control losing it (default true).
    bool CausesValidation() const { return causesValidation_; }
    void SetCausesValidation(bool on) { causesValidation_ = on; }

    const ToolTip& ToolTipInfo() const { return toolTip_; }
    void SetToolTip(ToolTip tip);
    void SetToolTipText(std::string text);

    virtual bool IsContainer() const { return false; }
    // Kinds that can take the focus and receive KeyDown.
    virtual bool CanFocus() const { return false; }
    bool HasFocus() const;
    // Moves the focus here from the window's focused control; that control's Validate may
    // cancel the move. False when cancelled or when this control cannot take the focus now.
    bool SetFocus();
    // Draw again now.
    void Refresh();

    // Stacking among the controls of the same container (a new control lies above the ones
    // made before): 0 brings it to the front, 1 sends it to the back.
    void ZOrder(int position = 0);
    // 0 = front, counted among the controls of the same container.
    int ZIndex() const;
    // Whether ZOrder was ever called (a shell restacks only then).
    bool Restacked() const { return restacked_; }

    // Events. Click and DblClick are raised by the kinds that have them.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnGotFocus;
    std::function<void()> OnLostFocus;
    std::function<void(int& keyCode, int shift)> OnKeyDown;
    std::function<void(bool& cancel)> OnValidate;

    // The user's input. Each returns false when the input is not accepted (disabled or hidden
    // control, window behind a modal one, focus move cancelled by Validate).
    virtual bool UserClick();
    bool UserDblClick();
    bool UserKeyDown(int keyCode, int shift);
    bool UserFocus();

    ControlPeer* Peer() const { return peer_.get(); }
    // Tells the peer; Enabled and Visible of a container are also told to everything inside.
    // Extending layers call it from their own setters.
    void Notify(Prop what) const;

protected:
    Control(Window& parent, std::string name, Control* container = nullptr);

    // Runs an event handler with the window marked busy.
    template <class F, class... A>
    void Raise(const F& handler, A&&... args) const;

    // Defaults of a kind, set in its constructor (no peer exists yet).
    void SetBackColorSilently(Color c) { backColor_ = c; }
    void SetForeColorSilently(Color c) { foreColor_ = c; }
    void SetVisibleSilently(bool v) { visible_ = v; }

public:
    // Whether the user can reach this control now (window accepts input, control and all its
    // containers enabled and visible).
    bool AcceptsInput() const;

protected:
    // Focus for a click or keystroke; false when Validate kept it elsewhere.
    bool FocusForInput();
    void RaiseClick();
    // Called when the window is loaded or unloaded and after Enabled changes; lets kinds
    // with a life of their own (the timer) start and stop.
    virtual void StateChanged() {}

private:
    friend class Window;
    template <class T>
    friend class ControlArray;
    void NotifyContents(Prop what) const;
    void CreatePeer();

    Window* parent_;
    Control* container_;
    std::string name_;
    int index_ = -1;
    std::string tag_;
    bool enabled_ = true;
    bool visible_ = true;
    Color backColor_ = syscolor::ButtonFace;
    Color foreColor_ = syscolor::ButtonText;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::optional<runtime::FontSpec> font_;
    bool causesValidation_ = true;
    ToolTip toolTip_;
    std::int64_t stackKey_ = 0;  // higher lies above
    bool restacked_ = false;
    std::unique_ptr<ControlPeer> peer_;
};

class Label : public Control {
public:
    Label(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::Label; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

private:
    std::string caption_;
};

class TextBox : public Control {
public:
    TextBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::TextBox; }
    bool CanFocus() const override { return true; }

    const std::string& Text() const { return text_; }
    // Raises Change when the text differs.
    void SetText(std::string text);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);

    // Selection in characters of Text (a CR LF counts two); the caret is at its end. A new
    // text selects nothing and puts the caret first. Beyond the text is clamped to its end;
    // negative values are refused (std::invalid_argument). Raises nothing.
    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    std::string SelText() const { return text_.substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_)); }
    void SetSel(int start, int length);
    // Lines end in LF (CR LF counts as one end).
    int LineCount() const;
    // The line shown at the top of a multi-line box; kept within the lines there are.
    int FirstVisibleLine() const { return firstVisible_; }
    void SetFirstVisibleLine(int line);

    std::function<void()> OnChange;

    // Typing; refused by a read-only box.
    bool UserSetText(std::string text);
    // The user selects or moves the caret, or scrolls (allowed in a read-only box too).
    bool UserSetSel(int start, int length);
    bool UserScroll(int firstVisibleLine);

private:
    void ClampState();
    std::string text_;
    bool multiLine_ = false;
    bool readOnly_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
    int firstVisible_ = 0;
};

class CommandButton : public Control {
public:
    CommandButton(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::CommandButton; }
    bool CanFocus() const override { return true; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    const Picture& Image() const { return picture_; }
    void SetPicture(Picture picture);

    // Drawn by the program onto its window's paint surface: the shell draws no face of its
    // own for it, only takes its input.
    bool OwnerDrawn() const { return ownerDrawn_; }
    void SetOwnerDrawn(bool on);
    // Held down: by the user's mouse, or set by the program. Raises PressedChange when it differs.
    bool Pressed() const { return pressed_; }
    void SetPressed(bool pressed);
    std::function<void()> OnPressedChange;
    // The mouse goes down on the button (refused where input is not accepted) or is let go
    // (always taken, so a button never stays held).
    bool UserPress(bool down);

private:
    std::string caption_;
    Picture picture_;
    bool ownerDrawn_ = false;
    bool pressed_ = false;
};

class CheckBox : public Control {
public:
    CheckBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::CheckBox; }
    bool CanFocus() const override { return true; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    int Value() const { return value_; }  // 0 unchecked, 1 checked, 2 grey
    // Raises Click when the value differs.
    void SetValue(int value);
    // Toggles between checked and unchecked.
    bool UserClick() override;

private:
    std::string caption_;
    int value_ = 0;
};

// Option buttons form a group with every other option button in the same container.
class OptionButton : public Control {
public:
    OptionButton(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::OptionButton; }
    bool CanFocus() const override { return true; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    bool Value() const { return value_; }
    // True clears the rest of the group silently and raises Click; False raises nothing.
    void SetValue(bool value);
    bool UserClick() override;

private:
    std::string caption_;
    bool value_ = false;
};

// The list part shared by combo and list boxes.
class ListControl : public Control {
public:
    bool CanFocus() const override { return true; }
    // Both raise nothing.
    void Clear();
    void AddItem(std::string text, int index = -1);  // -1: at the end
    // Removing the selected item leaves nothing selected, silently.
    void RemoveItem(int index);
    int ListCount() const { return static_cast<int>(items_.size()); }
    const std::string& List(int index) const;  // throws std::out_of_range
    void SetList(int index, std::string text);
    std::int32_t ItemData(int index) const;
    void SetItemData(int index, std::int32_t data);
    int ListIndex() const { return listIndex_; }
    // A valid index raises Click, even when it is already selected; -1 selects nothing and
    // raises nothing. Throws std::out_of_range beyond the list.
    void SetListIndex(int index);
    // The user picks an item.
    bool UserSelect(int index);

protected:
    using Control::Control;
    virtual void SelectionChanged() {}

    struct Item {
        std::string text;
        std::int32_t data = 0;
    };
    std::vector<Item> items_;
    int listIndex_ = -1;

private:
    void CheckIndex(int index) const;
};

class ComboBox : public ListControl {
public:
    enum Style { DropdownCombo = 0, SimpleCombo = 1, DropdownList = 2 };
    ComboBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::ComboBox; }

    Style ComboStyle() const { return style_; }
    void SetStyle(Style style);
    // The edit text, or in list style the selected item's text.
    const std::string& Text() const { return text_; }
    // Editable styles: sets the text, raising Change when it differs; ListIndex follows
    // silently (the item with exactly that text, or -1; with SelectionFollowsText off, a
    // changed text always leaves nothing selected). List style: selects the item with that
    // text (raising Click); a text that is no item throws std::invalid_argument.
    void SetText(std::string text);
    // On by default. Off: the edit text never selects an entry, even one with that text.
    bool SelectionFollowsText() const { return followText_; }
    void SetSelectionFollowsText(bool on) { followText_ = on; }

    std::function<void()> OnChange;
    std::function<void()> OnDropDown;

    bool UserDropDown();
    // Typing into an editable combo; the selection is dropped unless the text is the selected
    // item's. Refused in list style.
    bool UserSetText(std::string text);

protected:
    void SelectionChanged() override;

private:
    int FindExact(const std::string& text) const;
    Style style_ = DropdownCombo;
    std::string text_;
    bool followText_ = true;
};

class ListBox : public ListControl {
public:
    ListBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::ListBox; }
    // The selected item's text; empty with nothing selected.
    std::string Text() const;
};

class Frame : public Control {
public:
    Frame(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::Frame; }
    bool IsContainer() const override { return true; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

private:
    std::string caption_;
};

class PictureBox : public Control {
public:
    PictureBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::PictureBox; }
    bool IsContainer() const override { return true; }
    bool CanFocus() const override { return true; }
    const Picture& Image() const { return picture_; }
    void SetPicture(Picture picture);

private:
    Picture picture_;
};

// Pictures by key and by 1-based index; never shown itself.
class ImageList : public Control {
public:
    struct ListImage {
        std::string key;
        Picture picture;
    };
    ImageList(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::ImageList; }
    // Returns the new image's index. A key already in use is refused (std::invalid_argument).
    int Add(Picture picture, std::string key = {});
    int Count() const { return static_cast<int>(images_.size()); }
    // Both throw std::out_of_range for a missing image.
    const ListImage& Item(int index) const;
    const ListImage& Item(const std::string& key) const;
    void Remove(int index);
    void Clear() { images_.clear(); }

private:
    std::vector<ListImage> images_;
};

// A menu entry; its container is the menu it drops down from (none for the menu bar).
class MenuItem : public Control {
public:
    MenuItem(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::Menu; }
    bool IsContainer() const override { return true; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

private:
    std::string caption_;
    bool checked_ = false;
};

// Ticks every Interval ms while its window is loaded, it is enabled, the interval is above 0
// and it has a handler. Attach OnTimer before the window loads or the timer is enabled: a timer
// without a handler is only a bag of properties and never occupies the loop.
class Timer : public Control {
public:
    Timer(Window& parent, std::string name, Control* container = nullptr);
    ~Timer() override;
    ControlKind Kind() const override { return ControlKind::Timer; }
    std::uint32_t Interval() const { return interval_; }
    // Setting the interval restarts the count.
    void SetInterval(std::uint32_t ms);
    bool Running() const { return timerId_ != 0; }

    std::function<void()> OnTimer;

protected:
    void StateChanged() override;

private:
    void Stop();
    std::uint32_t interval_ = 0;
    TimerId timerId_ = 0;
    std::weak_ptr<EventLoop* const> loop_;  // the loop the timer runs on
};

class ProgressBar : public Control {
public:
    ProgressBar(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::ProgressBar; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    void SetRange(int min, int max);  // the value is kept within the range
    void SetValue(int value);         // clamped to the range

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

// Controls of one name told apart by Index; elements are created by Load and owned by the
// window. The elements may sit in different containers. Handlers set on the array (OnClick,
// OnChange, OnKeyDown, OnValidate) receive the element's index; each element is still a
// control of its own (own tool tip, own Tag...), and a handler set on an element directly
// replaces the array's for that element.
template <class T>
class ControlArray {
public:
    ControlArray(Window& window, std::string name) : window_(&window), name_(std::move(name)) {}
    ControlArray(const ControlArray&) = delete;
    ControlArray& operator=(const ControlArray&) = delete;

    // Creates element index (std::invalid_argument if it exists or index < 0).
    T& Load(int index, Control* container = nullptr);
    // Destroys element index (std::out_of_range if missing).
    void Unload(int index);
    bool Exists(int index) const { return elements_.count(index) != 0; }
    T& operator[](int index) const
    {
        auto it = elements_.find(index);
        if (it == elements_.end())
            throw std::out_of_range("control array element " + std::to_string(index) + " of " + name_);
        return *it->second;
    }
    int Count() const { return static_cast<int>(elements_.size()); }
    int LBound() const { return elements_.empty() ? 0 : elements_.begin()->first; }
    int UBound() const { return elements_.empty() ? -1 : elements_.rbegin()->first; }
    const std::string& Name() const { return name_; }
    // Elements in index order.
    std::vector<T*> Elements() const
    {
        std::vector<T*> out;
        for (const auto& [i, c] : elements_)
            out.push_back(c);
        return out;
    }

    std::function<void(int index)> OnClick;
    std::function<void(int index)> OnChange;
    std::function<void(int index, int& keyCode, int shift)> OnKeyDown;
    std::function<void(int index, bool& cancel)> OnValidate;

private:
    Window* window_;
    std::string name_;
    std::map<int, T*> elements_;
};

}  // namespace ui

#include "ui/window.h"

namespace ui {

template <class F, class... A>
void Control::Raise(const F& handler, A&&... args) const
{
    if (!handler)
        return;
    Window::EventScope busy(*parent_);
    auto h = handler;  // the handler may replace itself while it runs
    h(std::forward<A>(args)...);
}

template <class T>
T& ControlArray<T>::Load(int index, Control* container)
{
    if (index < 0 || Exists(index))
        throw std::invalid_argument("control array element " + std::to_string(index) + " of " + name_ +
                                    " cannot be loaded");
    auto owned = std::make_unique<T>(*window_, name_, container);
    T& c = *owned;
    c.index_ = index;
    c.OnClick = [this, index] {
        if (OnClick)
            OnClick(index);
    };
    c.OnKeyDown = [this, index](int& key, int shift) {
        if (OnKeyDown)
            OnKeyDown(index, key, shift);
    };
    c.OnValidate = [this, index](bool& cancel) {
        if (OnValidate)
            OnValidate(index, cancel);
    };
    if constexpr (requires { c.OnChange; }) {
        c.OnChange = [this, index] {
            if (OnChange)
                OnChange(index);
        };
    }
    elements_[index] = &c;
    window_->Adopt(std::move(owned));
    return c;
}

template <class T>
void ControlArray<T>::Unload(int index)
{
    T& c = (*this)[index];
    elements_.erase(index);
    window_->DestroyControl(c);
}

}  // namespace ui
