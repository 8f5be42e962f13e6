// The painter: changed cells with their attributes, the cursor brought to each the shortest way, the
// bottom-right cell without scrolling, the cursor in its shape, the notice on a terminal too small.
// Escape sequences come only from the terminal's capabilities; the painter only chooses among them.
#include "terminal/Painter.h"

#include <vector>

namespace {

// The notice's lines: words wrapped to the width, a word longer than the width cut into pieces.
std::vector<std::string> wrapped(const std::string &text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    const auto room = static_cast<std::size_t>(width);
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end + 1;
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

// Whether every cell of the model is a blank (code 32 or 0).
bool onlyBlanks(const TextScreen &model) {
    for (int row = 1; row <= TextScreen::ROWS; ++row)
        for (int column = 1; column <= TextScreen::COLUMNS; ++column)
            if (const std::uint8_t code = model.cell(row, column).code; code != 32 && code != 0) return false;
    return true;
}

} // namespace

Painter::Painter(TerminalCaps caps, bool utf8)
    : caps_(std::move(caps)), glyphs_(caps_, utf8), attributes_(caps_), moves_(caps_) {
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
    out_.reserve(4096);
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

const std::string &Painter::update(const TextScreen &model) {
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
    if (tooSmall() || !onlyBlanks(model)) {
        update(model);
    } else {
        out_.clear();
        attributes_.end(out_);
        out_ += caps_.clearAll;
        cursorRow_ = cursorColumn_ = 1;
        wrapPending_ = false;
        shownValid_ = false;
    }
    if (!tooSmall()) moveTo(model.cursorRow(), model.cursorColumn());
    attributes_.end(out_);
    showUsersCursor();
    return out_;
}

// Nothing of what the terminal shows is known any more.
void Painter::forgetTerminalState() {
    attributes_.forget();
    cursorRow_ = cursorColumn_ = 0;
    wrapPending_ = false;
    cursorVisible_ = cursorShape_ = -1;
}

// A cell the terminal now shows as the model's, written with the current attributes.
void Painter::written(int row, int column, const Cell &cell) {
    Look look = attributes_.lookOf(cell);
    look.ink = attributes_.ink();
    shown(row, column) = look;
}

// The columns of a row whose look differs from what the terminal shows, first to last: the first found
// from the left, the last from the right.
Painter::Span Painter::changedSpan(const TextScreen &model, int row) const {
    const Look *seen = &shown_[static_cast<std::size_t>(row - 1) * COLUMNS];
    auto differs = [&](int column) {
        return !(attributes_.lookOf(model.cell(row, column)) == seen[column - 1]);
    };
    Span span;
    for (int column = 1; column <= COLUMNS && span.first == 0; ++column)
        if (differs(column)) span.first = column;
    if (span.first == 0) return span;
    span.last = COLUMNS;
    while (!differs(span.last))
        --span.last;
    return span;
}

// The terminal cleared with the border colour as background, the cursor at row 1, column 1. The
// painter does not count on a clear filling cells with the current background (bce: see
// TerminalCaps.h), so the cleared cells are in the terminal's default colours (without colours, those
// of the attributes just set).
void Painter::startFullRepaint(const TextScreen &model) {
    forgetTerminalState();
    if (glyphs_.anyLineDrawing()) out_ += caps_.lineDrawingEnable;
    attributes_.set(out_, Cell{32, 7, static_cast<std::uint8_t>(model.border())}, true);
    out_ += caps_.clearAll;
    cursorRow_ = cursorColumn_ = 1;
    const bool inPen = !caps_.colours;
    shown_.fill(Look{32, 0, static_cast<std::int8_t>(inPen ? attributes_.background() : -1),
                     static_cast<std::int8_t>(inPen ? attributes_.ink() : -1)});
    shownValid_ = true;
    versionsValid_ = false;
    noticeShown_ = false;
}

// On a terminal too small for the model: a notice of the size needed and the size it has, wrapped to
// its width and cut to its height, never in a bottom-right cell that would scroll.
void Painter::paintNotice() {
    const std::string notice = "phonesel needs " + std::to_string(COLUMNS) + "x" + std::to_string(ROWS) +
                               "; this terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_);
    forgetTerminalState();
    attributes_.set(out_, Cell{32, 7, 0}, true); // light grey on black, as the menu: never the default colour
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

// Sends the cells that look different, in the rows of the model that changed. A row whose first change
// the current attributes already fit goes first, so that its attributes need no sequence.
void Painter::paintCells(const TextScreen &model) {
    std::array<int, ROWS> rows{};
    std::array<Span, ROWS> spans{};
    std::size_t count = 0, first = ROWS;
    for (int row = 1; row <= ROWS; ++row) {
        std::uint32_t &version = paintedVersions_[static_cast<std::size_t>(row - 1)];
        if (versionsValid_ && version == model.rowVersion(row)) continue;
        version = model.rowVersion(row);
        const Span span = changedSpan(model, row);
        if (span.first == 0) continue;
        if (first == ROWS && attributes_.fit(model.cell(row, span.first))) first = count;
        rows[count] = row;
        spans[count++] = span;
    }
    if (first != ROWS) paintRow(model, rows[first], spans[first]);
    for (std::size_t i = 0; i < count; ++i)
        if (i != first) paintRow(model, rows[i], spans[i]);
    versionsValid_ = true;
}

// The changed cells of one row, each as its glyph; the cursor brought to each that it is not at.
void Painter::paintRow(const TextScreen &model, int row, Span span) {
    for (int column = span.first; column <= span.last; ++column) {
        const Cell &cell = model.cell(row, column);
        Look look = attributes_.lookOf(cell);
        Look &seen = shown(row, column);
        if (look == seen) continue;
        if (guarded(row, column)) {
            paintLastCell(model);
            continue;
        }
        approach(model, row, column);
        attributes_.set(out_, cell);
        putGlyph(cell.code);
        look.ink = attributes_.ink();
        seen = look;
        afterWriting(row, column);
    }
}

// Brings the cursor to a changed cell: right after the right margin the next row's first cell needs
// no move, unless its glyph is in the other character set; else the shortest move.
void Painter::approach(const TextScreen &model, int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column) {
        if (!wrapPending_) return;
        if (glyphs_[model.cell(row, column).code].lineDrawing == attributes_.lineDrawingOn()) return;
        cursorRow_ = 0;
    }
    moveTo(row, column);
}

// The glyph of a code, in the character set it needs.
void Painter::putGlyph(std::uint8_t code) {
    const Glyph &glyph = glyphs_[code];
    attributes_.useSet(out_, glyph.lineDrawing);
    out_ += glyph.text();
}

// Where the cursor is after a character was written in `column` of `row`: the next column; at the
// right margin of a terminal with automatic margins, the next row's first column for the next
// character only; else not known.
void Painter::afterWriting(int row, int column) {
    wrapPending_ = false;
    if (column < columns_) {
        cursorRow_ = row;
        cursorColumn_ = column + 1;
    } else if (caps_.autoMargins && row < rows_) {
        cursorRow_ = row + 1;
        cursorColumn_ = 1;
        wrapPending_ = true;
    } else {
        cursorRow_ = 0;
    }
}

// Whether a character may not simply be written in the cell: the terminal's bottom-right cell, where
// it would scroll a terminal with automatic margins that does not hold the cursor in the last column.
bool Painter::guarded(int row, int column) const {
    return row == rows_ && column == columns_ && lastCellMethod_ != LastCellMethod::Plain;
}

// The terminal's bottom-right cell on a terminal with automatic margins that would scroll there: with
// margins off for the one character; or written in column 79 and pushed right by inserting the
// column 79 one; or, where the terminal can do neither, left as it is.
void Painter::paintLastCell(const TextScreen &model) {
    const int row = ROWS, column = COLUMNS;
    const Cell &last = model.cell(row, column);
    const Cell &before = model.cell(row, column - 1);
    if (lastCellMethod_ == LastCellMethod::MarginsOff) {
        moveTo(row, column);
        out_ += caps_.marginsOff;
        attributes_.set(out_, last);
        putGlyph(last.code);
        out_ += caps_.marginsOn;
        written(row, column, last);
    } else if (lastCellMethod_ == LastCellMethod::InsertCharacter) {
        moveTo(row, column - 1);
        attributes_.set(out_, last);
        putGlyph(last.code);
        cursorColumn_ = 0;
        moveTo(row, column - 1);
        attributes_.set(out_, before);
        const bool insertMode = !caps_.insertOn.empty() && !caps_.insertOff.empty();
        out_ += insertMode ? caps_.insertOn : caps_.insertCharacter;
        putGlyph(before.code);
        if (insertMode) out_ += caps_.insertOff;
        written(row, column - 1, before);
        written(row, column, last);
    } else {
        written(row, column, last);
        shown(row, column).ink = -2; // the cell stays as it is
    }
    cursorRow_ = 0;
    wrapPending_ = false;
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
            cursorShape_ = -1; // cnorm may have put the shape back (the Linux console's does)
        }
        inkUnderCursor(model);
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

// A shown cursor takes the foreground of the blank it stands on: a blank the terminal holds in
// another foreground than the model's (after a clear, or written with the attributes of its
// neighbours) is written again in the model's colours.
void Painter::inkUnderCursor(const TextScreen &model) {
    const int row = model.cursorRow(), column = model.cursorColumn();
    const Cell &cell = model.cell(row, column);
    if (!caps_.colours || attributes_.lookOf(cell).code != 32 ||
        shown(row, column).ink == Attributes::inkOf(cell))
        return;
    if (guarded(row, column)) return;
    moveTo(row, column);
    attributes_.set(out_, cell, true);
    putGlyph(cell.code);
    written(row, column, cell);
    afterWriting(row, column);
}

// The cursor shown in the user's own shape, as the terminal was found.
void Painter::showUsersCursor() {
    out_ += caps_.normalCursor;
    if (cursorShapeChanged_) out_ += TerminalCaps::format(caps_.cursorStyle, 0);
    cursorVisible_ = 1;
    cursorShape_ = -1;
}

// The shortest move to the cell (relative moves only from a known place, never from the right margin,
// where terminals differ on where they start), where the cursor then is.
void Painter::moveTo(int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column && !wrapPending_) return;
    const bool known = cursorRow_ > 0 && cursorColumn_ > 0 && !wrapPending_;
    moves_.append(out_, moves_.shortest(known ? cursorRow_ : 0, known ? cursorColumn_ : 0, row, column));
    cursorRow_ = row;
    cursorColumn_ = column;
    wrapPending_ = false;
}
