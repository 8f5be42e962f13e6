// The painter: changed cells with their attributes, the bottom-right cell without scrolling, the
// cursor in its shape, the notice on a terminal too small. Escape sequences come only from the
// terminal's capabilities.
#include "console/Painter.h"

#include "console/Cp437.h"

#include <string_view>

Painter::Painter(TerminalCaps caps, bool utf8) : caps_(std::move(caps)) {
    // Glyphs: UTF-8 where the terminal takes it; else the line-drawing set for box and line
    // characters; else a close ASCII character.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const char vt100 = Cp437::lineDrawing(c);
        const char terminals = vt100 != 0 ? caps_.lineDrawing[static_cast<unsigned char>(vt100)] : 0;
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
    out_.reserve(32 * 1024);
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

// Nothing of what the terminal shows is known any more.
void Painter::forgetTerminalState() {
    pen_ = Pen{};
    lineDrawingOn_ = true; // not known: the next plain glyph switches the set off
    cursorRow_ = cursorColumn_ = 0;
    cursorVisible_ = cursorShape_ = -1;
}

// The terminal cleared in the border colour (where the terminal fills cleared cells with the current
// background) with every cell to be sent.
void Painter::startFullRepaint(const TextScreen &model) {
    forgetTerminalState();
    out_ += caps_.lineDrawingEnable;
    setPen(Cell{32, 7, static_cast<std::uint8_t>(model.border())});
    out_ += caps_.clearAll;
    shownValid_ = false;
    noticeShown_ = false;
}

// On a terminal too small for the model: a notice in place of the screen, wrapped to its width.
void Painter::paintNotice() {
    static constexpr std::string_view NOTICE = "phonesel needs a terminal of at least 80 columns and 25 rows";
    forgetTerminalState();
    setPen(Cell{32, 7, 0});
    out_ += caps_.clearAll;
    for (int row = 1; (row - 1) * columns_ < static_cast<int>(NOTICE.size()) && row <= rows_; ++row) {
        moveTo(row, 1);
        out_ +=
            NOTICE.substr(static_cast<std::size_t>((row - 1) * columns_), static_cast<std::size_t>(columns_));
        cursorRow_ = 0;
    }
    out_ += caps_.hideCursor;
    cursorVisible_ = 0;
    noticeShown_ = true;
    shownValid_ = false;
}

// Sends the cells that differ from what the terminal shows; short runs of equal cells between
// changed ones are sent again rather than jumped over.
void Painter::paintCells(const TextScreen &model) {
    constexpr int SHORT_GAP = 3;
    for (int row = 1; row <= TextScreen::ROWS; ++row) {
        for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
            if (shownValid_ &&
                shown_[(row - 1) * TextScreen::COLUMNS + column - 1] == model.cell(row, column))
                continue;
            if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column &&
                column - cursorColumn_ <= SHORT_GAP)
                for (int between = cursorColumn_; between < column; ++between)
                    paintCell(model, row, between);
            paintCell(model, row, column);
        }
    }
    shownValid_ = true;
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
    shown_[(row - 1) * TextScreen::COLUMNS + column - 1] = cell;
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
        shown_[(row - 1) * TextScreen::COLUMNS + column - 2] = before;
    }
    shown_[(row - 1) * TextScreen::COLUMNS + column - 1] = last; // Skip: the cell stays as it is
    cursorRow_ = 0;
}

// Sets the terminal's attributes for a cell: PC colours as ANSI ones, an explicit background always
// (its low three bits), bright foregrounds as colours 8-15 or as bold, foregrounds 16-31 blinking. A
// terminal without colours shows a coloured background as reverse video.
void Painter::setPen(const Cell &cell) {
    const int bg = caps_.colours ? cell.bg & 7 : (cell.bg & 7) != 0;
    const Pen want{cell.fg & 15, bg, cell.fg >= 16, true};
    if (pen_.known && pen_.fg == want.fg && pen_.bg == want.bg && pen_.blink == want.blink) return;
    const bool boldOff = !caps_.sixteenColours && pen_.fg >= 8 && want.fg < 8;
    const bool reverseOff = !caps_.colours && pen_.bg == 1 && want.bg == 0;
    if (!pen_.known || boldOff || reverseOff || (pen_.blink && !want.blink)) {
        if (lineDrawingOn_) out_ += caps_.lineDrawingOff;
        lineDrawingOn_ = false;
        out_ += caps_.resetAttributes;
        pen_ = Pen{-1, -1, false, true};
    }
    if (caps_.sixteenColours) {
        if (pen_.fg != want.fg) out_ += caps_.foreground[want.fg];
    } else {
        if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7)) out_ += caps_.foreground[want.fg & 7];
        if (want.fg >= 8 && pen_.fg < 8) out_ += caps_.bold;
    }
    if (pen_.bg != want.bg) out_ += caps_.colours ? caps_.background[want.bg] : want.bg ? caps_.reverse : "";
    if (want.blink && !pen_.blink) out_ += caps_.blink;
    pen_ = want;
}

// The glyph of a code, switching the line-drawing set on or off as it needs.
void Painter::putGlyph(std::uint8_t code) {
    const Glyph &glyph = glyphs_[code];
    if (glyph.lineDrawing != lineDrawingOn_) {
        out_ += glyph.lineDrawing ? caps_.lineDrawingOn : caps_.lineDrawingOff;
        lineDrawingOn_ = glyph.lineDrawing;
    }
    out_ += glyph.text;
}

void Painter::moveTo(int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    out_ += TerminalCaps::format(caps_.moveTo, row - 1, column - 1);
    cursorRow_ = row;
    cursorColumn_ = column;
}

// The cursor at the model's position (column 80 while a wrap is pending), hidden or shown in its
// shape: blinking underline or block with a cursor-style capability, else cnorm and cvvis.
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
