// The menu as a user meets it: the real program in a pseudo-terminal, its screen read back through a
// terminal emulator. First run, highlight and keys, Esc, terminal sizes and kinds, signals, no terminal.
#include "Phonesel.h"

#include <csignal>
#include <cstdlib>

namespace e2e {
namespace {

// With no list there is nothing to highlight, so the sweep expects colour 7 on 0 in every one of
// the 25 x 80 cells, item rows included; a bar drawn in other colours on an empty item would fail
// it.
TEST(Menu, FirstRunShowsEightEmptyItemsInANarrowBox) {
    Phonesel p;
    PtySession &s = p.start();
    EXPECT_TRUE(screenMatches(s, "first-run-menu"));
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            // ASSERT ends the test at the first wrong cell; EXPECT could report the same mistake
            // up to 2000 times.
            ASSERT_EQ(s.cellFg(row, col), terminalForeground(7)) << row << "," << col << "\n"
                                                                 << s.screenDump();
            ASSERT_EQ(s.cellBg(row, col), terminalBackground(0)) << row << "," << col;
        }
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_FALSE(s.altScreen()) << "the last screen must stay when the program ends";
    EXPECT_EQ(p.readFile("tlfdata"), "");
}

TEST(Menu, ListOfTwoLinesShowsTwoItemsWithTheFirstHighlighted) {
    Phonesel p;
    // BOSTON stands before ALBANY on purpose of the last check: the file is compared byte for
    // byte, so a program that sorted the list and saved it would fail.
    const std::string data = listLine("BOSTON", "555-1234") + listLine("ALBANY", "555-9876");
    p.writeFile("tlfdata", data);
    PtySession &s = p.start();
    EXPECT_TRUE(screenMatches(s, "two-entries-menu"));
    // Item 1 is on screen row 7 and its bar runs from column 9 to column 70; row 8 belongs to item
    // 2.
    EXPECT_TRUE(p.highlighted(7, 9));
    EXPECT_TRUE(p.highlighted(7, 70));
    EXPECT_FALSE(p.highlighted(7, 71)) << "the bar covers the item text only";
    EXPECT_FALSE(p.highlighted(8, 9));
    EXPECT_EQ(p.readFile("tlfdata"), data) << "starting never changes the list";
}

TEST(Menu, KeysMoveTheHighlight) {
    struct Case {
        const char *name;
        std::vector<VTermKey> keys;
        std::vector<VTermKey> quietKeys; // change nothing, so draw nothing: sent before the text
        std::string text;
        int item;
    };
    // Each case starts at item 1. In the last one Down goes to 2, Left and Home leave it there,
    // and the space moves on to 3. The letter b fits BOSTON (item 2) and BANGOR (item 4), so
    // ending on 4 shows that the last match wins.
    const std::vector<Case> cases = {
        {"down", {VTERM_KEY_DOWN}, {}, "", 2},
        {"up wraps to 8", {VTERM_KEY_UP}, {}, "", 8},
        {"up then down wraps to 1", {VTERM_KEY_UP, VTERM_KEY_DOWN}, {}, "", 1},
        {"space", {}, {}, " ", 2},
        {"lowercase letter finds the last match", {}, {}, "b", 4},
        {"other extended keys only redraw", {VTERM_KEY_DOWN}, {VTERM_KEY_LEFT, VTERM_KEY_HOME}, " ", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Phonesel p;
        std::string data;
        // All eight items need text, since the highlight moves between filled items; with fewer
        // places, Up from item 1 would not land on 8.
        for (const char *place : {"ALBANY", "BOSTON", "CAMDEN", "BANGOR", "DOVER", "ERIE", "FARGO", "GARY"})
            data += listLine(place, "5");
        p.writeFile("tlfdata", data);
        PtySession &s = p.start();
        for (VTermKey k : c.keys)
            p.press(k);
        for (VTermKey k : c.quietKeys)
            s.sendKey(k); // taken before the text, whose answer shows them taken
        if (!c.text.empty()) p.type(c.text);
        // Item n sits on row n + 6, rows 7 to 14. Checking all eight also catches an old bar that
        // was not erased.
        for (int item = 1; item <= 8; ++item)
            EXPECT_EQ(p.highlighted(item + 6, 9), item == c.item) << "item " << item << "\n"
                                                                  << s.screenDump();
    }
}

TEST(Menu, JunkInputLeavesTheMenuWorking) {
    Phonesel p;
    std::string data;
    for (const char *place : {"ALBANY", "BOSTON", "CAMDEN"})
        data += listLine(place, "5");
    p.writeFile("tlfdata", data);
    PtySession &s = p.start();
    // A fixed seed and wrapping unsigned arithmetic give the same junk on every run, so a failure
    // can be repeated.
    unsigned seed = 7;
    std::string junk;
    const char *sequences[] = {"\x1b[A", "\x1b[1;5C", "\x1bOQ", "\x1b[", "\x1b[99;99~", "\x1b\x1b[B"};
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of this kind of generator repeat after short
        // cycles.
        unsigned char byte = static_cast<unsigned char>(seed >> 16);
        // Enter would dial (so would the keypad's Enter, Esc O M) and a lone Esc would quit.
        if (byte == 13 || byte == 27 || byte == 'O' || byte == 'M') continue;
        junk.push_back(static_cast<char>(byte));
        // This runs at most 31 times (i = 0, 97, ... 2910), as a byte skipped above skips its
        // sequence too. The 6 must match the number of entries in sequences.
        if (i % 97 == 0) junk += sequences[(seed >> 8) % 6];
    }
    s.sendText(junk);
    s.pump(300);
    s.sendText("A"); // a known place again
    // ALBANY is the only place starting with A, so the letter leads to row 7 wherever the junk
    // left the highlight.
    ASSERT_TRUE(s.waitFor([&p](const PtySession &) { return p.highlighted(7, 9); })) << s.screenDump();
    EXPECT_TRUE(s.exitStatus().running());
    EXPECT_EQ(s.rowTextTrimmed(4), std::string(28, ' ') + "PRODIGY PHONE NUMBERS");
    EXPECT_EQ(p.readFile("tlfdata"), data);
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

TEST(Menu, EscLeavesABlackScreenWithTheCursorAtTheTop) {
    Phonesel p;
    PtySession &s = p.start();
    s.sendKey(VTERM_KEY_ESCAPE);
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(s.rowTextTrimmed(row), "") << s.screenDump();
    EXPECT_EQ(s.cellBg(12, 40), -1) << "blank in the terminal's own default background";
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorCol(), 1);
    EXPECT_TRUE(s.cursorVisible());
    // file_size throws when the file is missing, so this checks that the list file exists as well
    // as that it is empty.
    EXPECT_EQ(std::filesystem::file_size(p.file("tlfdata")), 0u);
    EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000")));
}

TEST(Menu, LargerTerminalShowsTheMenuAtTheTopLeft) {
    Phonesel p(PtyOptions{.rows = 30, .cols = 100});
    PtySession &s = p.start();
    EXPECT_EQ(s.rowTextTrimmed(4), std::string(28, ' ') + "PRODIGY PHONE NUMBERS");
    for (int row = 26; row <= 30; ++row)
        EXPECT_EQ(s.rowTextTrimmed(row), "");
    // Index 80 is column 81, leaving the 20 columns right of the menu. substr counts bytes, so
    // this needs a row whose first 80 cells hold one-byte characters.
    EXPECT_EQ(s.rowText(19).substr(80), std::string(20, ' '));
}

TEST(Menu, SmallTerminalShowsANoticeAndKeepsRunning) {
    Phonesel p(PtyOptions{.rows = 20, .cols = 60});
    PtySession &s = p.launch();
    // Waiting for the notice first gives the next check meaning: a screen still blank would also
    // lack the title.
    ASSERT_TRUE(s.waitForScreenText("80")) << s.screenDump();
    EXPECT_FALSE(s.screenContains("PRODIGY PHONE NUMBERS"));
    EXPECT_TRUE(s.exitStatus().running());
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

TEST(Menu, ResizingBelowTheMinimumShowsTheNoticeUntilLargeEnoughAgain) {
    Phonesel p;
    PtySession &s = p.start();
    s.resize(20, 70);
    ASSERT_TRUE(s.waitForScreenText("80")) << s.screenDump();
    EXPECT_FALSE(s.screenContains("PRODIGY PHONE NUMBERS")) << s.screenDump();
    s.sendKey(VTERM_KEY_DOWN); // keys still count while the notice shows
    s.resize(25, 80);
    ASSERT_TRUE(s.waitForText(4, "PRODIGY PHONE NUMBERS")) << s.screenDump();
    // Row 4 can arrive before the lower rows, so the whole menu is awaited before row 25 is read.
    p.waitForMenu();
    EXPECT_EQ(s.rowTextTrimmed(25), " Access Number Selector v1.0");
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

TEST(Menu, WorksOnCommonTerminalKinds) {
    for (const char *term : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100"}) {
        SCOPED_TRACE(term);
        Phonesel p;
        // The environment is fixed when the program is launched, so this has to come before
        // start().
        p.options().setEnv("TERM", term);
        p.writeFile("tlfdata", listLine("BOSTON", "555-1234") + listLine("ALBANY", "555-9876"));
        PtySession &s = p.start();
        EXPECT_EQ(s.rowTextTrimmed(4), std::string(28, ' ') + "PRODIGY PHONE NUMBERS") << s.screenDump();
        p.press(VTERM_KEY_DOWN); // the highlight moves between items with text, so each move shows
        p.press(VTERM_KEY_UP);
        // With two filled items the highlight goes 1, 2, 1 and then wraps to 2, so this press also
        // causes a visible change.
        p.press(VTERM_KEY_UP);
        EXPECT_EQ(s.rowTextTrimmed(25), " Access Number Selector v1.0") << s.screenDump();
        s.sendKey(VTERM_KEY_ESCAPE);
        EXPECT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    }
}

TEST(Menu, LocaleWithoutUnicodeDrawsTheBoxWithLineDrawingCharacters) {
    Phonesel p;
    p.options().setEnv("LANG", "C");
    PtySession &s = p.start();
    std::string top = s.rowTextTrimmed(5);
    // The first two UTF-8 bytes tell the line styles apart: the double horizontal line is E2 95
    // 90, the single one E2 94 80.
    EXPECT_EQ(top.find("\xE2\x95"), std::string::npos) << "no double-line glyphs sent: " << top;
    EXPECT_NE(top.find("\xE2\x94"), std::string::npos) << "single-line drawing characters: " << top;
}

TEST(Menu, SignalsRestoreTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Phonesel p;
        PtySession &s = p.start();
        // Without this, the cursor check at the end would pass even if the program had never
        // hidden it.
        ASSERT_FALSE(s.cursorVisible());
        ::kill(s.pid(), sig);
        ExitStatus status = s.waitForExit();
        // The program has to die from the signal itself after restoring the terminal; a handler
        // that called exit() would give another kind of status and fail here.
        EXPECT_EQ(status.kind, ExitStatus::Kind::SIGNALED) << status.describe();
        EXPECT_EQ(status.signal, sig);
        EXPECT_TRUE(s.cursorVisible()) << "the cursor is shown again";
    }
}

TEST(Menu, StopAndContinueRepaints) {
    Phonesel p;
    // SIGSTOP cannot be caught, so the program gets no chance to prepare and can react only once
    // SIGCONT arrives.
    PtySession &s = p.start();
    ::kill(s.pid(), SIGSTOP);
    s.pump(50);
    // While the program is stopped another program wipes the screen.
    s.writeToScreen("\x1b[0m\x1b[2J\x1b[HSHELL OUTPUT");
    // Proves the title is really gone, so finding it again below can only come from a new
    // painting.
    ASSERT_EQ(s.rowTextTrimmed(4), "");
    ::kill(s.pid(), SIGCONT);
    ASSERT_TRUE(s.waitForText(4, "PRODIGY PHONE NUMBERS")) << s.screenDump();
    // The title may appear while the rest is still being sent; rows 1 and 25 are read only after
    // output has settled.
    s.waitForQuiet(50);
    EXPECT_EQ(s.rowTextTrimmed(4), std::string(28, ' ') + "PRODIGY PHONE NUMBERS");
    EXPECT_EQ(s.rowTextTrimmed(1), "  F1 = Setup") << "the whole screen is painted again";
    EXPECT_EQ(s.rowTextTrimmed(25), " Access Number Selector v1.0");
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

TEST(Menu, WithoutATerminalItSaysSoAndFails) {
    ScratchDir dir;
    // Redirection alone would leave the controlling terminal reachable through /dev/tty; setsid
    // starts a session that has none. The cd keeps out and err in the scratch directory, and its
    // quoting needs a path without a single quote.
    std::string command =
        "cd '" + dir.path().string() + "' && setsid " + PHONESEL_BINARY + " </dev/null >out 2>err";
    // system() returns a wait status, not the bare exit code, so only zero against non-zero is
    // compared.
    int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    EXPECT_NE(readFileBytes(dir / "err"), "");
}
} // namespace
} // namespace e2e
