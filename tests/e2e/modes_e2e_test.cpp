// The terminal's modes and cursor around a stop and an end: raw mode taken again when the program
// continues, whatever a shell set while it was stopped, and the user's own cursor shape given back
// after Ctrl-C or a signal at a question.
#include "Phonesel.h"

#include <csignal>
#include <fstream>

namespace e2e {
namespace {

// Whether the process is stopped, from its state in /proc.
bool isStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// The line mode a shell puts back: lines with echo, signals from keys, CR read as a line end, flow
// control and output processing.
termios lineMode(termios modes) {
    modes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    modes.c_iflag |= ICRNL | IXON;
    modes.c_oflag |= OPOST;
    return modes;
}

TEST(RawMode, IsTakenAgainOnContinuingWhateverTheShellSetWhileStopped) {
    Phonesel p;
    p.writeFile("tlfdata", listLine("BOSTON", "555-1234") + listLine("ALBANY", "555-9876"));
    PtySession &s = p.start();
    ::kill(s.pid(), SIGSTOP);
    ASSERT_TRUE(s.waitFor([](const PtySession &x) { return isStopped(x.pid()); })) << "not stopped";
    std::optional<termios> modes = s.terminalModes();
    ASSERT_TRUE(modes.has_value());
    ASSERT_TRUE(s.setTerminalModes(lineMode(*modes)));
    const PtySession::Mark beforeContinue = s.mark();
    ::kill(s.pid(), SIGCONT);
    ASSERT_TRUE(s.waitForRedrawAfter(beforeContinue)) << "the repaint after continuing\n" << s.screenDump();
    modes = s.terminalModes();
    ASSERT_TRUE(modes.has_value());
    struct Flag {
        const char *name;
        tcflag_t set;
        tcflag_t flag;
    };
    for (const Flag &f : {Flag{"icanon", modes->c_lflag, ICANON}, Flag{"echo", modes->c_lflag, ECHO},
                          Flag{"isig", modes->c_lflag, ISIG}, Flag{"iexten", modes->c_lflag, IEXTEN},
                          Flag{"icrnl", modes->c_iflag, ICRNL}, Flag{"ixon", modes->c_iflag, IXON},
                          Flag{"opost", modes->c_oflag, OPOST}})
        EXPECT_EQ(f.set & f.flag, 0u) << f.name << " is off again";
    p.press(VTERM_KEY_DOWN);
    EXPECT_TRUE(p.highlighted(8, 9)) << "keys are taken again\n" << s.screenDump();
    s.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// Waits until the setup asks its first question with the cursor shown as an underline.
bool showsTheFirstQuestionWithAnUnderline(PtySession &s) {
    return s.waitFor([](const PtySession &x) {
        return x.rowText(1).find("Location? ") != std::string::npos && x.cursorVisible() &&
               x.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE;
    });
}

TEST(CursorShape, CtrlCAtAQuestionGivesBackTheTerminalsOwnShape) {
    Phonesel p;
    PtySession &s = p.start();
    s.sendFunctionKey(1);
    ASSERT_TRUE(showsTheFirstQuestionWithAnUnderline(s)) << "an underline at the question\n"
                                                         << s.screenDump();
    p.type("ab\x03");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(s.rowTextTrimmed(1), "Location? ab*Break*");
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own shape, not the underline";
}
// A signal that ends the program at a question gives the terminal its own cursor shape back, as the
// normal end does. (The emulator shows the insert mode's block as it shows the terminal's own shape, so
// the question's underline is where a shape left behind shows.)
TEST(CursorShape, ASignalAtAQuestionGivesBackTheTerminalsOwnShape) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Phonesel p;
        PtySession &s = p.start();
        s.sendFunctionKey(1);
        ASSERT_TRUE(showsTheFirstQuestionWithAnUnderline(s)) << s.screenDump();
        p.type("ab");
        ::kill(s.pid(), signal);
        const ExitStatus status = s.waitForExit();
        EXPECT_EQ(status.kind, ExitStatus::Kind::SIGNALED) << status.describe();
        EXPECT_TRUE(s.cursorVisible());
        EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own shape";
        EXPECT_TRUE(s.cursorBlink()) << "the terminal's own shape, as a style of 0 gives it";
    }
}
} // namespace
} // namespace e2e
