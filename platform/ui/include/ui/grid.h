#pragma once
// The table grid: rows and columns of text cells counted from 0, the first FixedRows rows and
// FixedCols columns being headers. Cell looks (alignment, colours, bold, italic) are set on
// the current cell (Row, Col), as the programs do it; TextMatrix reaches any cell directly.
// Column widths and row heights are kept in twips. Out-of-range rows or columns throw
// std::out_of_range; nothing here raises an event except the user's clicks.

#include <optional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

// Cell alignment codes.
enum CellAlign {
    kAlignLeftTop = 0,
    kAlignLeftCenter = 1,
    kAlignLeftBottom = 2,
    kAlignCenterTop = 3,
    kAlignCenterCenter = 4,
    kAlignCenterBottom = 5,
    kAlignRightTop = 6,
    kAlignRightCenter = 7,
    kAlignRightBottom = 8,
    kAlignGeneral = 9,
};

class Grid : public Control {
public:
    Grid(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::Grid; }
    bool CanFocus() const override { return true; }

    // Default: 2 rows, 2 columns, one fixed row and one fixed column.
    int Rows() const { return static_cast<int>(cells_.size()); }
    int Cols() const { return cols_; }
    // New cells are empty with the default look; the current cell is kept within the grid.
    // Fewer rows or columns than fixed ones throw std::invalid_argument.
    void SetRows(int rows);
    void SetCols(int cols);
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void SetFixedRows(int n);  // 0 .. Rows
    void SetFixedCols(int n);  // 0 .. Cols

    const std::string& TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, std::string text);

    // The current cell.
    int Row() const { return row_; }
    int Col() const { return col_; }
    void SetRow(int row);
    void SetCol(int col);
    const std::string& Text() const { return TextMatrix(row_, col_); }
    void SetText(std::string text) { SetTextMatrix(row_, col_, std::move(text)); }
    int CellAlignment() const;
    void SetCellAlignment(int align);  // 0..9, else std::invalid_argument
    // A cell without its own colour shows the grid's (BackColorFixed in fixed cells).
    Color CellBackColor() const;
    void SetCellBackColor(Color c);
    Color CellForeColor() const;
    void SetCellForeColor(Color c);
    bool CellFontBold() const;
    void SetCellFontBold(bool on);
    bool CellFontItalic() const;
    void SetCellFontItalic(bool on);

    // The look of any cell, for the shell.
    struct CellLook {
        int alignment = kAlignGeneral;
        Color back = 0;
        Color fore = 0;
        bool bold = false;
        bool italic = false;
        friend bool operator==(const CellLook&, const CellLook&) = default;
    };
    CellLook Look(int row, int col) const;

    double ColWidthTw(int col) const;
    void SetColWidthTw(int col, double twips);
    int ColWidth(int col) const { return TwipsToPx(ColWidthTw(col)); }
    double RowHeightTw(int row) const;
    void SetRowHeightTw(int row, double twips);
    int RowHeight(int row) const { return TwipsToPx(RowHeightTw(row)); }

    Color BackColorFixed() const { return backFixed_; }
    void SetBackColorFixed(Color c);
    Color ForeColorFixed() const { return foreFixed_; }
    void SetForeColorFixed(Color c);
    Color BackColorSel() const { return backSel_; }
    void SetBackColorSel(Color c);
    Color ForeColorSel() const { return foreSel_; }
    void SetForeColorSel(Color c);
    Color BackColorBkg() const { return backBkg_; }
    void SetBackColorBkg(Color c);
    Color GridColor() const { return gridColor_; }
    void SetGridColor(Color c);
    Color GridColorFixed() const { return gridColorFixed_; }
    void SetGridColorFixed(Color c);

    // The cell under the mouse (-1 before the mouse was over the grid).
    int MouseRow() const { return mouseRow_; }
    int MouseCol() const { return mouseCol_; }

    // The user's mouse: moving sets MouseRow/MouseCol; a click on a cell also makes a
    // non-fixed cell the current one, then raises Click; a double click makes the cell under
    // the mouse (fixed or not) the current one, then raises DblClick.
    // Cells outside the grid are refused.
    bool UserMouseMove(int row, int col);
    bool UserClickCell(int row, int col);
    bool UserDblClickCell(int row, int col);

private:
    struct Cell {
        std::string text;
        int alignment = kAlignGeneral;
        std::optional<Color> back;
        std::optional<Color> fore;
        bool bold = false;
        bool italic = false;
    };
    void CheckCell(int row, int col) const;
    const Cell& At(int row, int col) const;
    Cell& At(int row, int col);
    bool Fixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
    bool PointAt(int row, int col);

    std::vector<std::vector<Cell>> cells_;
    int cols_ = 0;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int row_ = 1;
    int col_ = 1;
    std::vector<double> colWidth_;
    std::vector<double> rowHeight_;
    int mouseRow_ = -1;
    int mouseCol_ = -1;
    Color backFixed_ = syscolor::ButtonFace;
    Color foreFixed_ = syscolor::ButtonText;
    Color backSel_ = syscolor::Highlight;
    Color foreSel_ = syscolor::HighlightText;
    Color backBkg_ = syscolor::ApplicationWorkspace;
    Color gridColor_ = 0xC0C0C0;
    Color gridColorFixed_ = 0x000000;
};

}  // namespace ui
