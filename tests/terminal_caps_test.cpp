// The capabilities the back end reads at their terminfo places are the ones their names give, on every
// terminal kind the program is tried on: each string ready to send (padding as tputs sends it) or kept
// as its template, the flags, the colour count and the line-drawing pairs.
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

std::string *tputsTarget = nullptr;
int appendToTarget(int c) {
    tputsTarget->push_back(static_cast<char>(c));
    return c;
}

// A string capability by name as tputs sends it.
std::string readyByName(const char *name) {
    const std::string raw = byName(name);
    std::string bytes;
    tputsTarget = &bytes;
    if (!raw.empty()) ::tputs(raw.c_str(), 1, appendToTarget);
    tputsTarget = nullptr;
    return bytes;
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
        {&TerminalCaps::eraseLine, "el", true},
        {&TerminalCaps::eraseChars, "ech", false},
        {&TerminalCaps::repeatChar, "rep", false},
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
        EXPECT_EQ(caps.backgroundErase, ::tigetflag("bce") > 0);
        EXPECT_EQ(caps.sixteenColours, caps.colours && ::tigetnum("colors") >= 16);
        const std::string pairs = byName("acsc");
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            EXPECT_EQ(caps.lineDrawing[static_cast<unsigned char>(pairs[i]) & 127], pairs[i + 1]) << pairs[i];
        del_curterm(cur_term);
    }
}

// A template with more literal text than the prepared form holds is filled in by terminfo itself,
// and gives the same bytes.
TEST(CapabilityTemplate, ALongTextIsFilledInAsTerminfoDoes) {
    ASSERT_TRUE(loadTerminfo("xterm-256color", STDERR_FILENO));
    for (const std::string &t : {"\x1b[%p1%dH" + std::string(400, 'x'), std::string(300, 'y') + "%p1%d",
                                 std::string(250, 'z') + "%p1%d%p2%d%p1%d%p2%d" + std::string(5, 'z')}) {
        const CapabilityTemplate prepared(t);
        std::string filled = "before";
        prepared.appendTo(filled, -2147483647, 2147483647);
        EXPECT_EQ(filled, "before" + TerminalCaps::format(t, -2147483647, 2147483647)) << t.size();
    }
    del_curterm(cur_term);
}

} // namespace
