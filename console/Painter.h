// The painter: turns the 80x25 text screen model into the bytes that bring a terminal from what it
// shows to the model. It does no input or output: it keeps a copy of what the terminal shows (cells,
// attributes, cursor) as the bytes it returned have left it, and sends only what differs. The model
// sits at the terminal's top-left (rows and columns from 1); a terminal smaller than 80x25 shows a
// notice instead until it is large enough.
#pragma once

#include "console/TerminalCaps.h"
#include "console/TextScreen.h"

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
    // Whether any update has set the cursor's shape (the user's shape must be put back at the end).
    bool cursorShapeChanged() const { return cursorShapeChanged_; }

private:
    // How a character gets into the terminal's bottom-right cell without scrolling it.
    enum class LastCellMethod { Plain, MarginsOff, InsertCharacter, Skip };
    // What stands in a terminal cell as far as attributes go: PC foreground 0-15, background 0-7.
    struct Pen {
        int fg = -1;
        int bg = -1;
        bool blink = false;
        bool known = false;
    };
    // The text sent for one code page 437 code, in the line-drawing set or not.
    struct Glyph {
        std::string text;
        bool lineDrawing = false;
    };

    void paintNotice();
    void startFullRepaint(const TextScreen &model);
    void paintCells(const TextScreen &model);
    void paintCell(const TextScreen &model, int row, int column);
    void paintLastCell(const TextScreen &model);
    void placeCursor(const TextScreen &model);
    void setPen(const Cell &cell);
    void putGlyph(std::uint8_t code);
    void moveTo(int row, int column);
    void forgetTerminalState();

    TerminalCaps caps_;
    std::array<Glyph, 256> glyphs_;
    LastCellMethod lastCellMethod_ = LastCellMethod::Plain;
    int rows_ = TextScreen::ROWS;
    int columns_ = TextScreen::COLUMNS;

    std::array<Cell, TextScreen::ROWS * TextScreen::COLUMNS> shown_{}; // what the terminal shows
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

    std::string out_; // the update being built
};
