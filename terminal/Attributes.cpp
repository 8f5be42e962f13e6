// Attribute sequences come only from the terminal's capabilities; bright foregrounds are colours 8-15
// where the terminal has sixteen, else bold; bold, blink and reverse can only be switched off by
// resetting everything.
#include "terminal/Attributes.h"

namespace {

// Where an SGR sequence (CSI, digits and semicolons, 'm') that ends `text` starts; npos when none does.
std::size_t trailingAttributes(std::string_view text) {
    const std::size_t csi = text.rfind("\x1b[");
    if (csi == std::string_view::npos || text.back() != 'm') return std::string_view::npos;
    for (std::size_t i = csi + 2; i + 1 < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return std::string_view::npos;
    return csi;
}

} // namespace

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
    sgrEnd_ = std::string::npos;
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
            if (pen_.fg != want.fg) append(out, colour(want.fg, true));
        } else {
            if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7)) append(out, colour(want.fg & 7, true));
            if (want.fg >= 8 && pen_.fg < 8) append(out, caps_.bold);
        }
    }
    if (pen_.bg != want.bg) {
        if (caps_.colours)
            append(out, colour(want.bg, false));
        else if (want.bg == 1)
            append(out, caps_.reverse);
    }
    if (want.blink && !pen_.blink) append(out, caps_.blink);
    pen_ = want;
}

// Every attribute off, and the line-drawing set: sgr0, without the line-drawing off it may hold when
// the set is known to be off already.
void Attributes::reset(std::string &out) {
    if (lineDrawingOn_ && !resetEndsLineDrawing_) out += caps_.lineDrawingOff;
    append(out, lineDrawingOn_ ? caps_.resetAttributes : resetKeepingSet_);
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

// Appends an attribute capability; one that is a plain SGR sequence right after another is merged
// into it, so that one sequence sets several attributes.
void Attributes::append(std::string &out, std::string_view capability) {
    if (capability.empty()) return;
    if (sgrEnd_ == out.size() && trailingAttributes(capability) == 0) {
        const std::string_view parameters = capability.substr(2, capability.size() - 3);
        out.pop_back(); // the 'm'
        if (out.size() == sgrStart_ + 2) out += '0';
        out += ';';
        out += parameters.empty() ? std::string_view("0") : parameters;
        out += 'm';
        sgrEnd_ = out.size();
        return;
    }
    const std::size_t at = out.size();
    out += capability;
    const std::size_t sgr = trailingAttributes(capability);
    sgrStart_ = sgr == std::string::npos ? sgr : at + sgr;
    sgrEnd_ = sgr == std::string::npos ? sgr : out.size();
}
