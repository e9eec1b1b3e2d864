// A resizable dialog's layout on a live window: the first start, every rule, keep-aspect, delayed
// sizing, reopening where it was, single panes and minimising.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "controls/user_resize.h"
#include "qpx_test/window_fixture.h"

namespace {

// OK and Cancel keep their predefined ids, so only the other three controls need one here. The
// timer id is what OnTimer compares against.
enum : std::int32_t { kPanel = 3001, kCentred = 3002, kCorner = 3004, kDelayTimer = 5 };

// Client 300 x 200: a panel stretched both ways, OK moved down, Cancel moved both ways, a
// label centred across and a corner label moved across.
class LayoutDialog : public mfc::CDialog {
public:
    // byTable: the same layout registered as one table of rule groups.
    explicit LayoutDialog(bool delayed = false, bool byTable = false) : CDialog(400), delayed(delayed), byTable(byTable)
    {
        auto& t = Template();
        t.clientWidth = 300;
        t.clientHeight = 200;
        t.items = {
            {mfc::DialogItem::Edit, kPanel, "", {10, 10, 290, 150}, mfc::WS_VISIBLE | mfc::ES_MULTILINE},
            {mfc::DialogItem::Button, mfc::IDOK, "OK", {10, 160, 80, 190}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {210, 160, 290, 190}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Static, kCentred, "", {120, 160, 180, 190}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Static, kCorner, "", {250, 10, 290, 30}, mfc::WS_VISIBLE},
        };
        // The parent is set before the window exists, because OnCreate already registers panes and
        // starts the layout.
        layout.SetParentWnd(this);
    }
    int OnCreate() override
    {
        if (byTable) {
            // kCorner is in both tables. If the second call added to the first instead of
            // replacing it, the label would be stretched as well as moved.
            layout.SetPanes({{updater::PaneRule::StretchX, {kCorner}}});  // replaced by the next table
            layout.SetPanes({
                {updater::PaneRule::StretchXY, {kPanel}},
                {updater::PaneRule::MoveY, {mfc::IDOK}},
                {updater::PaneRule::MoveXY, {mfc::IDCANCEL}},
                {updater::PaneRule::CenterX, {kCentred}},
                {updater::PaneRule::MoveX, {kCorner}},
            });
            layout.BeginLayout();
            return 0;
        }
        // Starting from an empty list keeps a repeated creation from registering the same controls
        // twice.
        layout.DeleteAllPanes();
        layout.AddStretchXY(kPanel);
        layout.AddMoveY(mfc::IDOK);
        layout.AddMoveXY(mfc::IDCANCEL);
        layout.AddCenterX(kCentred);
        layout.AddMoveX(kCorner);
        // BeginLayout here and EndLayout in OnInitDialog form a pair around the creation of the
        // dialog.
        layout.BeginLayout();
        return 0;
    }
    bool OnInitDialog() override
    {
        // The base class goes first, so its own initialisation is finished when EndLayout closes
        // the pair.
        CDialog::OnInitDialog();
        layout.EndLayout();
        return true;
    }
    void OnSize(mfc::UINT type, std::int32_t w, std::int32_t h) override
    {
        // The message is noted as it arrived, before the layout can react to it.
        sizes.push_back(std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h));
        if (delayed)
            layout.OnSizeDelayed(kDelayTimer, type, w, h);
        else
            layout.OnSize(type, w, h);
    }
    void OnTimer(mfc::UINT id) override
    {
        if (id == kDelayTimer) {
            // Counted before the layout runs, and only for the layout's own timer, so the tests
            // can tell one delayed pass from several.
            ++timerRuns;
            layout.OnSizeTimer(id);
        }
    }
    // A move without a change of size brings no OnSize, so the new position has to be saved here.
    void OnMove(std::int32_t, std::int32_t) override { layout.SaveParentRect(); }

    // The result is compared with template rectangles, also after the dialog itself has moved, so
    // it is relative to the dialog and not to the screen.
    mfc::RECT At(std::int32_t id) { return GetDlgItem(id)->GetWindowRect(); }
    // The user drags the frame to this client size, the top left corner staying.
    void DragTo(std::int32_t clientWidth, std::int32_t clientHeight)
    {
        const mfc::RECT r = GetWindowRect();
        const mfc::RECT c = GetClientRect();
        // The client area starts at zero, so window width minus c.right is what the frame takes
        // up. Adding the wanted client width to that gives the new outer width, and the height
        // works the same way.
        MoveWindow({r.left, r.top, r.left + (r.right - r.left) - c.right + clientWidth,
                    r.top + (r.bottom - r.top) - c.bottom + clientHeight});
    }
    mfc::RECT Client() { return GetClientRect(); }

    updater::CUserResize layout;
    bool delayed;
    bool byTable;
    std::vector<std::string> sizes;
    int timerRuns = 0;
};

class LayoutWindowTest : public qpx_test::WindowTest {};

// Follows one dialog from its first start through a growth and a refused shrink, with one control
// hidden on the way.
TEST_F(LayoutWindowTest, FirstStartPostsOneSizeMessageThenEveryRuleFollowsTheDialog)
{
    LayoutDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(loop_->PendingMessages(), 1u);
    // Sizes noted during creation are dropped, so the list below holds only what the posted
    // message brings.
    dlg.sizes.clear();
    ui::DoEvents();
    // The posted message carries no real size; it only sets off the first layout, which must not
    // take 0x0 as the size wanted.
    EXPECT_EQ(dlg.sizes, (std::vector<std::string>{"0 0x0"}));
    EXPECT_EQ(loop_->PendingMessages(), 0u);
    EXPECT_EQ(dlg.Client(), (mfc::RECT{0, 0, 300, 200}));  // raised to the design size
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 290, 150}));

    // The second argument means hidden: true takes the label out of view, as the checks below
    // show.
    dlg.layout.ShowPane(kCorner, true);
    dlg.DragTo(400, 250);  // dx 100, dy 50
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 390, 200}));
    EXPECT_EQ(dlg.At(mfc::IDOK), (mfc::RECT{10, 210, 80, 240}));
    EXPECT_EQ(dlg.At(mfc::IDCANCEL), (mfc::RECT{310, 210, 390, 240}));
    EXPECT_EQ(dlg.At(kCentred), (mfc::RECT{170, 160, 230, 190}));
    EXPECT_EQ(dlg.At(kCorner), (mfc::RECT{250, 10, 290, 30}));  // hidden: not moved
    EXPECT_FALSE(dlg.GetDlgItem(kCorner)->IsWindowVisible());

    dlg.DragTo(120, 90);  // below the design size
    // 120x90 is raised to 300x200. The difference to the design is then zero, so the panel returns
    // to its template rectangle.
    EXPECT_EQ(dlg.Client(), (mfc::RECT{0, 0, 300, 200}));
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 290, 150}));
    EXPECT_FALSE(dlg.GetDlgItem(kCorner)->IsWindowVisible());
}

TEST_F(LayoutWindowTest, TableOfRuleGroupsReplacesTheLayoutAndEveryRuleFollows)
{
    LayoutDialog dlg(false, true);
    ASSERT_TRUE(dlg.Create());
    ui::DoEvents();
    dlg.DragTo(400, 250);  // dx 100, dy 50
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 390, 200}));
    EXPECT_EQ(dlg.At(mfc::IDOK), (mfc::RECT{10, 210, 80, 240}));
    EXPECT_EQ(dlg.At(mfc::IDCANCEL), (mfc::RECT{310, 210, 390, 240}));
    EXPECT_EQ(dlg.At(kCentred), (mfc::RECT{170, 160, 230, 190}));
    EXPECT_EQ(dlg.At(kCorner), (mfc::RECT{350, 10, 390, 30}));  // moved only, not also stretched
}

TEST_F(LayoutWindowTest, KeepAspectGrowsTheOtherSideToo)
{
    LayoutDialog dlg;
    // Set before Create, so the first layout already runs with it.
    dlg.layout.SetKeepAspect(true);
    ASSERT_TRUE(dlg.Create());
    ui::DoEvents();
    dlg.DragTo(450, 200);  // width only; 300 / 200 = 1.5
    // 450 / 1.5 = 300, so the panel grows by 150 across and 100 down although only the width was
    // dragged.
    EXPECT_EQ(dlg.Client(), (mfc::RECT{0, 0, 450, 300}));
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 440, 250}));
}

TEST_F(LayoutWindowTest, SizeEventsWithin300MsGiveOneLayoutAtTheLastSize)
{
    loop_->SetIdleJump(false);
    LayoutDialog dlg(true);
    ASSERT_TRUE(dlg.Create());
    ui::DoEvents();
    // The first start has a delayed pass of its own. It is let through and its count cleared
    // before the drags begin.
    clock_.Advance(300);
    ui::DoEvents();
    dlg.timerRuns = 0;

    dlg.DragTo(350, 220);
    clock_.Advance(100);
    ui::DoEvents();
    dlg.DragTo(400, 250);
    // The second drag starts the 300 ms again. By now 399 ms have passed since the first drag, so
    // a timer that was not restarted would already have run.
    clock_.Advance(299);
    ui::DoEvents();
    EXPECT_EQ(dlg.timerRuns, 0);
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 290, 150}));
    clock_.Advance(1);
    ui::DoEvents();
    EXPECT_EQ(dlg.timerRuns, 1);
    // The single pass uses 400x250; the size of the first drag, 350x220, is never laid out.
    EXPECT_EQ(dlg.At(kPanel), (mfc::RECT{10, 10, 390, 200}));
    clock_.Advance(5000);
    ui::DoEvents();
    EXPECT_EQ(dlg.timerRuns, 1);  // the timer was killed
}

TEST_F(LayoutWindowTest, DialogReopensWhereAndAsLargeAsItWas)
{
    std::vector<std::uint8_t> stored;
    mfc::RECT last;
    {
        LayoutDialog first;
        ASSERT_TRUE(first.Create());
        ui::DoEvents();
        const mfc::RECT r = first.GetWindowRect();
        // Moves the window by 40 and 30 and enlarges it by 100 and 50 in one step, so position and
        // size are both tested.
        first.MoveWindow({r.left + 40, r.top + 30, r.right + 40 + 100, r.bottom + 30 + 50});
        last = first.GetWindowRect();
        // The record is written after the window is gone, so the layout must have kept the
        // placement itself.
        first.DestroyWindow();
        stored = archivetest::Stored(first.layout);
    }
    ASSERT_EQ(stored.size(), 120u);

    LayoutDialog second;
    // Loaded before Create, because the saved placement is applied while the window is being
    // created.
    ASSERT_TRUE(archivetest::Loaded(second.layout, stored));
    ASSERT_TRUE(second.Create());
    EXPECT_EQ(loop_->PendingMessages(), 0u);  // not a first start
    EXPECT_EQ(second.GetWindowRect(), last);
    // No messages are processed in between: the panes already fit the restored size when Create
    // returns.
    EXPECT_EQ(second.At(kPanel), (mfc::RECT{10, 10, 390, 200}));
}

TEST_F(LayoutWindowTest, SinglePaneLaysOutItsControlAndKeepsItsPlacement)
{
    LayoutDialog dlg;
    ASSERT_TRUE(dlg.Create());
    updater::CUserWin pane;
    pane.SetIdAndParent(&dlg, mfc::IDCANCEL);
    pane.SetBaseSize(300, 200);
    // 41 / 2 gives 20 and 51 / 2 gives 25, so left goes from 210 to 230 and top from 160 to 185.
    ASSERT_TRUE(pane.Arrange(updater::PaneRule::CenterXY, 341, 251));  // dx / 2 and dy / 2 truncated
    EXPECT_EQ(dlg.At(mfc::IDCANCEL), (mfc::RECT{230, 185, 310, 215}));
    // Arrange also updates the placement held in the pane, which is what gets stored below.
    EXPECT_EQ(pane.controlPlacement.normalPosition, (mfc::RECT{230, 185, 310, 215}));
    EXPECT_FALSE(pane.Arrange(updater::PaneRule::CenterXY, 341, 251));  // same size again

    const archivetest::Bytes bytes = archivetest::Stored(pane);
    // A single pane stores just one placement; the base size, id and parent are not in the 44
    // bytes.
    ASSERT_EQ(bytes.size(), 44u);
    updater::CUserWin loaded;
    archivetest::Loaded(loaded, bytes);
    EXPECT_EQ(loaded.controlPlacement, pane.controlPlacement);

    updater::CUserWin hidden;
    hidden.SetIdAndParent(&dlg, kCentred);
    hidden.SetBaseSize(300, 200);
    hidden.SetHidden(true);
    EXPECT_FALSE(hidden.Arrange(updater::PaneRule::MoveX, 400, 200));
    EXPECT_EQ(dlg.At(kCentred), (mfc::RECT{120, 160, 180, 190}));
    EXPECT_FALSE(dlg.GetDlgItem(kCentred)->IsWindowVisible());

    updater::CUserWin missing;
    // No control has this id. Arrange reports false, as it does below for a pane without a parent.
    missing.SetIdAndParent(&dlg, 3999);
    EXPECT_FALSE(missing.Arrange(updater::PaneRule::MoveX, 400, 200));
    updater::CUserWin unbound;
    EXPECT_FALSE(unbound.Arrange(updater::PaneRule::MoveX, 400, 200));
}

TEST_F(LayoutWindowTest, MinimisingTakesTheMainWindowAlong)
{
    LayoutDialog main;
    LayoutDialog dlg;
    ASSERT_TRUE(main.Create());
    ASSERT_TRUE(dlg.Create());
    ui::DoEvents();
    mfc::AfxSetMainWnd(&main);
    dlg.ShowWindow(mfc::SW_MINIMIZE);
    EXPECT_TRUE(main.IsIconic());
    EXPECT_TRUE(dlg.IsIconic());
    dlg.ShowWindow(mfc::SW_RESTORE);
    EXPECT_FALSE(main.IsIconic());
    EXPECT_FALSE(dlg.IsIconic());
    // The dialog is a local object, so the global pointer must be cleared before it goes away.
    mfc::AfxSetMainWnd(nullptr);
}

}  // namespace
