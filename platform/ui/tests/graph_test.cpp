// The graph model: plots, axes, cursors and annotations, dragging and zooming.

#include <gtest/gtest.h>

#include <cmath>

#include "qpx_test/window_fixture.h"
#include "ui/graph.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;
using P = ui::GraphPoint;
using S = ui::GraphSegment;

// Drives the graph model with plotted data and simulated mouse actions and checks the resulting
// segments, axis ranges and cursors. Plots, axes, cursors and annotations are all numbered from 1,
// and a bad number for any of those tried here throws. The User methods stand in for the mouse:
// they return false when the track mode or the target does not allow the action, and otherwise
// change the model and call the handlers. The form is declared before the graph because the graph
// is constructed on it.
class GraphTest : public UiTest {
protected:
    ui::Window form{"ScopeDisp"};
    ui::Graph graph{form, "Display"};
    EventLog log;
};

TEST_F(GraphTest, StepPlotDrawsEachValueFromThePreviousXToItsOwn)
{
    // A staircase of slot values 5, 7, 7, 2: X 0.5 .. 4.5, Y with the first value doubled.
    ui::GraphPlot& plot = graph.Plot(1);
    plot.SetStyle(ui::LineStyle::Step);
    plot.PlotXvsY({0.5, 1.5, 2.5, 3.5, 4.5}, {5, 5, 7, 7, 2});
    // Each point after the first gives a vertical piece at the previous X, then a horizontal one
    // to its own X. The vertical piece is left out where Y does not change, so five points give
    // four horizontal and two vertical segments.
    std::vector<S> expected = {
        {{0.5, 5}, {1.5, 5}},
        {{1.5, 5}, {1.5, 7}}, {{1.5, 7}, {2.5, 7}},
        {{2.5, 7}, {3.5, 7}},
        {{3.5, 7}, {3.5, 2}}, {{3.5, 2}, {4.5, 2}},
    };
    EXPECT_EQ(plot.Segments(), expected);

    plot.PlotXvsY({0.5, 1.5}, {-3, -3});  // a single slot
    EXPECT_EQ(plot.Segments(), (std::vector<S>{{{0.5, -3}, {1.5, -3}}}));

    plot.SetStyle(ui::LineStyle::Line);
    plot.PlotXvsY({0, 1, 2}, {0, 4, 1});
    EXPECT_EQ(plot.Segments(), (std::vector<S>{{{0, 0}, {1, 4}}, {{1, 4}, {2, 1}}}));
    plot.ClearData();
    EXPECT_TRUE(plot.Segments().empty());
}

TEST_F(GraphTest, PlotYUsesStartAndIncrement)
{
    // The X of point i is start plus i times the increment: 10, 10.5, 11. Plotting on the graph
    // itself fills plot 1.
    graph.PlotY({-20, -21, -22}, 10, 0.5);
    EXPECT_EQ(graph.Plot(1).Points(), (std::vector<P>{{10, -20}, {10.5, -21}, {11, -22}}));
    EXPECT_THROW(graph.PlotXvsY({1, 2}, {1}), std::invalid_argument);
    // Asking for plot 3 is enough to make it exist, empty, and the count below is 3 afterwards.
    // Number 0 still throws.
    EXPECT_EQ(graph.Plot(3).Points().size(), 0u);
    EXPECT_EQ(graph.PlotCount(), 3);
    EXPECT_THROW(graph.Plot(0), std::out_of_range);
}

TEST_F(GraphTest, AxesByNumber)
{
    graph.SetAxisRange(1, 0, 4.6);
    // The maximum and minimum are set by separate calls, so an axis passes through a half-changed
    // range in between, and neither call may object to that.
    graph.SetAxisMaximum(2, 15);
    graph.SetAxisMinimum(2, -55);
    EXPECT_DOUBLE_EQ(graph.AxisMaximum(1), 4.6);
    EXPECT_DOUBLE_EQ(graph.AxisMinimum(2), -55);
    EXPECT_THROW(graph.AxisMinimum(3), std::out_of_range);
    EXPECT_THROW(graph.SetAxisMaximum(0, 1), std::out_of_range);
}

TEST_F(GraphTest, CursorsAndAnnotationsAreOneBasedLists)
{
    auto& cursors = graph.Cursors();
    ui::GraphCursor& first = cursors.Add();
    ui::GraphCursor& trig = cursors.Add();
    trig.SetColor(0x00FF00);
    trig.SetSecondStyle(6);
    trig.SetYPosition(-12.5);
    cursors.Add().SetXPosition(3);
    EXPECT_EQ(cursors.Count(), 3);
    // The first cursor keeps its address while others are added, so a reference returned by Add
    // stays usable.
    EXPECT_EQ(&cursors.Item(1), &first);
    EXPECT_EQ(cursors.Item(2).CursorColor(), 0x00FF00u);
    // Removing a cursor renumbers those behind it but does not move them in memory: trig is now
    // number 1 at its old address, and the former third is number 2.
    cursors.Remove(1);
    EXPECT_EQ(&cursors.Item(1), &trig) << "later cursors move up";
    EXPECT_DOUBLE_EQ(cursors.Item(2).XPosition(), 3);
    EXPECT_THROW(cursors.Item(0), std::out_of_range);
    EXPECT_THROW(cursors.Remove(3), std::out_of_range);
    cursors.RemoveAll();
    EXPECT_EQ(cursors.Count(), 0);

    ui::GraphAnnotation& a = graph.Annotations().Add();
    a.SetCaption("-3.21");
    a.SetPosition(0.5, -53);
    a.SetFontSize(7);
    EXPECT_EQ(graph.Annotations().Item(1).Caption(), "-3.21");
    EXPECT_THROW(a.SetFontSize(0), std::invalid_argument);
}

TEST_F(GraphTest, DraggingACursorReportsEveryPositionThenTheEnd)
{
    graph.Cursors().Add();
    graph.Cursors().Add().SetPosition(1, -10);
    // X and Y arrive by reference, and what the handler leaves in them is what the cursor takes.
    // Both -9.04 and -8.96 round to -9.0, so the final Y is the snapped value and not the mouse
    // position.
    graph.OnCursorChange = [&](int index, double& x, double& y) {
        y = std::round(y * 10) / 10;  // snaps to one decimal
        // std::to_string writes six decimals; the cuts shorten 2.000000 to 2.00 and -9.000000 to
        // -9.00.
        log("change " + std::to_string(index) + " " + std::to_string(x).substr(0, 4) + " " +
            std::to_string(y).substr(0, 5));
    };
    graph.OnInteractionEnd = log.Rec("end");
    form.Show();
    EXPECT_FALSE(graph.UserDragCursor(2, {{2, -9.04}})) << "not in drag mode";
    graph.SetTrackMode(ui::TrackMode::DragCursors);
    EXPECT_FALSE(graph.UserDragCursor(3, {{2, -9.04}})) << "no such cursor";
    // Every position in the list calls the change handler once; the end handler runs a single time
    // after the last.
    EXPECT_TRUE(graph.UserDragCursor(2, {{2, -9.04}, {3, -8.96}}));
    EXPECT_EQ(log.Joined(), "change 2 2.00 -9.00,change 2 3.00 -9.00,end");
    EXPECT_DOUBLE_EQ(graph.Cursors().Item(2).YPosition(), -9.0);
    EXPECT_DOUBLE_EQ(graph.Cursors().Item(2).XPosition(), 3.0);
}

TEST_F(GraphTest, AHandlerThatRebuildsTheCursorsDoesNotBreakTheDrag)
{
    for (int i = 0; i < 3; ++i)
        graph.Cursors().Add();
    int changes = 0;
    graph.OnCursorChange = [&](int, double& x, double&) {
        ++changes;
        // The value is copied before the cursors are removed, so it does not depend on what x
        // refers to afterwards.
        double keep = x;
        graph.Cursors().RemoveAll();  // a redraw rebuilds the markers
        for (int i = 0; i < 3; ++i)
            graph.Cursors().Add();
        graph.Cursors().Item(3).SetXPosition(keep);
    };
    graph.SetTrackMode(ui::TrackMode::DragCursors);
    form.Show();
    // The drag must find its cursor by number for each position. A reference kept from the first
    // one would dangle once the handler had rebuilt the list.
    EXPECT_TRUE(graph.UserDragCursor(3, {{1, 0}, {2, 0}, {5, 0}}));
    EXPECT_EQ(changes, 3);
    EXPECT_DOUBLE_EQ(graph.Cursors().Item(3).XPosition(), 5);

    // A handler that takes the dragged cursor away ends the moves, not the interaction.
    graph.OnCursorChange = [&](int, double&, double&) { graph.Cursors().RemoveAll(); };
    // Three cursors remain from the first half, so this one is the fourth, and the drag below
    // takes number 1.
    graph.Cursors().Add();
    EXPECT_TRUE(graph.UserBeginDrag(1));
    // The cursor still exists when this move arrives, so it succeeds, and its handler then removes
    // them all. The next move finds nothing to drag, yet the interaction must still be ended,
    // which works once.
    EXPECT_TRUE(graph.UserDragTo(1, 1));
    EXPECT_FALSE(graph.UserDragTo(2, 2));
    EXPECT_TRUE(graph.UserEndDrag());
    EXPECT_FALSE(graph.UserEndDrag());
}

TEST_F(GraphTest, ZoomRectangleSetsBothAxisRanges)
{
    graph.SetAxisRange(1, 0, 100);
    graph.SetAxisRange(2, -80, 20);
    graph.OnInteractionEnd = log.Rec("end");
    form.Show();
    EXPECT_FALSE(graph.UserZoom({10, 0}, {20, -30})) << "not in zoom mode";
    graph.SetTrackMode(ui::TrackMode::ZoomRect);
    EXPECT_FALSE(graph.UserZoom({10, 0}, {10, -30})) << "no width: a plain click";
    // The corners are sorted on each axis: X 40 and 10 give 10 to 40, Y -30 and 0 give -30 to 0.
    EXPECT_TRUE(graph.UserZoom({40, -30}, {10, 0}));  // drawn from bottom right to top left
    EXPECT_DOUBLE_EQ(graph.AxisMinimum(1), 10);
    EXPECT_DOUBLE_EQ(graph.AxisMaximum(1), 40);
    EXPECT_DOUBLE_EQ(graph.AxisMinimum(2), -30);
    EXPECT_DOUBLE_EQ(graph.AxisMaximum(2), 0);
    // The two refused attempts must not report an end; only the accepted zoom does.
    EXPECT_EQ(log.Joined(), "end");
    // A cursor is added so that the refusal below can only come from the track mode.
    graph.Cursors().Add();
    EXPECT_FALSE(graph.UserBeginDrag(1)) << "zoom mode drags no cursors";
}

}  // namespace
