// Prompted line input on the screen model with scripted keys: editing keys, the value rules, "Redo from
// start", the length limit, lines over several rows, and Ctrl-C.
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "console/Console.h"
#include "errors/Transfers.h"

#include <gtest/gtest.h>

namespace {

using Keys = std::vector<PcKey>;

Keys operator+(Keys a, const Keys &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Keys typed(const std::string &text) {
    return ScriptedTerminal::keysOf(text);
}
Keys key(std::uint8_t scan) {
    return {extendedKey(scan)};
}
const Keys ENTER = typed("\r");

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Console::attach(terminal);
        Console::setColor(14, 0);
        Console::clearScreen();
    }
    // Delivers the keys one at a time (each at its own rest) and reads a line.
    std::string readWith(const Keys &keys, const std::string &prompt = "Location", bool question = true) {
        for (PcKey k : keys)
            terminal.press(k);
        return Console::readLine(prompt, question);
    }
    const TextScreen &screen() { return Console::screen(); }
    ScriptedTerminal terminal;
};

TEST_F(LineInputTest, EditingKeysAndValueRules) {
    struct Case {
        const char *name;
        Keys keys;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"blanks around a value are dropped", typed("  Boston  ") + ENTER, "Boston"},
        {"empty line", ENTER, ""},
        {"blanks only", typed("   ") + ENTER, ""},
        {"quoted value keeps commas and blanks", typed("\" a, b \"") + ENTER, " a, b "},
        {"quote without its closing one", typed("\"abc ") + ENTER, "abc "},
        {"quote inside a value is ordinary", typed("a\"b") + ENTER, "a\"b"},
        {"overwrite at the cursor", typed("hello world") + key(Scan::CTRL_LEFT) + typed("X") + ENTER,
         "hello Xorld"},
        {"word moves skip other characters",
         typed("ab; cd-ef") + key(Scan::HOME) + key(Scan::CTRL_RIGHT) + key(Scan::CTRL_RIGHT) + typed("Z") +
             ENTER,
         "ab; cd-Zf"},
        {"insert mode", typed("abc") + key(Scan::HOME) + key(Scan::INSERT) + typed("XY") + ENTER, "XYabc"},
        {"Ctrl-R is Insert",
         typed("abc") + key(Scan::HOME) +
             typed("\x12"
                   "X") +
             ENTER,
         "Xabc"},
        {"backspace at the start deletes under the cursor",
         typed("abc") + key(Scan::HOME) + typed("\b") + ENTER, "bc"},
        {"backspace", typed("abc\b") + ENTER, "ab"},
        {"delete", typed("abc") + key(Scan::HOME) + key(Scan::DELETE) + ENTER, "bc"},
        {"delete at the end does nothing", typed("abc") + key(Scan::DELETE) + ENTER, "abc"},
        {"Ctrl+End erases to the end",
         typed("abcdef") + key(Scan::HOME) + key(Scan::RIGHT) + key(Scan::RIGHT) + key(Scan::CTRL_END) +
             ENTER,
         "ab"},
        {"Esc erases the line",
         typed("abc\x1b"
               "d") +
             ENTER,
         "d"},
        {"Ctrl-U erases the line",
         typed("abc\x15"
               "d") +
             ENTER,
         "d"},
        {"Tab at index 3 gives five blanks", typed("abc\tx") + ENTER, "abc     x"},
        {"Tab at index 8 gives eight blanks", typed("abcdefgh\tx") + ENTER, "abcdefgh        x"},
        {"right arrow at the end enters a blank", typed("ab") + key(Scan::RIGHT) + typed("c") + ENTER,
         "ab c"},
        {"trailing blank from right arrow is dropped", typed("ab") + key(Scan::RIGHT) + ENTER, "ab"},
        {"Enter in the middle takes the whole line",
         typed("abcdef") + key(Scan::LEFT) + key(Scan::LEFT) + ENTER, "abcdef"},
        {"ignored and bell keys change nothing",
         typed("ab") + key(Scan::PAGE_UP) + key(Scan::UP) + key(Scan::F10) + key(Scan::SHIFT_TAB) +
             typed("\x07\x0a") + ENTER,
         "ab"},
        {"control characters enter as characters", typed("a\x01\x1a") + ENTER, "a\x01\x1a"},
    };
    for (const Case &c : cases) {
        Console::clearScreen();
        try {
            EXPECT_EQ(readWith(c.keys), c.value) << c.name;
        } catch (const ScriptEnded &) {
            ADD_FAILURE() << c.name << ": the line was not ended";
            terminal.batches.clear();
        }
    }
}

TEST_F(LineInputTest, PromptsAndTextPositions) {
    EXPECT_EQ(readWith(typed("boston") + ENTER), "boston");
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? boston");
    EXPECT_EQ(readWith(typed("555") + ENTER, "Phone number ", false), "555");
    EXPECT_EQ(rowTrimmed(screen(), 2), "Phone number 555");
    EXPECT_EQ(screen().cell(2, 14).code, '5');
    EXPECT_EQ(screen().cell(2, 14).fg, 14);
    EXPECT_EQ(screen().cursorRow(), 3);
    EXPECT_EQ(screen().cursorColumn(), 1);
}

TEST_F(LineInputTest, SecondValueAsksAgainAfterAnEmptyRow) {
    EXPECT_EQ(readWith(typed("T,P") + ENTER + typed("\"x\" y") + ENTER + typed("T") + ENTER,
                       "Tone or Pulse Dialing [T/P]"),
              "T");
    EXPECT_EQ(rowTrimmed(screen(), 1), "Tone or Pulse Dialing [T/P]? T,P");
    EXPECT_EQ(rowTrimmed(screen(), 2), "");
    EXPECT_EQ(rowTrimmed(screen(), 3), "Redo from start");
    EXPECT_EQ(rowTrimmed(screen(), 4), "Tone or Pulse Dialing [T/P]? \"x\" y");
    EXPECT_EQ(rowTrimmed(screen(), 6), "Redo from start");
    EXPECT_EQ(rowTrimmed(screen(), 7), "Tone or Pulse Dialing [T/P]? T");
}

TEST_F(LineInputTest, ShortenedLineIsBlankedOnScreen) {
    readWith(typed("abcdef") + key(Scan::HOME) + key(Scan::CTRL_END) + typed("x") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? x");
    readWith(typed("abc\x1b") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 2), "Location?");
}

TEST_F(LineInputTest, FullLineRefusesGrowthButAllowsOverwrite) {
    Keys keys = typed(std::string(255, 'a')) + typed("b") + key(Scan::HOME) + typed("c") + ENTER;
    std::string value = readWith(keys);
    EXPECT_EQ(value, "c" + std::string(254, 'a'));
    EXPECT_EQ(terminal.bells, 1);
}

TEST_F(LineInputTest, TypedAheadChunkIsRefusedWhole) {
    terminal.batches.push_back(typed(std::string(250, 'a')));
    terminal.batches.push_back(typed("0123456789"));
    terminal.press(characterKey('\r'));
    EXPECT_EQ(Console::readLine("", false), std::string(250, 'a'));
    EXPECT_EQ(terminal.bells, 1);
}

TEST_F(LineInputTest, CursorShowsWhileWaitingInTheShapeOfTheMode) {
    Console::locate(1, 1, 0);
    terminal.batches.push_back(typed("ab"));
    terminal.batches.push_back(key(Scan::INSERT));
    terminal.batches.push_back(ENTER);
    Console::readLine("Location", true);
    ASSERT_EQ(terminal.rests.size(), 3u);
    EXPECT_TRUE(terminal.rests[0].cursorVisible());
    EXPECT_EQ(terminal.rests[0].cursorColumn(), 11);
    EXPECT_EQ(terminal.rests[1].cursorColumn(), 13);
    EXPECT_EQ(terminal.rests[1].cursorShape(), CursorShape::Underline);
    EXPECT_EQ(terminal.rests[2].cursorShape(), CursorShape::HalfBlock);
    EXPECT_FALSE(screen().cursorVisible()) << "visibility goes back to what was set";
    // Insert mode does not carry over to the next question.
    terminal.batches.push_back(typed("x"));
    terminal.batches.push_back(ENTER);
    Console::readLine("Location", true);
    EXPECT_EQ(terminal.rests[3].cursorShape(), CursorShape::Underline);
}

TEST_F(LineInputTest, LongLineRunsOverRowsAndScrolls) {
    Console::locate(24, 1);
    std::string text(100, 'x');
    text[85] = 'M';
    EXPECT_EQ(readWith(typed(text) + key(Scan::HOME) + ENTER, "", false), text);
    EXPECT_EQ(rowTrimmed(screen(), 23), std::string(80, 'x'));
    EXPECT_EQ(screen().cell(24, 6).code, 'M');
    // Enter with the cursor on the line's first row ends the line from that row.
    EXPECT_EQ(screen().cursorRow(), 24);
    EXPECT_EQ(screen().cursorColumn(), 1);
}

TEST_F(LineInputTest, CtrlTShowsTheKeyLabelLine) {
    readWith(typed("\x14") + ENTER);
    EXPECT_EQ(rowText(screen(), 25).substr(0, 18), "1       2       3 ");
    EXPECT_EQ(rowTrimmed(screen(), 25).substr(72), "10");
    readWith(typed("\x14") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 25), "");
}

TEST_F(LineInputTest, CtrlCBreaksOffAfterTheText) {
    EXPECT_THROW(readWith(typed("abc") + key(Scan::HOME) + typed("\x03") + typed("x")), BreakPressed);
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? abc*Break*");
}
} // namespace
