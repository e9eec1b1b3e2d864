/*
 * Holds a grid control's state: cell text and looks, column widths, row heights, the current cell
 * and the cell last pointed at. SetRows and SetCols keep cells_, rowHeight_ and colWidth_ in step
 * with the grid's size, and At checks that size before it hands out a cell. The CellXxx members
 * act on the current cell (row_, col_), so a caller picks it with SetRow and SetCol first. Changes
 * to content or layout are announced through Notify(Prop::Cells). The UserXxx methods play mouse
 * input: they answer false for a bad position instead of throwing, and raise the control's events.
 */
#include "ui/grid.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kDefaultColWidthTw = 960;
constexpr double kDefaultRowHeightTw = 240;
}  // namespace

Grid::Grid(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::WindowBackground);
    SetForeColorSilently(syscolor::WindowText);
    // cols_ is stored apart from cells_ because a grid with no rows has no row whose length could
    // tell the column count.
    cols_ = 2;
    cells_.assign(2, std::vector<Cell>(2));
    colWidth_.assign(2, kDefaultColWidthTw);
    rowHeight_.assign(2, kDefaultRowHeightTw);
}

void Grid::SetRows(int rows)
{
    // FixedRows may not exceed Rows, so to shrink below it a caller has to lower FixedRows first.
    // The check comes before any change, so a refused call leaves the grid as it was.
    if (rows < 0 || rows < fixedRows_)
        throw std::invalid_argument(Name() + ": Rows " + std::to_string(rows) + " is below FixedRows");
    // New rows get cols_ empty cells each, which keeps cells_ rectangular. Rows cut off lose their
    // contents: shrinking and growing again brings back blank cells.
    cells_.resize(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols_)));
    rowHeight_.resize(static_cast<std::size_t>(rows), kDefaultRowHeightTw);
    // Pulls the current row back inside: with row_ at 5, SetRows(3) gives 2. The inner max keeps
    // the upper bound from being -1 at zero rows; row_ is then 0 although no such cell exists, and
    // the CellXxx members throw until a row is added.
    row_ = std::clamp(row_, 0, std::max(0, rows - 1));
    Notify(Prop::Cells);
}

void Grid::SetCols(int cols)
{
    if (cols < 0 || cols < fixedCols_)
        throw std::invalid_argument(Name() + ": Cols " + std::to_string(cols) + " is below FixedCols");
    cols_ = cols;
    // Unlike in SetRows, the width changes inside each existing row; cells in columns that remain
    // keep their text and look.
    for (auto& r : cells_)
        r.resize(static_cast<std::size_t>(cols));
    colWidth_.resize(static_cast<std::size_t>(cols), kDefaultColWidthTw);
    col_ = std::clamp(col_, 0, std::max(0, cols - 1));
    Notify(Prop::Cells);
}

void Grid::SetFixedRows(int n)
{
    if (n < 0 || n > Rows())
        throw std::invalid_argument(Name() + ": FixedRows must lie within 0 .. Rows");
    fixedRows_ = n;
    Notify(Prop::Cells);
}

void Grid::SetFixedCols(int n)
{
    if (n < 0 || n > cols_)
        throw std::invalid_argument(Name() + ": FixedCols must lie within 0 .. Cols");
    fixedCols_ = n;
    Notify(Prop::Cells);
}

// Guards both versions of At. The unchecked indexing and the casts to size_t there rely on it,
// since a negative index would turn into a huge one.
void Grid::CheckCell(int row, int col) const
{
    if (row < 0 || row >= Rows() || col < 0 || col >= cols_)
        throw std::out_of_range(Name() + ": cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                ") outside a grid of " + std::to_string(Rows()) + " x " + std::to_string(cols_));
}

const Grid::Cell& Grid::At(int row, int col) const
{
    CheckCell(row, col);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

Grid::Cell& Grid::At(int row, int col)
{
    CheckCell(row, col);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

const std::string& Grid::TextMatrix(int row, int col) const { return At(row, col).text; }

void Grid::SetTextMatrix(int row, int col, std::string text)
{
    At(row, col).text = std::move(text);
    Notify(Prop::Cells);
}

// Moves the current cell, on which the CellXxx members work. It throws rather than clamps, so a
// grid without rows refuses even row 0.
void Grid::SetRow(int row)
{
    if (row < 0 || row >= Rows())
        throw std::out_of_range(Name() + ": Row " + std::to_string(row) + " out of range");
    row_ = row;
}

void Grid::SetCol(int col)
{
    if (col < 0 || col >= cols_)
        throw std::out_of_range(Name() + ": Col " + std::to_string(col) + " out of range");
    col_ = col;
}

int Grid::CellAlignment() const { return At(row_, col_).alignment; }

void Grid::SetCellAlignment(int align)
{
    // The value is checked before the cell is looked up, so a bad alignment reports
    // invalid_argument even when there is no current cell.
    if (align < 0 || align > 9)
        throw std::invalid_argument(Name() + ": cell alignment " + std::to_string(align));
    At(row_, col_).alignment = align;
    Notify(Prop::Cells);
}

// Reports the effective colour, not only one set on the cell: without its own colour the cell
// gives the grid's, as resolved by Look.
Color Grid::CellBackColor() const { return Look(row_, col_).back; }

void Grid::SetCellBackColor(Color c)
{
    At(row_, col_).back = c;
    Notify(Prop::Cells);
}

Color Grid::CellForeColor() const { return Look(row_, col_).fore; }

void Grid::SetCellForeColor(Color c)
{
    At(row_, col_).fore = c;
    Notify(Prop::Cells);
}

bool Grid::CellFontBold() const { return At(row_, col_).bold; }

void Grid::SetCellFontBold(bool on)
{
    At(row_, col_).bold = on;
    Notify(Prop::Cells);
}

bool Grid::CellFontItalic() const { return At(row_, col_).italic; }

void Grid::SetCellFontItalic(bool on)
{
    At(row_, col_).italic = on;
    Notify(Prop::Cells);
}

// Resolves what a cell looks like. A colour set on the cell wins; otherwise a fixed cell takes the
// fixed colours and another cell the control's own. As the fallback is looked up on each call, a
// later change of the grid's colours reaches the cells that have none of their own.
Grid::CellLook Grid::Look(int row, int col) const
{
    const Cell& c = At(row, col);
    bool fixed = Fixed(row, col);
    return CellLook{c.alignment, c.back.value_or(fixed ? backFixed_ : BackColor()),
                    c.fore.value_or(fixed ? foreFixed_ : ForeColor()), c.bold, c.italic};
}

double Grid::ColWidthTw(int col) const
{
    if (col < 0 || col >= cols_)
        throw std::out_of_range(Name() + ": column " + std::to_string(col) + " out of range");
    return colWidth_[static_cast<std::size_t>(col)];
}

void Grid::SetColWidthTw(int col, double twips)
{
    // Called only for its range check, which throws before anything is stored; the returned width
    // is dropped. Zero is an accepted width.
    ColWidthTw(col);
    if (twips < 0)
        throw std::invalid_argument(Name() + ": negative column width");
    colWidth_[static_cast<std::size_t>(col)] = twips;
    Notify(Prop::Cells);
}

double Grid::RowHeightTw(int row) const
{
    if (row < 0 || row >= Rows())
        throw std::out_of_range(Name() + ": row " + std::to_string(row) + " out of range");
    return rowHeight_[static_cast<std::size_t>(row)];
}

void Grid::SetRowHeightTw(int row, double twips)
{
    RowHeightTw(row);
    if (twips < 0)
        throw std::invalid_argument(Name() + ": negative row height");
    rowHeight_[static_cast<std::size_t>(row)] = twips;
    Notify(Prop::Cells);
}

// Generates the setters for grid-wide colours. Each one stores the colour and notifies, even if
// the value is unchanged.
#define QPX_GRID_COLOR_SETTER(Setter, member) \
    void Grid::Setter(Color c)                \
    {                                         \
        member = c;                           \
        Notify(Prop::Cells);                  \
    }
QPX_GRID_COLOR_SETTER(SetBackColorFixed, backFixed_)
QPX_GRID_COLOR_SETTER(SetForeColorFixed, foreFixed_)
QPX_GRID_COLOR_SETTER(SetBackColorSel, backSel_)
QPX_GRID_COLOR_SETTER(SetForeColorSel, foreSel_)
QPX_GRID_COLOR_SETTER(SetBackColorBkg, backBkg_)
QPX_GRID_COLOR_SETTER(SetGridColor, gridColor_)
QPX_GRID_COLOR_SETTER(SetGridColorFixed, gridColorFixed_)
#undef QPX_GRID_COLOR_SETTER

bool Grid::PointAt(int row, int col)
{
    // Returns false without touching the recorded mouse cell when the position is outside the grid
    // or the control takes no input.
    if (row < 0 || row >= Rows() || col < 0 || col >= cols_ || !AcceptsInput())
        return false;
    mouseRow_ = row;
    mouseCol_ = col;
    return true;
}

bool Grid::UserMouseMove(int row, int col) { return PointAt(row, col); }

bool Grid::UserClickCell(int row, int col)
{
    // PointAt runs first, so the mouse cell is recorded even if the focus is then refused and no
    // click follows.
    if (!PointAt(row, col) || !FocusForInput())
        return false;
    // A click on a fixed cell still raises the event but leaves the current cell alone. For other
    // cells the move comes before RaiseClick, so the handler already sees the clicked cell as
    // current.
    if (!Fixed(row, col)) {
        row_ = row;
        col_ = col;
        Notify(Prop::Cells);
    }
    RaiseClick();
    return true;
}

bool Grid::UserDblClickCell(int row, int col)
{
    if (!PointAt(row, col) || !FocusForInput())
        return false;
    // The handler edits "the cell double-clicked": header cells too, whatever was clicked before.
    if (row_ != row || col_ != col) {
        row_ = row;
        col_ = col;
        Notify(Prop::Cells);
    }
    Raise(OnDblClick);
    return true;
}

}  // namespace ui
