// The terminal's modes around the program's end, on a pseudo-terminal of the test's own: once the
// terminal is handed back for good, the keyboard signals are ignored, so keys typed in the last moments
// of the end (the terminal is back in line mode) cannot end the process by a signal.
#include "terminal/TerminalModes.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

void (*handlerOf(int number))(int) {
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

TEST(TerminalModes, TheHandBackForGoodIgnoresTheKeyboardSignalsAndRestoresTheModes) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios saved{};
    ASSERT_EQ(::tcgetattr(slave, &saved), 0);
    std::string error;
    ASSERT_TRUE(TerminalModes::take(slave, saved, {"", "", ""}, error)) << error;
    termios raw{};
    ::tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & ISIG, 0u) << "raw mode: keys are no signals";
    EXPECT_NE(handlerOf(SIGINT), SIG_IGN) << "while the program runs, an outside SIGINT ends it";

    TerminalModes::handBack();
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_NE(after.c_lflag & ISIG, 0u) << "the line mode is back";
    for (int number : {SIGINT, SIGQUIT, SIGTSTP})
        EXPECT_EQ(handlerOf(number), SIG_IGN) << "signal " << number;
    TerminalModes::release();
    for (int number : {SIGINT, SIGQUIT, SIGTSTP})
        EXPECT_EQ(handlerOf(number), SIG_IGN) << "signal " << number << " after the release";
    ::close(slave);
    ::close(master);
}
} // namespace
