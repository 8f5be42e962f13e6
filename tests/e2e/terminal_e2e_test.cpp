// The terminal back end as the user meets it: keys sent together taken in the order typed, the notice
// of a terminal too small (and no key acting while it shows), the screen handed back at the end in the
// terminal's own colours, the screen as the program found it under a fatal report at start, and the
// signals: input read however signals are arranged, the end of input under a hang-up, and every signal
// that ends the program handing the terminal back first, also while the terminal takes no output.
#include "Phonesel.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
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

// Esc at the notice ends the program as Esc at the menu does: the screen cleared in the terminal's own
// colours, the cursor at the top left, where the shell's prompt then stands alone.
TEST(TerminalSize, EscAtTheNoticeClearsItAndLeavesTheCursorAtTheTopLeft) {
    Phonesel p(PtyOptions{.rows = 24, .cols = 80});
    PtySession &s = p.launch();
    ASSERT_TRUE(s.waitForScreenText("this terminal is 80x24")) << s.screenDump();
    s.sendKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_EQ(s.cursorRow(), 1) << s.screenDump();
    EXPECT_EQ(s.cursorCol(), 1);
    s.feedScreen("sh$ ");
    EXPECT_EQ(s.rowTextTrimmed(1), "sh$") << s.screenDump();
    for (int row = 2; row <= 24; ++row)
        EXPECT_EQ(s.rowTextTrimmed(row), "") << row << "\n" << s.screenDump();
    for (auto [row, col] : {std::pair{1, 10}, std::pair{1, 40}, std::pair{12, 40}, std::pair{24, 80}})
        EXPECT_EQ(s.cellBg(row, col), -1) << row << "," << col << " in the terminal's default background";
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

// At a question too, nothing acts while the notice shows: not even Esc, which there erases the line.
TEST(TerminalSize, KeysTypedWhileTheNoticeShowsEditNoAnswer) {
    Phonesel p;
    PtySession &s = p.start();
    s.sendText(F1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    p.type("ab");
    s.resize(20, 60);
    ASSERT_TRUE(s.waitForScreenText("this terminal is 60x20")) << s.screenDump();
    s.sendText("\x1b\x1b"
               "cd\r"); // Esc, then Alt+C, d and Enter
    s.pump(300);
    s.resize(25, 80);
    ASSERT_TRUE(s.waitForText(1, "Location? ab")) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(1), "Location? ab") << "Esc, the letters and Enter were dropped";
    EXPECT_EQ(s.rowTextTrimmed(2), "");
    for (const char *answer : {"", "1", "t", ""})
        p.answer(answer);
    p.waitForMenu();
    EXPECT_EQ(p.readFile("tlfdata"), listLine("AB", "1") + emptyLines(7));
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

// Whether the terminal is in its line mode again, as the program found it.
bool lineMode(const termios &modes) {
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ISIG) != 0;
}

TEST(TerminalSignals, EverySignalThatEndsTheProgramHandsTheTerminalBackFirst) {
    for (int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGTRAP, SIGSYS,
                       SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN + 3, SIGRTMAX}) {
        SCOPED_TRACE(std::string(strsignal(signal)));
        Phonesel p;
        PtySession &s = p.start();
        ::kill(s.pid(), signal);
        const ExitStatus status = s.waitForExit();
        EXPECT_EQ(status.kind, ExitStatus::Kind::SIGNALED) << status.describe();
        EXPECT_EQ(status.signal, signal) << status.describe();
        const std::optional<termios> modes = s.terminalModes();
        ASSERT_TRUE(modes.has_value());
        EXPECT_TRUE(lineMode(*modes)) << "the terminal is left raw";
        EXPECT_TRUE(s.cursorVisible());
    }
}

TEST(TerminalSignals, TheFileSizeSignalEndsNothing) {
    Phonesel p;
    PtySession &s = p.start();
    ::kill(s.pid(), SIGXFSZ);
    s.pump(200);
    EXPECT_TRUE(s.exitStatus().running()) << s.exitStatus().describe();
    p.press(VTERM_KEY_DOWN);
    EXPECT_TRUE(s.exitStatus().running());
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// The program on a pseudo-terminal of the test's own, for what a session cannot arrange: signals
// ignored or blocked from the start, the terminal hung up, its output stopped.
class BarePty {
public:
    struct Start {
        bool ignoreHangUp = false;
        bool blockInputSignal = false;
    };

    BarePty(const std::filesystem::path &dir, Start start) {
        winsize size{25, 80, 0, 0};
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        pid_ = ::fork();
        if (pid_ == 0) runChild(dir, start);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~BarePty() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::tcflow(slave_, TCOON);
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }
    BarePty(const BarePty &) = delete;
    BarePty &operator=(const BarePty &) = delete;

    // Reads the program's output until it holds `text`; false when it did not come in time.
    bool readUntil(std::string_view text, int timeoutMs = PtySession::DEFAULT_TIMEOUT_MS) {
        for (int waited = 0; output_.find(text) == std::string::npos; waited += 20) {
            if (waited >= timeoutMs) return false;
            pollfd readable{master_, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) continue;
            char bytes[4096];
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            if (n > 0) output_.append(bytes, static_cast<std::size_t>(n));
        }
        return true;
    }
    void send(std::string_view bytes) {
        [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }
    // The terminal goes away, as when its window is closed.
    void hangUp() {
        ::close(master_);
        master_ = -1;
    }
    // The terminal takes no more output (flow control), or takes it again.
    void stopOutput(bool stop) { ::tcflow(slave_, stop ? TCOOFF : TCOON); }
    pid_t pid() const { return pid_; }
    termios modes() const {
        termios modes{};
        ::tcgetattr(slave_, &modes);
        return modes;
    }
    // The wait status once the program has ended; nothing if it still runs after `timeoutMs`.
    std::optional<int> waitStatus(int timeoutMs = PtySession::DEFAULT_TIMEOUT_MS) {
        for (int waited = 0; !status_ && waited <= timeoutMs; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            else
                ::poll(nullptr, 0, 20);
        }
        return status_;
    }

private:
    [[noreturn]] void runChild(const std::filesystem::path &dir, Start start) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        for (int fd : {0, 1, 2})
            ::dup2(slave_, fd);
        ::close(master_);
        ::close(slave_);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (start.ignoreHangUp) std::signal(SIGHUP, SIG_IGN);
        if (start.blockInputSignal) {
            sigset_t io;
            sigemptyset(&io);
            sigaddset(&io, SIGIO);
            ::sigprocmask(SIG_BLOCK, &io, nullptr);
        }
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::execl(PHONESEL_BINARY, PHONESEL_BINARY, static_cast<char *>(nullptr));
        ::_exit(127);
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// Keys are read however the signals were arranged at the start, and the end of input (the terminal
// hung up) ends the program normally, with the list kept, even where a hang-up sends no signal.
TEST(TerminalSignals, InputIsReadAndItsEndEndsTheProgramUnderEverySignalArrangement) {
    struct Case {
        const char *name;
        BarePty::Start start;
        bool hangUp; // else Esc
    };
    const Case cases[] = {
        {"SIGIO blocked, Esc", {.blockInputSignal = true}, false},
        {"SIGHUP ignored, hang-up", {.ignoreHangUp = true}, true},
        {"both, hang-up", {.ignoreHangUp = true, .blockInputSignal = true}, true},
        {"both, Esc", {.ignoreHangUp = true, .blockInputSignal = true}, false},
    };
    // Each case on its own, so that a failed wait ends that case only.
    const auto check = [](const Case &c) {
        const std::string list = listLine("ALPHA", "1");
        ScratchDir dir;
        writeFile(dir / "tlfdata", list);
        BarePty pty(dir.path(), c.start);
        ASSERT_TRUE(pty.readUntil("Access Number Selector v1.0"));
        if (c.hangUp)
            pty.hangUp();
        else
            pty.send("\x1b");
        const std::optional<int> status = pty.waitStatus();
        ASSERT_TRUE(status.has_value()) << "still running: the input was not read or its end not seen";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
        EXPECT_EQ(readFileBytes(dir / "tlfdata"), list);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// While the terminal takes no output, a termination signal still ends the program, with the terminal
// in its line mode again.
TEST(TerminalSignals, TerminationEndsTheProgramWhileTheTerminalTakesNoOutput) {
    ScratchDir dir;
    BarePty pty(dir.path(), {});
    ASSERT_TRUE(pty.readUntil("Access Number Selector v1.0"));
    pty.stopOutput(true);
    pty.send("\x1bOB"); // a redraw that cannot be written
    ::kill(pty.pid(), SIGTERM);
    const std::optional<int> status = pty.waitStatus();
    ASSERT_TRUE(status.has_value()) << "the restore waited for the terminal without end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
    EXPECT_TRUE(lineMode(pty.modes()));
}
} // namespace
} // namespace e2e
