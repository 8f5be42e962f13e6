// The 25-row by 80-column colour text screen as plain data: cells, current colours, border and cursor.
// Rows and columns count from 1 (row 1 at the top, column 1 at the left). Row 25 is the status row,
// outside the scroll region of rows 1 to 24. This model knows no terminal; the console operations are
// the only code that changes it and the terminal back end only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct Cell {
    std::uint8_t code = 32; // code page 437 character
    std::uint8_t fg = 7;    // 0-15, 16-31 blinking
    std::uint8_t bg = 0;    // 0-15; only the low three bits are shown

    bool operator==(const Cell &) const = default;
};

enum class CursorShape { Underline, HalfBlock };

class TextScreen {
public:
    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;
    static constexpr int SCROLL_BOTTOM = 24; // rows 1..24 scroll, row 25 stays
    // A row's width of blanks (code 32).
    static constexpr std::string_view BLANK_ROW =
        "                                                                                ";

    const Cell &cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool pendingWrap() const { return pendingWrap_; }
    bool cursorVisible() const { return cursorVisible_; }
    CursorShape cursorShape() const { return cursorShape_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int border() const { return border_; }
    // A count that moves on whenever a cell of the row changes: a reader that saw the same count
    // before knows the row is as it was then, without comparing its cells. A change takes the next
    // count of the whole program, so two screens show one count for a row only when one is a copy of
    // the other (or both are as made: blanks in 7 on 0).
    std::uint32_t rowVersion(int row) const { return rowVersions_[static_cast<std::size_t>(row - 1)]; }

    // Model verbs.
    void writeCell(int row, int column, std::uint8_t code);
    void putChar(std::uint8_t code);
    // Writes each byte as a shown character, as putChar does one by one, a row's stretch at a time.
    void putText(std::string_view shown);
    // The cells of one row from a column on keep their characters and take the current colours.
    void recolor(int row, int column, int count);
    void lineEnd();
    void scrollUp();
    void clearRows(int first, int last);
    void clearRow(int row) { clearRows(row, row); }
    void moveCursor(int row, int column, bool pendingWrap = false) {
        cursorRow_ = row;
        cursorColumn_ = column;
        pendingWrap_ = pendingWrap;
    }
    void setColors(int fg, int bg) { fg_ = fg, bg_ = bg; }
    void setBorder(int border) { border_ = border; }
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }
    void setCursorShape(CursorShape shape) { cursorShape_ = shape; }
    // Cursor moves of codes 28-31: right, left, up, down within rows 1-24, no scrolling.
    void cursorRight();
    void cursorLeft();
    void cursorUp();
    void cursorDown();

private:
    static int index(int row, int column) { return (row - 1) * COLUMNS + (column - 1); }

    void rowChanged(int row) { rowVersions_[static_cast<std::size_t>(row - 1)] = ++lastVersion; }
    void writeStretch(int row, int column, std::string_view codes);

    static inline std::uint32_t lastVersion = 0; // the count the program's last change of a row took

    std::array<Cell, ROWS * COLUMNS> cells_{};
    std::array<std::uint32_t, ROWS> rowVersions_{};
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool pendingWrap_ = false;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::Underline;
    int fg_ = 7;
    int bg_ = 0;
    int border_ = 0;
};
