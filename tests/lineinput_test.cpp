// Prompted line input on the screen model with scripted keys: editing keys, the value rules, "Redo from
// start", the length limit, lines over several rows, and Ctrl-C.
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "console/Console.h"
#include "errors/Transfers.h"

#include <gtest/gtest.h>

namespace {

using Keys = std::vector<PcKey>;

// The left operand is taken by value, so a chain such as typed("abc") + key(Scan::HOME) + ENTER
// builds up one list from left to right and leaves the named operands, ENTER among them,
// unchanged.
Keys operator+(Keys a, const Keys &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Keys typed(const std::string &text) {
    return ScriptedTerminal::keysOf(text);
}
// Gives a list of one key rather than a bare key, so that it joins with typed() through operator+.
Keys key(std::uint8_t scan) {
    return {extendedKey(scan)};
}
const Keys ENTER = typed("\r");

class LineInputTest : public ::testing::Test {
protected:
    // Console is reached through static calls, so each test attaches its own terminal first and
    // then sets the colour and clears the screen on it. The foreground 14 is checked again in
    // PromptsAndTextPositions.
    void SetUp() override {
        Console::attach(terminal);
        Console::setColor(14, 0);
        Console::clearScreen();
    }
    // Delivers the keys one at a time (each at its own rest) and reads a line.
    std::string readWith(const Keys &keys, const std::string &prompt = "Location", bool question = true) {
        // The whole script is queued before readLine starts, so it has to hold a key that ends the
        // read: Enter, or Ctrl-C, which leaves by an exception.
        for (PcKey k : keys)
            terminal.press(k);
        return Console::readLine(prompt, question);
    }
    // The screen as it is now, after the read has ended; the snapshots taken while the read was
    // waiting for keys are in terminal.rests.
    const TextScreen &screen() { return Console::screen(); }
    // GoogleTest builds a new fixture for each test, so the rests, batches and bells start afresh
    // there, but they add up over several reads within one test.
    ScriptedTerminal terminal;
};

// Each case: the keys, one at a time, then the value, row 1 as the line was last shown and the column
// the cursor stood in then (the prompt "Location? " takes columns 1 to 10).
TEST_F(LineInputTest, EditingKeysAndValueRules) {
    struct Case {
        const char *name;
        Keys keys;
        std::string value;
        std::string row;
        int cursorColumn;
    };
    // The cursor column is 11 plus the index in the line: "  Boston  " has ten characters, so 21.
    // Since the row is compared without its trailing blanks, only the column shows that those were
    // entered, as in "blanks only" with 14. For the Tab case, "abc" is filled up to index 8 and
    // "x" follows, nine characters in all, so 20.
    const std::vector<Case> cases = {
        {"blanks around a value are dropped", typed("  Boston  "), "Boston", "Location?   Boston", 21},
        {"empty line", {}, "", "Location?", 11},
        {"blanks only", typed("   "), "", "Location?", 14},
        {"quoted value keeps commas and blanks", typed("\" a, b \""), " a, b ", "Location? \" a, b \"", 19},
        {"quote without its closing one", typed("\"abc "), "abc ", "Location? \"abc", 16},
        {"quote inside a value is ordinary", typed("a\"b"), "a\"b", "Location? a\"b", 14},
        {"overwrite at the cursor", typed("hello world") + key(Scan::CTRL_LEFT) + typed("X"), "hello Xorld",
         "Location? hello Xorld", 18},
        {"Ctrl+Left skips the blanks before the word", typed("ab cd  ") + key(Scan::CTRL_LEFT), "ab cd",
         "Location? ab cd", 14},
        {"Ctrl+Left skips other characters", typed("ab; cd-") + key(Scan::CTRL_LEFT) + key(Scan::CTRL_LEFT),
         "ab; cd-", "Location? ab; cd-", 11},
        {"word moves skip other characters",
         typed("ab; cd-ef") + key(Scan::HOME) + key(Scan::CTRL_RIGHT) + key(Scan::CTRL_RIGHT) + typed("Z"),
         "ab; cd-Zf", "Location? ab; cd-Zf", 19},
        {"insert mode", typed("abc") + key(Scan::HOME) + key(Scan::INSERT) + typed("XY"), "XYabc",
         "Location? XYabc", 13},
        {"Ctrl-R is Insert",
         typed("abc") + key(Scan::HOME) +
             typed("\x12"
                   "X"),
         "Xabc", "Location? Xabc", 12},
        {"backspace at the start deletes under the cursor", typed("abc") + key(Scan::HOME) + typed("\b"),
         "bc", "Location? bc", 11},
        {"backspace", typed("abc\b"), "ab", "Location? ab", 13},
        {"backspace mid-line closes the gap on the screen",
         typed("abcdef") + key(Scan::LEFT) + key(Scan::LEFT) + typed("\b"), "abcef", "Location? abcef", 14},
        {"delete", typed("abc") + key(Scan::HOME) + key(Scan::DELETE), "bc", "Location? bc", 11},
        {"delete at the end does nothing", typed("abc") + key(Scan::DELETE), "abc", "Location? abc", 14},
        {"Ctrl+End erases to the end",
         typed("abcdef") + key(Scan::HOME) + key(Scan::RIGHT) + key(Scan::RIGHT) + key(Scan::CTRL_END), "ab",
         "Location? ab", 13},
        {"Esc erases the line",
         typed("abc\x1b"
               "d"),
         "d", "Location? d", 12},
        {"Ctrl-U erases the line",
         typed("abc\x15"
               "d"),
         "d", "Location? d", 12},
        {"Tab at index 3 gives five blanks", typed("abc\tx"), "abc     x", "Location? abc     x", 20},
        {"Tab at index 8 gives eight blanks", typed("abcdefgh\tx"), "abcdefgh        x",
         "Location? abcdefgh        x", 28},
        {"right arrow at the end enters a blank", typed("ab") + key(Scan::RIGHT) + typed("c"), "ab c",
         "Location? ab c", 15},
        {"trailing blank from right arrow is dropped", typed("ab") + key(Scan::RIGHT), "ab", "Location? ab",
         14},
        {"Enter in the middle takes the whole line", typed("abcdef") + key(Scan::LEFT) + key(Scan::LEFT),
         "abcdef", "Location? abcdef", 15},
        {"ignored and bell keys change nothing",
         typed("ab") + key(Scan::PAGE_UP) + key(Scan::UP) + key(Scan::F10) + key(Scan::SHIFT_TAB) +
             typed("\x07\x0a"),
         "ab", "Location? ab", 13},
        {"control characters enter as characters", typed("a\x01\x1a"), "a\x01\x1a", "Location? a\x01\x1a",
         14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the prompt of every case back on row 1, where the checks below look for it.
        Console::clearScreen();
        try {
            EXPECT_EQ(readWith(c.keys + ENTER), c.value);
        } catch (const ScriptEnded &) {
            ADD_FAILURE() << "the line was not ended";
            // Drops any keys still queued, so the next case reads only its own; the screen checks
            // are skipped because no Enter was taken.
            terminal.batches.clear();
            continue;
        }
        // Enter is queued as a key of its own, so the last snapshot precedes it. The live screen
        // would not do, as the cursor has moved on to the next row by then.
        const TextScreen &shown = terminal.rests.back(); // as it stood when Enter came
        EXPECT_EQ(rowTrimmed(shown, 1), c.row) << screenPicture(shown);
        EXPECT_EQ(shown.cursorRow(), 1);
        EXPECT_EQ(shown.cursorColumn(), c.cursorColumn) << screenPicture(shown);
    }
}

TEST_F(LineInputTest, PromptsAndTextPositions) {
    EXPECT_EQ(readWith(typed("boston") + ENTER), "boston");
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? boston");
    // With question false the prompt is shown as given, without "? ". The screen is not cleared,
    // so this read continues on row 2.
    EXPECT_EQ(readWith(typed("555") + ENTER, "Phone number ", false), "555");
    EXPECT_EQ(rowTrimmed(screen(), 2), "Phone number 555");
    // "Phone number " takes 13 columns, so the first digit stands in column 14. The 14 in the next
    // check is the colour from SetUp.
    EXPECT_EQ(screen().cell(2, 14).code, '5');
    EXPECT_EQ(screen().cell(2, 14).fg, 14);
    EXPECT_EQ(screen().cursorRow(), 3);
    EXPECT_EQ(screen().cursorColumn(), 1);
}

TEST_F(LineInputTest, SecondValueAsksAgainAfterAnEmptyRow) {
    // Two of the three lines are refused: "T,P" because the comma makes a second value, and the
    // quoted one because text follows its closing quote. Each refusal moves the new prompt down
    // three rows, from 1 to 4 to 7, and only the last line is returned.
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
    // Typing just "x" over the old text would leave "bcdef" standing, so the row shows whether
    // Ctrl+End blanked the cells as well as the stored line.
    readWith(typed("abcdef") + key(Scan::HOME) + key(Scan::CTRL_END) + typed("x") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? x");
    readWith(typed("abc\x1b") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 2), "Location?");
}

TEST_F(LineInputTest, FullLineRefusesGrowthButAllowsOverwrite) {
    // The 255 characters fill the line, so "b" is refused with the one bell. After Home, "c"
    // replaces the first "a"; the length stays at 255 and no bell sounds.
    Keys keys = typed(std::string(255, 'a')) + typed("b") + key(Scan::HOME) + typed("c") + ENTER;
    std::string value = readWith(keys);
    EXPECT_EQ(value, "c" + std::string(254, 'a'));
    EXPECT_EQ(terminal.bells, 1);
}

// Keys that arrive together are entered in chunks of up to 16, each refused whole when it would make the
// line longer than 255.
TEST_F(LineInputTest, TypedAheadChunksAreSixteenAndRefusedWhole) {
    struct Case {
        const char *name;
        std::size_t before; // characters in the line when the keys arrive
        std::string arriving;
        std::string value;
        int bells;
    };
    const std::string sixteen = "0123456789abcdef";
    // 250 + 10 and 240 + 16 both pass 255, so nothing of the chunk is entered, although 5 or 15
    // characters would have fitted. 239 + 16 is exactly 255, which leaves only the "g" to be
    // refused.
    const std::vector<Case> cases = {
        {"a chunk too long is refused whole", 250, "0123456789", std::string(250, 'a'), 1},
        {"sixteen are one chunk", 240, sixteen, std::string(240, 'a'), 1},
        {"the seventeenth starts a chunk of its own", 239, sixteen + "g", std::string(239, 'a') + sixteen, 1},
        {"a chunk that just fits", 245, "0123456789", std::string(245, 'a') + "0123456789", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Console::clearScreen();
        // The terminal counts bells over the whole test, so each case starts again from zero.
        terminal.bells = 0;
        // A batch arrives together, unlike the single keys of readWith. The filler has a batch of
        // its own so that the chunks of the second batch are counted from its first character.
        terminal.batches.push_back(typed(std::string(c.before, 'a')));
        terminal.batches.push_back(typed(c.arriving));
        terminal.press(characterKey('\r'));
        EXPECT_EQ(Console::readLine("", false), c.value);
        EXPECT_EQ(terminal.bells, c.bells);
    }
}

TEST_F(LineInputTest, CursorShowsWhileWaitingInTheShapeOfTheMode) {
    // The third argument 0 hides the cursor, so the test can see it shown during the wait and
    // hidden again afterwards.
    Console::locate(1, 1, 0);
    terminal.batches.push_back(typed("ab"));
    terminal.batches.push_back(key(Scan::INSERT));
    terminal.batches.push_back(ENTER);
    Console::readLine("Location", true);
    // There is one snapshot before each batch: at the empty line, after "ab" and after Insert. The
    // check also guards the indexing below.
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
    // Snapshots run on from the first read, so index 3 is the first wait of the second one.
    EXPECT_EQ(terminal.rests[3].cursorShape(), CursorShape::Underline);
}

TEST_F(LineInputTest, LongLineRunsOverRowsAndScrolls) {
    Console::locate(24, 1);
    std::string text(100, 'x');
    // The line starts in column 1 and is 80 wide, so index 85 lands in column 6 of its second row.
    text[85] = 'M';
    // The empty prompt leaves the whole row to the text. Starting on row 24, the 100 characters
    // scroll the screen once and end up on rows 23 and 24; Home then takes the cursor back to row
    // 23 before Enter.
    EXPECT_EQ(readWith(typed(text) + key(Scan::HOME) + ENTER, "", false), text);
    EXPECT_EQ(rowTrimmed(screen(), 23), std::string(80, 'x'));
    EXPECT_EQ(screen().cell(24, 6).code, 'M');
    // Enter with the cursor on the line's first row ends the line from that row.
    EXPECT_EQ(screen().cursorRow(), 24);
    EXPECT_EQ(screen().cursorColumn(), 1);
}

TEST_F(LineInputTest, CtrlTShowsTheKeyLabelLine) {
    // Ctrl-T switches the label line on, and it stays on after the read returns; the same key in
    // the second read switches it off.
    readWith(typed("\x14") + ENTER);
    EXPECT_EQ(rowText(screen(), 25).substr(0, 18), "1       2       3 ");
    // The labels stand eight columns apart, so the tenth starts at index 9 * 8 = 72.
    EXPECT_EQ(rowTrimmed(screen(), 25).substr(72), "10");
    readWith(typed("\x14") + ENTER);
    EXPECT_EQ(rowTrimmed(screen(), 25), "");
}

TEST_F(LineInputTest, CtrlCBreaksOffAfterTheText) {
    // Home puts the cursor on the "a", so the row checked below shows that "*Break*" goes after
    // the text and not at the cursor. The "x" queued behind Ctrl-C must not reach the line.
    EXPECT_THROW(readWith(typed("abc") + key(Scan::HOME) + typed("\x03") + typed("x")), BreakPressed);
    EXPECT_EQ(rowTrimmed(screen(), 1), "Location? abc*Break*");
}
} // namespace
