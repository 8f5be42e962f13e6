// The painter: turns the 80x25 text screen model into the bytes that bring a terminal from what it
// shows to the model. It does no input or output: it keeps a copy of what the terminal shows (cells
// as they look, attributes, cursor) as the bytes it returned have left it, and sends only what looks
// different. The model sits at the terminal's top-left (rows and columns from 1); a terminal smaller
// than 80x25 shows a notice instead until it is large enough.
#pragma once

#include "console/TextScreen.h"
#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <string>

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
    // The bytes that make the terminal show `model` (or the notice, on a terminal too small).
    std::string update(const TextScreen &model);
    // The last bytes before the terminal is given back for good, the cursor at the model's place: a
    // model of blanks only (a cleared screen) becomes a clear in the terminal's own default colours.
    std::string handBack(const TextScreen &model);
    // Whether any update has set the cursor's shape (the user's shape must be put back at the end).
    bool cursorShapeChanged() const { return cursorShapeChanged_; }

private:
    // How a character gets into the terminal's bottom-right cell without scrolling it.
    enum class LastCellMethod { Plain, MarginsOff, InsertCharacter, Skip };
    // The terminal's attributes: PC foreground 0-15 and background 0-7 (on a terminal without colours
    // 1 for reverse video), -1 for the terminal's default; blinking.
    struct Pen {
        int fg = -1;
        int bg = -1;
        bool blink = false;
        bool known = false;
        bool operator==(const Pen &) const = default;
    };
    // The text sent for one code page 437 code, in the line-drawing set or not.
    struct Glyph {
        std::string text;
        bool lineDrawing = false;
    };
    // A cell as the terminal shows it: what it takes to look the same (a blank has no foreground).
    struct Look {
        std::uint8_t code = 32;
        int fg = 0;  // 0-15, +16 blinking; 0 for a blank
        int bg = -1; // as in Pen
        bool operator==(const Look &) const = default;
    };

    Look lookOf(const Cell &cell) const;
    Pen penFor(const Cell &cell) const;
    bool penFits(const Cell &cell) const;
    Look &shown(int row, int column) { return shown_[(row - 1) * TextScreen::COLUMNS + column - 1]; }
    int firstChange(const TextScreen &model, int row);

    void paintNotice();
    void startFullRepaint(const TextScreen &model);
    void paintCells(const TextScreen &model);
    void paintRow(const TextScreen &model, int row, int from);
    void paintCell(const TextScreen &model, int row, int column);
    void paintLastCell(const TextScreen &model);
    void placeCursor(const TextScreen &model);
    void setPen(const Cell &cell, bool whole = false);
    void appendAttribute(const std::string &capability);
    void putGlyph(std::uint8_t code);
    void moveTo(int row, int column);
    std::string movement(int row, int column) const;
    std::string horizontalMove(int column) const;
    std::string verticalMove(int row) const;
    void forgetTerminalState();

    TerminalCaps caps_;
    std::array<Glyph, 256> glyphs_;
    LastCellMethod lastCellMethod_ = LastCellMethod::Plain;
    bool resetEndsLineDrawing_ = false; // sgr0 also switches the line-drawing set off
    int rows_ = TextScreen::ROWS;
    int columns_ = TextScreen::COLUMNS;

    std::array<Look, TextScreen::ROWS * TextScreen::COLUMNS> shown_{}; // what the terminal shows
    bool shownValid_ = false; // false: the next update repaints everything
    bool noticeShown_ = false;
    bool cursorShapeChanged_ = false;

    // What the terminal is in now, as far as the painter knows (0 or -1: not known).
    Pen pen_;
    bool lineDrawingOn_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    int cursorVisible_ = -1;
    int cursorShape_ = -1;

    std::string out_;                              // the update being built
    std::size_t attributesAt_ = std::string::npos; // where the SGR sequence ending out_ starts, if one does
};
