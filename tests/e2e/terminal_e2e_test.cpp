// The terminal back end as the user meets it: keys sent together taken in the order typed, the notice
// of a terminal too small (and no key acting while it shows), the screen handed back at the end in the
// terminal's own colours, and the screen as the program found it under a fatal report at start.
#include "Phonesel.h"

#include <unistd.h>

namespace e2e {
namespace {

// Down, Down and F1 as the terminal sends them in keypad mode.
const std::string DOWN = "\x1bOB", F1 = "\x1bOP";

std::string eightEntries() {
    std::string list;
    for (int i = 1; i <= 8; ++i)
        list += listLine("PLACE" + std::to_string(i), "555-000" + std::to_string(i));
    return list;
}

TEST(TerminalKeys, KeysSentTogetherAreTakenInTheOrderTyped) {
    Phonesel p;
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.start();
    s.sendText(DOWN + DOWN + F1 + "abc"); // one write: the letters come after F1
    ASSERT_TRUE(s.waitForText(1, "Location? abc")) << "typed after F1, so the first answer\n"
                                                   << s.screenDump();
    p.answer("");
    p.answer("555-9999");
    p.answer("t");
    p.answer("");
    p.waitForMenu();
    std::string expected = eightEntries();
    const std::string third = listLine("PLACE3", "555-0003");
    expected.replace(expected.find(third), third.size(), listLine("ABC", "555-9999"));
    EXPECT_EQ(p.readFile("tlfdata"), expected) << "entry 3 edited, the two Downs taken first";
}

TEST(TerminalKeys, AnF1BehindOtherKeysFiresWithoutAnotherKey) {
    Phonesel p;
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.start();
    s.sendText(DOWN + F1); // one write, and nothing after it
    ASSERT_TRUE(s.waitForText(1, "Location? ", 2000)) << "the F1 waited for a key that never came\n"
                                                      << s.screenDump();
    p.answer("second");
    for (const char *answer : {"555-2222", "p", ""})
        p.answer(answer);
    p.waitForMenu();
    EXPECT_NE(p.readFile("tlfdata").find(listLine("SECOND", "555-2222", "P")), std::string::npos);
}

TEST(TerminalKeys, EscdelaySaysHowLongALoneEscWaits) {
    Phonesel p;
    p.options().setEnv("ESCDELAY", "700");
    PtySession &s = p.start();
    s.sendKey(VTERM_KEY_ESCAPE);
    s.pump(350);
    EXPECT_TRUE(s.exitStatus().running()) << "still waiting for the rest of a sequence";
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// The notice on terminals of several sizes: the text cut into words that fit, as many rows as there are.
TEST(TerminalSize, TheNoticeNamesBothSizesAndFitsAnySize) {
    struct Case {
        int rows, cols;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {20, 60, {"phonesel needs 80x25; this terminal is 60x20"}},
        {24, 79, {"phonesel needs 80x25; this terminal is 79x24"}},
        {3, 10, {"phonesel", "needs", "80x25;"}},
        {2, 5, {"phone", "sel"}},
        {1, 1, {"p"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Phonesel p(PtyOptions{.rows = c.rows, .cols = c.cols});
        PtySession &s = p.launch();
        ASSERT_TRUE(s.waitForText(1, c.lines[0])) << s.screenDump();
        s.waitForQuiet(100);
        for (int row = 1; row <= c.rows; ++row) {
            const std::size_t line = static_cast<std::size_t>(row - 1);
            EXPECT_EQ(s.rowTextTrimmed(row), line < c.lines.size() ? c.lines[line] : "") << s.screenDump();
        }
        s.sendKey(VTERM_KEY_ESCAPE);
        EXPECT_TRUE(s.waitForExit().exitedWith(0));
    }
}

TEST(TerminalSize, KeysAreDroppedWhileTheNoticeShowsAndTheMenuComesBack) {
    Phonesel p(PtyOptions{.rows = 20, .cols = 60});
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.launch();
    ASSERT_TRUE(s.waitForScreenText("this terminal is 60x20")) << s.screenDump();
    s.sendText(DOWN);
    s.sendText("\r");
    s.sendText(F1);
    s.pump(300);
    EXPECT_TRUE(s.exitStatus().running()) << s.exitStatus().describe();
    EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000"))) << "Enter dials nothing";
    EXPECT_FALSE(s.screenContains("Location?")) << "F1 edits nothing";
    s.resize(25, 80);
    p.waitForMenu();
    EXPECT_TRUE(p.highlighted(7, 9)) << "the highlight where it was: Down was dropped too\n"
                                     << s.screenDump();
    EXPECT_FALSE(s.screenContains("Location?"));
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000")));
}

// What a shell prints after the program has ended: in the terminal's default colours, not bold.
void expectPenReset(PtySession &s, int row, int col) {
    s.feedScreen("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "Hx");
    EXPECT_EQ(s.cellText(row, col), "x");
    EXPECT_EQ(s.cellFg(row, col), -1) << "default foreground";
    EXPECT_EQ(s.cellBg(row, col), -1) << "default background";
    EXPECT_FALSE(s.cellBold(row, col));
    EXPECT_FALSE(s.cellReverse(row, col));
}

TEST(TerminalExit, EscHandsBackABlankScreenInTheTerminalsOwnColours) {
    Phonesel p;
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.start();
    p.press(VTERM_KEY_DOWN);
    const std::size_t before = s.output().size();
    s.sendKey(VTERM_KEY_ESCAPE);
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_LE(s.output().size() - before, 64u) << "the hand-back is a clear in default colours";
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(s.cellText(row, col), " ") << row << "," << col << "\n" << s.screenDump();
            ASSERT_EQ(s.cellBg(row, col), -1) << row << "," << col << "\n" << s.screenDump();
        }
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorCol(), 1);
    EXPECT_TRUE(s.cursorVisible());
    expectPenReset(s, 1, 1);
}

TEST(TerminalExit, CtrlCAtAQuestionLeavesTheScreenAndResetsTheAttributes) {
    Phonesel p;
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.start();
    s.sendFunctionKey(1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    p.type("ab\x03");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(s.rowTextTrimmed(1), "Location? ab*Break*");
    EXPECT_EQ(s.cellFg(1, 1), terminalForeground(14)) << "the cells keep their colours";
    expectPenReset(s, 5, 1);
}

// The screen as the program found it: a fatal report at start stands at the terminal's cursor, below
// the text that was there, and that text stays.
TEST(TerminalStart, AFatalReportAtStartAppearsBelowWhatWasOnTheTerminal) {
    ScratchDir dir;
    std::filesystem::create_symlink("no-such-folder/tlfdata", dir / "tlfdata"); // can never be created
    PtySession s(PtyOptions{
        .program = "/bin/sh",
        .args = {"-c", "printf 'earlier line one\\r\\nearlier line two\\r\\n'; exec \"$0\"", PHONESEL_BINARY},
        .workDir = dir.path()});
    ASSERT_TRUE(s.waitForScreenText("Hit any key to return to system")) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(1), "earlier line one") << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(2), "earlier line two");
    EXPECT_EQ(s.rowTextTrimmed(3), "") << "the report begins with a line end";
    EXPECT_NE(s.rowText(4).find(" of module QUINDAL8 at address "), std::string::npos) << s.screenDump();
    s.pump(300);
    s.sendText("k");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_EQ(s.rowTextTrimmed(1), "earlier line one") << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(2), "earlier line two");
}
} // namespace
} // namespace e2e
