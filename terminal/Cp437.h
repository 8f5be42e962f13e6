// The IBM PC character set (code page 437) as the terminal back end shows and reads it: the Unicode
// character of every code, the way back from Unicode, and stand-ins for terminals that cannot show a
// glyph (their line-drawing set, else a close ASCII character).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Cp437 {

// The Unicode character shown for a code; code 0 shows as a blank, 1-31 and 127 as their PC glyphs.
char32_t toUnicode(std::uint8_t code);
// The UTF-8 bytes of toUnicode(code).
std::string toUtf8(std::uint8_t code);
// The UTF-8 bytes of any Unicode character.
std::string utf8Of(char32_t character);
// The code (1-255) whose glyph is this Unicode character, if the code page has it.
std::optional<std::uint8_t> fromUnicode(char32_t character);
// The character of the VT100 line-drawing set that stands for a code ('q' for both the single and the
// double horizontal line, for example), or 0 when the set has none for it.
char lineDrawing(std::uint8_t code);
// A printable ASCII character (32-126) that looks close to the code's glyph: the code itself for 32-126.
char asciiFallback(std::uint8_t code);

} // namespace Cp437
