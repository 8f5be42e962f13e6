// The painter: changed cells with their attributes, the bottom-right cell without scrolling, the
// cursor in its shape, the notice on a terminal too small. Escape sequences come only from the
// terminal's capabilities; the painter only chooses among them (the shortest move, one attribute
// sequence where the terminal's attribute capabilities are all of the same form).
#include "terminal/Painter.h"

#include "terminal/Cp437.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Where an SGR sequence (CSI, digits and semicolons, 'm') that ends `text` starts; npos when none does.
std::size_t trailingAttributes(std::string_view text) {
    const std::size_t csi = text.rfind("\x1b[");
    if (csi == std::string_view::npos || text.back() != 'm') return std::string_view::npos;
    for (std::size_t i = csi + 2; i + 1 < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return std::string_view::npos;
    return csi;
}

// `step` sent `times` times; "" when the terminal has no such step or more than four would be needed.
std::string repeated(const std::string &step, int times) {
    std::string move;
    if (step.empty() || times > 4) return move;
    for (int i = 0; i < times; ++i)
        move += step;
    return move;
}

// Keeps the shorter of two moves; an empty move stands for none.
void keepShorter(std::string &best, const std::string &move) {
    if (!move.empty() && (best.empty() || move.size() < best.size())) best = move;
}

// The notice's lines: words wrapped to the width, a word longer than the width cut into pieces.
std::vector<std::string> wrapped(const std::string &text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        const std::size_t room = static_cast<std::size_t>(width);
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        while (line.size() > room) {
            lines.push_back(line.substr(0, room));
            line.erase(0, room);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
} // namespace

Painter::Painter(TerminalCaps caps, bool utf8) : caps_(std::move(caps)) {
    // Glyphs: UTF-8 where the terminal takes it (every code page 437 glyph takes one cell); else the
    // line-drawing set for box and line characters; else a close ASCII character.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const char vt100 = Cp437::lineDrawing(c);
        const char terminals = vt100 != 0 ? caps_.lineDrawing[static_cast<unsigned char>(vt100)] : '\0';
        if (code == 0)
            glyphs_[code] = {" ", false};
        else if (code >= 32 && code < 127)
            glyphs_[code] = {std::string(1, static_cast<char>(code)), false};
        else if (utf8)
            glyphs_[code] = {Cp437::toUtf8(c), false};
        else if (terminals != 0 && !caps_.lineDrawingOn.empty() && !caps_.lineDrawingOff.empty())
            glyphs_[code] = {std::string(1, terminals), true};
        else
            glyphs_[code] = {std::string(1, Cp437::asciiFallback(c)), false};
    }
    resetEndsLineDrawing_ = !caps_.lineDrawingOff.empty() &&
                            caps_.resetAttributes.find(caps_.lineDrawingOff) != std::string::npos;

    // The bottom-right cell must not scroll a terminal with automatic margins: a terminal that holds
    // the cursor in the last column (xenl) needs nothing; else margins are switched off for the one
    // character; else it goes in at column 79 and is pushed right by inserting the column 79 one.
    if (!caps_.autoMargins || caps_.holdsLastColumn)
        lastCellMethod_ = LastCellMethod::Plain;
    else if (!caps_.marginsOff.empty() && !caps_.marginsOn.empty())
        lastCellMethod_ = LastCellMethod::MarginsOff;
    else if ((!caps_.insertOn.empty() && !caps_.insertOff.empty()) || !caps_.insertCharacter.empty())
        lastCellMethod_ = LastCellMethod::InsertCharacter;
    else
        lastCellMethod_ = LastCellMethod::Skip;
    out_.reserve(16 * 1024);
}

void Painter::setSize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    forget();
}

void Painter::forget() {
    shownValid_ = false;
    noticeShown_ = false;
}

std::string Painter::update(const TextScreen &model) {
    out_.clear();
    if (tooSmall()) {
        if (!noticeShown_) paintNotice();
    } else {
        if (!shownValid_ || noticeShown_) startFullRepaint(model);
        paintCells(model);
        placeCursor(model);
    }
    return out_;
}

std::string Painter::handBack(const TextScreen &model) {
    bool blank = true;
    for (int row = 1; row <= TextScreen::ROWS && blank; ++row)
        for (int column = 1; column <= TextScreen::COLUMNS && blank; ++column)
            blank = lookOf(model.cell(row, column)).code == 32;
    if (tooSmall() || !blank) {
        update(model);
    } else {
        out_.clear();
        if (lineDrawingOn_ && !resetEndsLineDrawing_) out_ += caps_.lineDrawingOff;
        out_ += caps_.resetAttributes;
        out_ += caps_.clearAll;
        forgetTerminalState();
        cursorRow_ = cursorColumn_ = 1;
        shownValid_ = false;
    }
    if (!tooSmall()) moveTo(model.cursorRow(), model.cursorColumn());
    return out_;
}

// Nothing of what the terminal shows is known any more.
void Painter::forgetTerminalState() {
    pen_ = Pen{};
    lineDrawingOn_ = true; // not known: the next plain glyph switches the set off
    cursorRow_ = cursorColumn_ = 0;
    cursorVisible_ = cursorShape_ = -1;
}

Painter::Look Painter::lookOf(const Cell &cell) const {
    Look look;
    look.code = cell.code == 0 ? 32 : cell.code;
    look.bg = caps_.colours ? cell.bg & 7 : (cell.bg & 7) != 0;
    if (look.code != 32) look.fg = (caps_.colours ? cell.fg & 15 : cell.fg & 8) + (cell.fg >= 16 ? 16 : 0);
    return look;
}

// The attributes a cell is written with: PC colours, an explicit background always (its low three
// bits), foregrounds 16-31 blinking. A terminal without colours shows a coloured background as reverse.
Painter::Pen Painter::penFor(const Cell &cell) const {
    return Pen{cell.fg & 15, caps_.colours ? cell.bg & 7 : (cell.bg & 7) != 0, cell.fg >= 16, true};
}

// Whether the terminal's attributes show the cell right as they are (a blank needs only its background).
bool Painter::penFits(const Cell &cell) const {
    const Pen want = penFor(cell);
    if (!pen_.known || pen_.bg != want.bg) return false;
    return lookOf(cell).code == 32 || pen_ == want;
}

// The terminal cleared with the border colour as background, the cursor at row 1, column 1. A terminal
// that fills cleared cells with the current background (bce) then shows blanks in that colour, which
// need no bytes; on others the cleared cells are in the terminal's default colours.
void Painter::startFullRepaint(const TextScreen &model) {
    forgetTerminalState();
    out_ += caps_.lineDrawingEnable;
    setPen(Cell{32, 7, static_cast<std::uint8_t>(model.border())}, true);
    out_ += caps_.clearAll;
    cursorRow_ = cursorColumn_ = 1;
    Look cleared;
    cleared.bg = caps_.backgroundErase || !caps_.colours ? pen_.bg : -1;
    shown_.fill(cleared);
    shownValid_ = true;
    noticeShown_ = false;
}

// On a terminal too small for the model: a notice of the size needed and the size it has, wrapped to
// its width and cut to its height, never in a bottom-right cell that would scroll.
void Painter::paintNotice() {
    const std::string notice = "phonesel needs " + std::to_string(TextScreen::COLUMNS) + "x" +
                               std::to_string(TextScreen::ROWS) + "; this terminal is " +
                               std::to_string(columns_) + "x" + std::to_string(rows_);
    forgetTerminalState();
    setPen(Cell{32, 7, 0}, true); // light grey on black, as the menu: never the default text colour
    out_ += caps_.clearAll;
    cursorRow_ = cursorColumn_ = 1;
    const std::vector<std::string> lines = wrapped(notice, columns_);
    for (int row = 1; row <= rows_ && row <= static_cast<int>(lines.size()); ++row) {
        std::string line = lines[static_cast<std::size_t>(row - 1)];
        if (row == rows_ && static_cast<int>(line.size()) == columns_ &&
            lastCellMethod_ != LastCellMethod::Plain)
            line.pop_back();
        moveTo(row, 1);
        out_ += line;
        cursorRow_ = 0; // a line that fills its row leaves the cursor at the margin
    }
    out_ += caps_.hideCursor;
    cursorVisible_ = 0;
    noticeShown_ = true;
    shownValid_ = false;
}

// The first column of a row whose cell looks different from what the terminal shows, 0 when none.
int Painter::firstChange(const TextScreen &model, int row) {
    for (int column = 1; column <= TextScreen::COLUMNS; ++column)
        if (lookOf(model.cell(row, column)) != shown(row, column)) return column;
    return 0;
}

// Sends the cells that look different. A row whose first change the current attributes already fit
// goes first, so that its attributes need no sequence.
void Painter::paintCells(const TextScreen &model) {
    std::array<int, TextScreen::ROWS + 1> from{};
    int first = 0;
    for (int row = 1; row <= TextScreen::ROWS; ++row) {
        from[row] = firstChange(model, row);
        if (first == 0 && from[row] != 0 && penFits(model.cell(row, from[row]))) first = row;
    }
    if (first != 0) paintRow(model, first, from[first]);
    for (int row = 1; row <= TextScreen::ROWS; ++row)
        if (row != first && from[row] != 0) paintRow(model, row, from[row]);
}

// The changed cells of one row from column `from`. Between two changes, unchanged cells are sent
// again when that is shorter than moving over them.
void Painter::paintRow(const TextScreen &model, int row, int from) {
    for (int column = from; column <= TextScreen::COLUMNS; ++column) {
        if (lookOf(model.cell(row, column)) == shown(row, column)) continue;
        if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column) {
            std::string again;
            bool fits = true;
            for (int between = cursorColumn_; between < column && fits; ++between) {
                const Cell &cell = model.cell(row, between);
                const Glyph &glyph = glyphs_[cell.code];
                fits = penFits(cell) && glyph.lineDrawing == lineDrawingOn_;
                again += glyph.text;
            }
            if (fits && again.size() <= movement(row, column).size()) {
                out_ += again;
                cursorColumn_ = column;
            }
        }
        paintCell(model, row, column);
    }
}

void Painter::paintCell(const TextScreen &model, int row, int column) {
    if (row == rows_ && column == columns_ && lastCellMethod_ != LastCellMethod::Plain) {
        paintLastCell(model);
        return;
    }
    const Cell &cell = model.cell(row, column);
    moveTo(row, column);
    setPen(cell);
    putGlyph(cell.code);
    shown(row, column) = lookOf(cell);
    if (column >= columns_)
        cursorRow_ = 0; // at the right margin the terminal's cursor position is its own affair
    else
        cursorColumn_ = column + 1;
}

// The terminal's bottom-right cell on a terminal with automatic margins that would scroll there.
void Painter::paintLastCell(const TextScreen &model) {
    const int row = TextScreen::ROWS, column = TextScreen::COLUMNS;
    const Cell &last = model.cell(row, column);
    const Cell &before = model.cell(row, column - 1);
    if (lastCellMethod_ == LastCellMethod::MarginsOff) {
        moveTo(row, column);
        out_ += caps_.marginsOff;
        setPen(last);
        putGlyph(last.code);
        out_ += caps_.marginsOn;
    } else if (lastCellMethod_ == LastCellMethod::InsertCharacter) {
        moveTo(row, column - 1);
        setPen(last);
        putGlyph(last.code);
        cursorColumn_ = 0;
        moveTo(row, column - 1);
        setPen(before);
        const bool insertMode = !caps_.insertOn.empty() && !caps_.insertOff.empty();
        out_ += insertMode ? caps_.insertOn : caps_.insertCharacter;
        putGlyph(before.code);
        if (insertMode) out_ += caps_.insertOff;
        shown(row, column - 1) = lookOf(before);
    }
    shown(row, column) = lookOf(last); // Skip: the cell stays as it is
    cursorRow_ = 0;
}

// Sets the terminal's attributes for a cell (a blank needs only its background, unless `whole`): bright
// foregrounds as colours 8-15 or as bold; bold, blink and reverse can only be switched off by resetting
// everything.
void Painter::setPen(const Cell &cell, bool whole) {
    if (!whole && penFits(cell)) return;
    const bool blank = !whole && lookOf(cell).code == 32;
    Pen want = penFor(cell);
    if (blank && pen_.known) want.fg = pen_.fg, want.blink = pen_.blink;
    const bool boldOff = !caps_.sixteenColours && pen_.fg >= 8 && want.fg < 8;
    const bool reverseOff = !caps_.colours && pen_.bg == 1 && want.bg == 0;
    attributesAt_ = std::string::npos;
    if (!pen_.known || boldOff || reverseOff || (pen_.blink && !want.blink)) {
        if (lineDrawingOn_ && !resetEndsLineDrawing_) out_ += caps_.lineDrawingOff;
        lineDrawingOn_ = false;
        appendAttribute(caps_.resetAttributes);
        pen_ = Pen{-1, caps_.colours ? -1 : 0, false, true};
        if (blank) want.fg = -1, want.blink = false;
    }
    if (want.fg >= 0) {
        if (caps_.sixteenColours) {
            if (pen_.fg != want.fg) appendAttribute(caps_.foreground[want.fg]);
        } else {
            if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7)) appendAttribute(caps_.foreground[want.fg & 7]);
            if (want.fg >= 8 && pen_.fg < 8) appendAttribute(caps_.bold);
        }
    }
    if (pen_.bg != want.bg) {
        if (caps_.colours)
            appendAttribute(caps_.background[want.bg]);
        else if (want.bg == 1)
            appendAttribute(caps_.reverse);
    }
    if (want.blink && !pen_.blink) appendAttribute(caps_.blink);
    pen_ = want;
}

// Appends an attribute capability; one that is a plain SGR sequence right after another is merged
// into it, so that one sequence sets several attributes.
void Painter::appendAttribute(const std::string &capability) {
    if (capability.empty()) return;
    if (attributesAt_ != std::string::npos && trailingAttributes(capability) == 0) {
        const std::string_view parameters = std::string_view(capability).substr(2, capability.size() - 3);
        out_.pop_back(); // the 'm'
        if (out_.size() == attributesAt_ + 2) out_ += '0';
        out_ += ';';
        out_ += parameters.empty() ? std::string_view("0") : parameters;
        out_ += 'm';
        return;
    }
    const std::size_t at = out_.size();
    out_ += capability;
    const std::size_t sgr = trailingAttributes(capability);
    attributesAt_ = sgr == std::string::npos ? sgr : at + sgr;
}

// The glyph of a code, switching the line-drawing set on or off as it needs.
void Painter::putGlyph(std::uint8_t code) {
    const Glyph &glyph = glyphs_[code];
    if (glyph.lineDrawing != lineDrawingOn_) {
        out_ += glyph.lineDrawing ? caps_.lineDrawingOn : caps_.lineDrawingOff;
        lineDrawingOn_ = glyph.lineDrawing;
    }
    out_ += glyph.text;
    attributesAt_ = std::string::npos;
}

void Painter::moveTo(int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    out_ += movement(row, column);
    attributesAt_ = std::string::npos;
    cursorRow_ = row;
    cursorColumn_ = column;
}

// The shortest way to the cell: the absolute move, or from where the cursor is a relative one.
std::string Painter::movement(int row, int column) const {
    std::string best = TerminalCaps::format(caps_.moveTo, row - 1, column - 1);
    if (row == 1 && column == 1) keepShorter(best, caps_.home);
    if (cursorRow_ <= 0 || cursorColumn_ <= 0) return best;
    if (row == cursorRow_) {
        keepShorter(best, horizontalMove(column));
    } else if (column == cursorColumn_) {
        keepShorter(best, verticalMove(row));
    } else {
        const std::string across = horizontalMove(column), upOrDown = verticalMove(row);
        if (!across.empty() && !upOrDown.empty()) keepShorter(best, upOrDown + across);
    }
    return best;
}

// Along the cursor's row to `column`: n cells right or left, one cell at a time, to the column, or
// to column 1 and on from there ("" when the terminal has none of these).
std::string Painter::horizontalMove(int column) const {
    const int n = column - cursorColumn_;
    std::string best;
    if (n > 0) {
        keepShorter(best, TerminalCaps::format(caps_.right, n));
        keepShorter(best, repeated(caps_.right1, n));
    }
    if (n < 0) {
        keepShorter(best, TerminalCaps::format(caps_.left, -n));
        keepShorter(best, repeated(caps_.left1, -n));
    }
    keepShorter(best, TerminalCaps::format(caps_.toColumn, column - 1));
    if (column == 1) keepShorter(best, caps_.carriageReturn);
    if (column > 1 && !caps_.carriageReturn.empty() && !caps_.right.empty())
        keepShorter(best, caps_.carriageReturn + TerminalCaps::format(caps_.right, column - 1));
    return best;
}

// Up or down the cursor's column to `row`: n rows, one row at a time, or to the row.
std::string Painter::verticalMove(int row) const {
    const int n = row - cursorRow_;
    std::string best;
    if (n > 0) {
        keepShorter(best, TerminalCaps::format(caps_.down, n));
        keepShorter(best, repeated(caps_.down1, n));
    }
    if (n < 0) {
        keepShorter(best, TerminalCaps::format(caps_.up, -n));
        keepShorter(best, repeated(caps_.up1, -n));
    }
    keepShorter(best, TerminalCaps::format(caps_.toRow, row - 1));
    return best;
}

// The cursor at the model's position (column 80 while a wrap is pending), shown in its shape: blinking
// underline or block with a cursor-style capability, else cnorm and cvvis. A hidden cursor stands
// there too: screen readers follow it, and text written outside the model starts there.
void Painter::placeCursor(const TextScreen &model) {
    if (!model.cursorVisible()) {
        if (cursorVisible_ != 0) out_ += caps_.hideCursor;
        cursorVisible_ = 0;
    } else {
        if (cursorVisible_ != 1) {
            out_ += caps_.normalCursor;
            cursorVisible_ = 1;
            cursorShape_ = -1; // cnorm may have put the shape back
        }
        const int shape = static_cast<int>(model.cursorShape());
        const bool halfBlock = model.cursorShape() == CursorShape::HalfBlock;
        if (cursorShape_ != shape) {
            if (!caps_.cursorStyle.empty()) {
                out_ += TerminalCaps::format(caps_.cursorStyle, halfBlock ? 1 : 3);
                cursorShapeChanged_ = true;
            } else if (halfBlock) {
                out_ += caps_.visibleCursor;
            } else if (cursorShape_ >= 0) {
                out_ += caps_.normalCursor;
            }
            cursorShape_ = shape;
        }
    }
    moveTo(model.cursorRow(), model.cursorColumn());
}
