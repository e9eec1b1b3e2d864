// The grid model: growing and shrinking, cell colours, bad cells, sizes in twips, clicks.

#include <gtest/gtest.h>

#include "qpx_test/window_fixture.h"
#include "ui/grid.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;

// Tests the grid as a table of cells with a current cell and a separate mouse cell. The SetCell
// methods and SetText write to the current cell, so callers first grow the grid, then set the row
// and column, then write; TextMatrix and Look address a cell directly. The User methods simulate
// the mouse, moving the mouse cell and in some cases the current one before the handlers run. Rows
// and columns count from 0, with the fixed header ones first.
class GridTest : public UiTest {
protected:
    ui::Window form{"StatusForm"};
    ui::Grid grid{form, "ResultGrid"};
    EventLog log;
};

TEST_F(GridTest, DefaultsAndGrowingKeepsCellsAndLooks)
{
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.Cols(), 2);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);

    // One cell written the way a cell helper does: grow, make current, set text and look.
    grid.SetRows(6);
    // The rows must be grown first, because a row outside the grid is an error and does not extend
    // it.
    grid.SetRow(5);
    grid.SetCol(1);
    grid.SetText("12.5");
    grid.SetCellFontBold(true);
    grid.SetCellAlignment(ui::kAlignRightCenter);
    grid.SetCellBackColor(0x00FFFF);
    EXPECT_EQ(grid.TextMatrix(5, 1), "12.5");
    EXPECT_EQ(grid.Cols(), 2) << "columns untouched";
    ui::Grid::CellLook look = grid.Look(5, 1);
    EXPECT_EQ(look.alignment, 7);
    EXPECT_EQ(look.back, 0x00FFFFu);
    EXPECT_TRUE(look.bold);
    EXPECT_FALSE(look.italic);

    // Adding columns must not shift existing cells: the one at 5,1 keeps its text and colour, and
    // the new ones start empty.
    grid.SetCols(4);
    EXPECT_EQ(grid.TextMatrix(5, 1), "12.5");
    EXPECT_EQ(grid.Look(5, 1).back, 0x00FFFFu) << "a cell keeps its colour until set again";
    EXPECT_EQ(grid.TextMatrix(5, 3), "");
}

TEST_F(GridTest, CellsWithoutOwnColourShowTheGridsFixedOrNormalColour)
{
    grid.SetBackColor(0xFFFFFF);
    grid.SetBackColorFixed(0xC0C0C0);
    // A cell counts as fixed when its row or its column is; only 1,1 lies outside both in the 2 by
    // 2 grid.
    EXPECT_EQ(grid.Look(0, 0).back, 0xC0C0C0u);
    EXPECT_EQ(grid.Look(0, 1).back, 0xC0C0C0u);
    EXPECT_EQ(grid.Look(1, 1).back, 0xFFFFFFu);
    grid.SetRow(0);
    grid.SetCol(0);
    grid.SetCellBackColor(0x00FF00);
    EXPECT_EQ(grid.CellBackColor(), 0x00FF00u);
    // An own colour covers just its cell: the neighbour below still shows the fixed colour.
    EXPECT_EQ(grid.Look(1, 0).back, 0xC0C0C0u);
}

TEST_F(GridTest, ShrinkingDropsCellsForGood)
{
    grid.SetRows(5);
    grid.SetTextMatrix(4, 1, "old");
    grid.SetRow(4);
    // Rows 0 to 2 remain, so the current row 4 is pulled back to 2, the last one. Growing again
    // brings back an empty row, not the old text.
    grid.SetRows(3);
    EXPECT_EQ(grid.Row(), 2) << "the current cell stays inside";
    grid.SetRows(5);
    EXPECT_EQ(grid.TextMatrix(4, 1), "");
}

TEST_F(GridTest, BadCellsAndSizesAreErrors)
{
    // A new grid has rows and columns 0 and 1, so 2 is the first bad index.
    EXPECT_THROW(grid.TextMatrix(2, 0), std::out_of_range);
    EXPECT_THROW(grid.SetTextMatrix(0, -1, "x"), std::out_of_range);
    EXPECT_THROW(grid.SetRow(2), std::out_of_range);
    EXPECT_THROW(grid.SetCol(-1), std::out_of_range);
    EXPECT_THROW(grid.SetRows(0), std::invalid_argument) << "below FixedRows";
    EXPECT_THROW(grid.SetFixedCols(3), std::invalid_argument);
    EXPECT_THROW(grid.SetCellAlignment(10), std::invalid_argument);
    EXPECT_THROW(grid.SetColWidthTw(0, -1), std::invalid_argument);
    EXPECT_THROW(grid.RowHeightTw(2), std::out_of_range);
    // The row count may not go below the fixed rows. Lowering those to 0 first is what lets the
    // grid become empty.
    grid.SetFixedRows(0);
    grid.SetRows(0);
    EXPECT_EQ(grid.Rows(), 0);
}

TEST_F(GridTest, WidthsAndHeightsInTwips)
{
    grid.SetCols(6);
    grid.SetColWidthTw(0, 660);
    for (int c = 1; c < 6; ++c)
        grid.SetColWidthTw(c, 900);
    double total = 0;
    for (int c = 0; c < grid.Cols(); ++c)
        total += grid.ColWidthTw(c);
    // One column of 660 and five of 900 make 5160.
    EXPECT_DOUBLE_EQ(total, 5160);
    // A pixel is 15 twips here: 660 / 15 = 44, and the row height below gives 585 / 15 = 39.
    EXPECT_EQ(grid.ColWidth(0), 44);
    grid.SetRowHeightTw(0, 3 * 195);
    EXPECT_DOUBLE_EQ(grid.RowHeightTw(0), 585);
    EXPECT_EQ(grid.RowHeight(0), 39);
}

TEST_F(GridTest, ClicksSetTheMouseCellAndMoveTheCurrentCellOutsideHeaders)
{
    grid.SetRows(9);
    grid.SetCols(6);
    grid.OnClick = [&] { log("click " + std::to_string(grid.MouseRow()) + "," + std::to_string(grid.MouseCol())); };
    grid.OnDblClick = [&] { log("dbl " + std::to_string(grid.MouseRow()) + "," + std::to_string(grid.MouseCol())); };
    EXPECT_FALSE(grid.UserClickCell(3, 0)) << "window not shown";
    form.Show();
    // The last two fields give the current cell after the click. The rows run on the same grid, so
    // 3,2 from the first click must survive all the later ones. The grid has rows 0 to 8, which
    // makes 9 the first one refused.
    struct Case {
        int row, col;
        bool accepted;
        int curRow, curCol;
    } cases[] = {
        {3, 2, true, 3, 2},
        {0, 4, true, 3, 2},  // header row: current cell unchanged
        {5, 0, true, 3, 2},  // header column
        {9, 1, false, 3, 2},
        {-1, 1, false, 3, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grid.UserClickCell(c.row, c.col), c.accepted) << c.row << "," << c.col;
        EXPECT_EQ(grid.Row(), c.curRow);
        EXPECT_EQ(grid.Col(), c.curCol);
    }
    // A double click makes the cell under the mouse the current one before its handler runs,
    // a header cell too.
    grid.OnDblClick = [&] { log("dbl " + std::to_string(grid.Row()) + "," + std::to_string(grid.Col())); };
    // The handler now logs the current cell instead of the mouse cell. Seeing 1,0 there shows that
    // a double click moves it into the header column, where a single click would not.
    EXPECT_TRUE(grid.UserDblClickCell(1, 0));
    EXPECT_TRUE(grid.UserDblClickCell(4, 3));
    // The refused clicks left no entries, so their handlers did not run.
    EXPECT_EQ(log.Joined(), "click 3,2,click 0,4,click 5,0,dbl 1,0,dbl 4,3");
    // Moving the mouse updates the mouse cell without any click.
    EXPECT_TRUE(grid.UserMouseMove(7, 5));
    EXPECT_EQ(grid.MouseRow(), 7);
    grid.SetEnabled(false);
    EXPECT_FALSE(grid.UserClickCell(1, 1));
}

}  // namespace
