// Least painter: the fewest bytes for small screen changes whose cheapest painting is easy to see by hand,
// priced with the terminals' own terminfo entries.
#include "LeastPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;

const Pen RED{1, -1};
const Pen ON_BLUE{-1, 4};

// Writes text from (row, col) with a pen.
void put(ScreenGrid &grid, int row, int col, const std::string &text, Pen pen = {}) {
    for (char c : text)
        grid.at(row, col++) = GridCell{std::string(1, c), pen};
}

void cursorAt(ScreenGrid &grid, int row, int col) {
    grid.cursorRow = row;
    grid.cursorCol = col;
}

struct Case {
    const char *name;
    const char *term;
    std::function<void(ScreenGrid &before, ScreenGrid &after)> change;
    long bytes;
};

const Case CASES[] = {
    {"nothing changes", "xterm-256color", [](ScreenGrid &, ScreenGrid &) {}, 0},
    {"two glyphs, the cursor left after them", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, "AB");
         cursorAt(a, 1, 3);
     },
     2},
    {"the cursor is put back, shown or hidden", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) { put(a, 1, 1, "AB"); }, 2 + std::string("\r").size()},
    {"one glyph far away: cup", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 10, 20, "A");
         cursorAt(a, 10, 21);
     },
     std::string("\x1b[10;20H").size() + 1},
    {"a one-cell gap is rewritten, not skipped", "xterm-256color",
     [](ScreenGrid &b, ScreenGrid &a) {
         put(b, 1, 2, "x");
         put(a, 1, 1, "AxB");
         cursorAt(a, 1, 4);
     },
     3},
    {"a colour change costs one SGR", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, "A", RED);
         cursorAt(a, 1, 2);
     },
     std::string("\x1b[31m").size() + 1},
    {"a run of one glyph with rep", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, std::string(30, 'x'));
         cursorAt(a, 1, 31);
     },
     1 + std::string("\x1b[29b").size()},
    {"no rep for a glyph of more than one byte", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         for (int col = 1; col <= 30; ++col)
             a.at(1, col) = GridCell{"\u2550", {}};
         cursorAt(a, 1, 31);
     },
     30 * 3},
    {"the same run without rep in the entry", "linux",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, std::string(30, 'x'));
         cursorAt(a, 1, 31);
     },
     30},
    {"a coloured screen: SGR and a back-colour clear", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         for (GridCell &cell : a.cells)
             cell.pen = ON_BLUE;
     },
     std::string("\x1b[44m\x1b[H\x1b[2J").size()},
    {"a coloured line end: el with the pen", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         for (int col = 41; col <= COLS; ++col)
             a.at(1, col).pen = ON_BLUE;
         cursorAt(a, 1, 41);
     },
     std::string("\x1b[41G\x1b[44m\x1b[K").size()},
    {"full rows after one another need no moves: the line wrap", "screen-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, std::string(80, 'a') + std::string(80, 'b'));
         cursorAt(a, 3, 1);
     },
     // screen has no rep: 160 glyphs, then the cursor from the margin to the next row
     160 + std::string("\r\n").size()},
    {"hiding the cursor is paid for", "xterm-256color",
     [](ScreenGrid &b, ScreenGrid &) { b.cursorVisible = true; }, std::string("\x1b[?25l").size()},
    // From the start pen (red), painting row 2 in red first and row 1 in blue last needs one SGR; from
    // the top it needs two.
    {"rows in the order the pens suit", "xterm-256color",
     [](ScreenGrid &, ScreenGrid &a) {
         put(a, 1, 1, "B", Pen{4, -1});
         put(a, 2, 1, "R", RED);
         cursorAt(a, 1, 2);
     },
     // "R" where the cursor starts, home, the SGR, "B"
     1 + std::string("\x1b[H").size() + std::string("\x1b[34m").size() + 1},
};

TEST(LeastPainter, PaintsSmallChangesTheCheapestWay) {
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        TerminalCosts costs(c.term, ROWS, COLS);
        ScreenGrid before = ScreenGrid::blank(ROWS, COLS), after = ScreenGrid::blank(ROWS, COLS);
        before.cursorVisible = after.cursorVisible =
            false; // the visibility only counts where a case changes it
        c.change(before, after);
        const bool rowsInOrder = std::string(c.name) == "rows in the order the pens suit";
        PainterState start;
        if (rowsInOrder) start = {2, 1, RED};
        Painting least = leastPainting(before, after, start, costs);
        EXPECT_EQ(least.bytes, c.bytes);
        EXPECT_TRUE(least.exact);
    }
}

// Without back-colour erase (screen) a clear leaves default blanks, so coloured blanks are written one by
// one.
TEST(LeastPainter, ClearsOnlyWhereTheEntryErasesWithThePen) {
    ScreenGrid before = ScreenGrid::blank(ROWS, COLS), after = ScreenGrid::blank(ROWS, COLS);
    for (GridCell &cell : after.cells)
        cell.pen = ON_BLUE;
    after.cursorVisible = false;
    EXPECT_GT(leastPainting(before, after, {}, TerminalCosts("screen-256color", ROWS, COLS)).bytes,
              ROWS * 10);
    EXPECT_LT(leastPainting(before, after, {}, TerminalCosts("linux", ROWS, COLS)).bytes, 30);
}

// With more rows than the exact search takes, the floor is a bound from below: never above a painting
// that exists, here equal to it (every row in one pen, each entered by the wrap from the one above).
TEST(LeastPainter, ManyRowsGiveABoundFromBelowAndAPainting) {
    ScreenGrid before = ScreenGrid::blank(ROWS, COLS), after = ScreenGrid::blank(ROWS, COLS);
    for (int row = 1; row <= 20; ++row)
        put(after, row, 1, std::string(COLS, static_cast<char>('a' + row)));
    cursorAt(after, 21, 1);
    before.cursorVisible = after.cursorVisible = false;
    Painting least = leastPainting(before, after, {}, TerminalCosts("screen-256color", ROWS, COLS));
    EXPECT_LE(least.bytes, least.found);
    EXPECT_EQ(least.found, 20 * COLS + std::string("\r\n").size());
    EXPECT_TRUE(least.exact);
}

} // namespace
