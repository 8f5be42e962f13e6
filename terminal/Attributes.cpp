// Attribute sequences come only from the terminal's capabilities; bright foregrounds are colours 8-15
// where the terminal has sixteen, else bold; bold, blink and reverse can only be switched off by
// resetting everything.
#include "terminal/Attributes.h"

Attributes::Attributes(const TerminalCaps &caps) : caps_(caps) {
    const std::size_t linesOff =
        caps.lineDrawingOff.empty() ? std::string::npos : caps.resetAttributes.find(caps.lineDrawingOff);
    resetEndsLineDrawing_ = linesOff != std::string::npos;
    resetKeepingSet_ = caps.resetAttributes;
    if (resetEndsLineDrawing_) resetKeepingSet_.erase(linesOff, caps.lineDrawingOff.size());
}

// The attributes a cell is written with: an explicit background always, foregrounds 16-31 blinking.
Attributes::Pen Attributes::penFor(const Cell &cell) const {
    return Pen{cell.fg & 15, lookOf(cell).bg, cell.fg >= 16, true};
}

void Attributes::forget() {
    pen_ = Pen{};
    lineDrawingOn_ = true; // not known: the next plain glyph switches the set off
}

// Sets the attributes for a cell (a blank needs only its background, unless `whole`).
void Attributes::change(std::string &out, const Cell &cell, bool whole) {
    const bool blank = !whole && lookOf(cell).code == 32;
    Pen want = penFor(cell);
    if (blank && pen_.known) want.fg = pen_.fg, want.blink = pen_.blink;
    const bool boldOff = !caps_.sixteenColours && pen_.fg >= 8 && want.fg < 8;
    const bool reverseOff = !caps_.colours && pen_.bg == 1 && want.bg == 0;
    if (!pen_.known || boldOff || reverseOff || (pen_.blink && !want.blink)) {
        reset(out);
        if (blank) want.fg = -1, want.blink = false;
    }
    if (want.fg >= 0) {
        if (caps_.sixteenColours) {
            if (pen_.fg != want.fg) out += colour(want.fg, true);
        } else {
            if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7)) out += colour(want.fg & 7, true);
            if (want.fg >= 8 && pen_.fg < 8) out += caps_.bold;
        }
    }
    if (pen_.bg != want.bg) {
        if (caps_.colours)
            out += colour(want.bg, false);
        else if (want.bg == 1)
            out += caps_.reverse;
    }
    if (want.blink && !pen_.blink) out += caps_.blink;
    pen_ = want;
}

// Every attribute off, and the line-drawing set: sgr0, without the line-drawing off it may hold when
// the set is known to be off already.
void Attributes::reset(std::string &out) {
    if (lineDrawingOn_ && !resetEndsLineDrawing_) out += caps_.lineDrawingOff;
    out += lineDrawingOn_ ? caps_.resetAttributes : resetKeepingSet_;
    lineDrawingOn_ = false;
    pen_ = resetPen();
}

void Attributes::end(std::string &out) {
    if (lineDrawingOn_ || pen_ != resetPen()) reset(out);
}

void Attributes::switchSet(std::string &out, bool lineDrawing) {
    out += lineDrawing ? caps_.lineDrawingOn : caps_.lineDrawingOff;
    lineDrawingOn_ = lineDrawing;
}

// The sequence for a PC colour as foreground or background, filled in at its first use.
const std::string &Attributes::colour(int pc, bool foreground) {
    std::string &sequence =
        foreground ? foreground_[static_cast<std::size_t>(pc)] : background_[static_cast<std::size_t>(pc)];
    if (sequence.empty()) sequence = foreground ? caps_.foreground(pc) : caps_.background(pc);
    return sequence;
}
