// Self-test of the pty harness against ordinary shell commands, so a failing
// end-to-end test can be trusted to point at the program rather than the harness.
#include "PtySession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

namespace {

// Session running a shell command line.
PtyOptions shell(std::string command) {
    // With `-c` the whole line is one argument, so the shell itself handles its quotes, pipes and
    // redirections.
    return PtyOptions{.program = "/bin/sh", .args = {"-c", std::move(command)}};
}

// Hex bytes of od output with the spacing removed: " 1b 4f 41\n" -> "1b4f41".
std::string compactHex(std::string od) {
    std::erase_if(od, [](char c) { return c == ' ' || c == '\n'; });
    return od;
}

// True if the process is gone (or only a zombie waiting for someone else to reap it).
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // A stat file that cannot be opened is taken to mean that no process has this pid any more.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search is
    // for the last one. In "123 (sh) Z 1" it is at index 7 and the state letter at 9.
    auto close = line.rfind(')');
    // An empty or cut-off line counts as still running, so a caller that polls simply looks again.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(PtyHarness, ReadsTextColoursAndCursor) {
    // The raw string leaves `\033` for the shell's printf to turn into ESC. The cursor move is the
    // last thing printed, so once the cursor is at 5,10 the coloured text has been handled too.
    // `read x` then holds the child while the cells are checked.
    PtySession s(shell(R"(printf '\033[31;44mAB\033[0mC\033[5;10H'; read x)"));
    ASSERT_TRUE(s.waitFor([](const PtySession &p) { return p.cursorRow() == 5 && p.cursorCol() == 10; }))
        << s.screenDump();
    EXPECT_EQ(s.cellText(1, 1), "A");
    EXPECT_EQ(s.cellText(1, 2), "B");
    EXPECT_EQ(s.cellFg(1, 1), 1);
    EXPECT_EQ(s.cellBg(1, 2), 4);
    // -1 stands for the terminal's default colour, which is what SGR 0 goes back to before the C.
    EXPECT_EQ(s.cellFg(1, 3), -1);
    EXPECT_EQ(s.cellBg(1, 3), -1);
    EXPECT_EQ(s.cellText(1, 4), " ");
    // rowText keeps the blanks up to the full width, while rowTextTrimmed drops them.
    EXPECT_EQ(s.rowText(1).size(), 80u);
    EXPECT_EQ(s.rowTextTrimmed(1), "ABC");
    EXPECT_EQ(s.rowTextTrimmed(25), "");
}

TEST(PtyHarness, DecodesAttributesPerCell) {
    struct Case {
        const char *sgr;
        int fg, bg;
        bool bold, blink, reverse;
    };
    // Colours are palette indexes: 31 gives 1, and the bright range starts at 8, so 97 gives 97 -
    // 90 + 8 = 15 and 104 gives 104 - 100 + 8 = 12. Reverse is reported as a flag of its own, with
    // the two colours left unswapped.
    const Case cases[] = {
        {"0", -1, -1, false, false, false},
        {"37;40", 7, 0, false, false, false},
        {"1;33", 3, -1, true, false, false},
        {"5;32;41", 2, 1, false, true, false},
        {"7", -1, -1, false, false, true},
        {"97;104", 15, 12, false, false, false},
        {"38;5;9;48;5;6", 9, 6, false, false, false},
    };
    // Each case draws one X on its own row and resets the attributes, so that none carries over
    // into the next case.
    std::string script = "printf '";
    for (const Case &c : cases)
        script += std::string("\\033[") + c.sgr + "mX\\033[0m\\r\\n";
    script += "END'; read x";

    PtySession s(shell(script));
    // END lands on the row below the last case, here row 8, so seeing it means that every X before
    // it has been drawn.
    ASSERT_TRUE(s.waitForText(std::size(cases) + 1, "END")) << s.screenDump();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(std::string("SGR ") + c.sgr);
        EXPECT_EQ(s.cellText(row, 1), "X");
        EXPECT_EQ(s.cellFg(row, 1), c.fg);
        EXPECT_EQ(s.cellBg(row, 1), c.bg);
        EXPECT_EQ(s.cellBold(row, 1), c.bold);
        EXPECT_EQ(s.cellBlink(row, 1), c.blink);
        EXPECT_EQ(s.cellReverse(row, 1), c.reverse);
    }
}

TEST(PtyHarness, DecodesUtf8AndLineDrawing) {
    // The eight bytes, in octal, are UTF-8 for three characters, and each must fill exactly one
    // cell: E2 95 94, E2 95 90 and C3 A9.
    PtySession s(shell(R"(printf '\342\225\224\342\225\220\303\251\r\n'; read x)"));
    ASSERT_TRUE(s.waitForText(1, "╔═é")) << s.screenDump();
    EXPECT_EQ(s.cellText(1, 2), "═");
    EXPECT_EQ(s.cellText(1, 3), "é");
}

TEST(PtyHarness, TracksCursorStateAltScreenAndBell) {
    // The script stops at each `read`, so the state set by the first printf can be checked before
    // the second one undoes it. It enters the alternate screen, hides the cursor, picks a steady
    // underline cursor and rings twice.
    PtySession s(shell(
        R"(printf '\033[?1049h\033[?25l\033[4 q\a\aHIDDEN'; read x; printf '\033[?25h\033[?1049lBACK'; read x)"));
    ASSERT_TRUE(s.waitForText(1, "HIDDEN")) << s.screenDump();
    EXPECT_TRUE(s.altScreen());
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_FALSE(s.cursorBlink());
    EXPECT_EQ(s.bellCount(), 2);

    // The terminal turns the CR into the newline that `read` waits for.
    s.sendText("\r");
    ASSERT_TRUE(s.waitForScreenText("BACK")) << s.screenDump();
    EXPECT_FALSE(s.altScreen());
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_FALSE(s.screenContains("HIDDEN")) << "the main screen shows through again";
    s.sendText("\r");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// Keys go through the emulator's keyboard encoder, so the bytes follow the cursor-key mode the child set.
TEST(PtyHarness, EncodesKeysInTheModeTheChildSelected) {
    struct Case {
        const char *name;
        const char *modeSequence;
        std::function<void(PtySession &)> press;
        const char *expectedHex;
    };
    // Application mode sends ESC O A for Up and normal mode ESC [ A. F5 is ESC [ 1 5 ~ even with
    // application mode set, and U+00E9 goes out as its two UTF-8 bytes.
    const Case cases[] = {
        {"up, application mode", R"(\033[?1h)", [](PtySession &s) { s.sendKey(VTERM_KEY_UP); }, "1b4f41"},
        {"up, normal mode", R"(\033[?1l)", [](PtySession &s) { s.sendKey(VTERM_KEY_UP); }, "1b5b41"},
        {"F1", R"(\033[?1h)", [](PtySession &s) { s.sendFunctionKey(1); }, "1b4f50"},
        {"F5", R"(\033[?1h)", [](PtySession &s) { s.sendFunctionKey(5); }, "1b5b31357e"},
        {"ctrl-a", "", [](PtySession &s) { s.sendChar('a', VTERM_MOD_CTRL); }, "01"},
        {"e-acute", "", [](PtySession &s) { s.sendChar(0xE9); }, "c3a9"},
        {"enter", "", [](PtySession &s) { s.sendKey(VTERM_KEY_ENTER); }, "0d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Two hex digits make one byte, so "1b4f41" gives 3. `head` stops after that many and lets
        // the child exit; with fewer bytes it would go on reading and the wait for the exit would
        // fail.
        size_t count = std::string(c.expectedHex).size() / 2;
        // Raw mode passes single bytes on without waiting for a line end and keeps Enter as 0d
        // instead of 0a. READY is printed after the mode is set, so no key is pressed too early.
        PtyOptions options = shell("stty raw -echo; printf '" + std::string(c.modeSequence) +
                                   "READY'; head -c " + std::to_string(count) + " | od -An -tx1 > keys");
        options.workDir = dir.path();
        PtySession s(options);
        ASSERT_TRUE(s.waitForText(1, "READY")) << s.screenDump();
        c.press(s);
        ASSERT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
        EXPECT_EQ(compactHex(readFileBytes(dir / "keys")), c.expectedHex);
    }
}

TEST(PtyHarness, ReportsHowTheChildEnded) {
    struct Case {
        const char *command;
        ExitStatus::Kind kind;
        int code, signal;
    };
    // `$$` is the shell's own pid, so the last command kills the child itself. A signalled child
    // has code -1, and one that exited has signal 0.
    const Case cases[] = {
        {"exit 0", ExitStatus::Kind::EXITED, 0, 0},
        {"exit 3", ExitStatus::Kind::EXITED, 3, 0},
        {"kill -SEGV $$", ExitStatus::Kind::SIGNALED, -1, SIGSEGV},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        PtySession s(shell(c.command));
        ExitStatus status = s.waitForExit();
        EXPECT_EQ(status.kind, c.kind) << status.describe();
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.signal, c.signal);
    }
}

TEST(PtyHarness, KeepsTheFinalOutputOfAnExitingChild) {
    // Nothing holds this child open, so it may be gone before its output has been read. Both rows
    // must still be on the screen when waitForExit returns.
    PtySession s(shell("printf 'line one\\r\\n'; printf 'last words'; exit 5"));
    EXPECT_TRUE(s.waitForExit().exitedWith(5));
    EXPECT_EQ(s.rowTextTrimmed(1), "line one");
    EXPECT_EQ(s.rowTextTrimmed(2), "last words");
}

TEST(PtyHarness, WaitForExitTimesOutOnARunningChild) {
    PtySession s(shell("read x"));
    // Running out of time is reported as a status that is still running, not as an error, and the
    // session stays usable for the next wait.
    EXPECT_TRUE(s.waitForExit(100).running());
    EXPECT_FALSE(s.waitForText(1, "never", 100));
}

// The answer to what was sent after a mark: output after it, then a quiet spell, and the screen
// condition when one is given; a screen that already held before the mark is no answer.
TEST(PtyHarness, WaitsForTheAnswerAfterAMark) {
    // Echo is turned off because an echoed "x" would itself be output after the mark and could
    // pass for the answer.
    PtySession s(shell("stty -echo; echo ready; read x; printf first; sleep 0.2; printf ' second'; read y"));
    ASSERT_TRUE(s.waitForText(1, "ready")) << s.screenDump();
    auto ready = [](const PtySession &p) { return p.screenContains("ready"); };
    EXPECT_FALSE(s.waitForRedrawAfter(s.mark(), ready, 200)) << "nothing was sent, so nothing answers";
    // The mark is taken before the line is sent; taken afterwards, it could already lie behind
    // part of the answer.
    const PtySession::Mark beforeLine = s.mark();
    s.sendText("x\r");
    EXPECT_TRUE(s.waitForRedrawAfter(beforeLine)) << s.screenDump();
    // The same mark serves again: output has come since, but the condition holds the wait through
    // the 0.2 second pause until "second" is there.
    EXPECT_TRUE(s.waitForRedrawAfter(beforeLine, [](const PtySession &p) {
        return p.screenContains("second");
    })) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(2), "first second");
}

TEST(PtyHarness, GivesTheChildAControllingTerminalWithRedirectedStdio) {
    ScratchDir dir;
    // Standard output goes to the file, yet `/dev/tty` must still reach the pty. With input from
    // null, `read` meets the end of file at once and returns 1, hence "read=1".
    PtySession s({.program = "/bin/sh",
                  .args = {"-c", "echo to-file; printf to-tty > /dev/tty; read x; echo read=$?"},
                  .stdoutFile = dir / "out",
                  .stdinFromNull = true});
    ASSERT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(1), "to-tty");
    EXPECT_EQ(readFileBytes(dir / "out"), "to-file\nread=1\n");
}

TEST(PtyHarness, ReportsThePtySize) {
    // `stty size` asks the terminal itself and prints rows before columns.
    PtySession s({.program = "/bin/sh", .args = {"-c", "stty size; read x"}, .rows = 30, .cols = 100});
    ASSERT_TRUE(s.waitForText(1, "30 100")) << s.screenDump();
    EXPECT_EQ(s.rowText(1).size(), 100u);
}

TEST(PtyHarness, BuildsTheChildEnvironmentAndDirectory) {
    ScratchDir dir;
    // `${LC_ALL-none}` gives "none" only for an unset variable; one that is set but empty would
    // print as nothing.
    writeFile(dir / "greet", "#!/bin/sh\necho \"$TERM|$LANG|${LC_ALL-none}|${COMSPEC-none}|$EXTRA|$PWD\"\n");
    std::filesystem::permissions(dir / "greet", std::filesystem::perms::owner_all);
    const char *inherited = std::getenv("LC_ALL");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    std::optional<std::string> savedLcAll = inherited ? std::optional<std::string>(inherited) : std::nullopt;
    // LC_ALL is set in the test's own environment, so the "none" expected below shows that the
    // child does not inherit it.
    setenv("LC_ALL", "C", 1);
    PtyOptions options{.program = "greet", .workDir = dir.path(), .stdoutFile = dir / "out"};
    // "greet" has no slash and is found through the PATH given here. COMSPEC is set and then
    // unset, and the later call must win.
    options.setEnv("PATH", dir.path().string() + ":/usr/bin:/bin")
        .setEnv("COMSPEC", "C:\\COMMAND.COM")
        .unsetEnv("COMSPEC")
        .setEnv("EXTRA", "yes");
    PtySession s(options);
    // The variable is put back before the first ASSERT, which would leave the test early on a
    // failure.
    if (savedLcAll)
        setenv("LC_ALL", savedLcAll->c_str(), 1);
    else
        unsetenv("LC_ALL");
    ASSERT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    // The shell reports its folder with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(readFileBytes(dir / "out"), "xterm-256color|C.UTF-8|none|none|yes|" +
                                              std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(PtyHarness, ThrowsWhenTheChildCannotStart) {
    ScratchDir dir;
    // Each failure must come out of the constructor as an exception, not as a session whose child
    // ends at once. In the next two cases the program exists, so only the folder or the output
    // file can be the cause.
    EXPECT_THROW(PtySession({.program = (dir / "missing").string()}), std::system_error);
    EXPECT_THROW(PtySession({.program = "/bin/true", .workDir = dir / "no-such-dir"}), std::system_error);
    EXPECT_THROW(PtySession({.program = "/bin/true", .stdoutFile = dir / "no-such-dir" / "out"}),
                 std::system_error);
}

TEST(PtyHarness, DestructorKillsTheWholeProcessGroup) {
    ScratchDir dir;
    pid_t shellPid = 0;
    std::string sleeper;
    {
        // The sleeper inherits the ignored TERM, so a plain TERM would end neither process. Its
        // pid is written before "started" appears, so the file is complete when it is read.
        PtySession s(shell("trap '' TERM; sleep 1000 & echo $! > " + (dir / "pid").string() +
                           "; printf started; wait"));
        ASSERT_TRUE(s.waitForText(1, "started")) << s.screenDump();
        shellPid = s.pid();
        sleeper = readFileBytes(dir / "pid");
    }
    EXPECT_TRUE(processGone(shellPid));
    // The grandchild got its SIGKILL but may take a moment to die; it is not ours to reap.
    pid_t sleeperPid = std::stoi(sleeper);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!processGone(sleeperPid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(processGone(sleeperPid));
}

TEST(PtyHarness, LeaksNoDescriptorsIntoTheChildOrTheTest) {
    auto openFds = [] {
        // The count includes the descriptor that this listing opens, but it does so both times, so
        // the comparison still holds.
        auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(entries), end(entries));
    };
    {
        // Warm up first: a sanitizer run opens files of its own the first time it needs them.
        PtySession warmUp(shell("exit 0"));
        warmUp.waitForExit();
        EXPECT_THROW(PtySession({.program = "/no/such/program"}), std::system_error);
    }
    auto before = openFds();
    {
        // A second session stays open meanwhile, so its pty would show up in the list if the next
        // child inherited it.
        PtySession other(shell("read x"));
        // `$$` is the shell and not `ls`, so the descriptor that `ls` opens to read the folder is
        // not listed.
        PtySession s(shell("ls /proc/$$/fd | tr '\\n' ' '; read x"));
        ASSERT_TRUE(s.waitForText(1, "0 1 2 ")) << s.screenDump();
        EXPECT_EQ(s.rowTextTrimmed(1), "0 1 2") << "only the pty is open in the child";
        EXPECT_THROW(PtySession({.program = "/no/such/program"}), std::system_error);
    }
    EXPECT_EQ(openFds(), before);
}

TEST(PtyHarness, TempDirIsRemovedWithItsContents) {
    std::filesystem::path kept;
    {
        ScratchDir dir;
        kept = dir.path();
        // The length is given because the string would otherwise end at the NUL; all 3 bytes must
        // survive the round trip.
        writeFile(dir / "file", std::string("a\0b", 3));
        EXPECT_EQ(readFileBytes(dir / "file"), std::string("a\0b", 3));
        EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    // Reading a missing file must throw, so that it cannot be mistaken for an empty one.
    EXPECT_THROW(readFileBytes(kept / "file"), std::runtime_error);
}

} // namespace
