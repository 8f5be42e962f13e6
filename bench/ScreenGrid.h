// ScreenGrid: a copy of the emulator's cells at one moment, to compare screens and to work out what a
// painter must send to turn one screen into another. Rows and columns count from 1.
#pragma once

#include "PtySession.h"

#include <string>
#include <vector>

// The drawing attributes of a cell: colours are palette indexes, -1 the terminal's default.
struct Pen {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;

    bool operator==(const Pen &) const = default;
    // The colour a blank cell drawn with this pen shows.
    int blankColour() const { return reverse ? 1000 + fg : bg; }
};

// One cell of the screen as the emulator shows it: its glyph and its look.
struct GridCell {
    std::string glyph = " "; // UTF-8
    Pen pen;

    bool blank() const { return glyph == " "; }
    // Whether two cells look the same: blanks by the colour they show, others by glyph and pen.
    bool looksLike(const GridCell &other) const;
};

struct ScreenGrid {
    int rows = 0;
    int cols = 0;
    std::vector<GridCell> cells; // row by row
    int cursorRow = 1;
    int cursorCol = 1;
    bool cursorVisible = true;

    // The blank screen a terminal starts with.
    static ScreenGrid blank(int rows, int cols);
    // The emulator's screen as it is now.
    static ScreenGrid capture(const PtySession &s);

    const GridCell &at(int row, int col) const {
        return cells[static_cast<std::size_t>((row - 1) * cols + col - 1)];
    }
    GridCell &at(int row, int col) { return cells[static_cast<std::size_t>((row - 1) * cols + col - 1)]; }
    // Whether the two screens look the same everywhere (the cursor is not compared).
    bool looksLike(const ScreenGrid &other) const;
    std::string rowText(int row) const; // UTF-8
    bool contains(const std::string &text) const;
};

// Whether the session's screen looks like the grid now; compares from the bottom row up and stops at
// the first difference, so a screen that is still being drawn from the top is rejected quickly.
bool screenLooksLike(const PtySession &s, const ScreenGrid &grid);
