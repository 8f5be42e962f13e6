// Keys that arrive together, as a fast typist, a paste or a slow link sends them: each case sends its
// bytes in one write to the real program. F1 typed with Enter, the first round's save on disk before
// the second round, Esc before a byte that is no Alt key, the cursor's place (hidden on the highlighted
// item, at the model's cursor under the fatal report), the colours and rows a light terminal shows at
// the notice, the hand-over and after Ctrl-C, keys typed with Enter not reaching the service program, and F1
// typed before the first frame.
#include "Phonesel.h"

#include <csignal>

namespace e2e {
namespace {

const std::string F1 = "\x1bOP", DOWN = "\x1bOB", UP = "\x1bOA";

std::string threeEntries() {
    return listLine("ALPHA", "555-0001") + listLine("BRAVO", "555-0002") + listLine("CHARLIE", "555-0003");
}

std::string eightEntries() {
    std::string list;
    for (int i = 1; i <= 8; ++i)
        list += listLine("PLACE" + std::to_string(i), "555-000" + std::to_string(i));
    return list;
}

// A stand-in for the service program that only notes that it ran.
void useNotingProgram(Phonesel &p, const std::string &script = "#!/bin/sh\necho ran > ran.txt\n") {
    std::filesystem::create_directory(p.file("bin"));
    p.writeFile("bin/prodigy", script);
    std::filesystem::permissions(p.file("bin/prodigy"), std::filesystem::perms::owner_all);
    p.options().setEnv("PATH", p.file("bin").string() + ":/usr/bin:/bin");
    p.options().unsetEnv("COMSPEC");
}

// Waits for a fresh round of the questions: the first question alone on a cleared screen.
bool waitForFreshRound(PtySession &s) {
    return s.waitFor([](const PtySession &x) {
        return x.rowTextTrimmed(1) == "Location?" && x.rowTextTrimmed(2).empty() &&
               x.rowTextTrimmed(4).empty();
    });
}

// F1 typed together with Enter runs the setup on the highlighted entry: at the menu in place of the
// launch, at the last answer once more on the same entry. Entry 1 is never touched.
TEST(KeysTogether, F1TypedWithEnterRunsTheSetupOnTheHighlightedEntry) {
    struct Case {
        const char *name;
        std::vector<std::string> answersBefore; // a first round's answers but the last, if any
    };
    const Case cases[] = {
        {"Enter at the menu", {}},
        {"Enter of the last answer", {"first", "555-1111", "t"}},
    };
    // Each case on its own, so that a failed wait ends that case only.
    const auto check = [](const Case &c) {
        Phonesel p;
        useNotingProgram(p);
        p.writeFile("tlfdata", threeEntries());
        PtySession &s = p.start();
        p.type(DOWN + DOWN);
        if (!c.answersBefore.empty()) {
            s.sendText(F1);
            ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
            for (const std::string &answer : c.answersBefore)
                p.answer(answer);
        }
        s.sendText("\r" + F1);
        ASSERT_TRUE(waitForFreshRound(s)) << s.screenDump();
        for (const char *answer : {"delta", "555-4444", "p", ""})
            p.answer(answer);
        p.waitForMenu();
        EXPECT_TRUE(s.exitStatus().running()) << s.exitStatus().describe();
        EXPECT_EQ(p.readFile("tlfdata"), listLine("ALPHA", "555-0001") + listLine("BRAVO", "555-0002") +
                                             listLine("DELTA", "555-4444", "P") + emptyLines(5))
            << "entry 3 edited, entry 1 kept";
        EXPECT_FALSE(std::filesystem::exists(p.file("ran.txt"))) << "the service program never started";
        EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000")));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// F1 during the questions asks them again once the answers are saved: the first round is on disk
// before the second round asks, so ending the program then keeps it.
TEST(KeysTogether, FirstRoundIsOnDiskBeforeTheSecondRoundAsks) {
    const auto check = [](int signal) {
        Phonesel p;
        p.writeFile("tlfdata", threeEntries());
        PtySession &s = p.start();
        s.sendText(F1);
        ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
        // The second round's first answer, typed ahead, shows that the second round is asking.
        s.sendText("first\r" + F1 + "555-1111\rt\r\rsec");
        ASSERT_TRUE(s.waitFor([](const PtySession &x) {
            return x.rowTextTrimmed(1) == "Location? sec" && x.rowTextTrimmed(2).empty();
        })) << s.screenDump();
        ::kill(s.pid(), signal);
        s.waitForExit();
        EXPECT_EQ(p.readFile("tlfdata"), listLine("FIRST", "555-1111") + listLine("BRAVO", "555-0002") +
                                             listLine("CHARLIE", "555-0003") + emptyLines(5));
    };
    for (int signal : {SIGKILL, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        check(signal);
    }
}

// Esc followed at once by a byte that makes no Alt key is Esc, then that key; Alt with a letter stays.
TEST(KeysTogether, EscBeforeAByteThatIsNoAltKeyIsEscThenTheKey) {
    struct Case {
        const char *name;
        std::string bytes;
        bool ends; // Esc ends the program at the menu
    };
    const Case cases[] = {
        {"Esc Enter", "\x1b\r", true},
        {"Esc Space", "\x1b ", true},
        {"Esc full stop", "\x1b.", true},
        {"Esc Backspace", "\x1b\x7f", true},
        {"Alt+B is no Esc",
         "\x1b"
         "b",
         false},
        {"Alt+1 is no Esc",
         "\x1b"
         "1",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Phonesel p;
        useNotingProgram(p);
        p.writeFile("tlfdata", threeEntries());
        PtySession &s = p.start();
        s.sendText(c.bytes);
        const ExitStatus status = s.waitForExit(c.ends ? PtySession::DEFAULT_TIMEOUT_MS : 500);
        if (c.ends) {
            EXPECT_TRUE(status.exitedWith(0)) << status.describe() << "\n" << s.screenDump();
        } else {
            EXPECT_TRUE(status.running()) << status.describe();
            EXPECT_TRUE(p.highlighted(7, 9)) << s.screenDump();
        }
        EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000"))) << "nothing was launched";
    }
}

TEST(KeysTogether, EscAndABlankAtAQuestionEraseTheLineAndEnterTheBlank) {
    Phonesel p;
    PtySession &s = p.start();
    s.sendText(F1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    s.sendText("abc\x1b xyz\r");
    ASSERT_TRUE(s.waitForText(2, "Phone number ")) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(1), "Location?  xyz");
    for (const char *answer : {"1", "t", ""})
        p.answer(answer);
    p.waitForMenu();
    EXPECT_EQ(p.readFile("tlfdata"), listLine("XYZ", "1") + emptyLines(7));
}

// After every redraw the hidden cursor rests at the first column of the highlighted item.
TEST(KeysTogether, TheHiddenCursorRestsOnTheHighlightedItem) {
    struct Case {
        const char *name;
        std::string bytes;
        int row;
    };
    const Case cases[] = {
        {"the first frame", "", 7}, {"Down", DOWN, 8},     {"Down Down Down", DOWN + DOWN + DOWN, 11},
        {"Up from there", UP, 10},  {"a letter", "p", 14}, {"Down from entry 8", DOWN, 7},
    };
    Phonesel p;
    p.writeFile("tlfdata", eightEntries());
    PtySession &s = p.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.sendText(c.bytes);
        EXPECT_TRUE(s.waitFor([&](const PtySession &x) {
            return x.cursorRow() == c.row && x.cursorCol() == 9;
        })) << "cursor at "
            << s.cursorRow() << "," << s.cursorCol() << "\n"
            << s.screenDump();
        EXPECT_TRUE(p.highlighted(c.row, 9)) << s.screenDump();
        EXPECT_FALSE(s.cursorVisible());
    }
}

// The fatal report starts where the console's cursor stands: the line end of the last answer has
// moved it to row 5, and the report's own line end leaves that row blank.
TEST(KeysTogether, TheFatalReportStartsAtTheConsolesCursor) {
    const std::string data = listLine("ALBANY", "1") + emptyLines(7);
    Phonesel p;
    p.writeFile("tlfdata", data);
    if (!canMakeImmutable(p.file("tlfdata"))) GTEST_SKIP() << "no immutable files here";
    setImmutable(p.file("tlfdata"), true);
    PtySession &s = p.start();
    s.sendText(F1);
    EXPECT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    s.sendText("x\r2\rt\r\r");
    const bool reported = s.waitForScreenText("Hit any key to return to system");
    setImmutable(p.file("tlfdata"), false);
    ASSERT_TRUE(reported) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(4), "800 number prefix?") << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(5), "") << s.screenDump();
    EXPECT_EQ(s.rowText(6).rfind("Path/File access error in line ", 0), 0u) << s.screenDump();
    s.pump(300);
    s.sendText("k");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// On a terminal whose default theme is light, every screen stays readable: the notice in light grey
// on black, the service program on the terminal's own colours.
TEST(KeysTogether, TheSizeNoticeIsLightGreyOnBlack) {
    Phonesel p(PtyOptions{.rows = 24, .cols = 80});
    PtySession &s = p.launch();
    ASSERT_TRUE(s.waitForScreenText("this terminal is 80x24")) << s.screenDump();
    for (int col : {1, 9, 40}) {
        EXPECT_EQ(s.cellFg(1, col), terminalForeground(7)) << col << "\n" << s.screenDump();
        EXPECT_EQ(s.cellBg(1, col), terminalBackground(0)) << col;
    }
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

TEST(KeysTogether, EnterHandsTheTerminalOverInItsOwnColours) {
    Phonesel p;
    useNotingProgram(p, "#!/bin/sh\necho service program running\n");
    p.writeFile("tlfdata", threeEntries());
    PtySession &s = p.start();
    s.sendText(DOWN + "\r");
    ASSERT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(1), "service program running") << s.screenDump();
    for (auto [row, col] :
         {std::pair{1, 1}, std::pair{1, 30}, std::pair{8, 9}, std::pair{12, 40}, std::pair{25, 80}})
        EXPECT_EQ(s.cellBg(row, col), -1) << row << "," << col << " in the terminal's default background\n"
                                          << s.screenDump();
}

// Ctrl-C at a question: "*Break*" ends the line, and what the shell writes next starts on the next row.
TEST(KeysTogether, AfterCtrlCAtAQuestionTheShellStartsOnTheNextRow) {
    Phonesel p;
    p.writeFile("tlfdata", threeEntries());
    PtySession &s = p.start();
    s.sendText(F1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    s.sendText("x\rab\x03");
    ASSERT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    s.feedScreen("sh$ ");
    EXPECT_EQ(s.rowTextTrimmed(1), "Location? x") << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(2), "Phone number ab*Break*");
    EXPECT_EQ(s.rowTextTrimmed(3), "sh$");
    EXPECT_EQ(p.readFile("tlfdata"), threeEntries());
}

// Keys typed while the program starts, before its first frame: F1 among them is an ordinary key that
// only redraws; the keys around it act. Once the menu has been shown, F1 edits.
TEST(KeysTogether, FOneTypedBeforeTheFirstFrameOnlyRedraws) {
    for (const std::string &typedAhead : {F1, DOWN + F1, F1 + DOWN}) {
        SCOPED_TRACE(::testing::PrintToString(typedAhead));
        Phonesel p;
        p.writeFile("tlfdata", threeEntries());
        // The keys are typed while the shell still starts the program.
        p.options().program = "/bin/sh";
        p.options().args = {"-c", std::string("sleep 0.3; exec ") + PHONESEL_BINARY};
        PtySession &s = p.launch();
        s.sendText(typedAhead);
        p.waitForMenu();
        s.waitForQuiet(200);
        EXPECT_FALSE(s.screenContains("Location?")) << s.screenDump();
        EXPECT_TRUE(p.highlighted(typedAhead == F1 ? 7 : 8, 9)) << s.screenDump();
        s.sendText(F1);
        EXPECT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
        s.sendText("\x03");
        EXPECT_TRUE(s.waitForExit().exitedWith(0));
        EXPECT_EQ(p.readFile("tlfdata"), threeEntries());
    }
}

// Keys typed in the same moment as Enter are not passed on: the service program reads only what is
// typed once it runs, and a Ctrl-C among them signals no one.
TEST(KeysTogether, KeysTypedWithEnterAreNotPassedOn) {
    Phonesel p;
    useNotingProgram(p, "#!/bin/bash\nprintf ready\nread -r -t 5 line\nprintf '%s' \"$line\" > got.txt\n");
    p.writeFile("tlfdata", threeEntries());
    PtySession &s = p.start();
    s.sendText("\rabc\x03d\x04e\r");
    ASSERT_TRUE(s.waitForScreenText("ready")) << s.screenDump();
    s.sendText("typed later\r");
    ASSERT_TRUE(s.waitForExit(8000).exitedWith(0)) << s.screenDump();
    EXPECT_EQ(p.readFile("got.txt"), "typed later");
}
} // namespace
} // namespace e2e
