// Each code's glyph, chosen once when the painter is made.
#include "terminal/Glyphs.h"

#include "terminal/Cp437.h"

#include <string>

// Fills the table for all 256 codes: printable ASCII as itself, the rest as UTF-8 or, without
// that, line drawing before an ASCII look-alike.
Glyphs::Glyphs(const TerminalCaps &caps, bool utf8) {
    // Both switches are needed: with no way off, later plain text would stay in the set.
    const bool canDrawLines = !caps.lineDrawingOn.empty() && !caps.lineDrawingOff.empty();
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        Glyph &glyph = glyphs_[c];
        std::string text;
        if (code == 0 || (code >= 32 && code < 127)) {
            text = std::string(1, code == 0 ? ' ' : static_cast<char>(code));
        } else if (utf8) {
            text = Cp437::toUtf8(c);
        } else {
            const char vt100 = Cp437::lineDrawing(c);
            // Code 196 gives 'q', then the terminal's own character for it; if that is 0, '-' is
            // sent.
            const char terminals = vt100 != 0 ? caps.lineDrawing[static_cast<unsigned char>(vt100)] : '\0';
            glyph.lineDrawing = terminals != 0 && canDrawLines;
            text = std::string(1, glyph.lineDrawing ? terminals : Cp437::asciiFallback(c));
            anyLineDrawing_ = anyLineDrawing_ || glyph.lineDrawing;
        }
        // Three bytes suffice, as every code page glyph lies below U+10000.
        glyph.size = static_cast<std::uint8_t>(text.copy(glyph.bytes.data(), glyph.bytes.size()));
    }
}
