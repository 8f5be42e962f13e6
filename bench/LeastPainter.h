// LeastPainter: the fewest bytes a perfect painter must send to turn one screen into another. It writes
// the cells that change (and unchanged ones in between when that is cheaper than moving past them), moves
// the cursor the cheapest way the terminal allows, changes the pen only where the colours change, and may
// use the terminal's clear, erase and repeat sequences. It visits rows from top to bottom and columns left
// to right; it uses no scrolling, line insertion or character-set tricks. Rows and columns count from 1.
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
    long bytes = 0;
    PainterState end; // the state the painting leaves, for the next one to start from
};

// The least painting from `before` to `after`, starting from `start`. The cursor ends where `after`
// shows it when it is visible there; a change of its visibility is paid for as well.
Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const TerminalCosts &costs);
