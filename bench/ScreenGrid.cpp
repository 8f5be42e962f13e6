// ScreenGrid: copies of the emulator's cells and comparisons between them.
#include "ScreenGrid.h"

namespace {

Pen penAt(const PtySession &s, int row, int col) {
    return {s.cellFg(row, col), s.cellBg(row, col), s.cellBold(row, col), s.cellReverse(row, col),
            s.cellBlink(row, col)};
}

GridCell cellAt(const PtySession &s, int row, int col) {
    return {s.cellText(row, col), penAt(s, row, col)};
}

} // namespace

bool GridCell::looksLike(const GridCell &other) const {
    // Only the shown colour counts for two blanks, so bold, blink and an unseen foreground are
    // ignored: a plain blank with fg 1 and bg -1 matches a default one (-1 both), but reversed it
    // gives 1001 and differs.
    if (blank() && other.blank()) return pen.blankColour() == other.pen.blankColour();
    return glyph == other.glyph && pen == other.pen;
}

ScreenGrid ScreenGrid::blank(int rows, int cols) {
    ScreenGrid grid;
    grid.rows = rows;
    grid.cols = cols;
    grid.cells.assign(static_cast<std::size_t>(rows * cols), GridCell{});
    return grid;
}

ScreenGrid ScreenGrid::capture(const PtySession &s) {
    // Sizing the grid first gives at() a cell to assign for each position in the loops.
    ScreenGrid grid = blank(s.rows(), s.cols());
    for (int row = 1; row <= grid.rows; ++row)
        for (int col = 1; col <= grid.cols; ++col)
            grid.at(row, col) = cellAt(s, row, col);
    grid.cursorRow = s.cursorRow();
    grid.cursorCol = s.cursorCol();
    grid.cursorVisible = s.cursorVisible();
    return grid;
}

bool ScreenGrid::looksLike(const ScreenGrid &other) const {
    // Equal dimensions make index i the same position in both grids and keep it in range.
    if (rows != other.rows || cols != other.cols) return false;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!cells[i].looksLike(other.cells[i])) return false;
    return true;
}

// A glyph may take several bytes, so a byte offset in the result need not be a column.
std::string ScreenGrid::rowText(int row) const {
    std::string text;
    for (int col = 1; col <= cols; ++col)
        text += at(row, col).glyph;
    return text;
}

// Rows are searched separately, so text that runs on into the next row is not found.
bool ScreenGrid::contains(const std::string &text) const {
    for (int row = 1; row <= rows; ++row)
        if (rowText(row).find(text) != std::string::npos) return true;
    return false;
}

bool screenLooksLike(const PtySession &s, const ScreenGrid &grid) {
    // Checked first because at() does no bounds check of its own.
    if (s.rows() != grid.rows || s.cols() != grid.cols) return false;
    for (int row = grid.rows; row >= 1; --row)
        for (int col = 1; col <= grid.cols; ++col)
            if (!cellAt(s, row, col).looksLike(grid.at(row, col))) return false;
    return true;
}
