// TerminalCosts: how many bytes a terminal's own sequences take, read from its terminfo entry: cursor
// moves (absolute and relative, and none where the line wrap alone reaches the next row), colour
// changes, erasing, repeating a glyph, showing and hiding the cursor, the end. Rows and columns count
// from 1; column cols + 1 stands for "just wrote the last column".
#pragma once

#include "ScreenGrid.h"

#include <string>
#include <vector>

class TerminalCosts {
public:
    static constexpr int NONE = 1 << 20; // the cost of a sequence the terminal does not have

    // Reads the entry for term; throws std::runtime_error when there is none.
    TerminalCosts(const std::string &term, int rows, int cols);
    // The same terminal as if rep repeated any glyph: the entry's rep takes one byte, a character of
    // UTF-8 beyond ASCII is more. Not what the entry offers: an estimate beside the floor.
    TerminalCosts repeatingAnyGlyph() const;

    // The cheapest way from one cell to another: the absolute move, or a vertical plus a horizontal move.
    int move(int fromRow, int fromCol, int toRow, int toCol) const;
    // Whether a glyph written next lands in the second cell without a move: the first is just past the
    // last column of a row (automatic margins), the second the next row's first.
    bool wraps(int fromRow, int fromCol, int toRow, int toCol) const;
    // The shortest SGR sequence that changes the pen (0 when it does not change).
    static int sgr(const Pen &from, const Pen &to);
    // Repeating the last glyph count more times (NONE without rep, or for a glyph rep cannot name).
    int repeat(int count, const std::string &glyph) const;
    // Erasing count cells from the cursor on, the cursor staying put (NONE without ech).
    int eraseChars(int count) const;
    int eraseLine() const { return el_; }
    int clearScreen() const { return clear_; }
    int cursorVisibility(bool visible) const { return visible ? cnorm_ : civis_; }
    // Whether erasing fills cells with the pen's background rather than the default one.
    bool erasesWithPen() const { return bce_; }
    // The least a program that hid the cursor and switched the keypad mode on must send at the end to
    // leave the screen cleared in the default colours, the cursor shown and the keypad mode off: the
    // attribute reset (without the character-set part of sgr0), clear, cnorm and rmkx.
    int exitBytes() const { return exit_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

private:
    int vertical(int fromRow, int toRow) const;
    int horizontal(int fromCol, int toCol) const;

    int rows_, cols_;
    std::vector<int> cup_;                   // by (row - 1) * cols + col - 1
    std::vector<int> hpa_, vpa_;             // by column, by row
    std::vector<int> cuf_, cub_, cuu_, cud_; // by count
    std::vector<int> rep_, ech_;             // by count
    int cr_ = NONE, cuf1_ = NONE, cub1_ = NONE, cuu1_ = NONE, cud1_ = NONE;
    int el_ = NONE, clear_ = NONE, civis_ = NONE, cnorm_ = NONE, exit_ = NONE;
    bool bce_ = false, am_ = false, repeatAnyGlyph_ = false;
};
