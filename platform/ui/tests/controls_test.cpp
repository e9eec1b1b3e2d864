// Controls of every kind: which program changes raise their events, lists and combos, option
// groups and containers, image lists, menus, tool tips, control arrays, geometry and colours.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/window.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;

// Tests make their controls as locals, so these are destroyed before the form and the log that
// their handlers use. The form stays unloaded until a test calls Show().
class ControlsTest : public UiTest {
protected:
    ui::Window form{"Form1"};
    EventLog log;
};

// ---- a value set by the program raises the same event as the user's change ----

TEST_F(ControlsTest, TextBoxRaisesChangeOnlyWhenTheTextDiffers)
{
    ui::TextBox box(form, "Text1");
    box.OnChange = log.Rec("change");
    struct Case {
        std::string text;
        // The running total of events after the step, not the number for that step: the repeated
        // "abc" leaves it at 1.
        int changes;
    } cases[] = {{"abc", 1}, {"abc", 1}, {"", 2}, {"", 2}, {"x", 3}};
    for (const auto& c : cases) {
        box.SetText(c.text);
        EXPECT_EQ(static_cast<int>(log.events.size()), c.changes) << c.text;
    }
    // User input is refused until the window is shown, while the program's changes above worked
    // without it.
    form.Show();
    EXPECT_TRUE(box.UserSetText("typed"));
    // Three changes by the program and one by the user.
    EXPECT_EQ(log.events.size(), 4u);
    box.SetReadOnly(true);
    EXPECT_FALSE(box.UserSetText("refused"));
    EXPECT_EQ(box.Text(), "typed");
}

TEST_F(ControlsTest, CheckBoxRaisesClickOnlyWhenTheValueDiffers)
{
    ui::CheckBox check(form, "Check1");
    // Logs the value read inside the handler, which proves that it is stored before the event is
    // raised.
    check.OnClick = [&] { log(std::to_string(check.Value())); };
    check.SetValue(1);
    check.SetValue(1);
    check.SetValue(0);
    check.SetValue(2);
    // Four calls but three events, as the second SetValue(1) changes nothing.
    EXPECT_EQ(log.Joined(), "1,0,2");
    EXPECT_THROW(check.SetValue(3), std::invalid_argument);
    form.Show();
    log.Clear();
    // Starts from the value 2 left by the last valid call, so the two clicks give 1 and then 0.
    check.UserClick();  // grey -> checked
    check.UserClick();  // checked -> unchecked
    EXPECT_EQ(log.Joined(), "1,0");
}

TEST_F(ControlsTest, ListIndexRaisesClickEvenForTheSameIndexButNotForMinusOne)
{
    ui::ComboBox combo(form, "Combo1");
    combo.OnClick = [&] { log("click" + std::to_string(combo.ListIndex())); };
    combo.OnChange = log.Rec("change");
    combo.AddItem("one");
    combo.AddItem("two");
    // Inserted at the front, so the list reads zero, one, two and index 2 is "two".
    combo.AddItem("zero", 0);
    EXPECT_TRUE(log.events.empty()) << "AddItem raises nothing";
    combo.SetListIndex(1);
    combo.SetListIndex(1);
    combo.SetListIndex(-1);
    // Setting index 1 twice clicks twice; -1 removes the selection silently and empties the text.
    EXPECT_EQ(log.Joined(), "click1,click1");
    EXPECT_EQ(combo.Text(), "");
    // With three items, 3 is the first index past the end, and -2 lies below the permitted -1.
    EXPECT_THROW(combo.SetListIndex(3), std::out_of_range);
    EXPECT_THROW(combo.SetListIndex(-2), std::out_of_range);
    combo.SetListIndex(2);
    EXPECT_EQ(combo.Text(), "two");
    log.Clear();
    combo.Clear();
    EXPECT_TRUE(log.events.empty()) << "Clear raises nothing";
    EXPECT_EQ(combo.ListCount(), 0);
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text(), "");
}

TEST_F(ControlsTest, ListKeepsTheSelectedItemAcrossInsertAndRemove)
{
    ui::ListBox list(form, "List1");
    for (const char* t : {"a", "b", "c", "d"})
        list.AddItem(t);
    list.SetItemData(2, 42);
    list.SetListIndex(2);  // "c"
    // The list is now new, a, b, c, d: the selection moves from 2 to 3 with "c", and its item data
    // 42 goes along.
    list.AddItem("new", 0);
    EXPECT_EQ(list.ListIndex(), 3);
    EXPECT_EQ(list.Text(), "c");
    EXPECT_EQ(list.ItemData(3), 42);
    // Removing an item above the selected one moves the index back from 3 to 2.
    list.RemoveItem(0);
    EXPECT_EQ(list.ListIndex(), 2);
    // Connected only now, so the log covers just the removal of the selected item.
    list.OnClick = log.Rec("click");
    list.RemoveItem(2);  // the selected one: nothing selected, silently
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Text(), "");
    EXPECT_TRUE(log.events.empty());
    // The items a, b, d remain, so index 3 is just past the end.
    EXPECT_THROW(list.List(3), std::out_of_range);
    EXPECT_THROW(list.ItemData(-1), std::out_of_range);
    EXPECT_THROW(list.AddItem("x", 5), std::out_of_range);
}

TEST_F(ControlsTest, ComboTextByStyle)
{
    ui::ComboBox combo(form, "Combo1");
    combo.AddItem("Single");
    combo.AddItem("External");
    combo.OnClick = log.Rec("click");
    combo.OnChange = log.Rec("change");

    // Editable: Text raises Change; the index follows silently.
    combo.SetText("External");
    EXPECT_EQ(combo.ListIndex(), 1);
    // No item has this text, so the earlier selection is dropped. Both calls are logged as a
    // change and neither as a click.
    combo.SetText("free text");
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(log.Joined(), "change,change");
    // Selecting an item changes Text without Change.
    log.Clear();
    combo.SetListIndex(0);
    EXPECT_EQ(combo.Text(), "Single");
    EXPECT_EQ(log.Joined(), "click");

    // List style: Text selects the item (Click); an unknown text is an error and changes nothing.
    combo.SetStyle(ui::ComboBox::DropdownList);
    // Cleared after the style change, so only what SetText raises is compared.
    log.Clear();
    combo.SetText("External");
    EXPECT_EQ(combo.ListIndex(), 1);
    EXPECT_EQ(log.Joined(), "click");
    EXPECT_THROW(combo.SetText("Nope"), std::invalid_argument);
    EXPECT_EQ(combo.ListIndex(), 1);
    // Shown first, so that the refusal is due to the style and not to a hidden window.
    form.Show();
    EXPECT_FALSE(combo.UserSetText("typed")) << "a list-style combo cannot be typed into";
}

TEST_F(ControlsTest, UserSelectionAndDropDownRaiseTheirEvents)
{
    ui::ComboBox combo(form, "Combo1");
    combo.AddItem("a");
    combo.AddItem("b");
    combo.OnClick = [&] { log("click" + std::to_string(combo.ListIndex())); };
    combo.OnDropDown = log.Rec("dropdown");
    EXPECT_FALSE(combo.UserSelect(1)) << "the window is not shown";
    form.Show();
    EXPECT_TRUE(combo.UserDropDown());
    EXPECT_TRUE(combo.UserSelect(1));
    // The list has two items, so index 2 does not exist. A user action is refused with false,
    // where SetListIndex would throw.
    EXPECT_FALSE(combo.UserSelect(2));
    // The two refused selections left no event behind.
    EXPECT_EQ(log.Joined(), "dropdown,click1");
}

// ---- option groups: the group is the container ----

TEST_F(ControlsTest, OptionButtonGroupIsTheContainer)
{
    ui::Frame frameA(form, "FrameA");
    ui::Frame frameB(form, "FrameB");
    // Elements 0 and 1 share frameA while 2 lies in frameB, which separates belonging to an array
    // from belonging to a group.
    ui::ControlArray<ui::OptionButton> mode(form, "Mode");  // an array spread over containers
    mode.Load(0, &frameA);
    mode.Load(1, &frameA);
    mode.Load(2, &frameB);
    ui::OptionButton single(form, "Single", &frameA);  // not in the array, same container
    ui::OptionButton onForm1(form, "OnForm1");
    ui::OptionButton onForm2(form, "OnForm2");
    mode.OnClick = [&](int i) { log("mode" + std::to_string(i)); };
    single.OnClick = log.Rec("single");
    onForm1.OnClick = log.Rec("form1");

    // One button to switch on, the events expected, and then the values expected of all six
    // buttons: the three array elements, single, onForm1 and onForm2.
    struct Step {
        ui::OptionButton* set;
        std::string events;
        bool m0, m1, m2, s, f1, f2;
    };
    // The steps build on each other. At the fourth, mode[1] clears single in frameA, while mode[2]
    // in frameB stays on although it is in the same array.
    Step steps[] = {
        {&mode[0], "mode0", true, false, false, false, false, false},
        {&single, "single", false, false, false, true, false, false},   // clears mode[0] silently
        {&mode[2], "mode2", false, false, true, true, false, false},    // frameB: frameA untouched
        {&mode[1], "mode1", false, true, true, false, false, false},
        {&onForm2, "", false, true, true, false, false, true},          // no handler on OnForm2
        {&onForm1, "form1", false, true, true, false, true, false},
        {&onForm1, "form1", false, true, true, false, true, false},     // True again still clicks
    };
    for (const auto& st : steps) {
        log.Clear();
        st.set->SetValue(true);
        // The whole log is compared, so an event from a button that was switched off would show up
        // here.
        EXPECT_EQ(log.Joined(), st.events) << st.set->Name();
        EXPECT_EQ(mode[0].Value(), st.m0);
        EXPECT_EQ(mode[1].Value(), st.m1);
        EXPECT_EQ(mode[2].Value(), st.m2);
        EXPECT_EQ(single.Value(), st.s);
        EXPECT_EQ(onForm1.Value(), st.f1);
        EXPECT_EQ(onForm2.Value(), st.f2);
    }
    log.Clear();
    // The program may switch off the selected button without choosing another.
    onForm1.SetValue(false);
    EXPECT_FALSE(onForm1.Value());
    EXPECT_TRUE(log.events.empty()) << "False raises nothing";
}

// ---- containers take their contents with them ----

TEST_F(ControlsTest, DisabledOrHiddenFrameTakesItsContents)
{
    ui::Frame outer(form, "Outer");
    ui::Frame inner(form, "Inner", &outer);
    ui::CommandButton button(form, "Button", &inner);
    button.OnClick = log.Rec("click");
    form.Show();
    // Shows that the click works at first, so the refusals below come from the containers.
    EXPECT_TRUE(button.UserClick());

    outer.SetEnabled(false);
    EXPECT_TRUE(button.Enabled()) << "own state unchanged";
    EXPECT_FALSE(button.EffectiveEnabled());
    EXPECT_FALSE(button.UserClick());
    outer.SetEnabled(true);
    // The outer frame is enabled again before this, so only the hidden inner frame can stop the
    // click.
    inner.SetVisible(false);
    EXPECT_FALSE(button.EffectiveVisible());
    EXPECT_FALSE(button.UserClick());
    inner.SetVisible(true);
    form.SetEnabled(false);
    EXPECT_FALSE(button.EffectiveEnabled());
    EXPECT_FALSE(button.UserClick());
    // Just the first click is logged; the refused ones raised nothing.
    EXPECT_EQ(log.Joined(), "click");
}

TEST_F(ControlsTest, ContainerMustBeAContainerOfTheSameWindow)
{
    ui::Window other("Other");
    ui::Frame frame(other, "Frame");
    ui::Label label(form, "Label");
    // A real container, but in another window. The next line has the right window, but a label
    // cannot contain controls.
    EXPECT_THROW(ui::Label(form, "X", &frame), std::invalid_argument);
    EXPECT_THROW(ui::Label(form, "Y", &label), std::invalid_argument);
}

// ---- the other kinds ----

TEST_F(ControlsTest, ImageListByKeyAndByOneBasedIndex)
{
    ui::ImageList images(form, "ImageList1");
    // Add returns the one-based position, and the key is optional, as the next call shows.
    EXPECT_EQ(images.Add({"zoom_on.bmp"}, "zoomOn"), 1);
    EXPECT_EQ(images.Add({"zoom_off.bmp"}), 2);
    EXPECT_EQ(images.Item(1).picture.source, "zoom_on.bmp");
    EXPECT_EQ(images.Item(2).picture.source, "zoom_off.bmp");
    EXPECT_EQ(images.Item("zoomOn").picture.source, "zoom_on.bmp");
    // Positions run from 1 to 2 here, so 0 and 3 are the nearest invalid ones.
    EXPECT_THROW(images.Item(0), std::out_of_range);
    EXPECT_THROW(images.Item(3), std::out_of_range);
    EXPECT_THROW(images.Item("missing"), std::out_of_range);
    // A key can be used only once in a list.
    EXPECT_THROW(images.Add({"x.bmp"}, "zoomOn"), std::invalid_argument);
    // Later images move up, so the second one is now found at position 1.
    images.Remove(1);
    EXPECT_EQ(images.Item(1).picture.source, "zoom_off.bmp");
}

TEST_F(ControlsTest, MenuItemsFollowTheirMenu)
{
    ui::MenuItem file(form, "mnuFile");
    ui::MenuItem exit(form, "MFileExit", &file);
    ui::Label label(form, "Label");
    exit.OnClick = log.Rec("exit");
    form.Show();
    exit.SetChecked(true);
    EXPECT_TRUE(exit.Checked());
    EXPECT_TRUE(exit.UserClick());
    // Disabling the menu is enough to refuse a click on its item; the log below still holds just
    // the first click.
    file.SetEnabled(false);
    EXPECT_FALSE(exit.UserClick());
    EXPECT_EQ(log.Joined(), "exit");
    ui::Frame frame(form, "Frame");
    // A frame holds ordinary controls but cannot be the parent of a menu item.
    EXPECT_THROW(ui::MenuItem(form, "bad", &frame), std::invalid_argument);
}

TEST_F(ControlsTest, LabelClickAndProgressBarRange)
{
    ui::Label link(form, "lblLink");
    link.OnClick = log.Rec("link");
    form.Show();
    EXPECT_TRUE(link.UserClick());
    EXPECT_EQ(form.ActiveControl(), nullptr) << "a label takes no focus";
    EXPECT_EQ(log.Joined(), "link");

    ui::ProgressBar bar(form, "Progress");
    // Out of range values are clamped and not refused: 150 becomes 100 in the starting range.
    bar.SetValue(150);
    EXPECT_EQ(bar.Value(), 100);
    // A new range clamps the present value as well, here from 100 to 20.
    bar.SetRange(10, 20);
    EXPECT_EQ(bar.Value(), 20);
    bar.SetValue(-5);
    EXPECT_EQ(bar.Value(), 10);
    // Equal limits would leave an empty range and are refused.
    EXPECT_THROW(bar.SetRange(5, 5), std::invalid_argument);
}

TEST_F(ControlsTest, ToolTipsAreKeptPerArrayElement)
{
    ui::ControlArray<ui::OptionButton> opts(form, "Opt");
    opts.Load(0);
    opts.Load(1);
    ui::ToolTip tip{"first line\r\nsecond line", 300, 200, 8000};
    opts[0].SetToolTip(tip);
    // Sets the text alone, so the delay checked below is the default, while element 0 keeps its
    // complete tip.
    opts[1].SetToolTipText("other");
    EXPECT_EQ(opts[0].ToolTipInfo(), tip);
    EXPECT_EQ(opts[1].ToolTipInfo().text, "other");
    EXPECT_EQ(opts[1].ToolTipInfo().showDelayMs, 500);
}

TEST_F(ControlsTest, ControlArrayLoadUnloadAndLookup)
{
    ui::ControlArray<ui::TextBox> boxes(form, "Box");
    boxes.Load(0);
    // Indexes may have gaps: 0 and 3 exist, so UBound is 3 although index 1 throws.
    boxes.Load(3);
    EXPECT_THROW(boxes.Load(3), std::invalid_argument);
    EXPECT_THROW(boxes[1], std::out_of_range);
    EXPECT_EQ(boxes.LBound(), 0);
    EXPECT_EQ(boxes.UBound(), 3);
    // Elements share the array's name in the form, and the index tells them apart.
    EXPECT_EQ(form.FindControl("Box", 3), &boxes[3]);
    // One handler serves the whole array and receives the index of the element that raised the
    // event.
    boxes.OnChange = [&](int i) { log("change" + std::to_string(i)); };
    boxes[3].SetText("x");
    EXPECT_EQ(log.Joined(), "change3");
    boxes.Unload(3);
    EXPECT_EQ(form.FindControl("Box", 3), nullptr);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(ControlsTest, GeometryKeepsTwipsExactly)
{
    ui::Frame page(form, "Page");
    page.SetTopTw(1935);
    // 101 steps of 10 twips from 1935 end at 2945. One step is two thirds of a pixel, so a
    // position kept in whole pixels would drift.
    for (int i = 0; i < 101; ++i)
        page.SetTopTw(page.TopTw() + 10);  // a slide in 10-twip steps
    EXPECT_DOUBLE_EQ(page.TopTw(), 2945);
    EXPECT_EQ(page.Top(), 196);  // 2945 / 15 = 196.33
    page.Move(1, 2, 3, 4);
    // A width of 3 pixels at 15 twips each.
    EXPECT_DOUBLE_EQ(page.WidthTw(), 45);
    EXPECT_EQ(page.Geometry(), (ui::Rect{1, 2, 3, 4}));
    EXPECT_THROW(page.SetWidth(-1), std::invalid_argument);
    // 7 / 15 is 0.47 and rounds to 0. Exactly half a pixel rounds away from zero, to 1 and to -1.
    EXPECT_EQ(ui::TwipsToPx(7), 0);
    EXPECT_EQ(ui::TwipsToPx(7.5), 1);
    EXPECT_EQ(ui::TwipsToPx(-7.5), -1);
    // Beyond the pixel range the value saturates instead of overflowing; no number is 0.
    EXPECT_EQ(ui::TwipsToPx(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(ui::TwipsToPx(-1e12), std::numeric_limits<int>::min());
    EXPECT_EQ(ui::TwipsToPx(std::nan("")), 0);
    // NaN fails every comparison, so a plain test for a negative size would let it through.
    // Controls and windows must both refuse it.
    EXPECT_THROW(page.SetWidthTw(std::nan("")), std::invalid_argument);
    ui::Window w("W");
    EXPECT_THROW(w.SetHeightTw(std::nan("")), std::invalid_argument);
}

TEST(Colors, SystemColorsResolveThroughTheClassicTable)
{
    // Red lies in the lowest byte, so the hexadecimal digits read blue, green, red.
    EXPECT_EQ(ui::RGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(ui::ResolveColor(0xC0C0C0), 0xC0C0C0u);
    // The top bit marks a system colour and the low byte is its place in the table: 0x0F is entry
    // 15.
    EXPECT_EQ(ui::ResolveColor(0x8000000F), 0xC0C0C0u);  // button face
    EXPECT_EQ(ui::ResolveColor(0x80000005), 0xFFFFFFu);  // window background
    EXPECT_EQ(ui::ResolveColor(0x8000000B), 0xC0C0C0u);  // inactive border
    // 255 lies beyond the 25 entries of the table, and the result is black.
    EXPECT_EQ(ui::ResolveColor(0x800000FF), 0u);         // unknown index
}

}  // namespace
