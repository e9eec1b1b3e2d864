/*
 * Writes a cell by making it the grid's current one and then setting its properties, and adds up
 * column and row sizes.
 */
#include "controls/flex_grid_macros.h"

#include <string>

namespace sentavo::FlexGridMacros {

void GridSetCell(ui::Grid& grid, runtime::Integer row, runtime::Integer col, std::string_view text,
                 runtime::Long alignment, bool bold, bool italic, std::optional<ui::Color> backColor)
{
    // Indexes start at 0: row 5 in a grid of five rows makes it six. Growing comes first, so that
    // the cell exists when it is selected.
    if (row > grid.Rows() - 1) grid.SetRows(row + 1);
    if (col > grid.Cols() - 1) grid.SetCols(col + 1);
    // The calls below act on the current cell. The caller's earlier selection is not restored.
    grid.SetRow(row);
    grid.SetCol(col);
    grid.SetText(std::string(text));
    grid.SetCellFontBold(bold);
    grid.SetCellFontItalic(italic);
    grid.SetCellAlignment(static_cast<runtime::Integer>(alignment));
    if (backColor) grid.SetCellBackColor(*backColor);
}

std::pair<float, float> GridTotalSize(const ui::Grid& grid)
{
    float width = 0;
    float height = 0;
    for (int c = 0; c < grid.Cols(); ++c) width += static_cast<float>(grid.ColWidthTw(c));
    for (int r = 0; r < grid.Rows(); ++r) height += static_cast<float>(grid.RowHeightTw(r));
    return {width, height};
}

}  // namespace sentavo::FlexGridMacros
