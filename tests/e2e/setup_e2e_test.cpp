// F1 on the menu: the four questions on a cleared screen, the rewritten list file, the menu coming back,
// Ctrl-C at a question, repeated F1 presses, and the fatal report for a read-only list.
#include "Phonesel.h"

namespace e2e {
namespace {

// Runs the setup from F1 through its four questions, then checks three things: the screen, the
// list file and how the program ends. A test puts the list, the environment and any redirection in
// place, calls start(), and only then openSetup(), which needs a running session. The fourth
// answer triggers the save, so up to that point the list on disk must be unchanged. Each test gets
// a fixture of its own, so no list or option carries over to the next.
class Setup : public ::testing::Test {
protected:
    // Presses F1 and waits for the first question.
    PtySession &openSetup() {
        PtySession &s = p.session();
        s.sendFunctionKey(1);
        // EXPECT and not ASSERT, as a gtest ASSERT can't be used in a function that returns a
        // value; after a failure the test goes on.
        EXPECT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
        return s;
    }
    Phonesel p;
};

TEST_F(Setup, FirstUseWalkWritesTheListAndShowsTheNewLine) {
    p.start();
    PtySession &s = openSetup();
    EXPECT_EQ(s.cellFg(1, 1), terminalForeground(14)) << "yellow questions";
    EXPECT_EQ(s.cellBg(1, 1), terminalBackground(0));
    EXPECT_EQ(s.cellBg(12, 40), terminalBackground(0)) << "on a black screen";
    EXPECT_TRUE(s.cursorVisible());
    // Columns count from 1: the ten characters of "Location? " fill 1 to 10, so typing starts at
    // 11.
    EXPECT_EQ(s.cursorCol(), 11);
    p.answer("boston");
    p.answer("555-1234");
    EXPECT_EQ(s.rowTextTrimmed(2), "Phone number 555-1234");
    p.answer("t");
    p.type("\r");
    p.waitForMenu();
    // The location is stored in capitals and the answer "t" as T; the seven empty lines fill the
    // list up to eight entries.
    EXPECT_EQ(p.readFile("tlfdata"), listLine("BOSTON", "555-1234") + emptyLines(7));
    // "BOSTON:" and 23 spaces make a column of 30, the number and 20 spaces one of 28.
    EXPECT_EQ(s.rowTextTrimmed(7), "    " + VERTICAL + "   BOSTON:" + std::string(23, ' ') + "555-1234" +
                                       std::string(20, ' ') + "T      " + VERTICAL)
        << s.screenDump();
    // Four spaces, the border and three spaces come first, so the entry's text begins at column 9.
    EXPECT_TRUE(p.highlighted(7, 9));
    EXPECT_FALSE(s.cursorVisible());
}

TEST_F(Setup, AnswersShowAsTypedAndTheDialQuestionRepeats) {
    p.start();
    PtySession &s = openSetup();
    p.answer("boston");
    p.answer("555-abc");
    // An empty answer is refused here though the fourth question takes one, and quotes keep the
    // space before the t, which spoils it.
    for (const char *refused : {"tone", "TP", "", "\" t\""})
        p.answer(refused);
    p.answer("T,P");
    // Without quotes the leading space is dropped, so this is taken as P.
    p.answer(" p");
    // Compared before the last answer, while the questions are still on the screen.
    EXPECT_TRUE(screenMatches(s, "setup-redo-from-start"));
    p.answer("");
    p.waitForMenu();
    // Only the location is put in capitals; the number keeps its small letters.
    EXPECT_EQ(p.readFile("tlfdata"), listLine("BOSTON", "555-abc", "P") + emptyLines(7));
}

TEST_F(Setup, TypedAccentedLettersAreStoredInTheListsCodePage) {
    p.start();
    PtySession &s = openSetup();
    p.answer("caf\u00e9 \u00fcber");
    EXPECT_EQ(s.rowTextTrimmed(1), "Location? caf\u00e9 \u00fcber");
    for (const char *answer : {"1", "t", ""})
        p.answer(answer);
    p.waitForMenu();
    // Only the plain letters become capitals; the accented ones stay small, as bytes 82 and 81.
    // The literal is split because B and E are hex digits and would be read as part of the \x81
    // escape.
    EXPECT_EQ(p.readFile("tlfdata"), listLine("CAF\x82 \x81"
                                              "BER",
                                              "1") +
                                         emptyLines(7));
    EXPECT_NE(s.rowText(7).find("CAF\u00e9 \u00fcBER:"), std::string::npos) << s.screenDump();
}

TEST_F(Setup, BrightColoursUseBoldOnEightColourTerminals) {
    p.options().setEnv("TERM", "xterm");
    p.start();
    PtySession &s = openSetup();
    // With eight colours, bright yellow is colour 3 plus bold.
    EXPECT_EQ(s.cellFg(1, 1), 3) << s.screenDump();
    EXPECT_TRUE(s.cellBold(1, 1));
    EXPECT_EQ(s.cellBg(1, 1), 0);
}

TEST_F(Setup, CursorIsAnUnderlineAndGrowsInInsertMode) {
    p.start();
    PtySession &s = openSetup();
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    p.type("ab");
    p.press(VTERM_KEY_INS);
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    // Two letters after the prompt put the cursor at 11 + 2 = 13, and switching to insert mode
    // doesn't move it.
    EXPECT_EQ(s.cursorCol(), 13);
    p.press(VTERM_KEY_HOME); // leaves insert mode
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(s.cursorCol(), 11);
}

// The Linux console can show a block over the lower half of the cell, through its cursor-size control,
// which the emulator here does not take: its bytes are the evidence.
TEST_F(Setup, InsertModeCursorCoversTheLowerHalfOfTheCellOnTheLinuxConsole) {
    p.options().setEnv("TERM", "linux");
    p.start();
    PtySession &s = openSetup();
    // Marked before the key, so that cursor sequences sent earlier can't satisfy or spoil the
    // checks.
    const PtySession::Mark before = s.mark();
    p.press(VTERM_KEY_INS);
    const std::string answer = s.output().substr(before.outputSize);
    EXPECT_NE(answer.find("\x1b[?4c"), std::string::npos) << ::testing::PrintToString(answer);
    EXPECT_EQ(answer.find("\x1b[?8c"), std::string::npos) << "not the full block";
}

TEST_F(Setup, CtrlCAtAQuestionEndsWithoutSaving) {
    const std::string data = listLine("ALBANY", "1");
    p.writeFile("tlfdata", data);
    p.start();
    PtySession &s = openSetup();
    p.answer("x");
    p.answer("2");
    p.type("ab\x03");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // The break is shown right behind the unfinished answer, on the third question's row.
    EXPECT_EQ(s.rowTextTrimmed(3), "Tone or Pulse Dialing [T/P]? ab*Break*");
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(p.readFile("tlfdata"), data);
}

TEST_F(Setup, SecondF1DuringTheQuestionsAsksThemAgainAndTheSecondAnswersLand) {
    p.start();
    PtySession &s = openSetup();
    p.answer("first");
    // Neither press disturbs the questions under way: "111" still answers the second one. Together
    // they lead to one more round, not two.
    s.sendFunctionKey(1);
    s.sendFunctionKey(1, VTERM_MOD_SHIFT);
    p.answer("111");
    p.answer("T");
    p.answer("");
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(2), "") << "a fresh, cleared setup";
    p.answer("second");
    p.answer("222");
    p.answer("P");
    p.answer("");
    p.waitForMenu();
    // Both rounds edit the same entry, so nothing of "first" remains.
    EXPECT_EQ(p.readFile("tlfdata"), listLine("SECOND", "222", "P") + emptyLines(7));
    EXPECT_NE(s.rowText(7).find("SECOND:"), std::string::npos) << s.screenDump();
}

TEST_F(Setup, ReadOnlyListEndsWithTheFatalReportAfterOneKey) {
    REQUIRE_ROOT("make a file immutable");
    // A complete list: a short one would already fail when the start makes sure the file exists.
    const std::string data = listLine("ALBANY", "1") + emptyLines(7);
    p.writeFile("tlfdata", data);
    if (!canMakeImmutable(p.file("tlfdata"))) GTEST_SKIP() << "no immutable files here";
    // Root may write to a file whatever its permission bits say; the immutable flag stops root as
    // well.
    setImmutable(p.file("tlfdata"), true);
    p.start();
    PtySession &s = openSetup();
    for (const char *answer : {"x", "2", "t", ""})
        p.answer(answer);
    // The result is kept and asserted only after the flag is cleared, as a failed ASSERT leaves
    // the test at once and an immutable file can't be deleted.
    bool reported = s.waitForScreenText("Hit any key to return to system");
    setImmutable(p.file("tlfdata"), false);
    ASSERT_TRUE(reported) << s.screenDump();
    EXPECT_TRUE(s.screenContains("Path/File access error in line ")) << s.screenDump();
    EXPECT_TRUE(s.screenContains(" of module QUINDAL8 at address ")) << s.screenDump();
    EXPECT_TRUE(s.exitStatus().running()) << "waits for a key";
    s.pump(300);
    s.sendText("k");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_EQ(p.readFile("tlfdata"), data);
}

TEST_F(Setup, FatalReportGoesToRedirectedOutputWithoutWaiting) {
    REQUIRE_ROOT("make a file immutable");
    // A complete list: a short one would already fail when the start makes sure the file exists.
    const std::string data = listLine("ALBANY", "1") + emptyLines(7);
    p.writeFile("tlfdata", data);
    if (!canMakeImmutable(p.file("tlfdata"))) GTEST_SKIP() << "no immutable files here";
    setImmutable(p.file("tlfdata"), true);
    // Only standard output goes to the file; the questions still appear on the terminal, where
    // openSetup() looks for them.
    p.options().stdoutFile = p.file("report.txt");
    p.start();
    PtySession &s = openSetup();
    for (const char *answer : {"x", "2", "t", ""})
        p.answer(answer);
    ExitStatus status = s.waitForExit();
    setImmutable(p.file("tlfdata"), false);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    std::string report = p.readFile("report.txt");
    // 24 is the line end's two bytes plus the message's 22.
    EXPECT_EQ(report.substr(0, 24), "\r\nPath/File access error");
    EXPECT_NE(report.find(" of module QUINDAL8 at address "), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    EXPECT_EQ(report.find("Hit any key"), std::string::npos);
}
} // namespace
} // namespace e2e
