// The console operations on the screen model: colours, positioning failures, key polling and the F1
// trap (printing, line ends, scrolling and tabs are scripts in screen_script_test).
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "TestKit.h"
#include "console/Console.h"
#include "errors/RuntimeError.h"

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
    model.scrollUp();
    for (int row = 1; row <= TextScreen::SCROLL_BOTTOM; ++row)
        EXPECT_NE(model.rowVersion(row), before[static_cast<std::size_t>(row - 1)]) << "row " << row;
    EXPECT_EQ(model.rowVersion(25), before[24]);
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

TEST_F(ConsoleTest, HeldChecksLetAPressWaitUntilReleased) {
    Console::armF1Trap(noHandler);
    Console::holdTrapChecks(true);
    terminal.press(extendedKey(Scan::F1));
    Console::waitForKey();
    EXPECT_NO_THROW(Console::clearScreen());
    Console::holdTrapChecks(false);
    EXPECT_THROW(Console::clearScreen(), F1TrapFired);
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
