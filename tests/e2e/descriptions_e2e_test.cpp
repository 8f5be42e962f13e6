// The terminal description as a user's own compiled entry (TERMINFO=folder) can make it: an entry whose
// templates terminfo cannot fill in with numbers refused at start with one line and status 1, the
// terminal untouched; padding read on the text as sent, after filling in; and with xon, only the
// padding a capability marks mandatory.
#include "Phonesel.h"

#include <algorithm>
#include <cstdlib>
#include <termios.h>

namespace e2e {
namespace {

// Compiles terminfo source into the program's folder as its TERMINFO folder.
void useOwnDescriptions(Phonesel &p, const std::string &source) {
    p.writeFile("entries.src", source);
    const std::string command = "tic -x -o '" + p.file("terminfo").string() + "' '" +
                                p.file("entries.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "tic could not compile:\n" << source;
    p.options().setEnv("TERMINFO", p.file("terminfo").string());
}

std::size_t nulBytes(const std::string &bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
}

TEST(TerminalDescriptions, AnEntryWhoseTemplatesCannotBeFilledInWithNumbersIsRefusedAtStart) {
    struct Case {
        const char *entry;
        const char *complaint; // after "phonesel: cannot use the terminal description: its "
    };
    const Case cases[] = {
        {"cup=\\E[%i%p1%d;%p2%s", "cup takes a text parameter (%s or %l)"},
        {"setaf=\\E[3%p1%sm", "setaf takes a text parameter (%s or %l)"},
        {"cup=\\E[%i%p1%l%d;%p2%dH", "cup takes a text parameter (%s or %l)"},
        {"Ss=\\E[%p1%10s q", "Ss takes a text parameter (%s or %l)"},
        {"cup=\\E[%i%p1%d;%p2%dH%'", "cup leaves a character constant (%') open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        Phonesel p;
        useOwnDescriptions(p,
                           std::string("mine|a user's own entry,\n\t") + c.entry + ", use=xterm-256color,\n");
        p.options().setEnv("TERM", "mine");
        PtySession &s = p.launch();
        const ExitStatus status = s.waitForExit();
        EXPECT_TRUE(status.exitedWith(1)) << status.describe();
        EXPECT_EQ(s.output(),
                  std::string("phonesel: cannot use the terminal description: its ") + c.complaint + "\r\n")
            << "one line, and nothing else sent to the terminal";
        const std::optional<termios> modes = s.terminalModes();
        ASSERT_TRUE(modes.has_value());
        EXPECT_TRUE((modes->c_lflag & ICANON) != 0 && (modes->c_lflag & ECHO) != 0)
            << "the terminal left raw";
    }
}

// A move whose padding mark is made by filling in ($%i<5> with %i) sends pad characters, never the mark
// as text; the description has no other move, so every move is that one.
TEST(TerminalDescriptions, PaddingMadeByFillingInIsSentAsPadding) {
    Phonesel p;
    useOwnDescriptions(p, "padded|moves padded after filling in,\n"
                          "\tnpc@, cup=\\E[%i%p1%d;%p2%dH$%i<5>, hpa@, vpa@, cuf@, cub@, cud@, cuu@, cuf1@,\n"
                          "\tcub1@, cud1@, cuu1@, home@, ind@, use=xterm-256color,\n");
    p.options().setEnv("TERM", "padded");
    PtySession &s = p.start();
    EXPECT_TRUE(screenMatches(s, "first-run-menu"));
    EXPECT_GT(nulBytes(s.output()), 0U) << "the padding goes out as pad characters";
}

// vt100 has xon: its advisory padding ($<5> after a move, $<50> after a clear) is not sent, while a
// clear marked mandatory ($<50/>) still pads.
TEST(TerminalDescriptions, WithXonOnlyMandatoryPaddingIsSent) {
    {
        Phonesel p;
        p.options().setEnv("TERM", "vt100");
        PtySession &s = p.start();
        EXPECT_TRUE(screenMatches(s, "first-run-menu"));
        EXPECT_EQ(nulBytes(s.output()), 0U) << "no padding in the first frame";
    }
    Phonesel p;
    useOwnDescriptions(p, "vt100-insists|vt100 whose clear insists on its padding,\n"
                          "\tclear=\\E[H\\E[J$<50/>, use=vt100,\n");
    p.options().setEnv("TERM", "vt100-insists");
    PtySession &s = p.start();
    EXPECT_TRUE(screenMatches(s, "first-run-menu"));
    EXPECT_GT(nulBytes(s.output()), 0U) << "the mandatory padding is sent";
}

} // namespace
} // namespace e2e
