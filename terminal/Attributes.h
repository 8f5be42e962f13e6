// The terminal's attributes as the painter sets them: how a model cell looks on this terminal, which
// attributes it is written with, the sequences that set them, and the line-drawing set.
// Colours are the PC's: foreground 0-15 (16-31 blinking), background 0-7 shown.
#pragma once

#include "console/TextScreen.h"
#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <string>

// A cell as the terminal shows it: what it takes to look the same (a blank has no foreground), and
// beside that the foreground the terminal holds for it (its ink), which a cursor on a blank takes.
struct Look {
    std::uint8_t code = 0; // 32 for a blank
    // 0-15, +16 blinking (on a terminal without colours only bright or not); 0 for a blank.
    std::int8_t fg = 0;
    std::int8_t bg = 0;   // 0-7 (without colours: 1 reverse, 0 not); -1 the terminal's default
    std::int8_t ink = -1; // the terminal's foreground for the cell, -1 its default, -2 not known
    // Alike when code, fg and bg are: the ink is not compared.
    bool operator==(const Look &other) const {
        return code == other.code && fg == other.fg && bg == other.bg;
    }
};

class Attributes {
public:
    explicit Attributes(const TerminalCaps &caps);

    // The look of a model cell on this terminal: a background by its low three bits (on a terminal
    // without colours, reverse or not); a foreground 0-15 (without colours only bright or not, shown as
    // bold), +16 blinking.
    Look lookOf(const Cell &cell) const {
        const auto bg = static_cast<std::int8_t>(caps_.colours ? cell.bg & 7 : (cell.bg & 7) != 0);
        if (cell.code == 32 || cell.code == 0) return Look{32, 0, bg, -1};
        const int fg = (caps_.colours ? cell.fg & 15 : cell.fg & 8) + (cell.fg >= 16 ? 16 : 0);
        return Look{cell.code, static_cast<std::int8_t>(fg), bg, -1};
    }
    // The foreground a cell is written with (0-15), as a look's ink.
    static std::int8_t inkOf(const Cell &cell) { return static_cast<std::int8_t>(cell.fg & 15); }
    // Whether the current attributes draw the cell as it looks (a blank needs only its background).
    bool fit(const Cell &cell) const {
        if (!pen_.known || pen_.bg < 0) return false;
        const Look look = lookOf(cell);
        return look.bg == pen_.bg &&
               (look.code == 32 || (pen_.fg >= 0 && (cell.fg & 31) == pen_.fg + (pen_.blink ? 16 : 0)));
    }
    std::int8_t ink() const { return static_cast<std::int8_t>(pen_.fg); }
    std::int8_t background() const { return static_cast<std::int8_t>(pen_.bg); }
    bool lineDrawingOn() const { return lineDrawingOn_; }

    // Nothing of the terminal's attributes is known any more.
    void forget();
    // Sets the attributes for a cell unless they fit it already (all of them, if `whole`).
    void set(std::string &out, const Cell &cell, bool whole = false) {
        if (whole || !fit(cell)) change(out, cell, whole);
    }
    // The attributes and the line-drawing set off, unless they are so already.
    void end(std::string &out);
    // The line-drawing set on or off, as a glyph needs.
    void useSet(std::string &out, bool lineDrawing) {
        if (lineDrawing != lineDrawingOn_) switchSet(out, lineDrawing);
    }

private:
    // The attributes: PC foreground 0-15 and background as Look has it, -1 for the terminal's
    // default; blinking; whether they are known at all.
    struct Pen {
        int fg = -1;
        int bg = -1;
        bool blink = false;
        bool known = false;
        bool operator==(const Pen &) const = default;
    };
    Pen penFor(const Cell &cell) const;
    Pen resetPen() const { return Pen{-1, caps_.colours ? -1 : 0, false, true}; }
    void change(std::string &out, const Cell &cell, bool whole);
    void switchSet(std::string &out, bool lineDrawing);
    void reset(std::string &out);
    const std::string &colour(int pc, bool foreground);

    const TerminalCaps &caps_;
    std::string resetKeepingSet_;       // sgr0 without the line-drawing off it holds, for when the set is off
    bool resetEndsLineDrawing_ = false; // sgr0 also switches the line-drawing set off
    std::array<std::string, 16> foreground_; // the colour sequences, filled in at their first use
    std::array<std::string, 8> background_;
    Pen pen_;
    bool lineDrawingOn_ = false;
};
