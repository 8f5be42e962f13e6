// The capabilities as the back end reads them: each field holds the capability its name gives, on every
// terminal kind the program is tried on; the templates of real kinds fill in to the sequences those
// terminals take, padding handled on the filled-in text; and a template terminfo cannot fill in safely
// from numbers is refused before it reaches terminfo.
#include "terminal/TerminalCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <term.h>

namespace {

// A string capability by name: its raw text ("" when absent or cancelled).
std::string byName(const char *name) {
    const char *value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) return {}; // NOLINT
    return value;
}

// A string capability by name as it is sent: every kind below whose capabilities carry padding has
// xon, so the advisory padding ($<n>, $<n*>) goes; a pad character never goes to a test's pipe.
std::string readyByName(const char *name) {
    std::string text = byName(name);
    for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
        const std::size_t end = text.find('>', at);
        const std::string delay = text.substr(at + 2, end - at - 2);
        if (end != std::string::npos && !delay.empty() &&
            delay.find_first_not_of("0123456789.*") == std::string::npos)
            text.erase(at, end + 1 - at);
        else
            at += 2;
    }
    return text;
}

TEST(TerminalCaps, EachCapabilityIsTheOneItsNameGives) {
    struct Field {
        std::string TerminalCaps::*field;
        const char *name;
        bool ready; // sent as it is (else kept as a template)
    };
    const Field fields[] = {
        {&TerminalCaps::moveTo, "cup", false},
        {&TerminalCaps::home, "home", true},
        {&TerminalCaps::right, "cuf", false},
        {&TerminalCaps::left, "cub", false},
        {&TerminalCaps::down, "cud", false},
        {&TerminalCaps::up, "cuu", false},
        {&TerminalCaps::right1, "cuf1", true},
        {&TerminalCaps::left1, "cub1", true},
        {&TerminalCaps::down1, "cud1", true},
        {&TerminalCaps::up1, "cuu1", true},
        {&TerminalCaps::toColumn, "hpa", false},
        {&TerminalCaps::toRow, "vpa", false},
        {&TerminalCaps::carriageReturn, "cr", true},
        {&TerminalCaps::resetAttributes, "sgr0", true},
        {&TerminalCaps::bold, "bold", true},
        {&TerminalCaps::blink, "blink", true},
        {&TerminalCaps::reverse, "rev", true},
        {&TerminalCaps::setForeground, "setaf", false},
        {&TerminalCaps::setBackground, "setab", false},
        {&TerminalCaps::hideCursor, "civis", true},
        {&TerminalCaps::normalCursor, "cnorm", true},
        {&TerminalCaps::visibleCursor, "cvvis", true},
        {&TerminalCaps::cursorStyle, "Ss", false},
        {&TerminalCaps::lineDrawingOn, "smacs", true},
        {&TerminalCaps::lineDrawingOff, "rmacs", true},
        {&TerminalCaps::lineDrawingEnable, "enacs", true},
        {&TerminalCaps::bellSound, "bel", true},
        {&TerminalCaps::marginsOff, "rmam", true},
        {&TerminalCaps::marginsOn, "smam", true},
        {&TerminalCaps::insertOn, "smir", true},
        {&TerminalCaps::insertOff, "rmir", true},
        {&TerminalCaps::keypadOn, "smkx", true},
        {&TerminalCaps::keypadOff, "rmkx", true},
    };
    for (const char *term :
         {"xterm", "xterm-256color", "screen", "screen-256color", "tmux-256color", "linux", "vt100", "vt220",
          "rxvt-unicode-256color", "ansi", "pcansi", "cons25", "cygwin", "sun"}) {
        SCOPED_TRACE(term);
        ASSERT_TRUE(loadTerminfo(term, STDERR_FILENO)) << "no terminfo entry " << term;
        const TerminalCaps caps = readCapabilities();
        for (const Field &f : fields)
            EXPECT_EQ(caps.*f.field, f.ready ? readyByName(f.name) : byName(f.name)) << f.name;
        // clear and ich1 have stand-ins where the description lacks them.
        if (!byName("clear").empty()) {
            EXPECT_EQ(caps.clearAll, readyByName("clear"));
        }
        if (!byName("ich1").empty()) {
            EXPECT_EQ(caps.insertCharacter, readyByName("ich1"));
        }
        EXPECT_EQ(caps.autoMargins, ::tigetflag("am") > 0);
        EXPECT_EQ(caps.holdsLastColumn, ::tigetflag("xenl") > 0);
        EXPECT_EQ(caps.sixteenColours, caps.colours && ::tigetnum("colors") >= 16);
        const std::string pairs = byName("acsc");
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            EXPECT_EQ(caps.lineDrawing[static_cast<unsigned char>(pairs[i]) & 127], pairs[i + 1]) << pairs[i];
        del_curterm(cur_term);
    }
}

// The templates of real terminal kinds, filled in with the numbers a painting uses, give the sequences
// those terminals take; vt100's move loses its advisory padding, as the description has xon.
TEST(TerminalCaps, TemplatesOfRealKindsFillInToTheSequencesTheTerminalsTake) {
    struct Case {
        const char *term;
        std::string TerminalCaps::*field;
        int first, second;
        std::string expected;
    };
    const Case cases[] = {
        {"xterm-256color", &TerminalCaps::moveTo, 4, 9, "\x1b[5;10H"},
        {"xterm-256color", &TerminalCaps::moveTo, 24, 79, "\x1b[25;80H"},
        {"xterm-256color", &TerminalCaps::right, 3, 0, "\x1b[3C"},
        {"xterm-256color", &TerminalCaps::left, 12, 0, "\x1b[12D"},
        {"xterm-256color", &TerminalCaps::down, 1, 0, "\x1b[1B"},
        {"xterm-256color", &TerminalCaps::up, 2, 0, "\x1b[2A"},
        {"xterm-256color", &TerminalCaps::toColumn, 9, 0, "\x1b[10G"},
        {"xterm-256color", &TerminalCaps::toRow, 4, 0, "\x1b[5d"},
        {"xterm-256color", &TerminalCaps::setForeground, 1, 0, "\x1b[31m"},
        {"xterm-256color", &TerminalCaps::setForeground, 12, 0, "\x1b[94m"},
        {"xterm-256color", &TerminalCaps::setBackground, 4, 0, "\x1b[44m"},
        {"xterm-256color", &TerminalCaps::cursorStyle, 3, 0, "\x1b[3 q"},
        {"linux", &TerminalCaps::moveTo, 0, 0, "\x1b[1;1H"},
        {"linux", &TerminalCaps::setForeground, 6, 0, "\x1b[36m"},
        {"linux", &TerminalCaps::setBackground, 7, 0, "\x1b[47m"},
        {"screen-256color", &TerminalCaps::moveTo, 6, 35, "\x1b[7;36H"},
        {"screen-256color", &TerminalCaps::setForeground, 9, 0, "\x1b[91m"},
        {"screen-256color", &TerminalCaps::toRow, 24, 0, "\x1b[25d"},
        {"vt100", &TerminalCaps::moveTo, 4, 9, "\x1b[5;10H"},
        {"vt100", &TerminalCaps::right, 7, 0, "\x1b[7C"},
        {"ansi", &TerminalCaps::moveTo, 4, 9, "\x1b[5;10H"},
        {"ansi", &TerminalCaps::setBackground, 1, 0, "\x1b[41m"},
        {"ansi", &TerminalCaps::toColumn, 0, 0, "\x1b[1G"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(loadTerminfo(c.term, STDERR_FILENO)) << "no terminfo entry " << c.term;
        const std::string capability = readCapabilities().*c.field;
        SCOPED_TRACE(std::string(c.term) + " \"" + capability + "\" with " + std::to_string(c.first) + ", " +
                     std::to_string(c.second));
        EXPECT_EQ(TerminalCaps::format(capability, c.first, c.second), c.expected);
        del_curterm(cur_term);
    }
}

// The PC colours as the terminals show them: bright ones by the bright colours where the terminal has
// sixteen, else by the eight; backgrounds by their low three bits.
TEST(TerminalCaps, PcColoursBecomeTheTerminalsColours) {
    struct Case {
        const char *term;
        int pc;
        std::string foreground, background;
    };
    const Case cases[] = {
        {"xterm-256color", 1, "\x1b[34m", "\x1b[44m"},
        {"xterm-256color", 12, "\x1b[91m", "\x1b[41m"},
        {"xterm-256color", 14, "\x1b[93m", "\x1b[43m"},
        {"linux", 12, "\x1b[31m", "\x1b[41m"},
        {"ansi", 3, "\x1b[36m", "\x1b[46m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " colour " + std::to_string(c.pc));
        ASSERT_TRUE(loadTerminfo(c.term, STDERR_FILENO));
        const TerminalCaps caps = readCapabilities();
        EXPECT_EQ(caps.foreground(c.pc), c.foreground);
        EXPECT_EQ(caps.background(c.pc), c.background);
        del_curterm(cur_term);
    }
}

// A template is refused when terminfo's routine would take a number for a text or read past its end,
// and only then: the % codes are read as the routine reads them.
TEST(TerminalCaps, TemplatesThatCannotBeFilledInFromNumbersAreRefused) {
    const char *const TEXT = "takes a text parameter (%s or %l)";
    const char *const CONSTANT = "leaves a character constant (%') open";
    struct Case {
        std::string capability;
        const char *reason; // nullptr: filled in
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%s", TEXT},
        {"\x1b[3%p1%sm", TEXT},
        {"\x1b[%i%p1%l%d;%p2%dH", TEXT},
        {"%p1%10s", TEXT},    // a width before the conversion
        {"%p1%:-5.2s", TEXT}, // flags after a colon
        {"%p1%{7}%s", TEXT},  // a constant between the parameter and the text
        {"%p1%d%-%s", TEXT},  // a '-' without a colon is the subtraction, then %s
        {"\x1b[%i%p1%d;%p2%dH%'", CONSTANT},
        {"%'", CONSTANT},
        {"%'a", CONSTANT},
        {"%'ab%d", CONSTANT},
        {"%%s%p1%d", nullptr},     // a % sent, then an s
        {"%'s'%p1%+%d", nullptr},  // the constant 's'
        {"%'%'%p1%d", nullptr},    // the constant '%'
        {"%{12%s%p1%d", nullptr},  // the % after the digits ends the constant
        {"%ps%d", nullptr},        // the character after %p is the parameter's
        {"%Ps%gs%d", nullptr},     // and after %P and %g the variable's
        {"\x1b[%p1%dX%", nullptr}, // a lone % at the end
        {"%p1%c\x1b[%p2%{1}%-%db", nullptr},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", nullptr},
    };
    ASSERT_TRUE(loadTerminfo("xterm-256color", STDERR_FILENO));
    for (const Case &c : cases) {
        SCOPED_TRACE("\"" + c.capability + "\"");
        const char *reason = unfillable(c.capability);
        EXPECT_STREQ(reason, c.reason);
        if (c.reason != nullptr) {
            EXPECT_EQ(TerminalCaps::format(c.capability, 3, 4), "") << "never handed to terminfo";
        }
    }
    del_curterm(cur_term);
}

// Padding goes by the text as sent: a mark that only filling in makes ($%i<50> with %i) is padding too,
// never text on the screen, and a terminal with xon gets only the padding marked mandatory.
TEST(TerminalCaps, PaddingIsReadOnTheFilledInText) {
    ASSERT_TRUE(loadTerminfo("vt100", STDERR_FILENO)); // xon
    EXPECT_EQ(TerminalCaps::format("\x1b[%i%p1%d;%p2%dH$%i<50>", 4, 9), "\x1b[5;10H");
    EXPECT_EQ(TerminalCaps::format("\x1b[%p1%dX$<5*>", 3), "\x1b[3X");
    EXPECT_EQ(TerminalCaps::format("\x1b[%p1%dX$5", 3), "\x1b[3X$5") << "not a padding mark";
    EXPECT_EQ(TerminalCaps::format("\x1b[%p1%dX$<x>", 3), "\x1b[3X$<x>") << "not a padding mark";
    del_curterm(cur_term);
}

} // namespace
