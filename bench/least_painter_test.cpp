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
        grid.at(row, col++) = Cell{std::string(1, c), pen};
}

struct Case {
    const char *name;
    const char *term;
    bool plain; // the painter without erase and repeat
    std::function<void(ScreenGrid &before, ScreenGrid &after)> change;
    long bytes;
};

const Case CASES[] = {
    {"nothing changes", "xterm-256color", false, [](ScreenGrid &, ScreenGrid &) {}, 0},
    {"two glyphs, the visible cursor left after them", "xterm-256color", false,
     [](ScreenGrid &b, ScreenGrid &a) {
         put(a, 1, 1, "AB");
         b.cursorVisible = a.cursorVisible = true;
         a.cursorCol = 3;
     },
     2},
    {"the visible cursor is put back", "xterm-256color", false,
     [](ScreenGrid &b, ScreenGrid &a) {
         put(a, 1, 1, "AB");
         b.cursorVisible = a.cursorVisible = true;
     },
     2 + std::string("\r").size()},
    {"one glyph far away: cup", "xterm-256color", false,
     [](ScreenGrid &, ScreenGrid &a) { put(a, 10, 20, "A"); }, std::string("\x1b[10;20H").size() + 1},
    {"a one-cell gap is rewritten, not skipped", "xterm-256color", false,
     [](ScreenGrid &b, ScreenGrid &a) {
         put(b, 1, 2, "x");
         put(a, 1, 1, "AxB");
     },
     3},
    {"a colour change costs one SGR", "xterm-256color", false,
     [](ScreenGrid &, ScreenGrid &a) { put(a, 1, 1, "A", RED); }, std::string("\x1b[31m").size() + 1},
    {"a run of one glyph with rep", "xterm-256color", false,
     [](ScreenGrid &, ScreenGrid &a) { put(a, 1, 1, std::string(30, 'x')); },
     1 + std::string("\x1b[29b").size()},
    {"the same run for the plain painter", "xterm-256color", true,
     [](ScreenGrid &, ScreenGrid &a) { put(a, 1, 1, std::string(30, 'x')); }, 30},
    {"the same run without rep in the entry", "linux", false,
     [](ScreenGrid &, ScreenGrid &a) { put(a, 1, 1, std::string(30, 'x')); }, 30},
    {"a coloured screen: SGR and a back-colour clear", "xterm-256color", false,
     [](ScreenGrid &, ScreenGrid &a) {
         for (Cell &cell : a.cells)
             cell.pen = ON_BLUE;
     },
     std::string("\x1b[44m\x1b[H\x1b[2J").size()},
    {"a coloured screen for the plain painter too: a clear is plain", "xterm-256color", true,
     [](ScreenGrid &, ScreenGrid &a) {
         for (Cell &cell : a.cells)
             cell.pen = ON_BLUE;
     },
     std::string("\x1b[44m\x1b[H\x1b[2J").size()},
    {"a coloured line end: el with the pen", "xterm-256color", false,
     [](ScreenGrid &, ScreenGrid &a) {
         for (int col = 41; col <= COLS; ++col)
             a.at(1, col).pen = ON_BLUE;
     },
     std::string("\x1b[41G\x1b[44m\x1b[K").size()},
    {"hiding the cursor is paid for", "xterm-256color", false,
     [](ScreenGrid &b, ScreenGrid &) { b.cursorVisible = true; }, std::string("\x1b[?25l").size()},
};

TEST(LeastPainter, PaintsSmallChangesTheCheapestWay) {
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        TerminalCosts costs(c.term, ROWS, COLS);
        ScreenGrid before = ScreenGrid::blank(ROWS, COLS), after = ScreenGrid::blank(ROWS, COLS);
        before.cursorVisible = after.cursorVisible = false; // the cursor only counts where a case shows it
        c.change(before, after);
        Painting least = leastPainting(before, after, {}, c.plain ? costs.plain() : costs);
        EXPECT_EQ(least.bytes, c.bytes);
    }
}

// Without back-colour erase (screen) a clear leaves default blanks, so coloured blanks are written one by
// one.
TEST(LeastPainter, ClearsOnlyWhereTheEntryErasesWithThePen) {
    ScreenGrid before = ScreenGrid::blank(ROWS, COLS), after = ScreenGrid::blank(ROWS, COLS);
    for (Cell &cell : after.cells)
        cell.pen = ON_BLUE;
    after.cursorVisible = false;
    EXPECT_GT(leastPainting(before, after, {}, TerminalCosts("screen-256color", ROWS, COLS)).bytes,
              ROWS * 10);
    EXPECT_LT(leastPainting(before, after, {}, TerminalCosts("linux", ROWS, COLS)).bytes, 30);
}

} // namespace
