// LeastPainting: the fewest bytes a painter must send to turn one screen into another, using only the
// capabilities the painter may use (the list at the top of LeastPainting.cpp), priced by the terminal
// kind's own description: writing the cells that change (and unchanged ones between, where that is
// cheaper than moving past them), a clear of the whole screen, the cheapest cursor move, and no move where
// the line wrap alone reaches the next row. Each changed row is painted in one pass from left to right, the
// rows in any order. Rows and columns count from 1.
#pragma once

#include "ScreenGrid.h"
#include "terminal/TerminalCaps.h"

#include <string>
#include <vector>

// Where the cursor is and which pen the terminal holds between two paintings; column cols + 1 stands
// for "just wrote the last column".
struct PainterState {
    int row = 1;
    int col = 1;
    Pen pen;
};

struct Painting {
    long bytes = 0;   // no painting of the kind above sends less
    long found = 0;   // a painting that exists; equal to bytes when every order of the rows was tried
    PainterState end; // where the found painting leaves the cursor and the pen
};

// What each capability the painter may use costs on one terminal kind, in bytes.
class PaintCosts {
public:
    static constexpr long NONE = 1L << 20; // the cost of what the terminal kind cannot do

    // Reads the kind's description; throws std::runtime_error when there is none.
    PaintCosts(const std::string &term, int rows, int cols);

    // The cheapest way from one cell to another: the absolute move, or a vertical and a horizontal one.
    long move(int fromRow, int fromCol, int toRow, int toCol) const;
    // Whether a glyph written next lands in the next row's first cell without a move.
    bool wraps(int fromRow, int fromCol, int toRow, int toCol) const;
    // The attribute and colour sequences that change the pen (0 when it does not change).
    long sgr(const Pen &from, const Pen &to) const;
    long clearScreen() const { return clear_; }
    long cursorVisibility(bool visible) const { return visible ? cnorm_ : civis_; }
    // The least the end must send: attributes reset, screen cleared, cursor shown, keypad mode off.
    long exitBytes() const { return exit_; }

private:
    long horizontal(int fromCol, int toCol) const;
    long vertical(int fromRow, int toRow) const;

    TerminalCaps caps_; // only the capabilities the painter may use
    int rows_, cols_;
    std::vector<long> cup_; // by (row - 1) * cols + col - 1
    long clear_, civis_, cnorm_, exit_;
};

// The least painting from `before` to `after`, starting from `start`. It leaves the cursor where
// `after` has it and pays for a change of its visibility. With up to EXACT_ROWS changed rows every
// order is tried; with more, `bytes` is a bound from below (each row entered the cheapest way from
// wherever another row's pass can end) and `found` the painting from the top row down.
constexpr int EXACT_ROWS = 4;
Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const PaintCosts &costs);
