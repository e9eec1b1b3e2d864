// The layout engine against a fake dialog: first start, rules, keep-aspect, delayed sizing,
// hidden and minimised panes, and its placement through the archive.

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "archive_bytes.h"
#include "controls/pane_engine.h"
#include "platform/clock.h"

using updater::PaneEngine;
using updater::Size;

namespace {

// A dialog of 400 x 300 client pixels in a frame of 16 x 39, with three controls.
class FakeDialog : public updater::LayoutHost {
public:
    // The window opens with a frame of 416 x 339, which is a client area of 400 x 300 once the 16
    // and 39 of border and caption are taken off. The control rectangles are in client coordinates
    // and are what the engine reads as their base positions.
    FakeDialog()
    {
        placement.length = 44;
        placement.showCmd = 1;
        placement.normalPosition = {100, 100, 100 + 416, 100 + 339};
        controls[1] = {10, 10, 390, 250};    // stretched both ways
        controls[2] = {300, 260, 390, 290};  // moved both ways
        controls[3] = {10, 260, 100, 290};   // moved down
        for (auto& [id, rect] : controls)
            visible[id] = true;
    }

    void GetPlacement(mfc::WINDOWPLACEMENT& p) override { p = placement; }
    void SetPlacement(const mfc::WINDOWPLACEMENT& p) override
    {
        placement = p;
        ++placementsApplied;
    }
    mfc::RECT GetClientRect() override
    {
        // The client area is derived from the placement, so a placement applied by the engine
        // changes it at once. No size event follows by itself; a test has to call OnSize or
        // Resize.
        const mfc::RECT& r = placement.normalPosition;
        return {0, 0, r.right - r.left - 16, r.bottom - r.top - 39};
    }
    Size GetScreenSize() override { return {1920, 1080}; }
    void Invalidate() override { ++invalidations; }
    // The message is only recorded. A test that wants it handled delivers it by calling OnSize
    // itself.
    void PostSize(std::uint32_t type, std::int32_t w, std::int32_t h) override { posted.emplace_back(type, w, h); }
    // The map holds the time at which a timer is due, not its period. Setting the same id again
    // overwrites that time, which is how a restart works here.
    void SetTimer(std::uint32_t id, std::uint32_t ms) override { timers[id] = clock.NowMs() + ms; }
    void KillTimer(std::uint32_t id) override { timers.erase(id); }
    void MinimizeAll() override { ++minimized; }
    void RestoreAll() override { ++restored; }
    bool GetControlRect(std::int32_t id, mfc::RECT& rect) override
    {
        const auto it = controls.find(id);
        if (it == controls.end())
            return false;
        rect = it->second;
        return true;
    }
    void SetControlRect(std::int32_t id, const mfc::RECT& rect) override
    {
        controls[id] = rect;
        // Counts calls even when the rectangle stays the same, so an empty map means that no
        // layout touched a control.
        ++moves[id];
    }
    void SetControlVisible(std::int32_t id, bool on) override { visible[id] = on; }

    // Fires the timers that are due.
    void Pump(PaneEngine& engine)
    {
        // The ids are collected first because OnSizeTimer may kill its timer, and that would erase
        // from the map while it is being walked. A fired timer stays in the map until the engine
        // kills it.
        std::vector<std::uint32_t> due;
        for (const auto& [id, at] : timers)
            if (at <= clock.NowMs())
                due.push_back(id);
        for (std::uint32_t id : due)
            engine.OnSizeTimer(id);
    }

    // The user drags the frame to a client size.
    void Resize(PaneEngine& engine, std::int32_t w, std::int32_t h)
    {
        // The frame is changed before the event, so that GetClientRect already agrees with the
        // size passed to OnSize. The top left corner stays where it is.
        placement.normalPosition.right = placement.normalPosition.left + w + 16;
        placement.normalPosition.bottom = placement.normalPosition.top + h + 39;
        engine.OnSize(updater::SIZE_RESTORED, w, h);
    }

    platform::VirtualClock clock;
    mfc::WINDOWPLACEMENT placement;
    std::map<std::int32_t, mfc::RECT> controls;
    std::map<std::int32_t, bool> visible;
    std::map<std::int32_t, int> moves;
    std::map<std::uint32_t, std::uint64_t> timers;
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> posted;
    int placementsApplied = 0;
    int invalidations = 0;
    int minimized = 0;
    int restored = 0;
};

// The host comes first and the panes are registered afresh. The archive test calls this after
// loading, so the loaded placement has to survive DeleteAllPanes.
void Register(PaneEngine& engine, FakeDialog& dialog)
{
    engine.SetHost(&dialog);
    engine.DeleteAllPanes();
    engine.AddStretchXY(1);
    engine.AddMoveXY(2);
    engine.AddMoveY(3);
    engine.AddMoveX(99);  // no such control: skipped
}

}  // namespace

TEST(PaneEngine, FirstStartPostsOneSizeThenRulesFollowTheSize)
{
    FakeDialog dialog;
    PaneEngine engine;
    Register(engine, dialog);
    engine.BeginLayout();
    EXPECT_TRUE(engine.IsLayoutRunning());
    // This changes the frame as well as sending the event, so the frame is brought back to 400 x
    // 300 before EndLayout; the design size expected below is that size.
    dialog.Resize(engine, 500, 500);  // ignored while the layout pass runs
    EXPECT_TRUE(dialog.moves.empty());
    dialog.Resize(engine, 400, 300);
    engine.EndLayout();
    ASSERT_EQ(dialog.posted.size(), 1u);
    // Type 0 is SIZE_RESTORED, and the zero width and height stand for no particular size.
    EXPECT_EQ(dialog.posted[0], std::make_tuple(0u, 0, 0));
    EXPECT_EQ(engine.GetDesignSize(), (Size{400, 300}));

    // The posted WM_SIZE (0, 0) lays out at the design size.
    engine.OnSize(updater::SIZE_RESTORED, 0, 0);
    EXPECT_EQ(engine.GetLastSize(), (Size{400, 300}));
    // The frame is the client size plus the borders: 100 + 400 + 16 = 516 and 100 + 300 + 39 =
    // 439.
    EXPECT_EQ(dialog.placement.normalPosition, (mfc::RECT{100, 100, 516, 439}));
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 390, 250}));

    dialog.Resize(engine, 600, 380);  // dx 200, dy 80
    // A stretched pane keeps its top left corner and adds the growth to the other one: 390 + 200 =
    // 590 and 250 + 80 = 330.
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 590, 330}));
    // A moved pane adds the growth to both corners and so keeps its size of 90 x 30: 300 + 200 =
    // 500 and 260 + 80 = 340.
    EXPECT_EQ(dialog.controls[2], (mfc::RECT{500, 340, 590, 370}));
    EXPECT_EQ(dialog.controls[3], (mfc::RECT{10, 340, 100, 370}));
    mfc::RECT base;
    ASSERT_TRUE(engine.FindPane(2, base));
    // FindPane gives the base rectangle, not the place at 500, 340 where the control now stands.
    // Offsets are taken from this base, so repeated resizing does not add up.
    EXPECT_EQ(base, (mfc::RECT{300, 260, 390, 290}));
    EXPECT_FALSE(engine.FindPane(42, base));

    // Smaller than the template: held at the design size, the frame corrected.
    dialog.Resize(engine, 250, 200);
    EXPECT_EQ(engine.GetLastSize(), (Size{400, 300}));
    EXPECT_EQ(dialog.placement.normalPosition, (mfc::RECT{100, 100, 516, 439}));
    EXPECT_EQ(dialog.controls[2], (mfc::RECT{300, 260, 390, 290}));
}

TEST(PaneEngine, KeepAspectEnlargesTheOtherSide)
{
    FakeDialog dialog;
    PaneEngine engine;
    Register(engine, dialog);
    engine.SetKeepAspect(true);
    engine.BeginLayout();
    engine.EndLayout();
    // The width is doubled while the height stays, so the height has to follow: 300 * 800 / 400 =
    // 600. The frame is then set to 816 x 639 to match.
    dialog.Resize(engine, 800, 300);
    EXPECT_EQ(engine.GetLastSize(), (Size{800, 600}));
    EXPECT_EQ(dialog.placement.normalPosition, (mfc::RECT{100, 100, 100 + 816, 100 + 639}));
    // Growth is measured from the corrected size: dx 400 and dy 300 give 390 + 400 = 790 and 250 +
    // 300 = 550.
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 790, 550}));
}

TEST(PaneEngine, DelayedSizingGivesOneLayoutForTwoEventsWithin300ms)
{
    FakeDialog dialog;
    // The engine and the fake timers have to run on the same virtual clock, so no real time passes
    // in this test.
    platform::ScopedClock scope(dialog.clock);
    PaneEngine engine;
    Register(engine, dialog);
    engine.BeginLayout();
    engine.EndLayout();
    engine.OnSize(updater::SIZE_RESTORED, 0, 0);
    // Forgets the moves of the first layout, so that the counts below belong to the delayed events
    // alone.
    dialog.moves.clear();

    engine.OnSizeDelayed(5, updater::SIZE_RESTORED, 500, 350);
    dialog.clock.Advance(200);
    dialog.Pump(engine);
    engine.OnSizeDelayed(5, updater::SIZE_RESTORED, 520, 360);  // restarts the timer
    // Now 400 ms after the first event, which would have fired at 300 had its timer not been
    // restarted. The second event is due at 200 + 300 = 500.
    dialog.clock.Advance(200);
    dialog.Pump(engine);
    EXPECT_TRUE(dialog.moves.empty());
    dialog.clock.Advance(100);
    dialog.Pump(engine);
    EXPECT_EQ(dialog.moves[1], 1);
    // Laid out from the second event, 520 x 360: 390 + 120 = 510 and 250 + 60 = 310.
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 510, 310}));
    // The fake dialog never drops a timer by itself, so an empty map shows that the engine killed
    // it. Otherwise the Pump a second later would lay out again.
    EXPECT_TRUE(dialog.timers.empty());
    dialog.clock.Advance(1000);
    dialog.Pump(engine);
    EXPECT_EQ(dialog.moves[1], 1);
}

TEST(PaneEngine, HiddenPaneIsNeitherMovedNorShown)
{
    FakeDialog dialog;
    PaneEngine engine;
    Register(engine, dialog);
    engine.BeginLayout();
    engine.EndLayout();
    engine.OnSize(updater::SIZE_RESTORED, 0, 0);
    // True hides the pane here and false lets it show again.
    engine.ShowPane(2, true);
    EXPECT_FALSE(dialog.visible[2]);
    dialog.Resize(engine, 700, 500);
    EXPECT_EQ(dialog.controls[2], (mfc::RECT{300, 260, 390, 290}));
    EXPECT_FALSE(dialog.visible[2]);
    // The other panes still follow the size: dy 200 takes the top from 260 to 460.
    EXPECT_EQ(dialog.controls[3], (mfc::RECT{10, 460, 100, 490}));

    engine.ShowPane(2, false);
    dialog.Resize(engine, 720, 500);
    EXPECT_TRUE(dialog.visible[2]);
    // The size event missed while hidden leaves no trace, since the offset comes from the base:
    // 300 + 320 = 620 and 260 + 200 = 460.
    EXPECT_EQ(dialog.controls[2], (mfc::RECT{620, 460, 710, 490}));
}

TEST(PaneEngine, MinimisedMovesNothing)
{
    FakeDialog dialog;
    PaneEngine engine;
    Register(engine, dialog);
    engine.BeginLayout();
    engine.EndLayout();
    // The zero size that comes with minimising must not be taken as a size to lay out at, unlike
    // the same zeros with SIZE_RESTORED.
    engine.OnSize(updater::SIZE_MINIMIZED, 0, 0);
    EXPECT_EQ(dialog.minimized, 1);
    EXPECT_TRUE(dialog.moves.empty());
    engine.OnSize(updater::SIZE_MAXIMIZED, 1000, 700);
    // Going straight to maximised lays out, 390 + 600 = 990 and 250 + 400 = 650, but does not ask
    // the host to restore its windows.
    EXPECT_EQ(dialog.restored, 0);
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 990, 650}));
}

TEST(PaneEngine, PlacementSurvivesTheArchive)
{
    std::vector<std::uint8_t> stored;
    {
        FakeDialog dialog;
        PaneEngine engine;
        Register(engine, dialog);
        engine.BeginLayout();
        engine.SaveParentRect();  // ignored during the layout pass
        // A length of 0 marks a placement that was never saved.
        EXPECT_EQ(engine.State().placement.length, 0u);
        engine.EndLayout();
        engine.OnSize(updater::SIZE_RESTORED, 0, 0);
        dialog.placement.normalPosition = {300, 200, 300 + 616, 200 + 439};  // moved and sized
        dialog.Resize(engine, 600, 400);
        engine.SaveParentRect();
        EXPECT_EQ(engine.State().placement.normalPosition, (mfc::RECT{300, 200, 916, 639}));
        stored = archivetest::Stored(engine);
    }
    ASSERT_EQ(stored.size(), 120u);

    FakeDialog dialog;  // opens at its template size again
    PaneEngine engine;
    // Loading comes before BeginLayout, because BeginLayout is what applies the stored placement
    // to the window.
    ASSERT_TRUE(archivetest::Loaded(engine, stored));
    Register(engine, dialog);
    engine.BeginLayout();
    EXPECT_EQ(dialog.placement.normalPosition, (mfc::RECT{300, 200, 916, 639}));
    engine.EndLayout();
    EXPECT_TRUE(dialog.posted.empty());  // not the first start
    // The design size stays that of the template although the window is already 600 x 400 when
    // EndLayout runs. Taking the restored size as design size would leave the controls
    // unstretched.
    EXPECT_EQ(engine.GetDesignSize(), (Size{400, 300}));
    EXPECT_EQ(dialog.controls[1], (mfc::RECT{10, 10, 590, 350}));  // laid out at 600 x 400
}
