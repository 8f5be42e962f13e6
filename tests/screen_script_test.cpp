// The text screen driven through the console operations as short scripts: operations in; rows, cells
// and the cursor out. Each case is named for the edge it pins.
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "console/Console.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// One script and the state it must leave behind. Rows that are not listed are not compared, so a
// case with an empty list pins only the cursor, the wrap flag and the bells.
struct ScriptCase {
    const char *edge;
    std::function<void()> operations;
    int cursorRow;
    int cursorColumn;
    // True when the last character went into column 80 and the cursor still reports that column;
    // the move to the next row waits for the next character.
    bool pendingWrap;
    std::vector<std::pair<int, std::string>> rows; // row number, its text without trailing blanks
    int bells = 0;
};

// Prints without a line end, so the cursor stays just after the text and a case can check where it
// stopped.
void at(int row, int column, const std::string &text) {
    Console::locate(row, column);
    Console::print(text);
}

// Row n reads "row<n>", for every row.
void fillRows() {
    for (int row = 1; row <= 25; ++row)
        at(row, 1, "row" + std::to_string(row));
}

// The empty text leaves the row's content alone, so whatever moves or scrolls comes from the line
// end itself.
void lineEndAt(int row, int column) {
    Console::locate(row, column);
    Console::print("", true);
}

void tabFrom(int row, int column, int target) {
    Console::locate(row, column);
    Console::tab(target);
}

TEST(ScreenScript, EdgesOfPrintingAndCursorMoves) {
    // 72 characters from column 9 end exactly at column 80 (9 + 72 - 1); from column 10 they would
    // need column 81. The scripts hold both strings by reference and run in the loop below, while
    // these are still alive.
    const std::string a72(72, 'a'), x80(80, 'x');
    const std::vector<ScriptCase> cases = {
        {"text that exactly fills the rest of the row stays on it",
         [&] { at(5, 9, a72); },
         5,
         80,
         true,
         {{5, std::string(8, ' ') + a72}, {6, ""}}},
        {"text one longer than the room starts the next row",
         [&] { at(5, 10, a72); },
         6,
         73,
         false,
         {{5, ""}, {6, a72}}},
        {"text that fits with room to spare stays on the row",
         [&] { at(5, 5, a72); },
         5,
         77,
         false,
         {{5, std::string(4, ' ') + a72}, {6, ""}}},
        {"text from column 1 stays on the row", [&] { at(5, 1, a72); }, 5, 73, false, {{5, a72}}},
        {"text far longer than the room starts the next row",
         [&] { at(5, 75, a72); },
         6,
         73,
         false,
         {{5, ""}, {6, a72}}},
        {"the 81st character of a row goes to the next row",
         [&] { at(3, 1, x80 + "y"); },
         4,
         2,
         false,
         {{3, x80}, {4, "y"}}},
        {"80 characters then a line end move down one row",
         [&] {
             // The full row leaves a wrap pending, and the line end must use it up instead of
             // adding to it: the cursor ends on row 4, not row 5.
             at(3, 1, x80);
             Console::print("", true);
         },
         4,
         1,
         false,
         {{3, x80}, {4, ""}}},
        {"line end on an upper row only moves down",
         [] {
             fillRows();
             lineEndAt(23, 7);
         },
         24,
         1,
         false,
         {{1, "row1"}, {23, "row23"}, {24, "row24"}}},
        {"line end on row 24 scrolls rows 1 to 24 and keeps row 25",
         [] {
             fillRows();
             lineEndAt(24, 10);
         },
         24,
         1,
         false,
         {{1, "row2"}, {23, "row24"}, {24, ""}, {25, "row25"}}},
        {"line end on row 25 scrolls rows 1 to 24 and keeps row 25",
         [] {
             fillRows();
             // Row 25 lies outside the scrolled part, so the cursor ends on row 24, the row just
             // blanked.
             lineEndAt(25, 10);
         },
         24,
         1,
         false,
         {{1, "row2"}, {23, "row24"}, {24, ""}, {25, "row25"}}},
        {"tab to a column already passed starts the next row", [] { tabFrom(2, 75, 5); }, 3, 5, false, {}},
        {"tab forward on the row", [] { tabFrom(3, 5, 9); }, 3, 9, false, {}},
        {"tab to the cursor's own column stays", [] { tabFrom(3, 9, 9); }, 3, 9, false, {}},
        {"control codes act instead of showing, except those shown as glyphs",
         [] {
             // The tab goes from column 4 to column 9, where b lands.
             at(2, 3, "a\tb");
             // The literal is split because c is a hex digit and would be read as part of the
             // escape. From column 10, two moves right put c in column 12.
             Console::print("\x1c\x1c"
                            "c"); // two cells right
             // Moving up keeps column 13, hence the twelve blanks before d in row 1.
             Console::print("\x1e"
                            "d"); // up
             Console::print(std::string("\x01\x7f", 2));
             Console::print("\x07"); // the bell
             Console::print("\x0b"); // home
         },
         1,
         1,
         false,
         {{1, std::string(12, ' ') + "d\x01\x7f"}, {2, "  a     b  c"}},
         1},
        {"control codes among other bytes act wherever they stand in a long text",
         [] {
             // The fourteen characters fill columns 1 to 14, cursor down keeps column 15, and the
             // eight letters end in column 22, leaving the cursor at 23.
             at(2, 1,
                "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB" // eight box characters
                "ABCDEF\x1f"                       // six letters, cursor down
                "GHIJKLMN");
         },
         3,
         23,
         false,
         {{2, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB"
              "ABCDEF"},
          {3, std::string(14, ' ') + "GHIJKLMN"}}},
        {"text after a pending wrap starts the next row",
         [] {
             at(3, 79, "xy");
             Console::print("z");
         },
         4,
         2,
         false,
         {{3, std::string(78, ' ') + "xy"}, {4, "z"}}},
        {"cursor up from row 25 stays on row 25", [] { at(25, 5, "\x1e"); }, 25, 5, false, {}},
        {"cursor up from row 24 goes to row 23", [] { at(24, 5, "\x1e"); }, 23, 5, false, {}},
        {"cursor down stops at row 24", [] { at(24, 5, "\x1f"); }, 24, 5, false, {}},
        {"cursor right at column 80 goes to the next row", [] { at(10, 80, "\x1c"); }, 11, 1, false, {}},
        {"cursor left at column 1 goes to the end of the row above",
         [] { at(10, 1, "\x1d"); },
         9,
         80,
         false,
         {}},
        {"form feed clears rows 1 to 24 and keeps row 25",
         [] {
             // Written before the form feed, so that its survival can be seen.
             at(25, 1, "status");
             at(12, 1, "text\x0c");
         },
         1,
         1,
         false,
         {{12, ""}, {25, "status"}}},
    };
    for (const ScriptCase &c : cases) {
        // Each case needs a fresh start: the third expects row 6 empty although the second wrote
        // there, and the bells are counted from zero.
        ScriptedTerminal terminal;
        Console::attach(terminal);
        c.operations();
        const TextScreen &screen = Console::screen();
        EXPECT_EQ(screen.cursorRow(), c.cursorRow) << c.edge << "\n" << screenPicture(screen);
        EXPECT_EQ(screen.cursorColumn(), c.cursorColumn) << c.edge << "\n" << screenPicture(screen);
        EXPECT_EQ(screen.pendingWrap(), c.pendingWrap) << c.edge;
        EXPECT_EQ(terminal.bells, c.bells) << c.edge;
        for (const auto &[row, text] : c.rows)
            EXPECT_EQ(rowTrimmed(screen, row), text) << c.edge << ", row " << row << "\n"
                                                     << screenPicture(screen);
    }
}
} // namespace
