// The painter: changed cells with their attributes, runs of like cells the shortest way, the
// bottom-right cell without scrolling, the cursor in its shape, the notice on a terminal too small.
// Escape sequences come only from the terminal's capabilities; the painter only chooses among them
// (the shortest move, one attribute sequence where the terminal's attribute capabilities are all of
// the same form, the attribute reset without the line-drawing off it holds when the set is off).
#include "terminal/Painter.h"

#include "terminal/Cp437.h"

#include <algorithm>

namespace {

constexpr int ROWS = TextScreen::ROWS;
constexpr int COLUMNS = TextScreen::COLUMNS;
constexpr std::size_t NO_MOVE = std::string::npos; // the length of a move the terminal cannot make

// Where an SGR sequence (CSI, digits and semicolons, 'm') that ends `text` starts; npos when none does.
std::size_t trailingAttributes(std::string_view text) {
    const std::size_t csi = text.rfind("\x1b[");
    if (csi == std::string_view::npos || text.back() != 'm') return std::string_view::npos;
    for (std::size_t i = csi + 2; i + 1 < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return std::string_view::npos;
    return csi;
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
constexpr std::size_t WORD = sizeof(std::uint64_t);

// The bytes of cells, to be compared.
const char *bytesOf(const Cell *cells) {
    return static_cast<const char *>(static_cast<const void *>(cells));
}

// Whether the eight bytes at `a` and at `b` are the same.
bool sameWord(const char *a, const char *b) {
    std::uint64_t one = 0, other = 0;
    std::memcpy(&one, a, WORD);
    std::memcpy(&other, b, WORD);
    return one == other;
}

// The first of `count` bytes at which `a` and `b` differ, else `count`: eight at a time, then one at a
// time.
std::size_t firstDifferentByte(const char *a, const char *b, std::size_t count) {
    std::size_t at = 0;
    while (at + WORD <= count && sameWord(a + at, b + at))
        at += WORD;
    while (at < count && a[at] == b[at])
        ++at;
    return at;
}

// Where two rows of cells first and last differ (from 0; COLUMNS and -1 when nowhere): their bytes
// compared eight at a time, then one at a time within the word that differs.
struct Difference {
    int first;
    int last;
};
Difference differentCells(const Cell *a, const Cell *b) {
    static_assert(sizeof(Cell) == 3, "a cell is its three bytes");
    constexpr std::size_t BYTES = sizeof(Cell) * COLUMNS;
    static_assert(BYTES % WORD == 0);
    const char *x = bytesOf(a), *y = bytesOf(b);
    const std::size_t first = firstDifferentByte(x, y, BYTES);
    if (first == BYTES) return {COLUMNS, -1};
    std::size_t last = BYTES - WORD;
    while (sameWord(x + last, y + last))
        last -= WORD;
    last += WORD - 1;
    while (x[last] == y[last])
        --last;
    return {static_cast<int>(first / sizeof(Cell)), static_cast<int>(last / sizeof(Cell))};
}

// The first of the columns `from` to `last` (from 1) where two rows of cells differ, else last + 1.
int firstDifferent(const Cell *a, const Cell *b, int from, int last) {
    const std::size_t at = static_cast<std::size_t>(from - 1) * sizeof(Cell);
    const std::size_t stop = static_cast<std::size_t>(last) * sizeof(Cell);
    return static_cast<int>((at + firstDifferentByte(bytesOf(a) + at, bytesOf(b) + at, stop - at)) /
                            sizeof(Cell)) +
           1;
}

// The first of the cells `from` to `end - 1` of a row (from 0, `from` at least 1) that is not the same
// as the cell before it, else `end`: the row's bytes compared with themselves a cell further on.
int sameAsBefore(const Cell *cells, int from, int end) {
    const char *bytes = bytesOf(cells);
    const std::size_t at = static_cast<std::size_t>(from) * sizeof(Cell);
    const std::size_t stop = static_cast<std::size_t>(end) * sizeof(Cell);
    return static_cast<int>((at + firstDifferentByte(bytes + at, bytes + at - sizeof(Cell), stop - at)) /
                            sizeof(Cell));
}

// Whether every cell of the model is a blank (code 32 or 0). A cleared model holds one blank cell
// throughout, which whole rows are compared with; any other is looked at cell by cell.
bool onlyBlanks(const TextScreen &model) {
    const Cell *cells = &model.cell(1, 1);
    std::array<Cell, COLUMNS> cleared;
    cleared.fill(cells[0]);
    bool uniform = true;
    for (int row = 0; row < ROWS && uniform; ++row)
        uniform = std::memcmp(cells + row * COLUMNS, cleared.data(), sizeof cleared) == 0;
    if (uniform) return cells[0].code == 32 || cells[0].code == 0;
    return std::all_of(cells, cells + ROWS * COLUMNS,
                       [](const Cell &cell) { return cell.code == 32 || cell.code == 0; });
}

// Every cell of a screen's worth of cells set to `value`: the first row one by one, the others copied
// from it.
template <typename T> void fillScreen(std::array<T, ROWS * COLUMNS> &cells, const T &value) {
    std::fill_n(cells.begin(), COLUMNS, value);
    for (int row = 1; row < ROWS; ++row)
        std::copy_n(cells.begin(), COLUMNS, cells.begin() + row * COLUMNS);
}
} // namespace

Painter::Painter(TerminalCaps caps, bool utf8)
    : caps_(std::move(caps)), moveTemplates_{CapabilityTemplate(caps_.moveTo),
                                             CapabilityTemplate(caps_.right),
                                             CapabilityTemplate(caps_.left),
                                             CapabilityTemplate(caps_.down),
                                             CapabilityTemplate(caps_.up),
                                             CapabilityTemplate(caps_.toColumn),
                                             CapabilityTemplate(caps_.toRow)},
      eraseChars_(caps_.eraseChars), repeat_(caps_.repeatChar) {
    // Runs of like cells that go out as their glyphs without weighing a repeat or an erase: those of
    // no more bytes than the shortest repeat (of two cells) or, for blanks, erase (of one).
    const int repeatBound = repeat_.empty() ? COLUMNS : static_cast<int>(repeat_.length('x', 2));
    int blanksBound = repeatBound;
    if (caps_.backgroundErase && caps_.colours) {
        if (!eraseChars_.empty())
            blanksBound = std::min(blanksBound, static_cast<int>(eraseChars_.length(1)));
        if (!caps_.eraseLine.empty())
            blanksBound = std::min(blanksBound, static_cast<int>(caps_.eraseLine.size()));
    }
    // The bounds as runs of glyphs: of blanks, of other one-byte glyphs, of glyphs of two or three bytes.
    const auto runOf = [](int bound, int size) {
        return static_cast<std::uint8_t>(std::clamp(bound / size, 1, COLUMNS));
    };
    const std::uint8_t blanksRun = runOf(blanksBound, 1), repeatRun = runOf(repeatBound, 1);
    const std::array<std::uint8_t, Glyph::ROOM + 1> wideRuns{0, 0, runOf(COLUMNS, 2), runOf(COLUMNS, 3)};
    // Glyphs: UTF-8 where the terminal takes it (every code page 437 glyph takes one cell); else the
    // line-drawing set for box and line characters; else a close ASCII character.
    const bool canDrawLines = !caps_.lineDrawingOn.empty() && !caps_.lineDrawingOff.empty();
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        Glyph &glyph = glyphs_[code];
        glyph.size = 1;
        if (code == 0 || (code >= 32 && code < 127)) {
            glyph.bytes[0] = code == 0 ? ' ' : static_cast<char>(code);
        } else if (utf8) {
            std::array<char, Glyph::ROOM> bytes{};
            glyph.size = Cp437::toUtf8(c, bytes);
            std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
        } else {
            const char vt100 = Cp437::lineDrawing(c);
            const char terminals = vt100 != 0 ? caps_.lineDrawing[static_cast<unsigned char>(vt100)] : '\0';
            const bool lineDrawing = terminals != 0 && canDrawLines;
            glyph.bytes[0] = lineDrawing ? terminals : Cp437::asciiFallback(c);
            glyph.lineDrawing = lineDrawing;
            anyLineDrawing_ = anyLineDrawing_ || lineDrawing;
        }
        // One cell goes out as its glyph always: no repeat or erase of it is shorter than a byte.
        glyph.plainRun = code == 0 || code == 32 ? blanksRun
                         : glyph.size == 1       ? repeatRun
                                                 : wideRuns[glyph.size];
    }
    // Looks: a background by its low three bits (on a terminal without colours, reverse or not); a
    // foreground 0-15 (without colours only bright or not, as bold), +16 blinking.
    for (int fg = 0; fg < 32; ++fg)
        foregroundLook_[fg] =
            static_cast<std::int8_t>((caps_.colours ? fg & 15 : fg & 8) + (fg >= 16 ? 16 : 0));
    for (int bg = 0; bg < 16; ++bg)
        backgroundLook_[bg] = static_cast<std::int8_t>(caps_.colours ? bg & 7 : (bg & 7) != 0);
    for (int bg = 0; bg < 16; ++bg) {
        blankLook_[bg] = Look{32, 0, backgroundLook_[bg], -1};
        for (int fg = 0; fg < 32; ++fg)
            attributesLook_[fg * 16 + bg] = Look{0, foregroundLook_[fg], backgroundLook_[bg], -1};
    }
    const std::size_t linesOff =
        caps_.lineDrawingOff.empty() ? std::string::npos : caps_.resetAttributes.find(caps_.lineDrawingOff);
    resetEndsLineDrawing_ = linesOff != std::string::npos;
    attributesReset_ = caps_.resetAttributes;
    if (resetEndsLineDrawing_) attributesReset_.erase(linesOff, caps_.lineDrawingOff.size());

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
    for (std::size_t i = 0; i < TEMPLATE_STEPS; ++i)
        hasTemplate_[i] = !moveTemplates_[i].empty();
    for (std::size_t i = 0; i < plainSizes_.size(); ++i)
        plainSizes_[i] =
            static_cast<std::uint16_t>(plainStep(static_cast<StepKind>(TEMPLATE_STEPS + i)).size());
    const std::size_t longest = stepLength(Step{StepKind::MoveTo, ROWS - 1, COLUMNS - 1});
    longestMove_ = longest == NO_MOVE ? 0 : longest;
    shortestMoveRight_ = shortestMoveRight();
    shortestAbsolute_ = hasTemplate_[0] ? moveTemplates_[0].shortest() : NO_MOVE;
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
        attributesAt_ = std::string::npos;
        resetPen();
        out_ += caps_.clearAll;
        cursorRow_ = cursorColumn_ = 1;
        wrapPending_ = false;
        shownValid_ = false;
    }
    if (!tooSmall()) moveTo(model.cursorRow(), model.cursorColumn());
    endAttributes();
    showUsersCursor();
    return out_;
}

// Nothing of what the terminal shows is known any more.
void Painter::forgetTerminalState() {
    usePen(Pen{});
    lineDrawingOn_ = true; // not known: the next plain glyph switches the set off
    cursorRow_ = cursorColumn_ = 0;
    wrapPending_ = false;
    cursorVisible_ = cursorShape_ = -1;
}

// A cell the terminal now shows as `look`, written or erased with the current attributes.
void Painter::written(int row, int column, Look look) {
    shown(row, column) = look.withInk(static_cast<std::int8_t>(pen_.fg));
}

// The columns of a row whose look differs from what the terminal shows, first to last: only those
// where the model differs from the cells painted last, where those are known to be what it shows.
Painter::Span Painter::changedSpan(const TextScreen &model, int row) const {
    const Cell *now = &model.cell(row, 1);
    const Look *seen = &shown_[static_cast<std::size_t>(row - 1) * COLUMNS];
    int first = 0, last = COLUMNS - 1; // from 0 here
    if (paintedValid_) {
        const Difference different =
            differentCells(now, &painted_[static_cast<std::size_t>(row - 1) * COLUMNS]);
        first = different.first;
        last = different.last;
    }
    while (first <= last && lookOf(now[first]) == seen[first])
        ++first;
    while (last >= first && lookOf(now[last]) == seen[last])
        --last;
    return first <= last ? Span{first + 1, last + 1} : Span{};
}

// The terminal cleared with the border colour as background, the cursor at row 1, column 1. A terminal
// that fills cleared cells with the current background (bce) then shows blanks in that colour, which
// need no bytes; on others the cleared cells are in the terminal's default colours.
void Painter::startFullRepaint(const TextScreen &model) {
    forgetTerminalState();
    if (anyLineDrawing_) out_ += caps_.lineDrawingEnable;
    setPen(Cell{32, 7, static_cast<std::uint8_t>(model.border())}, true);
    out_ += caps_.clearAll;
    cursorRow_ = cursorColumn_ = 1;
    const bool inPen = caps_.backgroundErase || !caps_.colours;
    const Look cleared{32, 0, static_cast<std::int8_t>(inPen ? pen_.bg : -1),
                       static_cast<std::int8_t>(inPen ? pen_.fg : -1)};
    fillScreen(shown_, cleared);
    // Where the clear leaves the border's background, blanks in it need nothing.
    fillScreen(painted_, Cell{32, 7, static_cast<std::uint8_t>(model.border())});
    shownValid_ = true;
    paintedValid_ = inPen;
    versionsValid_ = false;
    noticeShown_ = false;
}

// On a terminal too small for the model: a notice of the size needed and the size it has, wrapped to
// its width and cut to its height, never in a bottom-right cell that would scroll.
void Painter::paintNotice() {
    const std::string notice = "phonesel needs " + std::to_string(COLUMNS) + "x" + std::to_string(ROWS) +
                               "; this terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_);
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

// The first row from `row` on of another version than the one painted (`row` itself while the versions
// are not known).
int Painter::nextChangedRow(const TextScreen &model, int row) const {
    if (!versionsValid_) return row;
    while (row <= ROWS && paintedVersions_[static_cast<std::size_t>(row - 1)] == model.rowVersion(row))
        ++row;
    return row;
}

// Sends the cells that look different, in the rows of the model that changed. A row whose first change
// the current attributes already fit goes first, so that its attributes need no sequence.
void Painter::paintCells(const TextScreen &model) {
    // The rows with cells to send, top to bottom, and their spans.
    std::array<int, ROWS> rows;
    std::array<Span, ROWS> spans;
    std::size_t count = 0, first = ROWS;
    for (int row = nextChangedRow(model, 1); row <= ROWS; row = nextChangedRow(model, row + 1)) {
        paintedVersions_[static_cast<std::size_t>(row - 1)] = model.rowVersion(row);
        const Span span = changedSpan(model, row);
        if (span.first == 0) {
            std::copy_n(&model.cell(row, 1), COLUMNS, &painted(row));
            continue;
        }
        if (first == ROWS && penFits(model.cell(row, span.first))) first = count;
        rows[count] = row;
        spans[count++] = span;
    }
    if (first != ROWS) paintRow(model, rows[first], spans[first]);
    for (std::size_t i = 0; i < count; ++i)
        if (i != first) paintRow(model, rows[i], spans[i]);
    // The painted rows are kept only now: while a row is painted, its cells as painted before tell
    // which of them need nothing.
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(&model.cell(rows[i], 1), COLUMNS, &painted(rows[i]));
    paintedValid_ = versionsValid_ = true;
}

// The changed cells of one row, run by run: a run is the cells from a change on that look alike, up to
// the last of them that changed. Outside the span the cells look as the terminal shows them.
void Painter::paintRow(const TextScreen &model, int row, Span span) {
    const Cell *cells = &model.cell(row, 1);
    const Look *seen = &shown(row, 1);
    // The row's cells as painted before, where those look as the terminal shows them: a cell alike
    // there needs nothing (and what is written below leaves each cell looking as the model's).
    const Cell *before = paintedValid_ ? &painted(row) : nullptr;
    // The column a glyph may not simply be written in: the bottom-right cell that needs a way of its own.
    const int guarded = row == rows_ && lastCellMethod_ != LastCellMethod::Plain ? columns_ : COLUMNS + 1;
    for (int column = span.first; column <= span.last;) {
        const Look look = lookOf(cells[column - 1]);
        if (look == seen[column - 1]) { // and the cells after it as painted before
            column = before != nullptr ? firstDifferent(cells, before, column + 1, span.last) : column + 1;
            continue;
        }
        const Run run = runAt(cells, seen, span.last, column, look);
        if (cursorRow_ != row || cursorColumn_ != column || wrapPending_) approach(model, row, column);
        if (glyphsWin(cells[column - 1].code, column, run.last, guarded)) {
            column = paintGlyphs(cells, row, column, run.last, span.last, guarded) + 1;
            continue;
        }
        paintRun(model, row, column, run.last, run.reach, span.last);
        column = run.last + 1;
    }
}

// The run of like cells of `look` from a changed `column`: its last change, and its last like cell.
// The cells after the row's last change `end` look as the terminal shows them.
Painter::Run Painter::runAt(const Cell *cells, const Look *seen, int end, int column, Look look) const {
    Run run{column, column};
    while (run.reach < end && lookOf(cells[run.reach]) == look) // and the same cells after it
        run.reach = sameAsBefore(cells, run.reach + 1, end);
    run.last = run.reach;
    if (run.reach == end)
        while (run.reach < COLUMNS && seen[run.reach] == look)
            ++run.reach;
    while (run.last > column && seen[run.last - 1] == look) // `column` itself changed
        --run.last;
    return run;
}

// Whether the cell after `column`, up to `end`, looks like `column`, of `look`: never where their codes
// differ, unless both are blanks.
bool Painter::likeNext(const Cell *cells, int end, int column, Look look) const {
    if (column >= end) return false;
    const std::uint8_t code = cells[column - 1].code, next = cells[column].code;
    return (code == next || ((code | next) & ~32) == 0) && lookOf(cells[column]) == look;
}

// The last change of the run of like cells of `look` from a changed `column` up to `end`, where the
// run is short enough to go out as its glyphs, else 0: the like cells are looked at only as far as
// that needs (one past the glyphs' bound, where another change may follow, is left undecided: 0).
int Painter::shortRunAt(const Cell *cells, const Look *seen, int end, int column, Look look) const {
    const int plainRun = glyphs_[cells[column - 1].code].plainRun;
    const int bound = std::min(end, column + plainRun);
    int last = column;
    while (last < bound && lookOf(cells[last]) == look)
        ++last;
    if (last == bound && bound < end) return 0;
    while (last > column && seen[last - 1] == look) // `column` itself changed
        --last;
    return last - column < plainRun ? last : 0;
}

// Whether the cells `first` to `last`, alike, go out shortest as their glyphs: no repeat or erase could
// be shorter, and none is the `guarded` column.
bool Painter::glyphsWin(std::uint8_t code, int first, int last, int guarded) const {
    return last - first < glyphs_[code].plainRun && last < guarded;
}

// From the run `first` to `last` that goes out as its glyphs, the cursor at `first`: that run, then
// the changed runs after it up to the row's last change `end` that the current attributes draw in the
// same character set and that go out as glyphs too, one after another with no move between them,
// written straight into the update. Each cell's look is found once, and a cell unlike the next one
// is a run of its own; a longer run that may need weighing is left to the caller. The last column
// written.
int Painter::paintGlyphs(const Cell *cells, int row, int first, int last, int end, int guarded) {
    setPen(cells[first - 1]);
    useSetOf(glyphs_[cells[first - 1].code]);
    Look *seen = &shown(row, 1);
    // The glyphs go into a buffer of the row's room first, then into the update in one piece.
    GlyphRoom written;
    char *to = written.data();
    // The attributes and the set the runs after the first must fit, read once (the writes below may
    // be taken for writes to them).
    const auto ink = static_cast<std::int8_t>(pen_.fg);
    const PenFit pen = penFit_;
    const bool lineDrawing = lineDrawingOn_;
    // A cell of its own goes out as its glyph (plainRun is at least 1), unless it is the guarded one.
    const int stop = std::min(end, guarded - 1);
    Look inked = lookOf(cells[first - 1]).withInk(ink);
    int column = first;
    for (;; ++column) {
        to = copyGlyph(to, glyphs_[cells[column - 1].code]);
        seen[column - 1] = inked;
        if (column < last) continue;
        // The next run: is it to go out the same way?
        if (column >= stop) break;
        const Cell &cell = cells[column];
        const Look look = lookOf(cell);
        if (look == seen[column] || !pen.fits(cell, look) || glyphs_[cell.code].lineDrawing != lineDrawing)
            break;
        last = column + 1;
        if (likeNext(cells, end, column + 1, look)) {
            last = shortRunAt(cells, seen, end, column + 1, look);
            if (last == 0 || last >= guarded) break;
        }
        inked = look.withInk(ink);
    }
    out_.append(written.data(), static_cast<std::size_t>(to - written.data()));
    attributesAt_ = std::string::npos;
    afterWriting(row, column);
    return column;
}

// Brings the cursor to a changed cell of its row: by sending the unchanged cells before it again where
// that is no longer than moving past them, else by the shortest move. Right after the right margin the
// next row's first cell needs no move, unless its glyph is in the other character set.
void Painter::approach(const TextScreen &model, int row, int column) {
    if (wrapPending_ && cursorRow_ == row && cursorColumn_ == column) {
        if (glyphs_[model.cell(row, column).code].lineDrawing == lineDrawingOn_) return;
        cursorRow_ = 0;
    }
    // Each cell sent again takes a byte at least: a gap wider than the longest move is moved past.
    const bool gapFits = column - cursorColumn_ <= static_cast<int>(longestMove_);
    if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column && gapFits) {
        std::size_t again = 0;
        bool fits = true;
        for (int between = cursorColumn_; between < column && fits && again <= longestMove_; ++between) {
            const Cell &cell = model.cell(row, between);
            const Glyph &glyph = glyphs_[cell.code];
            fits = penFits(cell) && glyph.lineDrawing == lineDrawingOn_;
            again += glyph.size;
        }
        // Cells sent again in no more bytes than any move there could take need no move weighed.
        const bool weigh = fits && again <= longestMove_ && again > shortestMoveRight_;
        const Move move = weigh ? movement(row, column) : Move{};
        if (fits && again <= longestMove_ && (!move.possible || again <= move.length)) {
            GlyphRoom sent;
            char *to = sent.data();
            for (int between = cursorColumn_; between < column; ++between) {
                to = copyGlyph(to, glyphs_[model.cell(row, between).code]);
                Look &shownHere = shown(row, between);
                shownHere = shownHere.withInk(static_cast<std::int8_t>(pen_.fg));
            }
            out_.append(sent.data(), static_cast<std::size_t>(to - sent.data()));
            attributesAt_ = std::string::npos;
            cursorColumn_ = column;
            wrapPending_ = false;
            return;
        }
        if (move.possible) {
            take(move, row, column);
            return;
        }
    }
    moveTo(row, column);
}

// Writes the run of like cells `first` to `last` of a row, the cursor at `first`: the shortest of the
// glyphs, a repeat and an erase. `reach` is the last column of the like cells (the run may be erased
// up to it), `rowEnd` the row's last change.
void Painter::paintRun(const TextScreen &model, int row, int first, int last, int reach, int rowEnd) {
    const Cell &cell = model.cell(row, first);
    setPen(cell);
    if (wrapPending_) { // only a character may come first
        putGlyph(cell.code);
        written(row, first, lookOf(cell));
        afterWriting(row, first);
        if (first++ == last) return;
    }
    const bool lastCell = row == rows_ && last == columns_ && lastCellMethod_ != LastCellMethod::Plain;
    if (first == last && !lastCell && lookOf(cell).code() != 32) { // one glyph: nothing to choose
        writeRun(RunMethod::Glyphs, cell, row, first, last);
        return;
    }
    const RunMethod method = cheapestRun(cell, row, first, last, reach, rowEnd);
    if (lastCell && (method == RunMethod::Glyphs || method == RunMethod::Repeat)) {
        if (first < last)
            writeRun(cheapestRun(cell, row, first, last - 1, last - 1, rowEnd), cell, row, first, last - 1);
        paintLastCell(model);
        return;
    }
    writeRun(method, cell, row, first, method == RunMethod::EraseLine ? COLUMNS : last);
}

// The shortest way to send a run of like cells: each glyph; a repeat of a one-byte glyph; or, for
// blanks where erasing fills with the current background, an erase of the cells (and the move past
// them when more of the row changes) or of the rest of the line.
Painter::RunMethod Painter::cheapestRun(const Cell &cell, int row, int first, int last, int reach,
                                        int rowEnd) const {
    const Glyph &glyph = glyphs_[cell.code];
    const int count = last - first + 1;
    RunMethod best = RunMethod::Glyphs;
    std::size_t shortest = glyph.size * static_cast<std::size_t>(count);
    auto consider = [&](RunMethod method, std::size_t length) {
        if (length < shortest) best = method, shortest = length;
    };
    const int repeated = repeatedCells(first, last);
    if (glyph.size == 1 && !repeat_.empty() && repeated >= 2)
        consider(RunMethod::Repeat,
                 repeatTexts_.length(repeat_, repeated, static_cast<unsigned char>(glyph.bytes[0])) +
                     static_cast<std::size_t>(count - repeated));
    const bool erasable = caps_.backgroundErase && caps_.colours && lookOf(cell).code() == 32;
    if (erasable && !caps_.eraseLine.empty() && reach == COLUMNS && columns_ == COLUMNS)
        consider(RunMethod::EraseLine, caps_.eraseLine.size());
    const std::size_t erase =
        erasable && !eraseChars_.empty() ? eraseTexts_.length(eraseChars_, count) : NO_MOVE;
    if (erase != NO_MOVE && erase + (last < rowEnd ? 1 : 0) < shortest) {
        const std::size_t past = last < rowEnd ? horizontalLength(row, first, last + 1) : 0;
        if (past != NO_MOVE) consider(RunMethod::Erase, erase + past);
    }
    return best;
}

// How many cells of a run from `first` to `last` a repeat writes: it stops short of the last two
// columns, and the glyphs after it are written one by one, so that a repeat never wraps and never
// leaves the cursor in the last column, which libvterm then takes for a wrap pending.
int Painter::repeatedCells(int first, int last) const {
    return std::min(last, columns_ - 2) - first + 1;
}

// `count` looks from `at` set to `look`, each copied as its bytes, which compilers widen into vector
// stores (an assignment of the class they leave one by one).
void Painter::fillLooks(Look *at, int count, Look look) {
    for (int i = 0; i < count; ++i)
        std::memcpy(static_cast<void *>(at + i), &look, sizeof look);
}

void Painter::writeRun(RunMethod method, const Cell &cell, int row, int first, int last) {
    const int count = last - first + 1;
    const Glyph &glyph = glyphs_[cell.code];
    switch (method) {
    case RunMethod::Glyphs:
        putGlyphs(glyph, count);
        afterWriting(row, last);
        break;
    case RunMethod::Repeat: {
        const int repeated = repeatedCells(first, last);
        useSetOf(glyph);
        repeatTexts_.appendTo(out_, repeat_, repeated, static_cast<unsigned char>(glyph.bytes[0]));
        for (int column = first + repeated; column <= last; ++column)
            out_.append(glyph.text());
        afterWriting(row, last);
        break;
    }
    case RunMethod::Erase:
        eraseTexts_.appendTo(out_, eraseChars_, count);
        break;
    case RunMethod::EraseLine:
        out_ += caps_.eraseLine;
        break;
    }
    attributesAt_ = std::string::npos;
    const Look look = lookOf(cell).withInk(static_cast<std::int8_t>(pen_.fg));
    fillLooks(&shown(row, first), last - first + 1, look);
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

// The terminal's bottom-right cell on a terminal with automatic margins that would scroll there.
void Painter::paintLastCell(const TextScreen &model) {
    const int row = ROWS, column = COLUMNS;
    const Cell &last = model.cell(row, column);
    const Cell &before = model.cell(row, column - 1);
    if (lastCellMethod_ == LastCellMethod::MarginsOff) {
        moveTo(row, column);
        out_ += caps_.marginsOff;
        setPen(last);
        putGlyph(last.code);
        out_ += caps_.marginsOn;
        written(row, column, lookOf(last));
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
        written(row, column - 1, lookOf(before));
        written(row, column, lookOf(last));
    } else {
        written(row, column, lookOf(last));
    }
    if (lastCellMethod_ == LastCellMethod::Skip) // the cell stays as it is
        shown(row, column) = shown(row, column).withInk(-2);
    cursorRow_ = 0;
    wrapPending_ = false;
}

// Sets the terminal's attributes for a cell (a blank needs only its background, unless `whole`): bright
// foregrounds as colours 8-15 or as bold; bold, blink and reverse can only be switched off by resetting
// everything.
void Painter::changePen(const Cell &cell, bool whole) {
    const bool blank = !whole && lookOf(cell).code() == 32;
    Pen want = penFor(cell);
    if (blank && pen_.known) want.fg = pen_.fg, want.blink = pen_.blink;
    const bool boldOff = !caps_.sixteenColours && pen_.fg >= 8 && want.fg < 8;
    const bool reverseOff = !caps_.colours && pen_.bg == 1 && want.bg == 0;
    attributesAt_ = std::string::npos;
    if (!pen_.known || boldOff || reverseOff || (pen_.blink && !want.blink)) {
        resetPen();
        if (blank) want.fg = -1, want.blink = false;
    }
    if (want.fg >= 0) {
        if (caps_.sixteenColours) {
            if (pen_.fg != want.fg) appendAttribute(colour(foreground_, want.fg, true));
        } else {
            if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7))
                appendAttribute(colour(foreground_, want.fg & 7, true));
            if (want.fg >= 8 && pen_.fg < 8) appendAttribute(caps_.bold);
        }
    }
    if (pen_.bg != want.bg) {
        if (caps_.colours)
            appendAttribute(colour(background_, want.bg, false));
        else if (want.bg == 1)
            appendAttribute(caps_.reverse);
    }
    if (want.blink && !pen_.blink) appendAttribute(caps_.blink);
    usePen(want);
}

// The terminal's attributes are now `pen`.
void Painter::usePen(const Pen &pen) {
    pen_ = pen;
    penFit_.foreground =
        pen.known && pen.fg >= 0 ? static_cast<std::int8_t>(pen.fg + (pen.blink ? 16 : 0)) : NO_FIT;
    penFit_.background = pen.known && pen.bg >= 0 ? static_cast<std::int8_t>(pen.bg) : NO_FIT;
}

// The sequence for a PC colour as foreground or background, filled in at its first use.
template <std::size_t N>
const std::string &Painter::colour(std::array<std::string, N> &known, int pc, bool foreground) {
    std::string &sequence = known[static_cast<std::size_t>(pc)];
    if (sequence.empty()) sequence = foreground ? caps_.foreground(pc) : caps_.background(pc);
    return sequence;
}

// Every attribute off, and the line-drawing set: sgr0, without the line-drawing off it may hold when the
// set is known to be off already.
void Painter::resetPen() {
    if (lineDrawingOn_ && !resetEndsLineDrawing_) out_ += caps_.lineDrawingOff;
    appendAttribute(lineDrawingOn_ ? caps_.resetAttributes : attributesReset_);
    lineDrawingOn_ = false;
    usePen(Pen{-1, caps_.colours ? -1 : 0, false, true});
}

// The attributes and the line-drawing set off, unless they are so already.
void Painter::endAttributes() {
    if (lineDrawingOn_ || pen_ != Pen{-1, caps_.colours ? -1 : 0, false, true}) {
        attributesAt_ = std::string::npos;
        resetPen();
    }
}

// The cursor shown in the user's own shape, as the terminal was found.
void Painter::showUsersCursor() {
    out_ += caps_.normalCursor;
    if (cursorShapeChanged_) out_ += TerminalCaps::format(caps_.cursorStyle, 0);
    cursorVisible_ = 1;
    cursorShape_ = -1;
}

// Appends an attribute capability; one that is a plain SGR sequence right after another is merged
// into it, so that one sequence sets several attributes.
void Painter::appendAttribute(std::string_view capability) {
    if (capability.empty()) return;
    if (attributesAt_ != std::string::npos && trailingAttributes(capability) == 0) {
        const std::string_view parameters = capability.substr(2, capability.size() - 3);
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

// Switches the line-drawing set on or off as the glyph needs.
void Painter::useSetOf(const Glyph &glyph) {
    if (glyph.lineDrawing == lineDrawingOn_) return;
    out_ += glyph.lineDrawing ? caps_.lineDrawingOn : caps_.lineDrawingOff;
    lineDrawingOn_ = glyph.lineDrawing;
}

// A glyph `count` times (at most a row of it), in the character set it needs.
void Painter::putGlyphs(const Glyph &glyph, int count) {
    useSetOf(glyph);
    if (glyph.size == 1) {
        out_.append(static_cast<std::size_t>(count), glyph.bytes[0]);
    } else {
        GlyphRoom written;
        char *to = written.data();
        for (int i = 0; i < count; ++i)
            to = copyGlyph(to, glyph);
        out_.append(written.data(), static_cast<std::size_t>(to - written.data()));
    }
    attributesAt_ = std::string::npos;
}

// The glyph of a code, in the character set it needs.
void Painter::putGlyph(std::uint8_t code) {
    const Glyph &glyph = glyphs_[code];
    useSetOf(glyph);
    if (glyph.size == 1)
        out_ += glyph.bytes[0];
    else
        out_.append(glyph.bytes.data(), glyph.size);
    attributesAt_ = std::string::npos;
}

void Painter::moveTo(int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column && !wrapPending_) return;
    take(movement(row, column), row, column);
}

// Sends a move found by movement() to the cell, where the cursor then is.
void Painter::take(const Move &move, int row, int column) {
    for (std::size_t i = 0; i < move.count; ++i)
        appendStep(move.steps[i]);
    attributesAt_ = std::string::npos;
    cursorRow_ = row;
    cursorColumn_ = column;
    wrapPending_ = false;
}

const std::string &Painter::plainStep(StepKind kind) const {
    switch (kind) {
    case StepKind::Home:
        return caps_.home;
    case StepKind::Right1:
        return caps_.right1;
    case StepKind::Left1:
        return caps_.left1;
    case StepKind::Down1:
        return caps_.down1;
    case StepKind::Up1:
        return caps_.up1;
    default:
        return caps_.carriageReturn;
    }
}

// The length of a step, NO_MOVE when the terminal has no such step: a template's filled-in length is
// measured at its first use.
std::size_t Painter::stepLength(const Step &step) const {
    const auto index = static_cast<std::size_t>(step.kind);
    if (index >= TEMPLATE_STEPS) {
        const std::size_t size = plainSizes_[index - TEMPLATE_STEPS];
        return size == 0 || step.first <= 0 ? NO_MOVE : size * static_cast<std::size_t>(step.first);
    }
    if (!hasTemplate_[index]) return NO_MOVE;
    std::uint16_t &known = step.kind == StepKind::MoveTo
                               ? moveToLengths_[static_cast<std::size_t>(step.first) * COLUMNS +
                                                static_cast<std::size_t>(step.second)]
                               : stepLengths_[index][static_cast<std::size_t>(step.first)];
    if (known == 0)
        known = static_cast<std::uint16_t>(moveTemplates_[index].length(step.first, step.second) + 1);
    return known - 1u;
}

// A template filled in with a count, kept as the count's text if it fits the room.
void Painter::CountTexts::fill(Text &text, const CapabilityTemplate &filled, int count, int character) {
    std::string formatted;
    character < 0 ? filled.appendTo(formatted, count) : filled.appendTo(formatted, character, count);
    const bool fits = !formatted.empty() && formatted.size() <= text.bytes.size();
    std::copy_n(formatted.begin(), fits ? formatted.size() : 0, text.bytes.begin());
    text.size = fits ? static_cast<std::uint8_t>(formatted.size()) : TOO_LONG;
    text.character = static_cast<std::uint8_t>(character);
}

// The length and the text of a count not kept, filled in each time.
std::size_t Painter::CountTexts::unkeptLength(const CapabilityTemplate &filled, int count, int character) {
    return character < 0 ? filled.length(count) : filled.length(character, count);
}

void Painter::CountTexts::appendUnkept(std::string &out, const CapabilityTemplate &filled, int count,
                                       int character) {
    character < 0 ? filled.appendTo(out, count) : filled.appendTo(out, character, count);
}

void Painter::appendStep(const Step &step) {
    const auto index = static_cast<std::size_t>(step.kind);
    if (index < TEMPLATE_STEPS) {
        if (step.kind == StepKind::MoveTo)
            moveTemplates_[index].appendTo(out_, step.first, step.second);
        else
            moveTexts_[index - 1].appendTo(out_, moveTemplates_[index], step.first);
        return;
    }
    const std::string &plain = plainStep(step.kind);
    for (int i = 0; i < step.first; ++i)
        out_ += plain;
}

// Keeps the move of these steps, of this length, if it is shorter than the best so far (the first
// on a tie); NO_MOVE never is. A second step of count 0 is none.
void Painter::keepShorter(Move &best, std::size_t length, Step first, Step second) {
    if (length == NO_MOVE || (best.possible && length >= best.length)) return;
    best.steps[0] = first;
    best.steps[1] = second;
    best.count = second.first == 0 ? 1 : 2;
    best.length = static_cast<std::uint32_t>(length);
    best.possible = true;
}

// The length of two steps one after the other.
std::size_t Painter::bothLength(const Step &first, const Step &second) const {
    const std::size_t one = stepLength(first), two = stepLength(second);
    return one == NO_MOVE || two == NO_MOVE ? NO_MOVE : one + two;
}

// The shortest way to the cell: the absolute move (or home), or the relative one from the cursor.
Painter::Move Painter::movement(int row, int column) const {
    const Move relative = relativeMove(row, column);
    // The absolute move is weighed first and wins a tie: one that cannot be as short as the relative
    // move is not weighed at all (nor home, for row 1, column 1).
    if (relative.possible && relative.length < shortestAbsolute_ && (row != 1 || column != 1))
        return relative;
    Move best;
    const Step absolute{StepKind::MoveTo, row - 1, column - 1};
    const Step none{StepKind::CarriageReturn, 0};
    keepShorter(best, stepLength(absolute), absolute, none);
    const Step home{StepKind::Home, 1};
    if (row == 1 && column == 1) keepShorter(best, stepLength(home), home, none);
    if (relative.possible && (!best.possible || relative.length < best.length)) best = relative;
    return best;
}

// The shortest move from where the cursor is (none where that is not known, or from the right
// margin, where terminals differ on where a relative move starts): up or down the column, then along
// the row.
Painter::Move Painter::relativeMove(int row, int column) const {
    Move relative;
    if (cursorRow_ <= 0 || cursorColumn_ <= 0 || wrapPending_) return relative;
    if (row != cursorRow_) {
        relative = verticalMove(row);
        if (!relative.possible) return relative;
    }
    if (row == cursorRow_ || column != cursorColumn_) {
        const Move along = horizontalMove(cursorColumn_, column);
        if (!along.possible) return Move{};
        for (std::size_t i = 0; i < along.count; ++i)
            relative.steps[relative.count++] = along.steps[i];
        relative.length += along.length;
        relative.possible = true;
    }
    return relative;
}

// The ways weighed for a distance `n` (not 0) in the steps' direction, by index: n at once (`many`
// forward, `manyBack` back), or one at a time (`one`, `oneBack`).
std::array<Painter::Step, 2> Painter::wayBy(int n, int index, StepKind many, StepKind one, StepKind manyBack,
                                            StepKind oneBack) {
    const StepKind kind = n > 0 ? (index == 0 ? many : one) : (index == 0 ? manyBack : oneBack);
    return {Step{kind, n > 0 ? n : -n}, Step{StepKind::CarriageReturn, 0}};
}

// The ways along a row weighed for a distance `n` (not 0), by index: n cells right or left at once,
// or one at a time.
std::array<Painter::Step, 2> Painter::wayAlong(int n, int index) {
    return wayBy(n, index, StepKind::Right, StepKind::Right1, StepKind::Left, StepKind::Left1);
}

// The ways along a row weighed for a column `to`, by index: to the column; to column 1 (only for
// column 1); to column 1 and on from there at once, or one at a time. A first step of count 0 is a
// way the column has not.
std::array<Painter::Step, 2> Painter::wayToColumn(int to, int index) {
    const Step none{StepKind::CarriageReturn, 0};
    const Step carriageReturn{StepKind::CarriageReturn, (to == 1) == (index == 1) ? 1 : 0};
    switch (index) {
    case 0:
        return {Step{StepKind::ToColumn, to - 1}, none};
    case 1:
        return {carriageReturn, none};
    case 2:
        return {carriageReturn, Step{StepKind::Right, to - 1}};
    default:
        return {carriageReturn, Step{StepKind::Right1, to - 1}};
    }
}

// The ways up or down a column weighed for a distance `n` (not 0), by index: n rows at once, or one
// at a time.
std::array<Painter::Step, 2> Painter::wayUpOrDown(int n, int index) {
    return wayBy(n, index, StepKind::Down, StepKind::Down1, StepKind::Up, StepKind::Up1);
}

// The way kept in `known` for the distance or place `at`: the shortest of its `count` ways (the first
// on a tie), weighed at its first use.
template <typename Ways>
const Painter::Way &Painter::knownWay(Way &known, Ways ways, int at, int count) const {
    if (known.length != 0) return known;
    known.length = NO_WAY;
    for (int index = 0; index < count; ++index) {
        const std::array<Step, 2> steps = ways(at, index);
        const std::size_t length =
            steps[1].first == 0 ? stepLength(steps[0]) : bothLength(steps[0], steps[1]);
        if (length != NO_MOVE && (known.length == NO_WAY || length + 1 < known.length))
            known = Way{static_cast<std::uint8_t>(index), static_cast<std::uint16_t>(length + 1)};
    }
    return known;
}

// The move of a way's steps, of its kept length (none for NO_WAY).
Painter::Move Painter::wayMove(const std::array<Step, 2> &steps, std::uint16_t length) {
    Move move;
    if (length == NO_WAY) return move;
    move.steps[0] = steps[0];
    move.steps[1] = steps[1];
    move.count = steps[1].first == 0 ? 1 : 2;
    move.length = length - 1u;
    move.possible = true;
    return move;
}

// The shortest move along a row from column `from` to `to`: n cells right or left, one cell at a time,
// to the column, or to column 1 and on from there (the ways by distance first on a tie). The shortest
// way for each distance and for each column is weighed once.
Painter::Move Painter::horizontalMove(int from, int to) const {
    const int n = to - from;
    const Way &toColumn = knownWay(toColumn_[static_cast<std::size_t>(to - 1)], wayToColumn, to, 4);
    if (n != 0) {
        const int distance = n + COLUMNS; // from 0
        const Way &along = knownWay(alongBy_[static_cast<std::size_t>(distance)], wayAlong, n, 2);
        if (along.length <= toColumn.length) return wayMove(wayAlong(n, along.index), along.length);
    }
    return wayMove(wayToColumn(to, toColumn.index), toColumn.length);
}

// The shortest move up or down the cursor's column to `row`: n rows, one row at a time, or to the row.
Painter::Move Painter::verticalMove(int row) const {
    const int n = row - cursorRow_;
    const auto wayToRow = [](int to, int) {
        return std::array<Step, 2>{Step{StepKind::ToRow, to - 1}, Step{StepKind::CarriageReturn, 0}};
    };
    const Way &toRow = knownWay(toRow_[static_cast<std::size_t>(row - 1)], wayToRow, row, 1);
    if (n != 0) {
        const int distance = n + ROWS; // from 0
        const Way &upOrDown = knownWay(upOrDownBy_[static_cast<std::size_t>(distance)], wayUpOrDown, n, 2);
        if (upOrDown.length <= toRow.length) return wayMove(wayUpOrDown(n, upOrDown.index), upOrDown.length);
    }
    return wayMove(wayToRow(row, 0), toRow.length);
}

// The fewest bytes a move to a cell further right on the cursor's row can take, whatever the distance:
// an absolute move, n cells right, one cell right or to the column (a way by column 1 takes a carriage
// return more than n cells right); 0 where one of them has no known least.
std::size_t Painter::shortestMoveRight() const {
    std::size_t shortest = NO_MOVE;
    for (const StepKind kind : {StepKind::MoveTo, StepKind::Right, StepKind::ToColumn}) {
        const auto index = static_cast<std::size_t>(kind);
        if (hasTemplate_[index]) shortest = std::min(shortest, moveTemplates_[index].shortest());
    }
    return std::min(shortest, stepLength(Step{StepKind::Right1, 1}));
}

// The length of the shortest move along a row from column `from` to `to` (absolute or relative).
std::size_t Painter::horizontalLength(int row, int from, int to) const {
    const std::size_t absolute = stepLength(Step{StepKind::MoveTo, row - 1, to - 1});
    const Move along = horizontalMove(from, to);
    return along.possible && (absolute == NO_MOVE || along.length < absolute) ? along.length : absolute;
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
// another foreground than the model's (after an erase, or written with the attributes of its
// neighbours) is written again in the model's colours.
void Painter::inkUnderCursor(const TextScreen &model) {
    const int row = model.cursorRow(), column = model.cursorColumn();
    const Cell &cell = model.cell(row, column);
    if (!caps_.colours || lookOf(cell).code() != 32 || shown(row, column).ink() == penFor(cell).fg) return;
    if (row == rows_ && column == columns_ && lastCellMethod_ != LastCellMethod::Plain) return;
    moveTo(row, column);
    setPen(cell, true);
    putGlyph(cell.code);
    written(row, column, lookOf(cell));
    afterWriting(row, column);
}
