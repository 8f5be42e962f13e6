// The reader of the strict replays: bytes cut into controls as ECMA-48 reads them, each named and
// told in or out of the set every common terminal carries out.
#include "CommonControls.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(CommonControls, NamesTheFirstControlOutsideTheSet) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string expected; // "" when every control is in the set
    };
    const Case CASES[] = {
        {"text and UTF-8", "abc \xe2\x95\x94\xe2\x95\x90", ""},
        {"moves, colours, erases, clear",
         "\x1b[5;10H\x1b[3C\x1b[2D\x1b[12G\x1b[7d\x1b[0;37;40m\x1b[H\x1b[2J\x1b[K\x1b[4X", ""},
        {"line drawing, cursor, margins, insert",
         "\x1b(0q\x1b(B\x0eq\x0f\x1b)0\x1b[?25l\x1b[?12;25h\x1b[1 q\x1b[?7l\x1b[?7h\x1b[4h\x1b[@\x1b[4l\x1bM",
         ""},
        {"padding, bell, keypad", "\x1b[?1h\x1b=\0\0\x07\x1b[?1l\x1b>"s, ""},
        {"the repeat", "a\x1b[29b", "REP (ESC [ 2 9 b) at byte 1"},
        {"the repeat after other controls", "\x1b[H \x1b[065b", "REP (ESC [ 0 6 5 b) at byte 4"},
        {"the alternate screen", "\x1b[?1049h", "CSI sequence (ESC [ ? 1 0 4 9 h) at byte 0"},
        {"scrolling region", "\x1b[1;24r", "CSI sequence (ESC [ 1 ; 2 4 r) at byte 0"},
        {"save cursor",
         "\x1b"
         "7",
         "ESC sequence (ESC 7) at byte 0"},
        {"a title", "\x1b]0;title\x07x", "OSC (ESC ] 0 ; t i t l e 0x07) at byte 0"},
        {"a query's answer", "\x1bP1$r0m\x1b\\", "DCS (ESC P 1 $ r 0 m ESC \\) at byte 0"},
        {"a tab", "\t", "C0 control (0x09) at byte 0"},
        {"cut short", "\x1b[12", "unterminated CSI (ESC [ 1 2) at byte 0"},
    };
    for (const Case &c : CASES)
        EXPECT_EQ(firstUncommonControl(c.bytes), c.expected) << c.name;
}

} // namespace
