// The terminal's modes around the program's end, on a pseudo-terminal of the test's own: once the
// terminal is handed back for good, the keyboard signals are ignored, so keys typed in the last moments
// of the end (the terminal is back in line mode) cannot end the process by a signal.
#include "terminal/TerminalModes.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void (*handlerOf(int number))(int) {
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

// A pseudo-terminal of the test's own, closed at the end.
struct Pty {
    int master = -1, slave = -1;
    Pty() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
};

// The program takes the pseudo-terminal as its terminal.
void takeOn(const Pty &pty) {
    termios saved{};
    ASSERT_EQ(::tcgetattr(pty.slave, &saved), 0);
    std::string error;
    ASSERT_TRUE(TerminalModes::take(pty.slave, saved, {"", "", ""}, error)) << error;
}

TEST(TerminalModes, TheHandBackForGoodIgnoresTheKeyboardSignalsAndRestoresTheModes) {
    const Pty pty;
    ASSERT_NO_FATAL_FAILURE(takeOn(pty));
    termios raw{};
    ::tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & ISIG, 0u) << "raw mode: keys are no signals";
    EXPECT_NE(handlerOf(SIGINT), SIG_IGN) << "while the program runs, an outside SIGINT ends it";

    TerminalModes::handBack();
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_NE(after.c_lflag & ISIG, 0u) << "the line mode is back";
    for (int number : {SIGINT, SIGQUIT, SIGTSTP})
        EXPECT_EQ(handlerOf(number), SIG_IGN) << "signal " << number;
    TerminalModes::release();
    for (int number : {SIGINT, SIGQUIT, SIGTSTP})
        EXPECT_EQ(handlerOf(number), SIG_IGN) << "signal " << number << " after the release";
}

void noteSignal(int) {}

// Sets a default or ignoring action as an exec leaves it, with no flags and an empty mask: by the
// system call itself, since the C library's sigaction adds a flag of its own to every action it sets.
// The handler comes first in the kernel's action and the rest is zero, whatever its layout.
void setAsAnExecLeavesIt(int number, void (*handler)(int)) {
    struct {
        void (*handler)(int);
        unsigned long rest[3];
    } action{handler, {}};
    ASSERT_EQ(::syscall(SYS_rt_sigaction, number, &action, nullptr, sizeof(unsigned long)), 0);
}

// The release puts back every action found at the take as it was: the plain default and ignoring ones
// that an exec leaves, and actions of the process's own, with flags and a mask.
TEST(TerminalModes, TheReleasePutsBackEveryActionFoundAtTheTake) {
    struct Case {
        int number;
        void (*handler)(int);
        int flags;
        int masked; // a signal in the action's mask, 0 for none
    };
    const Case cases[] = {
        {SIGUSR1, SIG_DFL, 0, 0},
        {SIGHUP, SIG_IGN, 0, 0},
        {SIGUSR2, noteSignal, SA_RESTART, SIGINT},
        {SIGALRM, noteSignal, 0, 0},
        {SIGPIPE, SIG_IGN, 0, SIGTERM},
        {SIGRTMIN + 3, noteSignal, SA_NODEFER, SIGRTMAX},
        {SIGWINCH, SIG_IGN, 0, 0},
    };
    for (const Case &c : cases) {
        if ((c.handler == SIG_DFL || c.handler == SIG_IGN) && c.flags == 0 && c.masked == 0) {
            ASSERT_NO_FATAL_FAILURE(setAsAnExecLeavesIt(c.number, c.handler));
            continue;
        }
        struct sigaction action {};
        action.sa_handler = c.handler;
        action.sa_flags = c.flags;
        sigemptyset(&action.sa_mask);
        if (c.masked != 0) sigaddset(&action.sa_mask, c.masked);
        ASSERT_EQ(::sigaction(c.number, &action, nullptr), 0);
    }
    const Pty pty;
    ASSERT_NO_FATAL_FAILURE(takeOn(pty));
    EXPECT_NE(handlerOf(SIGUSR1), SIG_DFL) << "taken: the program's handler";
    TerminalModes::release();
    for (const Case &c : cases) {
        struct sigaction after {};
        ::sigaction(c.number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, c.handler) << "signal " << c.number;
        EXPECT_EQ(after.sa_flags & (SA_RESTART | SA_NODEFER | SA_RESETHAND), c.flags)
            << "signal " << c.number;
        for (int other : {SIGINT, SIGTERM, SIGRTMAX})
            EXPECT_EQ(sigismember(&after.sa_mask, other) == 1, other == c.masked)
                << "signal " << c.number << ", " << other << " in the mask";
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        ::sigaction(c.number, &plain, nullptr);
    }
}
} // namespace
