// The painter: turns the 80x25 text screen model into the bytes that bring a terminal from what it
// shows to the model. It does no input or output: it keeps a copy of what the terminal shows (cells
// as they look, attributes, cursor) as the bytes it returned have left it, and sends only what looks
// different, skipping the rows of the model that did not change since the last update. The model sits
// at the terminal's top-left (rows and columns from 1); a terminal smaller than 80x25 shows a notice
// instead until it is large enough.
//
// It uses only the capabilities TerminalCaps reads, which every common emulator carries out: every
// changed cell goes out as its glyph, and the cursor takes the shortest move (CursorMoves), none where
// the line wrap alone brings it to the next row. The pieces: Glyphs (what each code is sent as), Attributes
// (looks, colours and their sequences), CursorMoves (the cost of moves), and here the cells, the bottom-right
// cell, the cursor and the notice.
#pragma once

#include "console/TextScreen.h"
#include "terminal/Attributes.h"
#include "terminal/CursorMoves.h"
#include "terminal/Glyphs.h"
#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <string>

class Painter {
public:
    // `utf8`: the terminal takes UTF-8, so every code page 437 glyph can be sent as itself.
    Painter(TerminalCaps caps, bool utf8);
    Painter(const Painter &) = delete; // its parts refer to its capabilities
    Painter &operator=(const Painter &) = delete;

    // The capabilities it uses: the description's, less those it may not use.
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
    // The columns of a row from the first to the last whose look differs from what the terminal shows.
    struct Span {
        int first = 0; // 0: none
        int last = 0;
    };

    Look &shown(int row, int column) {
        return shown_[static_cast<std::size_t>(row - 1) * COLUMNS + static_cast<std::size_t>(column - 1)];
    }
    void written(int row, int column, const Cell &cell);
    Span changedSpan(const TextScreen &model, int row) const;
    void paintNotice();
    void startFullRepaint(const TextScreen &model);
    void paintCells(const TextScreen &model);
    void paintRow(const TextScreen &model, int row, Span span);
    void approach(const TextScreen &model, int row, int column);
    void putGlyph(std::uint8_t code);
    void afterWriting(int row, int column);
    void paintLastCell(const TextScreen &model);
    bool guarded(int row, int column) const;
    void placeCursor(const TextScreen &model);
    void inkUnderCursor(const TextScreen &model);
    void showUsersCursor();
    void moveTo(int row, int column);
    void forgetTerminalState();

    static constexpr int ROWS = TextScreen::ROWS;
    static constexpr int COLUMNS = TextScreen::COLUMNS;

    TerminalCaps caps_;
    Glyphs glyphs_;
    Attributes attributes_;
    CursorMoves moves_;
    LastCellMethod lastCellMethod_ = LastCellMethod::Plain;
    int rows_ = ROWS;
    int columns_ = COLUMNS;

    std::array<Look, ROWS * COLUMNS> shown_{}; // what the terminal shows
    // Each row's version in the model as of the last update: a row whose version stayed needs nothing.
    std::array<std::uint32_t, ROWS> paintedVersions_{};
    bool shownValid_ = false;    // false: the next update repaints everything
    bool versionsValid_ = false; // false: every row is looked at, and compared with the terminal
    bool noticeShown_ = false;
    bool cursorShapeChanged_ = false;

    // Where the cursor is, as far as the painter knows (0: not known).
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    // The cursor stands at the right margin after writing there: the next character lands at
    // cursorRow_, column 1, but only an absolute move takes it anywhere else.
    bool wrapPending_ = false;
    int cursorVisible_ = -1; // -1: not known
    int cursorShape_ = -1;

    std::string out_; // the update being built
};
