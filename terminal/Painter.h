// The painter: turns the 80x25 text screen model into the bytes that bring a terminal from what it
// shows to the model. It does no input or output: it keeps a copy of what the terminal shows (cells
// as they look, attributes, cursor) as the bytes it returned have left it, and sends only what looks
// different, row by row, skipping the rows of the model that did not change since the last update. The
// model sits at the terminal's top-left (rows and columns from 1); a terminal smaller than 80x25 shows
// a notice instead until it is large enough.
//
// Where the terminal's description has them, runs of like cells go out as one character and a repeat
// (rep, for a character of one byte), blanks as an erase (ech and el, only where erasing fills with the
// current background, bce), and the cursor takes the shortest of the absolute and relative moves, or
// none where the line wrap alone brings it to the next row. What a clear or an erase leaves on a
// terminal without bce (the default colours) is not what libvterm shows, which always erases with the
// current background: the painter's tests emulate that case by erasing in the default colours.
#pragma once

#include "console/TextScreen.h"
#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class Painter {
public:
    // `utf8`: the terminal takes UTF-8, so every code page 437 glyph can be sent as itself.
    Painter(TerminalCaps caps, bool utf8);

    const TerminalCaps &caps() const { return caps_; }
    // The terminal's size; a change repaints everything at the next update.
    void setSize(int rows, int columns);
    bool tooSmall() const { return rows_ < TextScreen::ROWS || columns_ < TextScreen::COLUMNS; }
    // Nothing of what the terminal shows is known any more: the next update repaints everything.
    void forget();
    // The bytes that make the terminal show `model` (or the notice, on a terminal too small), valid
    // until the next call.
    const std::string &update(const TextScreen &model);
    // The last bytes before the terminal is given back for good: the model shown (a model of blanks
    // only, a cleared screen, becomes a clear in the terminal's own default colours), then the
    // attributes and the line-drawing set off and the cursor at the model's place, shown, in the
    // user's own shape. Only the keypad mode is left for the caller to switch off.
    std::string handBack(const TextScreen &model);
    // Whether any update has set the cursor's shape (the user's shape must be put back at the end).
    bool cursorShapeChanged() const { return cursorShapeChanged_; }

private:
    // How a character gets into the terminal's bottom-right cell without scrolling it.
    enum class LastCellMethod { Plain, MarginsOff, InsertCharacter, Skip };
    // How a run of like cells goes out.
    enum class RunMethod { Glyphs, Repeat, Erase, EraseLine };
    // The terminal's attributes: PC foreground 0-15 and background 0-7 (on a terminal without colours
    // 1 for reverse video), -1 for the terminal's default; blinking.
    struct Pen {
        int fg = -1;
        int bg = -1;
        bool blink = false;
        bool known = false;
        bool operator==(const Pen &) const = default;
    };
    // The text sent for one code page 437 code (at most three bytes of UTF-8), in the line-drawing set
    // or not.
    struct alignas(8) Glyph {
        static constexpr std::size_t ROOM = 3; // what the bytes take at most
        // The bytes and one more, never sent, so that a glyph is copied as one word of COPIED bytes
        // (and, aligned, found by a shift).
        static constexpr std::size_t COPIED = ROOM + 1;
        std::array<char, COPIED> bytes{};
        std::uint8_t size = 0;
        bool lineDrawing = false;
        std::uint8_t plainRun = 0; // a run of at most so many cells of it goes out as its glyphs

        std::string_view text() const { return {bytes.data(), size}; }
    };
    // Room for the glyphs of one append to the update, up to a row of them, each copied there by
    // copyGlyph as its COPIED bytes, of which only its size count.
    using GlyphRoom = std::array<char, Glyph::ROOM * TextScreen::COLUMNS + Glyph::COPIED - Glyph::ROOM>;
    static char *copyGlyph(char *to, const Glyph &glyph) {
        std::memcpy(to, glyph.bytes.data(), Glyph::COPIED);
        return to + glyph.size;
    }
    // A cell as the terminal shows it: what it takes to look the same (a blank has no foreground), and
    // beside that the foreground the terminal holds for it, which a cursor on a blank takes. Kept as
    // one word, the code in the low byte, then the foreground, the background and the ink, so that
    // comparing looks is comparing words.
    class Look {
    public:
        // `code` 32 for a blank; `fg` 0-15, +16 blinking, 0 for a blank; `bg` as in Pen.
        constexpr Look(std::uint8_t code, std::int8_t fg, std::int8_t bg, std::int8_t ink)
            : word_(code | byte(fg) << 8 | byte(bg) << 16 | byte(ink) << 24) {}
        constexpr Look() = default;
        std::uint8_t code() const { return static_cast<std::uint8_t>(word_); }
        std::int8_t bg() const { return static_cast<std::int8_t>(word_ >> 16); }
        std::int8_t ink() const { return static_cast<std::int8_t>(word_ >> 24); }
        // The look with the code of a look without one (code 0) filled in.
        Look withCode(std::uint8_t code) const { return Look(word_ | code); }
        Look withInk(std::int8_t ink) const { return Look((word_ & ALIKE) | byte(ink) << 24); }
        // Alike when code, fg and bg are: the ink is not compared.
        bool operator==(const Look &other) const { return ((word_ ^ other.word_) & ALIKE) == 0; }

    private:
        static constexpr std::uint32_t ALIKE = 0xffffff;
        static constexpr std::uint32_t byte(std::int8_t value) { return static_cast<std::uint8_t>(value); }
        explicit constexpr Look(std::uint32_t word) : word_(word) {}
        std::uint32_t word_ = 0;
    };
    // The capabilities a cursor move is made of: templates filled in with a position or a count (the
    // first seven, in the order of moveTemplates_), and plain ones sent a number of times.
    enum class StepKind : std::uint8_t {
        MoveTo,
        Right,
        Left,
        Down,
        Up,
        ToColumn,
        ToRow,
        Home,
        Right1,
        Left1,
        Down1,
        Up1,
        CarriageReturn
    };
    static constexpr std::size_t TEMPLATE_STEPS = 7;
    // One piece of a cursor move: a template with its parameters (row and column from 0, a count), or a
    // plain capability and how many times it is sent. The numbers are small: a step takes six bytes,
    // so that moves are cheap to copy.
    struct Step {
        StepKind kind = StepKind::MoveTo;
        std::int16_t first = 0, second = 0;

        constexpr Step() = default;
        constexpr Step(StepKind kind, int first, int second = 0)
            : kind(kind), first(static_cast<std::int16_t>(first)), second(static_cast<std::int16_t>(second)) {
        }
    };
    // A cursor move of up to three pieces; no pieces and `possible` false when the terminal has none.
    struct Move {
        std::array<Step, 3> steps{};
        std::uint8_t count = 0;
        bool possible = false;
        std::uint32_t length = 0;
    };
    // A template's texts filled in with a count from 0 to 80 (and, for a repeat, the character it
    // repeats, else -1), kept as they are first needed, since sending them is most of what a move, an
    // erase or a repeat costs; a text longer than the room is filled in each time.
    class CountTexts {
    public:
        std::size_t length(const CapabilityTemplate &filled, int count, int character = -1) {
            const Text *text = filledIn(filled, count, character);
            return text != nullptr ? text->size : unkeptLength(filled, count, character);
        }
        void appendTo(std::string &out, const CapabilityTemplate &filled, int count, int character = -1) {
            const Text *text = filledIn(filled, count, character);
            if (text != nullptr)
                out.append(text->bytes.data(), text->size);
            else
                appendUnkept(out, filled, count, character);
        }

    private:
        struct Text {
            std::array<char, 6> bytes{};
            std::uint8_t size = 0;      // 0: not filled in yet; TOO_LONG: too long to keep
            std::uint8_t character = 0; // the low byte of the character it was filled in for
        };
        static constexpr std::uint8_t TOO_LONG = 255;
        // The kept text of the count, filled in at its first use; null for one not kept.
        const Text *filledIn(const CapabilityTemplate &filled, int count, int character) {
            if (count < 0 || count > TextScreen::COLUMNS) return nullptr;
            Text &text = texts_[static_cast<std::size_t>(count)];
            if (text.size == 0 || text.character != static_cast<std::uint8_t>(character))
                fill(text, filled, count, character);
            return text.size != TOO_LONG ? &text : nullptr;
        }
        static void fill(Text &text, const CapabilityTemplate &filled, int count, int character);
        static std::size_t unkeptLength(const CapabilityTemplate &filled, int count, int character);
        static void appendUnkept(std::string &out, const CapabilityTemplate &filled, int count,
                                 int character);
        std::array<Text, TextScreen::COLUMNS + 1> texts_{};
    };

    // The look of a model cell on this terminal (every changed cell's, so it is always inlined).
    [[gnu::always_inline]] Look lookOf(const Cell &cell) const {
        if (cell.code == 32 || cell.code == 0) return blankLook_[cell.bg & 15];
        return attributesLook_[(cell.fg & 31) * 16 + (cell.bg & 15)].withCode(cell.code);
    }
    // The attributes a cell is written with: PC colours, an explicit background always (its low three
    // bits), foregrounds 16-31 blinking. A terminal without colours shows a coloured background as
    // reverse.
    Pen penFor(const Cell &cell) const {
        return Pen{cell.fg & 15, backgroundLook_[cell.bg & 15], cell.fg >= 16, true};
    }
    // What the terminal's attributes draw, for telling which cells they fit: the model foreground of a
    // glyph (0-31, +16 blinking) and the background as Look has it; NO_FIT for one not known or the
    // terminal's default.
    static constexpr std::int8_t NO_FIT = -128;
    struct PenFit {
        std::int8_t foreground = NO_FIT;
        std::int8_t background = NO_FIT;
        // Whether the attributes show the cell, of this look, right as they are (a blank needs only its
        // background).
        bool fits(const Cell &cell, const Look &look) const {
            return look.bg() == background && (look.code() == 32 || (cell.fg & 31) == foreground);
        }
    };
    bool penFits(const Cell &cell) const { return penFit_.fits(cell, lookOf(cell)); }
    Look &shown(int row, int column) { return shown_[(row - 1) * TextScreen::COLUMNS + column - 1]; }
    Cell &painted(int row) { return painted_[static_cast<std::size_t>(row - 1) * TextScreen::COLUMNS]; }
    void written(int row, int column, Look look);
    // The columns of a row from the first to the last whose look differs from what the terminal shows.
    struct Span {
        int first = 0; // 0: none
        int last = 0;
    };
    Span changedSpan(const TextScreen &model, int row) const;

    void paintNotice();
    void startFullRepaint(const TextScreen &model);
    int nextChangedRow(const TextScreen &model, int row) const;
    void paintCells(const TextScreen &model);
    void paintRow(const TextScreen &model, int row, Span span);
    void approach(const TextScreen &model, int row, int column);
    // A run of like cells from a change: its last change, and its last like cell.
    struct Run {
        int last = 0;
        int reach = 0;
    };
    Run runAt(const Cell *cells, const Look *seen, int end, int column, Look look) const;
    bool likeNext(const Cell *cells, int end, int column, Look look) const;
    int shortRunAt(const Cell *cells, const Look *seen, int end, int column, Look look) const;
    bool glyphsWin(std::uint8_t code, int first, int last, int guarded) const;
    int paintGlyphs(const Cell *cells, int row, int first, int last, int end, int guarded);
    void paintRun(const TextScreen &model, int row, int first, int last, int reach, int rowEnd);
    RunMethod cheapestRun(const Cell &cell, int row, int first, int last, int reach, int rowEnd) const;
    int repeatedCells(int first, int last) const;
    void writeRun(RunMethod method, const Cell &cell, int row, int first, int last);
    static void fillLooks(Look *at, int count, Look look);
    void afterWriting(int row, int column);
    void paintLastCell(const TextScreen &model);
    void placeCursor(const TextScreen &model);
    void inkUnderCursor(const TextScreen &model);
    void endAttributes();
    void showUsersCursor();
    // Sets the terminal's attributes for a cell, unless they fit it already (all of them if `whole`).
    void setPen(const Cell &cell, bool whole = false) {
        if (whole || !penFits(cell)) changePen(cell, whole);
    }
    void changePen(const Cell &cell, bool whole);
    void usePen(const Pen &pen);
    template <std::size_t N>
    const std::string &colour(std::array<std::string, N> &known, int pc, bool foreground);
    void resetPen();
    void appendAttribute(std::string_view capability);
    void useSetOf(const Glyph &glyph);
    void putGlyph(std::uint8_t code);
    void putGlyphs(const Glyph &glyph, int count);
    void moveTo(int row, int column);
    void take(const Move &move, int row, int column);
    Move movement(int row, int column) const;
    Move relativeMove(int row, int column) const;
    static void keepShorter(Move &best, std::size_t length, Step first, Step second);
    std::size_t bothLength(const Step &first, const Step &second) const;
    std::size_t stepLength(const Step &step) const;
    const std::string &plainStep(StepKind kind) const;
    void appendStep(const Step &step);
    // A shortest way of moving kept for a distance or a place: which of the ways weighed for it, and
    // its length + 1 (0: not weighed yet; NO_WAY: the terminal has none).
    struct Way {
        std::uint8_t index = 0;
        std::uint16_t length = 0;
    };
    static constexpr std::uint16_t NO_WAY = 0xffff;
    static std::array<Step, 2> wayBy(int n, int index, StepKind many, StepKind one, StepKind manyBack,
                                     StepKind oneBack);
    static std::array<Step, 2> wayAlong(int n, int index);
    static std::array<Step, 2> wayToColumn(int to, int index);
    static std::array<Step, 2> wayUpOrDown(int n, int index);
    template <typename Ways> const Way &knownWay(Way &known, Ways ways, int at, int count) const;
    static Move wayMove(const std::array<Step, 2> &steps, std::uint16_t length);
    Move horizontalMove(int from, int to) const;
    Move verticalMove(int row) const;
    std::size_t horizontalLength(int row, int from, int to) const;
    std::size_t shortestMoveRight() const;
    void forgetTerminalState();

    TerminalCaps caps_;
    // The parameterised capabilities, read once: those of the moves by StepKind, erasing, repeating.
    std::array<CapabilityTemplate, TEMPLATE_STEPS> moveTemplates_;
    CapabilityTemplate eraseChars_, repeat_;
    // Their texts by count, as far as they were needed: the moves of one parameter (by StepKind, from
    // Right on), erasing, repeating.
    mutable std::array<CountTexts, TEMPLATE_STEPS - 1> moveTexts_{};
    mutable CountTexts eraseTexts_, repeatTexts_;
    // The lengths of the filled-in move templates as far as they were needed, plus one (0: not known
    // yet): the absolute move by row and column, the others by their parameter.
    mutable std::array<std::uint16_t, TextScreen::ROWS * TextScreen::COLUMNS> moveToLengths_{};
    mutable std::array<std::array<std::uint16_t, TextScreen::COLUMNS + 1>, TEMPLATE_STEPS> stepLengths_{};
    // The shortest ways, as far as they were needed: along a row by distance (-80 to 79: the cursor
    // may stand in column 81 of a wider terminal) and to a column, up or down by distance and to a row.
    mutable std::array<Way, 2 * TextScreen::COLUMNS> alongBy_{};
    mutable std::array<Way, TextScreen::COLUMNS> toColumn_{};
    mutable std::array<Way, 2 * TextScreen::ROWS> upOrDownBy_{};
    mutable std::array<Way, TextScreen::ROWS> toRow_{};
    std::array<bool, TEMPLATE_STEPS> hasTemplate_{};
    std::array<std::uint16_t, 6> plainSizes_{}; // the plain steps' lengths by StepKind, from Home on
    std::string attributesReset_;               // sgr0 without its line-drawing off, for when the set is off
    std::array<Glyph, 256> glyphs_{};
    std::array<std::string, 16> foreground_; // the colour sequences as far as they were needed
    std::array<std::string, 8> background_;
    std::array<std::int8_t, 32> foregroundLook_{}; // by model foreground, as Look has it
    std::array<std::int8_t, 16> backgroundLook_{}; // by model background
    // The look of a glyph (but its code) by model foreground * 16 + background, and of a blank by
    // model background.
    std::array<Look, 32 * 16> attributesLook_{};
    std::array<Look, 16> blankLook_{};
    bool anyLineDrawing_ = false;       // some glyph is sent in the line-drawing set
    bool resetEndsLineDrawing_ = false; // sgr0 also switches the line-drawing set off
    LastCellMethod lastCellMethod_ = LastCellMethod::Plain;
    std::size_t longestMove_ = 0; // the absolute move to the farthest cell: sending more again never pays
    // No move to a cell further right on the cursor's row is shorter: sending no more again always pays.
    std::size_t shortestMoveRight_ = 0;
    std::size_t shortestAbsolute_ = 0; // the fewest bytes of an absolute move (0: not known)
    int rows_ = TextScreen::ROWS;
    int columns_ = TextScreen::COLUMNS;

    std::array<Look, TextScreen::ROWS * TextScreen::COLUMNS> shown_{}; // what the terminal shows
    // The model's cells as the terminal shows them (a cell alike here and in the model needs nothing),
    // and the version of each row as of the last update (a row of the same version is as painted).
    std::array<Cell, TextScreen::ROWS * TextScreen::COLUMNS> painted_{};
    std::array<std::uint32_t, TextScreen::ROWS> paintedVersions_{};
    bool shownValid_ = false;    // false: the next update repaints everything
    bool paintedValid_ = false;  // false: every cell is compared with what the terminal shows
    bool versionsValid_ = false; // false: every row is looked at
    bool noticeShown_ = false;
    bool cursorShapeChanged_ = false;

    // What the terminal is in now, as far as the painter knows (0 or -1: not known).
    Pen pen_;
    PenFit penFit_; // what pen_ draws
    bool lineDrawingOn_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    // The cursor stands at the right margin after writing there: the next character lands at
    // cursorRow_, column 1, but only an absolute move takes it anywhere else.
    bool wrapPending_ = false;
    int cursorVisible_ = -1;
    int cursorShape_ = -1;

    std::string out_;                              // the update being built
    std::size_t attributesAt_ = std::string::npos; // where the SGR sequence ending out_ starts, if one does
};
