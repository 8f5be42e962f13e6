// The text the painter sends for each code page 437 code on this terminal: UTF-8 where the terminal
// takes it, else the terminal's line-drawing set for box and line characters, else a close ASCII
// character.
#pragma once

#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <string_view>

struct Glyph {
    std::array<char, 3> bytes{}; // the first `size` of them are sent
    std::uint8_t size = 0;
    bool lineDrawing = false; // sent with the line-drawing set on

    std::string_view text() const { return {bytes.data(), size}; }
};

class Glyphs {
public:
    // `utf8`: the terminal takes UTF-8, so every glyph is sent as itself.
    Glyphs(const TerminalCaps &caps, bool utf8);

    const Glyph &operator[](std::uint8_t code) const { return glyphs_[code]; }
    // Whether some glyph is sent in the line-drawing set (which then needs enacs at a full repaint).
    bool anyLineDrawing() const { return anyLineDrawing_; }

private:
    std::array<Glyph, 256> glyphs_;
    bool anyLineDrawing_ = false;
};
