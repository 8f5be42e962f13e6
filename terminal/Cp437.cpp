// Code page 437 against Unicode: the glyph table for all 256 codes, its reverse for typed characters,
// and the stand-ins for terminals without the glyphs.
#include "terminal/Cp437.h"

#include <array>
#include <string_view>
#include <utility>

namespace Cp437 {
namespace {

// Glyphs of codes 1-31 (the PC shows them for the control codes).
constexpr std::array<char32_t, 32> LOW_GLYPHS = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Glyphs of codes 128-255: accented letters, box drawing, blocks, Greek and mathematical signs.
constexpr std::array<char32_t, 128> HIGH_GLYPHS = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 128
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 136
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 144
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 152
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // 160
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // 168
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // 176
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // 184
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // 192
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // 200
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // 208
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // 216
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // 224
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // 232
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // 240
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'}; // 248

// Look-alike characters people type for a glyph: Greek beta for sharp s, micro sign variants, ohm sign.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 3> ALIASES = {
    {{U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}}};

// ASCII stand-ins, by code, for 0-31 and for 128-255.
constexpr std::string_view LOW_ASCII = " oo****.#o#mfdd*><|!PS-|^v><L-^v";
constexpr std::string_view HIGH_ASCII = "CueaaaaceeeiiiAA"
                                        "EaAooouuyOUcLYPf"
                                        "aiounNao?--//!<>"
                                        "###|++++++|+++++"
                                        "++++-++++++++=++"
                                        "+++++++++++#####"
                                        "aBGpSsutFOOd8fen"
                                        "=+><()/~o..vn2# ";
static_assert(LOW_ASCII.size() == 32 && HIGH_ASCII.size() == 128);

// VT100 line-drawing stand-ins, by code, for 0-31 and for 128-255; a blank where the set has none. Box
// characters take the single-line piece of the same shape, as the set has no double lines: x vertical,
// q horizontal, l k m j the corners, t u w v the tees, n the crossing. Beside them: ` diamond, ~
// bullet, + , - . the arrows right, left, up and down, h a the shades, 0 the full block, } pound, {
// pi, f degree, g plus or minus, y z less and greater or equal.
constexpr std::string_view LOW_LINES = "    `  ~        +,      -.+,  -.";
constexpr std::string_view HIGH_LINES = "                "
                                        "            }   "
                                        "                "
                                        "haaxuuukkuxkjjjk"
                                        "mvwtqnttmlvwtqnv"
                                        "vwwmmllnnjl0    "
                                        "   {            "
                                        " gzy    f~~     ";
static_assert(LOW_LINES.size() == 32 && HIGH_LINES.size() == 128);

} // namespace

char32_t toUnicode(std::uint8_t code) {
    if (code < 32) return LOW_GLYPHS[code];
    if (code == 127) return U'\u2302';
    if (code > 127) return HIGH_GLYPHS[code - 128];
    return code;
}

std::string toUtf8(std::uint8_t code) {
    return utf8Of(toUnicode(code));
}

// One to four bytes: the lead byte carries the high bits, each byte after it six more.
std::string utf8Of(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    static constexpr char32_t LEAD[] = {0, 0xC0, 0xE0, 0xF0}; // by the number of bytes after it
    const int following = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    std::string bytes(1, static_cast<char>(LEAD[following] | (c >> (6 * following))));
    for (int i = following - 1; i >= 0; --i)
        bytes += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
    return bytes;
}

// Looked for only when a character beyond ASCII is typed: the codes in order, then the aliases.
std::optional<std::uint8_t> fromUnicode(char32_t character) {
    for (int code = 1; code <= 255; ++code)
        if (toUnicode(static_cast<std::uint8_t>(code)) == character) return static_cast<std::uint8_t>(code);
    for (const auto &[alias, code] : ALIASES)
        if (alias == character) return code;
    return std::nullopt;
}

char lineDrawing(std::uint8_t code) {
    const char vt100 = code < 32 ? LOW_LINES[code] : code > 127 ? HIGH_LINES[code - 128] : ' ';
    return vt100 == ' ' ? '\0' : vt100;
}

char asciiFallback(std::uint8_t code) {
    if (code < 32) return LOW_ASCII[code];
    if (code == 127) return '^';
    if (code > 127) return HIGH_ASCII[code - 128];
    return static_cast<char>(code);
}

} // namespace Cp437
