// The code page 437 table: glyphs, the way back from Unicode, and the stand-ins for terminals without
// the glyphs.
#include "terminal/Cp437.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cwchar>

namespace {

// Code 0 stays out of the round trip because it shares the blank with code 32, and a blank comes
// back as 32. Any other two codes with one glyph would fail here, since the way back gives a
// single code.
TEST(Cp437, EveryCodeButZeroComesBackFromItsGlyph) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 1; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(Cp437::fromUnicode(Cp437::toUnicode(c)), c) << "code " << code;
    }
    EXPECT_EQ(Cp437::toUnicode(0), U' ');
    EXPECT_EQ(Cp437::fromUnicode(U' '), 32);
}

TEST(Cp437, GlyphsOfTheTable) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
        const char *utf8;
    };
    for (const Case &c :
         {Case{'A', U'A', "A"}, Case{1, U'\u263A', "\u263A"}, Case{27, U'\u2190', "\u2190"},
          Case{127, U'\u2302', "\u2302"}, Case{130, U'\u00E9', "\u00E9"}, Case{201, U'\u2554', "\u2554"},
          Case{205, U'\u2550', "\u2550"}, Case{225, U'\u00DF', "\u00DF"}, Case{255, U'\u00A0', "\u00A0"}}) {
        EXPECT_EQ(Cp437::toUnicode(c.code), c.glyph) << int(c.code);
        EXPECT_EQ(Cp437::toUtf8(c.code), c.utf8) << int(c.code);
    }
}

TEST(Cp437, CharactersTheCodePageLacksHaveNoCode) {
    for (char32_t c : {U'\u20AC', U'\u00A4', U'\u00BE', U'\u0000', U'\U0001F600'})
        EXPECT_FALSE(Cp437::fromUnicode(c).has_value()) << std::hex << static_cast<unsigned>(c);
    // Code 225 shows as U+00DF, so two characters lead to it and the way back is not a strict
    // inverse.
    EXPECT_EQ(Cp437::fromUnicode(U'\u03B2'), 225); // Greek beta typed for sharp s
}

// Double lines share the letter of their single counterpart, as 186 and 179 both give 'x'; 0 means
// the code has no line-drawing letter.
TEST(Cp437, BoxCharactersFallBackToSingleLineDrawing) {
    struct Case {
        std::uint8_t code;
        char vt100;
    };
    for (const Case &c :
         {Case{179, 'x'}, Case{186, 'x'}, Case{196, 'q'}, Case{205, 'q'}, Case{201, 'l'}, Case{187, 'k'},
          Case{200, 'm'}, Case{188, 'j'}, Case{197, 'n'}, Case{206, 'n'}, Case{204, 't'}, Case{185, 'u'},
          Case{203, 'w'}, Case{202, 'v'}, Case{219, '0'}, Case{'A', 0}, Case{130, 0}})
        EXPECT_EQ(Cp437::lineDrawing(c.code), c.vt100) << int(c.code);
}

TEST(Cp437, AsciiFallbacksLookAlike) {
    struct Case {
        std::uint8_t code;
        char ascii;
    };
    for (const Case &c :
         {Case{'A', 'A'}, Case{0, ' '}, Case{130, 'e'}, Case{129, 'u'}, Case{142, 'A'}, Case{176, '#'},
          Case{177, '#'}, Case{178, '#'}, Case{1, 'o'}, Case{24, '^'}, Case{25, 'v'}, Case{26, '>'},
          Case{27, '<'}, Case{201, '+'}, Case{205, '='}, Case{196, '-'}, Case{186, '|'}, Case{255, ' '}})
        EXPECT_EQ(Cp437::asciiFallback(c.code), c.ascii) << int(c.code);
    for (int code = 0; code < 256; ++code) {
        const char ascii = Cp437::asciiFallback(static_cast<std::uint8_t>(code));
        // A byte above 127 fails whether char is signed (negative, below 32) or unsigned (above
        // 126).
        EXPECT_TRUE(ascii >= 32 && ascii <= 126) << "code " << code;
    }
}

// The terminal back end sends every glyph as UTF-8 on a UTF-8 terminal without asking the locale's
// character widths: that holds only while every glyph of the code page takes one cell.
TEST(Cp437, EveryGlyphTakesOneCell) {
    // The name is copied because the next setlocale call may overwrite the string returned here.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = Cp437::toUnicode(static_cast<std::uint8_t>(code));
        // wcwidth gives -1 for an unprintable character and 0 for a combining one. EXPECT rather
        // than ASSERT lets the loop reach the restore below.
        EXPECT_EQ(::wcwidth(static_cast<wchar_t>(glyph)), 1)
            << "code " << code << ", U+" << std::hex << static_cast<unsigned>(glyph);
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}
} // namespace
