// LeastPainter: the fewest bytes a painter must send to turn one screen into another, over every order
// of the rows and everything the terminal's entry offers: writing the cells that change (and unchanged
// ones between when that is cheaper than moving past them), rep for a run of one glyph (rep names one
// byte, so a glyph of one byte), erasing blanks (ech, el; with bce in the colour of the current
// attributes), a clear of the whole screen, the cheapest of the absolute and relative cursor moves, and
// no move where the line wrap alone reaches the next row. Each changed row is painted in one pass from
// left to right; the rows may be painted in any order. It uses no scrolling, line insertion or
// character-set tricks. Rows and columns count from 1.
#pragma once

#include "ScreenGrid.h"
#include "TerminalCosts.h"

// Where the painter's cursor is and which pen the terminal holds between two paintings.
struct PainterState {
    int row = 1;
    int col = 1; // cols + 1: the last column was just written
    Pen pen;
};

struct Painting {
    long bytes = 0;    // the floor: no painting of the kind above sends less
    long found = 0;    // the least painting found, equal to bytes when the search was exact
    bool exact = true; // every order of the rows was tried
    PainterState end;  // the state the found painting leaves, for the next one to start from
};

// The least painting from `before` to `after`, starting from `start`. The painting leaves the cursor
// where `after` has it, shown or hidden (a program puts a hidden cursor where a screen reader is to
// look), and pays for a change of its visibility. With up to EXACT_ROWS changed rows every order is
// tried; with more, `bytes` is a lower bound (each row entered the cheapest way from wherever another
// row's pass can end, in any attributes) and `found` the best painting from top to bottom.
constexpr int EXACT_ROWS = 12;
Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const TerminalCosts &costs);
