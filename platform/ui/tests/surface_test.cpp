// Edit selection, combo text without selection, window moves, control stacking, the paint
// surface and bitmap names, pressed buttons and the font choice's extra fields.

#include <gtest/gtest.h>

#include <memory>

#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/paint.h"
#include "ui/peer.h"
#include "ui/window.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;

// Records what each peer is told.
struct Recorder : ui::PeerFactory {
    // Entries stand in call order: "w" for the window or the control's own name, followed by the
    // number of the property. A control named w would be counted as the window.
    std::vector<std::string> told;
    struct W : ui::WindowPeer {
        // The peers point back to the recorder, so it has to outlive them.
        Recorder* r;
        void PropertyChanged(ui::Prop p) override { r->told.push_back("w" + std::to_string(static_cast<int>(p))); }
    };
    struct C : ui::ControlPeer {
        Recorder* r;
        std::string name;
        void PropertyChanged(ui::Prop p) override { r->told.push_back(name + std::to_string(static_cast<int>(p))); }
    };
    std::unique_ptr<ui::WindowPeer> CreateWindowPeer(ui::Window&) override
    {
        auto w = std::make_unique<W>();
        w->r = this;
        return w;
    }
    std::unique_ptr<ui::ControlPeer> CreateControlPeer(ui::Control& c) override
    {
        auto p = std::make_unique<C>();
        p->r = this;
        p->name = c.Name();
        return p;
    }
    int Count(const std::string& who, ui::Prop p) const
    {
        return static_cast<int>(std::count(told.begin(), told.end(), who + std::to_string(static_cast<int>(p))));
    }
};

class SurfaceTest : public UiTest {
protected:
    ui::Window win{"Dlg"};
    EventLog log;
};

// ---- text box selection and first visible line ----

TEST_F(SurfaceTest, TextBoxSelectionIsClampedAndResetByANewText)
{
    ui::TextBox box(win, "Edit");
    box.SetMultiLine(true);
    box.SetText("ab\r\ncd\r\nef");  // 10 characters, three lines
    EXPECT_EQ(box.LineCount(), 3);

    struct Case {
        int start, length;
        int wantStart, wantLength;
        const char* selText;
    } cases[] = {
        {4, 2, 4, 2, "cd"},
        {8, 50, 8, 2, "ef"},     // beyond the end: up to the end
        {99, 3, 10, 0, ""},      // caret at the end
        {0, 10, 0, 10, "ab\r\ncd\r\nef"},
    };
    // The start is limited to the text length first, then the length to what is left: 8, 50 gives
    // 10 - 8 = 2, and 99, 3 gives start 10 with nothing left.
    for (const Case& c : cases) {
        box.SetSel(c.start, c.length);
        EXPECT_EQ(box.SelStart(), c.wantStart) << c.start;
        EXPECT_EQ(box.SelLength(), c.wantLength) << c.start;
        EXPECT_EQ(box.SelText(), c.selText) << c.start;
    }
    // Negative values are refused here, unlike a negative first line below, which is raised to 0.
    EXPECT_THROW(box.SetSel(-1, 0), std::invalid_argument);
    EXPECT_THROW(box.SetSel(0, -2), std::invalid_argument);

    box.SetFirstVisibleLine(2);
    EXPECT_EQ(box.FirstVisibleLine(), 2);
    box.SetFirstVisibleLine(7);
    EXPECT_EQ(box.FirstVisibleLine(), 2) << "kept within the lines there are";
    box.SetFirstVisibleLine(-3);
    EXPECT_EQ(box.FirstVisibleLine(), 0);

    // Selection and top line are made nonzero first, so that the reset by the new text shows.
    box.SetSel(3, 4);
    box.SetFirstVisibleLine(2);
    box.SetText("one line");
    EXPECT_EQ(box.SelStart(), 0);
    EXPECT_EQ(box.SelLength(), 0);
    EXPECT_EQ(box.FirstVisibleLine(), 0) << "the old top line no longer exists";
}

TEST_F(SurfaceTest, UserSelectionWorksInReadOnlyBoxesButNotInDisabledOnes)
{
    ui::TextBox box(win, "Edit");
    box.SetText("hello world");
    box.SetReadOnly(true);
    box.OnChange = log.Rec("change");
    win.Show();
    EXPECT_TRUE(box.UserSetSel(6, 5));
    EXPECT_EQ(box.SelText(), "world");
    // The user call answers false where SetSel throws.
    EXPECT_FALSE(box.UserSetSel(-1, 0));
    box.SetEnabled(false);
    EXPECT_FALSE(box.UserSetSel(0, 1));
    EXPECT_FALSE(box.UserScroll(0));
    EXPECT_EQ(box.SelText(), "world");
    EXPECT_EQ(log.Joined(), "") << "selecting raises nothing";
}

TEST_F(SurfaceTest, SelectionChangesAreToldToThePeerOnlyWhenTheyDiffer)
{
    Recorder rec;
    ui::SetPeerFactory(&rec);
    ui::TextBox box(win, "E");
    box.SetText("abcdef");
    win.Load();
    // Loading may tell the peer things too; the count below is about the three SetSel calls.
    rec.told.clear();
    box.SetSel(1, 2);
    box.SetSel(1, 2);
    box.SetSel(1, 99);
    // The repeat is silent. The third call is cut to length 6 - 1 = 5, which differs from 2, so it
    // counts: two in all.
    EXPECT_EQ(rec.Count("E", ui::Prop::Selection), 2);
    // The recorder is a local while the window belongs to the fixture, so the factory is taken out
    // and the window unloaded before the recorder is destroyed.
    ui::SetPeerFactory(nullptr);
    win.Unload();
}

// ---- combo box without selection by text ----

TEST_F(SurfaceTest, ComboTextSelectsAnItemOnlyWhileSelectionFollowsText)
{
    ui::ComboBox combo(win, "Combo");
    for (const char* t : {"COM1", "COM2", "COM3"})
        combo.AddItem(t);
    combo.OnChange = log.Rec("change");
    combo.OnClick = log.Rec("click");

    combo.SetText("COM2");
    EXPECT_EQ(combo.ListIndex(), 1) << "the default keeps the classic rule";

    combo.SetSelectionFollowsText(false);
    combo.SetListIndex(0);
    log.Clear();
    // COM3 is in the list, yet the text no longer picks it and the old selection is dropped.
    combo.SetText("COM3");
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text(), "COM3");
    combo.SetListIndex(2);
    combo.SetText("COM3");  // the selected entry's own text: nothing changes
    EXPECT_EQ(combo.ListIndex(), 2);
    win.Show();
    ASSERT_TRUE(combo.UserSetText("COM1"));
    EXPECT_EQ(combo.ListIndex(), -1);
    // SetText raises the first change, SetListIndex(2) just a click because the text is COM3
    // already, and the user's text the second change. Setting the same text again adds nothing.
    EXPECT_EQ(log.Joined(), "change,click,change") << "dropping the selection raises no Click";
}

// ---- window moves ----

TEST_F(SurfaceTest, MoveEventFollowsPositionChangesOfALoadedWindow)
{
    win.OnResize = log.Rec("resize");
    win.OnMove = log.Rec("move");
    win.Move(10, 10, 300, 200);  // not loaded: nothing
    win.Show();
    log.Clear();
    struct Step {
        int left, top, width, height;
        const char* events;
    } steps[] = {
        {20, 10, 300, 200, "move"},
        {20, 10, 320, 200, "resize"},
        {30, 40, 100, 100, "resize,move"},
        {30, 40, 100, 100, ""},
    };
    // Each step is compared with the position left by the one before, so their order matters. The
    // third changes position and size at once and fixes the event order: resize first, then move.
    for (const Step& s : steps) {
        log.Clear();
        win.Move(s.left, s.top, s.width, s.height);
        EXPECT_EQ(log.Joined(), s.events) << s.left << "," << s.top << " " << s.width;
    }
    log.Clear();
    win.SetTopTw(win.TopTw() + 15);
    EXPECT_EQ(log.Joined(), "move");
}

// ---- control stacking ----

TEST_F(SurfaceTest, ZOrderStacksControlsAmongTheirSiblingsOnly)
{
    ui::Frame group(win, "Group");
    ui::Label a(win, "A");
    ui::Label b(win, "B");
    // Owned by the window but contained in the group, so it takes no place in the order of the
    // other three.
    ui::Label inside(win, "Inside", &group);
    // Made later lies higher.
    EXPECT_EQ(b.ZIndex(), 0);
    EXPECT_EQ(a.ZIndex(), 1);
    EXPECT_EQ(group.ZIndex(), 2);
    EXPECT_EQ(inside.ZIndex(), 0) << "alone in its container";

    // ZIndex 0 is the top; ZOrder(0) brings a control there and ZOrder(1) sends it to the bottom.
    // From b, a, group the calls give a, b, group, then group, a, b, then b, group, a, and at last
    // group, a, b.
    a.ZOrder(0);
    EXPECT_EQ(a.ZIndex(), 0);
    EXPECT_EQ(b.ZIndex(), 1);
    group.ZOrder(0);
    b.ZOrder(0);
    EXPECT_EQ(b.ZIndex(), 0);
    EXPECT_EQ(group.ZIndex(), 1);
    EXPECT_EQ(a.ZIndex(), 2);
    b.ZOrder(1);
    EXPECT_EQ(b.ZIndex(), 2);
    EXPECT_EQ(group.ZIndex(), 0);
    // The flag is set on b, which was moved; inside never was, and moving its container does not
    // mark it.
    EXPECT_TRUE(b.Restacked());
    EXPECT_FALSE(inside.Restacked());
}

// ---- paint surface and bitmaps ----

TEST_F(SurfaceTest, PaintSurfaceKeepsCommandsInOrderAndTellsThePeer)
{
    Recorder rec;
    ui::SetPeerFactory(&rec);
    win.Load();
    rec.told.clear();
    ui::PaintSurface& s = win.Surface();
    s.Fill({0, 0, 10, 10}, ui::RGB(255, 0, 0));
    runtime::FontSpec font;
    font.name = "Arial";
    s.DrawText("Gain", {5, 6, 50, 20}, ui::textalign::Center | ui::textalign::SingleLine, 0x00FF00, font, 0x000000);
    s.DrawBitmap("IDB_FONTU", {1, 2, 20, 20});
    ASSERT_EQ(s.Commands().size(), 3u);
    EXPECT_EQ(s.Commands()[0].kind, ui::PaintCommand::Fill);
    // Red sits in the lowest byte, so RGB(255, 0, 0) is 0x0000FF, the reverse of the web order.
    EXPECT_EQ(s.Commands()[0].color, 0x0000FFu);
    const ui::PaintCommand& t = s.Commands()[1];
    EXPECT_EQ(t.kind, ui::PaintCommand::Text);
    EXPECT_EQ(t.text, "Gain");
    EXPECT_EQ(t.rect, (ui::Rect{5, 6, 50, 20}));
    EXPECT_EQ(t.align, 0x21u);
    EXPECT_TRUE(t.opaque);
    EXPECT_EQ(t.font.name, "Arial");
    EXPECT_EQ(s.Commands()[2].bitmap, "IDB_FONTU");
    // One notice for each command; the first Clear below adds the fourth.
    EXPECT_EQ(rec.Count("w", ui::Prop::Paint), 3);
    s.Clear();
    s.Clear();
    EXPECT_EQ(rec.Count("w", ui::Prop::Paint), 4) << "clearing an empty surface tells nothing";
    ui::SetPeerFactory(nullptr);
    win.Unload();
}

TEST_F(SurfaceTest, PaintSurfaceDropsTheOldestCommandsBeyondItsCap)
{
    ui::PaintSurface s;
    // Each command carries its number as its left edge, which shows which ones survive. Ten too
    // many push out 0 to 9, so the front is 10 and the back is the cap plus 9.
    for (std::size_t i = 0; i < ui::PaintSurface::kMaxCommands + 10; ++i)
        s.Fill({static_cast<int>(i), 0, 1, 1}, 0);
    ASSERT_EQ(s.Commands().size(), ui::PaintSurface::kMaxCommands);
    EXPECT_EQ(s.Commands().front().rect.left, 10);
    EXPECT_EQ(s.Commands().back().rect.left, static_cast<int>(ui::PaintSurface::kMaxCommands + 9));
}

TEST_F(SurfaceTest, ALayerIsReplacedInPlaceAndNeverPilesUp)
{
    ui::PaintSurface s;
    int told = 0;
    s.onChange = [&] { ++told; };
    // The left edge serves as a label for each command; lefts reads the labels back in order.
    const auto fills = [](std::initializer_list<int> lefts) {
        std::vector<ui::PaintCommand> v;
        for (int left : lefts) {
            ui::PaintCommand c;
            c.rect = {left, 0, 1, 1};
            v.push_back(c);
        }
        return v;
    };
    const auto lefts = [&] {
        std::vector<int> v;
        for (const ui::PaintCommand& c : s.Commands())
            v.push_back(c.rect.left);
        return v;
    };
    s.Fill({1, 0, 1, 1}, 0);
    s.ReplaceLayer("anim", fills({10, 11}));  // a new layer goes to the end
    s.Fill({2, 0, 1, 1}, 0);
    EXPECT_EQ(lefts(), (std::vector<int>{1, 10, 11, 2}));
    EXPECT_EQ(s.Commands()[1].layer, "anim");
    // Piling up would leave 15000 layer commands after these frames. The layer also grows from two
    // to three commands without moving behind the later fill.
    for (int frame = 0; frame < 5000; ++frame)
        s.ReplaceLayer("anim", fills({20, 21, 22}));
    EXPECT_EQ(lefts(), (std::vector<int>{1, 20, 21, 22, 2}));  // in its place, the rest untouched
    s.ReplaceLayer("anim", {});
    EXPECT_EQ(lefts(), (std::vector<int>{1, 2}));
    const int before = told;
    s.ReplaceLayer("anim", {});
    EXPECT_EQ(told, before) << "removing a layer that is not there changes nothing";
}

TEST_F(SurfaceTest, BitmapsAreFoundByTheNameTheyWereRegisteredWith)
{
    // The registered names are shared by the whole process, so they are emptied before and after
    // to keep tests apart.
    ui::ClearBitmaps();
    ui::RegisterBitmap("IDB_FONTU", 20, 20);
    ui::RegisterBitmap("#131", 64, 22, "/opt/pics/131.png");
    ui::RegisterBitmap("IDB_FONTU", 24, 21);  // replaced
    auto a = ui::FindBitmap("IDB_FONTU");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 24);
    EXPECT_EQ(a->height, 21);
    EXPECT_EQ(a->file, "");
    auto b = ui::FindBitmap("#131");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->file, "/opt/pics/131.png");
    EXPECT_FALSE(ui::FindBitmap("idb_fontu")) << "names are exact";
    ui::ClearBitmaps();
    EXPECT_FALSE(ui::FindBitmap("#131"));
}

// ---- pressed buttons ----

TEST_F(SurfaceTest, ButtonPressedStateFromUserAndProgram)
{
    ui::CommandButton button(win, "Font");
    // The handler reads the state itself, so the state has to be updated before the event is
    // raised.
    button.OnPressedChange = [&] { log(button.Pressed() ? "down" : "up"); };
    button.OnClick = log.Rec("click");
    EXPECT_FALSE(button.UserPress(true)) << "window not shown";
    win.Show();
    EXPECT_TRUE(button.UserPress(true));
    EXPECT_TRUE(button.UserPress(true));
    button.SetEnabled(false);
    EXPECT_TRUE(button.UserPress(false)) << "letting go is always taken";
    EXPECT_FALSE(button.UserPress(true));
    button.SetPressed(true);  // the program's pushed look
    button.SetPressed(false);
    // The first down and up are the user's: a repeated press changes nothing and is not reported.
    // The second pair is the program's, which works even on a disabled button.
    EXPECT_EQ(log.Joined(), "down,up,down,up") << "pressing is not clicking";
}

// ---- font choice ----

TEST(FontChoiceTest, WeightStrikeOutAndCharacterSetTakePartInEquality)
{
    ui::FontChoice a;
    a.font.bold = true;
    ui::FontChoice b = a;
    // Bold with no weight set counts as 700, so setting 700 changes nothing while 600 does.
    b.weight = 700;
    EXPECT_EQ(a, b) << "an unset weight is what bold says";
    b.weight = 600;
    EXPECT_NE(a, b);
    // Starting from a copy again makes each check depend on one field alone.
    b = a;
    b.strikeOut = true;
    EXPECT_NE(a, b);
    b = a;
    b.charSet = 0;
    EXPECT_NE(a, b) << "ANSI is a choice, unlike none";
}

// ---- timers outliving their loop ----

TEST_F(SurfaceTest, TimerControlStartedOnALoopThatIsGoneStartsAgainOnTheCurrentOne)
{
    ui::Timer timer(win, "Poll");
    timer.OnTimer = log.Rec("tick");
    timer.SetInterval(100);
    {
        auto inner = std::make_unique<ui::ScopedHeadlessLoop>();
        // Loading starts the timer on the inner loop, which is the current one inside this block.
        win.Load();
        EXPECT_TRUE(timer.Running());
        // The window outlives the loop; the loop's memory is freed here.
    }
    // A new loop at whatever address: the timer must not reach into the freed one.
    timer.SetInterval(50);
    EXPECT_TRUE(timer.Running());
    clock_.Advance(50);
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "tick");
    win.Unload();
    EXPECT_FALSE(timer.Running());
}

}  // namespace
