/*
 * Holds the state and behaviour of controls apart from their drawing: setters store a value, then
 * Notify tells the peer, if there is one, which property changed. Controls register with their
 * window, and its list is also how siblings and contained controls are found. The User methods
 * stand for input: they generally test whether the control accepts it, take the focus where that
 * matters, then use the setters or raise the event. A setter that raises an event does so after
 * its state is stored and the peer told, so a handler sees the new values.
 */
#include "ui/control.h"

#include <algorithm>

#include "property.h"

namespace ui {

// ---------------------------------------------------------------- Control

Control::Control(Window& parent, std::string name, Control* container)
    : parent_(&parent), container_(container), name_(std::move(name))
{
    // Both container checks come before Register, so a refused container leaves nothing behind in
    // the window's list.
    if (container) {
        if (&container->Parent() != &parent)
            throw std::invalid_argument("container " + container->Name() + " belongs to another window");
        if (!container->IsContainer())
            throw std::invalid_argument(container->Name() + " cannot hold controls");
    }
    parent.Register(this);
}

Control::~Control()
{
    // The peer was created from this control, so it is destroyed first, while the control is still
    // intact and registered.
    peer_.reset();
    parent_->Unregister(this);
}

void Control::CreatePeer()
{
    // Repeated calls keep the existing peer. With no factory installed the control simply stays
    // without one, and Notify then has no peer to tell.
    if (peer_)
        return;
    if (PeerFactory* f = GetPeerFactory())
        peer_ = f->CreateControlPeer(*this);
}

void Control::ZOrder(int position)
{
    // Position 0 brings the control to the front, and any other value sends it to the back. The
    // window's two counters move apart, so a new front key is the highest so far: with stackFront_
    // at 5 the control gets 6.
    stackKey_ = position == 0 ? ++parent_->stackFront_ : --parent_->stackBack_;
    restacked_ = true;
    Notify(Prop::ZOrder);
}

// Counts the siblings in the same container with a higher stack key, so 0 means topmost. Controls
// in other containers don't take part.
int Control::ZIndex() const
{
    int above = 0;
    for (const Control* c : parent_->Controls())
        if (c != this && c->container_ == container_ && c->stackKey_ > stackKey_)
            ++above;
    return above;
}

void Control::SetEnabled(bool enabled)
{
    if (!detail::ChangeProperty(*this, enabled_, enabled, Prop::Enabled))
        return;
    // A disabled control, or one inside a disabled container, may be holding the focus, so the
    // window rechecks it after the new state is stored. StateChanged then lets a kind react, as
    // Timer does by starting or stopping.
    parent_->ClearFocusIfGone();
    StateChanged();
}

void Control::SetVisible(bool visible)
{
    if (!detail::ChangeProperty(*this, visible_, visible, Prop::Visible))
        return;
    parent_->ClearFocusIfGone();
}

// A control is usable only if it, every container around it and the window are enabled: an enabled
// button in a disabled frame gives false.
bool Control::EffectiveEnabled() const
{
    for (const Control* c = this; c; c = c->container_)
        if (!c->enabled_)
            return false;
    return parent_->Enabled();
}

// Walks the containers as EffectiveEnabled does, but doesn't ask the window, so the result can be
// true whatever state the window is in.
bool Control::EffectiveVisible() const
{
    for (const Control* c = this; c; c = c->container_)
        if (!c->visible_)
            return false;
    return true;
}

void Control::SetBackColor(Color c) { detail::SetProperty(*this, backColor_, c, Prop::BackColor); }

void Control::SetForeColor(Color c) { detail::SetProperty(*this, foreColor_, c, Prop::ForeColor); }

void Control::MoveTw(double left, double top, double width, double height)
{
    // Checked before anything is stored, so a refused move leaves the old geometry whole. Zero is
    // an accepted size.
    if (!(width >= 0) || !(height >= 0))  // also refuses NaN
        throw std::invalid_argument("negative size for " + name_);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Notify(Prop::Geometry);
}

// Without a font of its own the control uses the window's, not its container's. The reference
// points into whichever of the two holds the font.
const runtime::FontSpec& Control::Font() const { return font_ ? *font_ : parent_->Font(); }

void Control::SetFont(runtime::FontSpec font) { detail::SetProperty(*this, font_, std::move(font), Prop::Font); }

void Control::SetToolTip(ToolTip tip) { detail::SetProperty(*this, toolTip_, std::move(tip), Prop::ToolTip); }

// Replaces the text alone and keeps the rest of the tip. There is no comparison with the old text,
// so the peer is told even when it is the same.
void Control::SetToolTipText(std::string text)
{
    toolTip_.text = std::move(text);
    Notify(Prop::ToolTip);
}

bool Control::HasFocus() const { return parent_->ActiveControl() == this; }

bool Control::SetFocus() { return parent_->MoveFocus(this); }

void Control::Refresh() { Notify(Prop::Repaint); }

bool Control::AcceptsInput() const
{
    return parent_->AcceptsInput() && EffectiveEnabled() && EffectiveVisible();
}

// Tells the caller whether input may go on, not whether the focus moved: a control that can't take
// focus gives true. False means that the window refused the move, and the callers then drop the
// input.
bool Control::FocusForInput()
{
    if (!CanFocus() || HasFocus())
        return true;
    return SetFocus();
}

void Control::RaiseClick() { Raise(OnClick); }

bool Control::UserClick()
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    RaiseClick();
    return true;
}

bool Control::UserDblClick()
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    Raise(OnDblClick);
    return true;
}

bool Control::UserKeyDown(int keyCode, int shift)
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    // The window sees the key before the control. If keyCode is kKeyNone after its handler, the
    // control's own OnKeyDown is skipped, yet the key still counts as delivered.
    if (parent_->KeyPreview() && parent_->OnKeyDown) {
        Window::EventScope busy(*parent_);
        // Calling a copy keeps the running function object alive if the handler replaces or clears
        // the window's OnKeyDown.
        auto h = parent_->OnKeyDown;
        h(keyCode, shift);
        if (keyCode == kKeyNone)
            return true;
    }
    Raise(OnKeyDown, keyCode, shift);
    return true;
}

// Unlike FocusForInput, this gives false for a control that can't take focus, since here the focus
// is the whole purpose.
bool Control::UserFocus()
{
    if (!AcceptsInput() || !CanFocus())
        return false;
    return SetFocus();
}

void Control::Notify(Prop what) const
{
    if (peer_)
        peer_->PropertyChanged(what);
    // What is inside a container depends on its enabled and visible state, so those two changes
    // are passed down. Each contained control runs its own Notify, which carries the change on
    // through nested containers.
    if (IsContainer() && (what == Prop::Enabled || what == Prop::Visible))
        NotifyContents(what);
}

void Control::NotifyContents(Prop what) const
{
    for (Control* c : parent_->Controls())
        if (c->container_ == this)
            c->Notify(what);
}

// ---------------------------------------------------------------- simple kinds

Label::Label(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::ButtonFace);
}

void Label::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

TextBox::TextBox(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::WindowBackground);
    SetForeColorSilently(syscolor::WindowText);
}

void TextBox::SetText(std::string text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    selStart_ = selLength_ = 0;
    firstVisible_ = std::min(firstVisible_, LineCount() - 1);
    Notify(Prop::Text);
    Notify(Prop::Selection);
    Raise(OnChange);
}

// Counts newline characters plus one, so empty text has one line and "a\nb\n" has three. The
// result is at least 1, which keeps LineCount() - 1 a valid upper bound for the scroll position.
int TextBox::LineCount() const
{
    return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '\n'));
}

void TextBox::SetSel(int start, int length)
{
    if (start < 0 || length < 0)
        throw std::invalid_argument(Name() + ": negative selection");
    const int size = static_cast<int>(text_.size());
    // Values past the end are cut to fit, counted in bytes of the string: in a text of 10, start 8
    // with length 5 selects 2. Start must be cut first, because the room left for length depends
    // on it.
    start = std::min(start, size);
    length = std::min(length, size - start);
    if (start == selStart_ && length == selLength_)
        return;
    selStart_ = start;
    selLength_ = length;
    Notify(Prop::Selection);
}

void TextBox::SetFirstVisibleLine(int line)
{
    line = std::clamp(line, 0, LineCount() - 1);
    // Scrolling is reported to the peer as Prop::Selection, so a peer must update its scroll
    // position on that notification too.
    detail::ChangeProperty(*this, firstVisible_, line, Prop::Selection);
}

// Negative values are turned down here with false, where SetSel would throw. The focus stays where
// it is, as it does for UserScroll.
bool TextBox::UserSetSel(int start, int length)
{
    if (!AcceptsInput() || start < 0 || length < 0)
        return false;
    SetSel(start, length);
    return true;
}

bool TextBox::UserScroll(int firstVisibleLine)
{
    if (!AcceptsInput())
        return false;
    SetFirstVisibleLine(firstVisibleLine);
    return true;
}

void TextBox::SetMultiLine(bool on) { detail::SetProperty(*this, multiLine_, on, Prop::Style); }

void TextBox::SetReadOnly(bool on) { detail::SetProperty(*this, readOnly_, on, Prop::Style); }

bool TextBox::UserSetText(std::string text)
{
    // Read-only blocks the user's typing alone; SetText from the program still works.
    if (readOnly_ || !AcceptsInput() || !FocusForInput())
        return false;
    SetText(std::move(text));
    return true;
}

CommandButton::CommandButton(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
}

void CommandButton::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

void CommandButton::SetPicture(Picture picture)
{
    detail::SetProperty(*this, picture_, std::move(picture), Prop::Picture);
}

void CommandButton::SetOwnerDrawn(bool on)
{
    detail::ChangeProperty(*this, ownerDrawn_, on, Prop::Style);
}

void CommandButton::SetPressed(bool pressed)
{
    if (!detail::ChangeProperty(*this, pressed_, pressed, Prop::Pressed))
        return;
    Raise(OnPressedChange);
}

bool CommandButton::UserPress(bool down)
{
    // Only the press needs a control that accepts input. The release is let through, so a button
    // disabled while it is held down can still come up.
    if (down && !AcceptsInput())
        return false;
    SetPressed(down);
    return true;
}

CheckBox::CheckBox(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
}

void CheckBox::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

// Setting a new value raises the click event even when the program does it, while setting the
// current value does nothing.
void CheckBox::SetValue(int value)
{
    if (value < 0 || value > 2)
        throw std::invalid_argument("check box value must be 0, 1 or 2");
    if (!detail::ChangeProperty(*this, value_, value, Prop::Value))
        return;
    RaiseClick();
}

bool CheckBox::UserClick()
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    // 1 goes to 0, and both 0 and 2 go to 1. The value therefore differs each time, and the click
    // event comes from SetValue, so raising it here as well would double it.
    SetValue(value_ == 1 ? 0 : 1);
    return true;
}

OptionButton::OptionButton(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
}

void OptionButton::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

void OptionButton::SetValue(bool value)
{
    // Switching a button off raises no click and leaves the rest of the group alone, so a group
    // can end up with none chosen.
    if (!value) {
        if (value_) {
            value_ = false;
            Notify(Prop::Value);
        }
        return;
    }
    // The group is every option button with the same container, array or not.
    for (Control* c : Parent().Controls()) {
        if (c == this || c->Kind() != ControlKind::OptionButton || c->Container() != Container())
            continue;
        auto* other = static_cast<OptionButton*>(c);
        // The others are switched off before this one goes on, so no notification is sent while
        // two buttons of the group are on.
        if (other->value_) {
            other->value_ = false;
            other->Notify(Prop::Value);
        }
    }
    if (!value_) {
        value_ = true;
        Notify(Prop::Value);
    }
    // The click is raised even if the button was already on.
    RaiseClick();
}

bool OptionButton::UserClick()
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    SetValue(true);
    return true;
}

// ---------------------------------------------------------------- lists

void ListControl::CheckIndex(int index) const
{
    if (index < 0 || index >= ListCount())
        throw std::out_of_range(Name() + ": list index " + std::to_string(index) + " out of range (count " +
                                std::to_string(ListCount()) + ")");
}

void ListControl::Clear()
{
    items_.clear();
    listIndex_ = -1;
    // The hook runs before the notifications, so a combo box has already emptied its text when the
    // peer reads the list. Clearing raises no click.
    SelectionChanged();
    Notify(Prop::Items);
    Notify(Prop::ListIndex);
}

void ListControl::AddItem(std::string text, int index)
{
    // An index of -1 appends. An index equal to the count does the same and is allowed, unlike in
    // CheckIndex.
    if (index == -1)
        index = ListCount();
    if (index < 0 || index > ListCount())
        throw std::out_of_range(Name() + ": AddItem index " + std::to_string(index) + " out of range");
    items_.insert(items_.begin() + index, Item{std::move(text), 0});
    // Keeps the same item selected when one is put at or before it: with item 2 selected, an
    // insert at 1 makes it 3.
    if (listIndex_ >= index)
        ++listIndex_;
    Notify(Prop::Items);
}

void ListControl::RemoveItem(int index)
{
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    // Removing the selected item leaves nothing selected, without a click. Removing an earlier one
    // shifts the index instead: with item 2 selected, removing item 0 makes it 1.
    if (listIndex_ == index) {
        listIndex_ = -1;
        SelectionChanged();
        Notify(Prop::ListIndex);
    } else if (listIndex_ > index) {
        --listIndex_;
    }
    Notify(Prop::Items);
}

const std::string& ListControl::List(int index) const
{
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void ListControl::SetList(int index, std::string text)
{
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)].text = std::move(text);
    // The selected item's text may be on show elsewhere, so ComboBox gets the chance to copy the
    // new wording.
    if (index == listIndex_)
        SelectionChanged();
    Notify(Prop::Items);
}

std::int32_t ListControl::ItemData(int index) const
{
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].data;
}

void ListControl::SetItemData(int index, std::int32_t data)
{
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)].data = data;
}

// Here -1 clears the selection and raises no click. A valid index raises one even when it was
// already selected.
void ListControl::SetListIndex(int index)
{
    if (index != -1)
        CheckIndex(index);
    listIndex_ = index;
    SelectionChanged();
    Notify(Prop::ListIndex);
    if (index != -1)
        RaiseClick();
}

bool ListControl::UserSelect(int index)
{
    // The range test comes first, so a bad index doesn't move the focus. It also refuses -1: a
    // user can't clear the selection this way.
    if (index < 0 || index >= ListCount() || !AcceptsInput() || !FocusForInput())
        return false;
    SetListIndex(index);
    return true;
}

ComboBox::ComboBox(Window& parent, std::string name, Control* container)
    : ListControl(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::WindowBackground);
    SetForeColorSilently(syscolor::WindowText);
}

void ComboBox::SetStyle(Style style) { detail::SetProperty(*this, style_, style, Prop::Style); }

// Makes the text follow the selected item, or empties it when nothing is selected. The peer is
// told of a difference, but OnChange isn't raised; that is left to SetText.
void ComboBox::SelectionChanged()
{
    std::string t = listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)].text : std::string();
    if (t != text_) {
        text_ = std::move(t);
        Notify(Prop::Text);
    }
}

// Compares the whole text with case and returns the first match, so of two equal items the earlier
// one wins.
int ComboBox::FindExact(const std::string& text) const
{
    for (int i = 0; i < ListCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].text == text)
            return i;
    return -1;
}

void ComboBox::SetText(std::string text)
{
    // This style can show nothing but list items, so setting the text means selecting the matching
    // item. That raises a click rather than OnChange.
    if (style_ == DropdownList) {
        int i = FindExact(text);
        if (i < 0)
            throw std::invalid_argument(Name() + ": \"" + text + "\" is not an item of the list");
        SetListIndex(i);
        return;
    }
    // With followText_ set the index is looked up from the text, otherwise a new text drops the
    // selection. The index is written directly because SetListIndex would raise a click.
    if (followText_)
        listIndex_ = FindExact(text);
    if (text == text_)
        return;
    if (!followText_)
        listIndex_ = -1;
    text_ = std::move(text);
    Notify(Prop::Text);
    Notify(Prop::ListIndex);
    Raise(OnChange);
}

bool ComboBox::UserDropDown()
{
    if (!AcceptsInput() || !FocusForInput())
        return false;
    Raise(OnDropDown);
    return true;
}

bool ComboBox::UserSetText(std::string text)
{
    if (style_ == DropdownList || !AcceptsInput() || !FocusForInput())
        return false;
    SetText(std::move(text));
    return true;
}

ListBox::ListBox(Window& parent, std::string name, Control* container)
    : ListControl(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::WindowBackground);
    SetForeColorSilently(syscolor::WindowText);
}

std::string ListBox::Text() const
{
    return listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)].text : std::string();
}

// ---------------------------------------------------------------- containers and others

Frame::Frame(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container) {}

void Frame::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

PictureBox::PictureBox(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
}

void PictureBox::SetPicture(Picture picture)
{
    detail::SetProperty(*this, picture_, std::move(picture), Prop::Picture);
}

ImageList::ImageList(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
    SetVisibleSilently(false);
}

int ImageList::Add(Picture picture, std::string key)
{
    // Keys must be unique, but any number of images may go without one. The result is the new
    // image's index, counted from 1.
    if (!key.empty())
        for (const auto& img : images_)
            if (img.key == key)
                throw std::invalid_argument(Name() + ": key \"" + key + "\" is already in use");
    images_.push_back(ListImage{std::move(key), std::move(picture)});
    return Count();
}

const ImageList::ListImage& ImageList::Item(int index) const
{
    if (index < 1 || index > Count())
        throw std::out_of_range(Name() + ": image " + std::to_string(index) + " out of range");
    return images_[static_cast<std::size_t>(index - 1)];
}

const ImageList::ListImage& ImageList::Item(const std::string& key) const
{
    // An empty key finds nothing, even though images without a key store exactly that.
    for (const auto& img : images_)
        if (!key.empty() && img.key == key)
            return img;
    throw std::out_of_range(Name() + ": no image with key \"" + key + "\"");
}

void ImageList::Remove(int index)
{
    // Called for its range check alone: it throws before erase can see a bad position. Later
    // images move down by one.
    Item(index);
    images_.erase(images_.begin() + (index - 1));
}

MenuItem::MenuItem(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
    // Control's constructor has already registered the item; throwing here runs Control's
    // destructor, which takes it out again.
    if (container && container->Kind() != ControlKind::Menu)
        throw std::invalid_argument(Name() + ": a menu item sits in a menu");
}

void MenuItem::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

void MenuItem::SetChecked(bool checked) { detail::SetProperty(*this, checked_, checked, Prop::Checked); }

Timer::Timer(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
    SetVisibleSilently(false);
}

// The loop's callback holds a bare pointer to this timer, so it has to be stopped before the
// object goes.
Timer::~Timer() { Stop(); }

void Timer::SetInterval(std::uint32_t ms)
{
    interval_ = ms;
    // StateChanged leaves a running timer alone, so without this stop the old interval would stay
    // in force. An interval of 0 leaves it stopped.
    Stop();
    StateChanged();
    Notify(Prop::Value);
}

void Timer::Stop()
{
    if (timerId_ != 0)
        if (auto loop = loop_.lock())
            (*loop)->StopTimer(timerId_);
    timerId_ = 0;
    loop_.reset();
}

void Timer::StateChanged()
{
    // Runs only when the window is loaded, the timer is enabled, the interval is above zero and a
    // handler is set. It asks for the timer's own enabled state, not that of its containers.
    bool run = Parent().Loaded() && Enabled() && interval_ > 0 && static_cast<bool>(OnTimer);
    if (!run) {
        Stop();
        return;
    }
    // A timer still active in its loop is kept, so a repeated call doesn't restart its period. If
    // the loop has gone or dropped the id, a new one is started below.
    if (timerId_ != 0) {
        auto loop = loop_.lock();
        if (loop && (*loop)->TimerActive(timerId_))
            return;
    }
    Stop();
    loop_ = Loop().WeakRef();
    timerId_ = Loop().StartTimer(interval_, [this] { Raise(OnTimer); });
}

ProgressBar::ProgressBar(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
}

void ProgressBar::SetRange(int min, int max)
{
    if (min >= max)
        throw std::invalid_argument(Name() + ": progress range needs min < max");
    min_ = min;
    max_ = max;
    // The value is pulled into the new range: 80 becomes 50 when the range changes to 0 to 50. The
    // check for min < max above keeps the clamp valid.
    value_ = std::clamp(value_, min_, max_);
    Notify(Prop::Value);
}

void ProgressBar::SetValue(int value)
{
    detail::SetProperty(*this, value_, std::clamp(value, min_, max_), Prop::Value);
}

}  // namespace ui
