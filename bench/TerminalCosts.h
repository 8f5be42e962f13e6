// TerminalCosts: how many bytes a terminal's own sequences take, read from its terminfo entry: cursor
// moves (absolute and relative), colour changes, erasing, repeating a glyph, showing and hiding the
// cursor. Rows and columns count from 1; column cols + 1 stands for "just wrote the last column".
#pragma once

#include "ScreenGrid.h"

#include <string>
#include <vector>

class TerminalCosts {
public:
    static constexpr int NONE = 1 << 20; // the cost of a sequence the terminal does not have

    // Reads the entry for term; throws std::runtime_error when there is none.
    TerminalCosts(const std::string &term, int rows, int cols);
    // The same terminal priced as a plain painter sees it: cursor moves, SGR and a full clear; no erase or
    // rep.
    TerminalCosts plain() const;

    // The cheapest way from one cell to another: the absolute move, or a vertical plus a horizontal move.
    int move(int fromRow, int fromCol, int toRow, int toCol) const;
    // The shortest SGR sequence that changes the pen (0 when it does not change).
    static int sgr(const Pen &from, const Pen &to);
    // Repeating the last glyph count more times (NONE without rep).
    int repeat(int count) const;
    // Erasing count cells from the cursor on, the cursor staying put (NONE without ech).
    int eraseChars(int count) const;
    int eraseLine() const { return el_; }
    int clearScreen() const { return clear_; }
    int cursorVisibility(bool visible) const { return visible ? cnorm_ : civis_; }
    // Whether erasing fills cells with the pen's background rather than the default one.
    bool erasesWithPen() const { return bce_; }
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
    int el_ = NONE, clear_ = NONE, civis_ = NONE, cnorm_ = NONE;
    bool bce_ = false;
};
