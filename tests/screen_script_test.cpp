// The text screen driven through the console operations as short scripts: operations in; rows, cells
// and the cursor out. Each case is named for the edge it pins.
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "console/Console.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct ScriptCase {
    const char *edge;
    std::function<void()> operations;
    int cursorRow;
    int cursorColumn;
    bool pendingWrap;
    std::vector<std::pair<int, std::string>> rows; // row number, its text without trailing blanks
};

void at(int row, int column, const std::string &text) {
    Console::locate(row, column);
    Console::print(text);
}

TEST(ScreenScript, EdgesOfPrintingAndCursorMoves) {
    const std::string a72(72, 'a');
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
             at(25, 1, "status");
             at(12, 1, "text\x0c");
         },
         1,
         1,
         false,
         {{12, ""}, {25, "status"}}},
    };
    for (const ScriptCase &c : cases) {
        ScriptedTerminal terminal;
        Console::attach(terminal);
        c.operations();
        const TextScreen &screen = Console::screen();
        EXPECT_EQ(screen.cursorRow(), c.cursorRow) << c.edge << "\n" << screenPicture(screen);
        EXPECT_EQ(screen.cursorColumn(), c.cursorColumn) << c.edge << "\n" << screenPicture(screen);
        EXPECT_EQ(screen.pendingWrap(), c.pendingWrap) << c.edge;
        for (const auto &[row, text] : c.rows)
            EXPECT_EQ(rowTrimmed(screen, row), text) << c.edge << ", row " << row << "\n"
                                                     << screenPicture(screen);
    }
}
} // namespace
