// The console operations on the screen model: colours, positioning failures, key polling and the F1
// trap (printing, line ends, scrolling and tabs are scripts in screen_script_test).
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "TestKit.h"
#include "console/Console.h"
#include "errors/RuntimeError.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { Console::attach(terminal); }
    const TextScreen &screen() { return Console::screen(); }
    void expectCursor(int row, int column) {
        EXPECT_EQ(screen().cursorRow(), row) << screenPicture(screen());
        EXPECT_EQ(screen().cursorColumn(), column) << screenPicture(screen());
    }
    ScriptedTerminal terminal;
};

TEST_F(ConsoleTest, ColoursApplyToPrintingAndClearing) {
    Console::setColor(0, 15);
    Console::locate(1, 1);
    Console::print("x");
    EXPECT_EQ(screen().cell(1, 1), (Cell{'x', 0, 15}));
    Console::clearScreen();
    EXPECT_EQ(screen().cell(25, 80), (Cell{' ', 0, 15}));
    expectCursor(1, 1);
}

// The terminal repaints only rows whose version moved: every change of a cell moves it, a write of
// what a cell already holds does not, and a scroll moves every row whose cells came from below.
TEST_F(ConsoleTest, RowVersionsMoveExactlyWhenARowChanges) {
    TextScreen model;
    auto versions = [&] {
        std::array<std::uint32_t, TextScreen::ROWS> v{};
        for (int row = 1; row <= TextScreen::ROWS; ++row)
            v[static_cast<std::size_t>(row - 1)] = model.rowVersion(row);
        return v;
    };
    auto before = versions();
    model.writeCell(3, 5, ' '); // a blank in colour 7 on 0 where one stands
    EXPECT_EQ(versions(), before);
    model.writeCell(3, 5, 'a');
    EXPECT_NE(model.rowVersion(3), before[2]);
    before = versions();
    model.setColors(7, 1);
    model.writeCell(3, 5, 'a'); // the same character in another colour
    EXPECT_NE(model.rowVersion(3), before[2]);
    before = versions();
    model.moveCursor(3, 5);
    model.putText("a"); // the character and colours cell 3,5 holds
    model.recolor(3, 5, 1);
    model.clearRows(10, 12); // blanks in 7 on 1 over blanks in 7 on 0
    EXPECT_EQ(model.rowVersion(3), before[2]);
    EXPECT_NE(model.rowVersion(10), before[9]);
    before = versions();
    model.clearRows(10, 12);
    EXPECT_EQ(versions(), before) << "blanks over the same blanks";
    model.setColors(0, 15);
    model.recolor(3, 5, 1);
    EXPECT_NE(model.rowVersion(3), before[2]);
    EXPECT_EQ(model.cell(3, 5), (Cell{'a', 0, 15})) << "the character stays, the colours change";
    before = versions();
    model.scrollUp();
    for (int row = 1; row <= TextScreen::SCROLL_BOTTOM; ++row)
        EXPECT_NE(model.rowVersion(row), before[static_cast<std::size_t>(row - 1)]) << "row " << row;
    EXPECT_EQ(model.rowVersion(25), before[24]);
}

// Putting a text writes a row's stretch at a time; the outcome is that of putting its characters one by
// one: the same cells, cursor and rows changed, over a screen whose cells all differ from the text's.
TEST_F(ConsoleTest, PuttingATextWritesWhatPuttingItsCharactersOneByOneWrites) {
    struct Case {
        const char *start;
        int row;
        int column;
        bool pendingWrap;
        std::size_t length;
        std::size_t alreadyThere; // leading characters the row holds already, in the text's colours
    };
    const Case cases[] = {
        {"nothing", 5, 5, false, 0, 0},
        {"a whole row from column 1", 5, 1, false, 80, 0},
        {"exactly the room left", 5, 75, false, 6, 0},
        {"one more than the room left", 5, 75, false, 7, 0},
        {"waiting to wrap", 5, 80, true, 3, 0},
        {"over several rows", 5, 10, false, 200, 0},
        {"from row 24, scrolling", 24, 70, false, 100, 0},
        {"on row 25, scrolling", 25, 70, false, 30, 0},
        {"half of it there already", 9, 20, false, 40, 20},
        {"all of it there already", 9, 20, false, 40, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        TextScreen byText;
        byText.setColors(2, 1);
        for (int row = 1; row <= TextScreen::ROWS; ++row)
            for (int column = 1; column <= TextScreen::COLUMNS; ++column)
                byText.writeCell(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26));
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i)
            text.push_back(static_cast<char>('0' + i % 10));
        byText.setColors(14, 4);
        byText.moveCursor(c.row, c.column, c.pendingWrap);
        byText.putText(text.substr(0, c.alreadyThere));
        byText.moveCursor(c.row, c.column, c.pendingWrap);
        const TextScreen before = byText;
        TextScreen byCharacter = byText;
        byText.putText(text);
        for (char code : text)
            byCharacter.putChar(static_cast<std::uint8_t>(code));
        EXPECT_EQ(byText.cursorRow(), byCharacter.cursorRow());
        EXPECT_EQ(byText.cursorColumn(), byCharacter.cursorColumn());
        EXPECT_EQ(byText.pendingWrap(), byCharacter.pendingWrap());
        for (int row = 1; row <= TextScreen::ROWS; ++row) {
            for (int column = 1; column <= TextScreen::COLUMNS; ++column)
                ASSERT_EQ(byText.cell(row, column), byCharacter.cell(row, column))
                    << "row " << row << ", column " << column << "\n"
                    << screenPicture(byText);
            EXPECT_EQ(byText.rowVersion(row) != before.rowVersion(row),
                      byCharacter.rowVersion(row) != before.rowVersion(row))
                << "row " << row << ": changed by one and not the other";
        }
    }
}

// A print that repeats the last print on a row, from the same column, finds the row as it stands now:
// whatever changed it in between, the text ends up there in the current colours; with nothing
// changed, no cell is written and the row's version stays.
TEST_F(ConsoleTest, APrintRepeatedOnARowShowsItWhateverChangedTheRowInBetween) {
    const std::string item = "MENU ITEM";
    auto at = [](int row, int column, const std::string &text) {
        Console::locate(row, column);
        Console::print(text);
    };
    struct Case {
        const char *between;
        std::function<void()> operations;
        std::string row; // row 7 afterwards, trailing blanks left out
        int fg;
        int bg;
        bool rowChanges; // the repeated print changes cells
    };
    const Case cases[] = {
        {"nothing", [] {}, "        MENU ITEM", 7, 0, false},
        {"the same text printed there again", [&] { at(7, 9, item); }, "        MENU ITEM", 7, 0, false},
        {"a print over part of it", [&] { at(7, 11, "x"); }, "        MENU ITEM", 7, 0, true},
        {"another text of the same length there", [&] { at(7, 9, "MENU ITEX"); }, "        MENU ITEM", 7, 0,
         true},
        {"the same text from the next column", [&] { at(7, 10, item); }, "        MENU ITEMM", 7, 0, true},
        {"a clear", [] { Console::clearScreen(); }, "        MENU ITEM", 7, 0, true},
        {"a form feed", [] { Console::print("\x0c"); }, "        MENU ITEM", 7, 0, true},
        {"a scroll that brings the row below up",
         [&] {
             at(8, 9, "BELOW");
             Console::locate(24, 1);
             Console::print("", true);
         },
         "        MENU ITEM", 7, 0, true},
        {"other colours", [] { Console::setColor(0, 15); }, "        MENU ITEM", 0, 15, true},
        {"other colours and back",
         [&] {
             Console::setColor(0, 15);
             at(7, 9, item);
             Console::setColor(7, 0);
         },
         "        MENU ITEM", 7, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        Console::attach(terminal);
        at(7, 9, item);
        c.operations();
        const std::uint32_t version = screen().rowVersion(7);
        at(7, 9, item);
        EXPECT_EQ(rowTrimmed(screen(), 7), c.row) << screenPicture(screen());
        for (int column = 9; column <= 17; ++column)
            EXPECT_EQ(screen().cell(7, column),
                      (Cell{static_cast<std::uint8_t>(item[column - 9]), static_cast<std::uint8_t>(c.fg),
                            static_cast<std::uint8_t>(c.bg)}))
                << "column " << column;
        EXPECT_EQ(screen().rowVersion(7) != version, c.rowChanges);
        expectCursor(7, 18);
    }
    // A repeat that ends in column 80 leaves the cursor waiting to wrap, as the first print did.
    at(7, 72, item);
    at(7, 72, item);
    expectCursor(7, 80);
    EXPECT_TRUE(screen().pendingWrap());
}

TEST_F(ConsoleTest, OutOfRangeValuesRaiseIllegalFunctionCall) {
    Console::locate(10, 10);
    auto raises = errorOf;
    EXPECT_EQ(raises([] { Console::locate(1, 0); }), 5);
    EXPECT_EQ(raises([] { Console::locate(1, -3); }), 5);
    EXPECT_EQ(raises([] { Console::locate(26, 1); }), 5);
    EXPECT_EQ(raises([] { Console::locate(1, 1, 2); }), 5);
    EXPECT_EQ(raises([] { Console::setColor(32, 0); }), 5);
    EXPECT_EQ(raises([] { Console::setColor(7, 16); }), 5);
    EXPECT_EQ(raises([] { Console::setColor(7, 0, 16); }), 5);
    expectCursor(10, 10);
    EXPECT_EQ(raises([] { Console::locate(25, 2); }), 0);
}

TEST_F(ConsoleTest, PollKeyGivesOneOrTwoCharacters) {
    EXPECT_EQ(Console::pollKey(), "");
    terminal.batches.push_back({characterKey('a'), extendedKey(Scan::UP), extendedKey(Scan::F1)});
    Console::waitForKey();
    EXPECT_EQ(Console::pollKey(), "a");
    EXPECT_EQ(Console::pollKey(), std::string("\0\x48", 2));
    // F1 before the trap is armed is an ordinary key.
    EXPECT_EQ(Console::pollKey(), std::string("\0\x3b", 2));
    EXPECT_EQ(Console::pollKey(), "");
}

void noHandler() {}

TEST_F(ConsoleTest, F1TrapFiresOnceForSeveralPressesDuringItsHandler) {
    Console::armF1Trap(noHandler);
    terminal.press(extendedKey(Scan::CTRL_F1));
    Console::waitForKey();
    EXPECT_THROW(Console::checkF1Trap(), F1TrapFired);
    // While the handler runs, presses are remembered as one and nothing fires.
    terminal.batches.push_back({extendedKey(Scan::F1), extendedKey(Scan::F1), extendedKey(Scan::ALT_F1)});
    Console::waitForKey();
    EXPECT_NO_THROW(Console::checkF1Trap());
    EXPECT_EQ(Console::pollKey(), "");
    Console::resumeF1Trap();
    EXPECT_THROW(Console::print("x"), F1TrapFired);
    Console::resumeF1Trap();
    EXPECT_NO_THROW(Console::checkF1Trap());
}

// Keys that arrive together are taken in the order typed: a captured F1 press behind other keys fires
// only when the program looks for a key after taking them, and the keys behind it stay queued.
TEST_F(ConsoleTest, KeysArrivingTogetherAreTakenInTheOrderTyped) {
    struct Case {
        const char *name;
        bool suspended;                  // the trap's handler is running (the setup)
        std::vector<const char *> polls; // what each poll gives; "F1" where the trap fires instead
    };
    const Case cases[] = {
        {"armed: the keys before F1 first, then the trap, then the rest",
         false,
         {"a", "b", "F1", "c", "", ""}},
        {"suspended: the press is remembered and the keys go on", true, {"a", "b", "c", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Console::attach(terminal);
        Console::armF1Trap(noHandler);
        if (c.suspended) {
            terminal.press(extendedKey(Scan::F1));
            Console::waitForKey();
            EXPECT_THROW(Console::checkF1Trap(), F1TrapFired);
        }
        terminal.batches.push_back(
            {characterKey('a'), characterKey('b'), extendedKey(Scan::F1), characterKey('c')});
        Console::waitForKey();
        EXPECT_NO_THROW(Console::checkF1Trap()) << "the press waits behind a and b";
        for (const char *expect : c.polls) {
            if (std::string(expect) == "F1")
                EXPECT_THROW(Console::pollKey(), F1TrapFired);
            else
                EXPECT_EQ(Console::pollKey(), expect);
        }
        if (c.suspended) {
            Console::resumeF1Trap();
            EXPECT_THROW(Console::checkF1Trap(), F1TrapFired) << "the remembered press";
        }
    }
}

// A terminal that has no key to give between rests is not looked at by the trap checks; a press that
// arrived at the last rest behind a key still fires once that key has been acted on. After a rest that
// may leave keys to give, the checks look again.
TEST_F(ConsoleTest, TrapChecksLookAtTheTerminalOnlyWhileItMayHaveKeys) {
    Console::armF1Trap(noHandler);
    terminal.keysBetweenRests = false;
    terminal.batches.push_back({characterKey('a'), extendedKey(Scan::F1)});
    Console::waitForKey();
    terminal.onLook = [](int, std::vector<PcKey> &) {};
    EXPECT_EQ(Console::pollKey(), "a");
    Console::print("a");
    EXPECT_EQ(terminal.looks, 0);
    Console::keyHandled();
    EXPECT_THROW(Console::checkF1Trap(), F1TrapFired);
    Console::resumeF1Trap();
    terminal.keysBetweenRests = true;
    terminal.batches.push_back({characterKey('b')});
    Console::waitForKey();
    Console::print("b");
    EXPECT_EQ(terminal.looks, 1);
}

// Until the first console operation the terminal is left as the program found it.
TEST_F(ConsoleTest, NothingIsShownBeforeTheFirstConsoleOperation) {
    Console::flush();
    Console::handBack();
    EXPECT_EQ(terminal.presents, 0);
    Console::attach(terminal);
    Console::setColor(7, 0);
    Console::flush();
    EXPECT_EQ(terminal.presents, 1);
}
} // namespace
