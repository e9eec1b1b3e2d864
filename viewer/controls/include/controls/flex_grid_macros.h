#pragma once
// Writing one cell of a table grid with its look, and the grid's total size.

#include <optional>
#include <string_view>
#include <utility>

#include "runtime/basic.h"
#include "ui/grid.h"

namespace sentavo::FlexGridMacros {

// Grows the grid to hold (row, col) (it never shrinks), makes that cell current and sets its
// text, bold, italic and alignment (a ui::CellAlign code); with a colour also its background,
// otherwise the cell keeps the background it has.
void GridSetCell(ui::Grid& grid, runtime::Integer row, runtime::Integer col, std::string_view text,
                 runtime::Long alignment, bool bold, bool italic,
                 std::optional<ui::Color> backColor = std::nullopt);

// Sum of all column widths and of all row heights, in twips.
std::pair<float, float> GridTotalSize(const ui::Grid& grid);

}  // namespace sentavo::FlexGridMacros
