// Cell storage and the cursor rules of the text screen: wrapping after column 80 and scrolling of rows
// 1 to 24 with row 25 fixed.
#include "console/TextScreen.h"

#include <algorithm>
#include <cstring>

void TextScreen::writeCell(int row, int column, std::uint8_t code) {
    Cell &c = cells_[index(row, column)];
    const Cell written{code, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    if (c == written) return;
    c = written;
    rowChanged(row);
}

// Writes one shown character at the cursor; a character after column 80 starts the next row first.
void TextScreen::putChar(std::uint8_t code) {
    if (pendingWrap_) lineEnd();
    writeCell(cursorRow_, cursorColumn_, code);
    if (cursorColumn_ == COLUMNS)
        pendingWrap_ = true;
    else
        ++cursorColumn_;
}

void TextScreen::putText(std::string_view shown) {
    while (!shown.empty()) {
        if (pendingWrap_) lineEnd();
        const std::size_t room = static_cast<std::size_t>(COLUMNS + 1 - cursorColumn_);
        const std::string_view stretch = shown.substr(0, room);
        writeStretch(cursorRow_, cursorColumn_, stretch);
        shown.remove_prefix(stretch.size());
        if (stretch.size() == room) {
            cursorColumn_ = COLUMNS;
            pendingWrap_ = true;
        } else {
            cursorColumn_ += static_cast<int>(stretch.size());
        }
    }
}

// The cells of one row from a column on take the codes in the current colours; the row's version
// moves once if any of them changed.
void TextScreen::writeStretch(int row, int column, std::string_view codes) {
    Cell *cells = &cells_[index(row, column)];
    const auto fg = static_cast<std::uint8_t>(fg_);
    const auto bg = static_cast<std::uint8_t>(bg_);
    const std::size_t length = codes.size();
    std::size_t i = 0;
    while (i < length && cells[i] == Cell{static_cast<std::uint8_t>(codes[i]), fg, bg})
        ++i;
    if (i == length) return;
    for (; i < length; ++i)
        cells[i] = Cell{static_cast<std::uint8_t>(codes[i]), fg, bg};
    rowChanged(row);
}

void TextScreen::recolor(int row, int column, int count) {
    Cell *cells = &cells_[index(row, column)];
    const auto fg = static_cast<std::uint8_t>(fg_);
    const auto bg = static_cast<std::uint8_t>(bg_);
    int i = 0;
    while (i < count && cells[i].fg == fg && cells[i].bg == bg)
        ++i;
    if (i == count) return;
    for (; i < count; ++i) {
        cells[i].fg = fg;
        cells[i].bg = bg;
    }
    rowChanged(row);
}

static_assert(TextScreen::BLANK_ROW.size() == TextScreen::COLUMNS);
static_assert(sizeof(Cell) == 3, "a row of cells compares and copies as bytes");

// Column 1 of the next row; on rows 24 and 25 the scroll region moves up instead.
void TextScreen::lineEnd() {
    pendingWrap_ = false;
    cursorColumn_ = 1;
    if (cursorRow_ >= SCROLL_BOTTOM) {
        scrollUp();
        cursorRow_ = SCROLL_BOTTOM;
    } else {
        ++cursorRow_;
    }
}

// Rows 2-24 move into rows 1-23; row 24 becomes blanks in the current colours; row 25 stays.
void TextScreen::scrollUp() {
    for (int row = 1; row < SCROLL_BOTTOM; ++row) {
        for (int column = 1; column <= COLUMNS; ++column)
            cells_[index(row, column)] = cells_[index(row + 1, column)];
        rowChanged(row);
    }
    clearRow(SCROLL_BOTTOM);
}

// Each row becomes blanks in the current colours; a row that holds them already keeps its version.
void TextScreen::clearRows(int first, int last) {
    std::array<Cell, COLUMNS> blanks;
    blanks.fill(Cell{32, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)});
    for (int row = first; row <= last; ++row) {
        Cell *cells = &cells_[index(row, 1)];
        if (std::memcmp(cells, blanks.data(), sizeof blanks) == 0) continue;
        std::memcpy(cells, blanks.data(), sizeof blanks);
        rowChanged(row);
    }
}

void TextScreen::cursorRight() {
    pendingWrap_ = false;
    if (cursorColumn_ < COLUMNS) {
        ++cursorColumn_;
    } else if (cursorRow_ < SCROLL_BOTTOM) {
        cursorColumn_ = 1;
        ++cursorRow_;
    }
}

void TextScreen::cursorLeft() {
    pendingWrap_ = false;
    if (cursorColumn_ > 1) {
        --cursorColumn_;
    } else if (cursorRow_ > 1 && cursorRow_ <= SCROLL_BOTTOM) {
        cursorColumn_ = COLUMNS;
        --cursorRow_;
    }
}

void TextScreen::cursorUp() {
    pendingWrap_ = false;
    if (cursorRow_ > 1 && cursorRow_ <= SCROLL_BOTTOM) --cursorRow_;
}

void TextScreen::cursorDown() {
    pendingWrap_ = false;
    if (cursorRow_ < SCROLL_BOTTOM) ++cursorRow_;
}
