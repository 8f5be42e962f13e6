// The capabilities the back end reads at their terminfo places are the ones their names give, on every
// terminal kind the program is tried on: each string ready to send (padding as tputs sends it) or kept
// as its template, the flags, the colour count and the line-drawing pairs.
#include "terminal/TerminalCaps.h"

#include "TerminfoFill.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <term.h>

namespace {

// A string capability by name: its raw text ("" when absent or cancelled).
std::string byName(const char *name) {
    const char *value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) return {}; // NOLINT
    return value;
}

// A string capability by name as tputs sends it.
std::string readyByName(const char *name) {
    const std::string raw = byName(name);
    return raw.empty() ? std::string() : sentByTputs(raw.c_str());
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

// Every parameterised string of the descriptions, filled in with numbers, gives the bytes terminfo's
// own routine gives (then made ready to send as tputs sends them).
TEST(TerminalCaps, CapabilitiesAreFilledInAsTerminfoDoes) {
    const std::vector<std::string> extra = {"%p1%{3}%/%d%p1%{3}%m%d%p2%{2}%*%d",
                                            "%?%p1%{1}%>%p2%{5}%<%A%t%p1%'a'%+%c%e%p2%~%d%;",
                                            "%?%p1%t%?%p2%tboth%eone%;%enone%;%p1%!%d%p1%p2%^%d%p1%p2%|%d",
                                            "%p1%{0}%/%d",
                                            "%p2%p1%-%d%%%p1%{256}%+%c",
                                            "%i%p1%d;%p2%d%i",
                                            "%{-1}%p1%+%d%{}%d%{12"};
    const int firsts[] = {0, 1, 2, 7, 8, 9, 15, 16, 24, 79, 99, 100, 255, -3};
    const int seconds[] = {0, 1, 5, 9, 79, 100};
    std::size_t checked = 0;
    for (const char *term : {"xterm-256color", "screen-256color", "linux", "rxvt-unicode-256color", "vt220",
                             "ansi", "pcansi", "cons25", "cygwin", "sun", "tmux-256color"}) {
        SCOPED_TRACE(term);
        ASSERT_TRUE(loadTerminfo(term, STDERR_FILENO));
        std::vector<std::string> capabilities = extra;
        for (std::size_t i = 0; strnames[i] != nullptr; ++i)
            capabilities.push_back(byName(strnames[i]));
        for (const std::string &capability : capabilities) {
            if (capability.find('%') == std::string::npos) continue;
            // Only two numbers are passed: strings and parameters past the second are not asked of terminfo.
            bool numbersOnly = true;
            for (std::size_t at = capability.find('%'); at != std::string::npos && at + 1 < capability.size();
                 at = capability.find('%', at + 2))
                if (std::string_view("slPg3456789").find(capability[at + 1]) != std::string_view::npos ||
                    (capability[at + 1] == 'p' && at + 2 < capability.size() && capability[at + 2] > '2'))
                    numbersOnly = false;
            if (!numbersOnly) continue;
            ++checked;
            for (int first : firsts)
                for (int second : seconds) {
                    ASSERT_EQ(TerminalCaps::format(capability, first, second),
                              filledInByTerminfo(capability, first, second))
                        << "\"" << capability << "\" with " << first << ", " << second;
                }
        }
        del_curterm(cur_term);
    }
    EXPECT_GT(checked, 200U) << "the descriptions' parameterised strings were found";
}

// A prepared template gives the bytes terminfo gives, and knows their length, for numbers of any size.
TEST(CapabilityTemplate, NumbersOfAnySizeAreFilledInAsTerminfoDoes) {
    ASSERT_TRUE(loadTerminfo("xterm-256color", STDERR_FILENO));
    const CapabilityTemplate prepared("\x1b[%i%p1%d;%p2%dH");
    for (int number : {-2147483647, -1000, -999, -100, -99, -10, -9, -1, 0, 9, 10, 99, 100, 999, 1000, 9999,
                       10000, 123456, 2147483646}) {
        std::string filled;
        prepared.appendTo(filled, number, number);
        const std::string expected = TerminalCaps::format("\x1b[%i%p1%d;%p2%dH", number, number);
        EXPECT_EQ(filled, expected) << number;
        EXPECT_EQ(prepared.length(number, number), expected.size()) << number;
    }
    del_curterm(cur_term);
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
