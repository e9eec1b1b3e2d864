// Writing grid cells, summing a grid's size and plotting time-slot staircases.

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "controls/cw_graph_function.h"
#include "controls/flex_grid_macros.h"
#include "ui/loop.h"

namespace sentavo {
namespace {

using FlexGridMacros::GridSetCell;
using FlexGridMacros::GridTotalSize;

// The members are built in the order they are declared, so the virtual clock is in use and the
// headless loop exists before the window and its controls are made. They are destroyed in reverse.
class Controls : public ::testing::Test {
protected:
    platform::VirtualClock clock{1000};
    platform::ScopedClock useClock{clock};
    ui::ScopedHeadlessLoop loop;
    ui::Window host{"Host"};
    ui::Grid grid{host, "Grid"};
    ui::Graph graph{host, "Graph"};
};

// A write outside the grid extends just the dimension that is too small: row 5 turns 2 rows into
// 6, while column 1 already fits into 3 columns.
TEST_F(Controls, SetCellGrowsTheGridAndNeverShrinksIt)
{
    grid.SetRows(2);
    grid.SetCols(3);
    GridSetCell(grid, 5, 1, "S1", ui::kAlignCenterCenter, true, false);
    EXPECT_EQ(grid.Rows(), 6);
    EXPECT_EQ(grid.Cols(), 3);
    EXPECT_EQ(grid.TextMatrix(5, 1), "S1");
    // The current cell is left on the cell just written.
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(grid.Col(), 1);

    GridSetCell(grid, 0, 0, "Sensor", ui::kAlignCenterCenter, false, false);
    EXPECT_EQ(grid.Rows(), 6);
    EXPECT_EQ(grid.Cols(), 3);
    // Row 2 lies within the 6 rows, but column 6 needs a seventh column.
    GridSetCell(grid, 2, 6, "x", ui::kAlignLeftCenter, false, false);
    EXPECT_EQ(grid.Rows(), 6);
    EXPECT_EQ(grid.Cols(), 7);
}

// Text, alignment and font flags are overwritten by each call; the back colour, the optional last
// argument, changes just when it is passed.
TEST_F(Controls, SetCellWritesTheLookAndKeepsTheColourUnlessGiven)
{
    GridSetCell(grid, 1, 1, "-12.5", ui::kAlignRightCenter, true, true, 0x00FFFF);
    EXPECT_TRUE(grid.Look(1, 1).bold);
    EXPECT_TRUE(grid.Look(1, 1).italic);
    EXPECT_EQ(grid.Look(1, 1).alignment, ui::kAlignRightCenter);
    EXPECT_EQ(grid.Look(1, 1).back, 0x00FFFFu);

    GridSetCell(grid, 1, 1, "-13", ui::kAlignCenterCenter, false, false);
    EXPECT_EQ(grid.TextMatrix(1, 1), "-13");
    EXPECT_FALSE(grid.Look(1, 1).bold);
    EXPECT_EQ(grid.Look(1, 1).alignment, ui::kAlignCenterCenter);
    EXPECT_EQ(grid.Look(1, 1).back, 0x00FFFFu);  // kept

    GridSetCell(grid, 1, 1, "-13", ui::kAlignCenterCenter, false, false, 0xFFFFFF);
    EXPECT_EQ(grid.Look(1, 1).back, 0xFFFFFFu);
}

// Expected width 1200 + 2500.5 = 3700.5 and height 300 + 240 + 255 = 795, in twips; the half twip
// has to survive the sum.
TEST_F(Controls, TotalSizeSumsWidthsAndHeights)
{
    grid.SetRows(3);
    grid.SetCols(2);
    grid.SetColWidthTw(0, 1200);
    grid.SetColWidthTw(1, 2500.5);
    grid.SetRowHeightTw(0, 300);
    grid.SetRowHeightTw(1, 240);
    grid.SetRowHeightTw(2, 255);
    EXPECT_EQ(GridTotalSize(grid), (std::pair<float, float>{3700.5f, 795.0f}));

    grid.SetFixedCols(0);
    grid.SetCols(0);
    EXPECT_EQ(GridTotalSize(grid).first, 0.0f);
}

// Value i ends its step at x = i + 1.5, and the first value is repeated at 0.5 to give the
// staircase its left edge. So -10, -12, -11.5 need four points.
TEST_F(Controls, StepsPlotOneMorePointThanValues)
{
    CWGraphFunction::GraphPlotSteps(graph, {-20});
    EXPECT_EQ(graph.Plot(1).Points(), (std::vector<ui::GraphPoint>{{0.5, -20}, {1.5, -20}}));

    const std::vector<double> values{-10, -12, -11.5};
    CWGraphFunction::GraphPlotSteps(graph, values);
    EXPECT_EQ(graph.Plot(1).Points(),
              (std::vector<ui::GraphPoint>{{0.5, -10}, {1.5, -10}, {2.5, -12}, {3.5, -11.5}}));
    // The caller's values must come back without the extra first point.
    EXPECT_EQ(values, (std::vector<double>{-10, -12, -11.5}));

    // Plotting no values has to remove the points of the previous plot.
    CWGraphFunction::GraphPlotSteps(graph, {});
    EXPECT_TRUE(graph.Plot(1).Points().empty());
}

}  // namespace
}  // namespace sentavo
