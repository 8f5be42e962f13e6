// The terminal back end: shows the 80x25 text screen model on the controlling terminal through its
// terminfo description and turns the terminal's key input into PC keys. It owns raw mode, keypad mode,
// the signal handlers that give the terminal back, and a copy of what the terminal shows so that only
// changed cells are sent. The model sits at the terminal's top-left (rows and columns from 1); a
// terminal smaller than 80x25 shows a notice instead until it is large enough.
#pragma once

#include "console/KeyDecoder.h"
#include "console/Terminal.h"
#include "console/TextScreen.h"

#include <array>
#include <memory>
#include <string>

class TerminalBackend : public Terminal {
    struct Setup; // what open() found out about the terminal; only open() can make one

public:
    // Opens the controlling terminal, reads its description and puts it into raw mode; nullptr and a
    // reason in `error` when there is no usable terminal. Only one may be open at a time.
    static std::unique_ptr<TerminalBackend> open(std::string &error);
    explicit TerminalBackend(Setup setup);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend &) = delete;
    TerminalBackend &operator=(const TerminalBackend &) = delete;

    void readKeys(std::vector<PcKey> &out, int waitMs) override;
    void present(const TextScreen &screen) override;
    void bell() override;
    void restore() override;
    void resume() override;
    void waitAnyKey() override;

    // The terminal's capabilities as far as showing the model needs them.
    struct Capabilities {
        std::string moveTo;          // cup, a template
        std::string clearAll;        // clear
        std::string resetAttributes; // sgr0
        std::string bold, blink, reverse;
        std::array<std::string, 16> foreground;              // PC colour -> setaf (8-15 only with 16 colours)
        std::array<std::string, 8> background;               // PC colour -> setab
        bool colours = false;                                // setaf and setab exist
        bool sixteenColours = false;                         // and colours 8-15 with them
        std::string hideCursor, normalCursor, visibleCursor; // civis, cnorm, cvvis
        std::string cursorStyle;                             // Ss, a template (empty: none)
        std::string lineDrawingOn, lineDrawingOff;           // smacs, rmacs
        std::array<char, 128> lineDrawing{};                 // acsc: VT100 character -> terminal's
        std::string bellSound;                               // bel
        std::string marginsOff, marginsOn;                   // rmam, smam
        std::string insertOn, insertOff, insertCharacter;    // smir, rmir, ich1
        bool autoMargins = false, holdsLastColumn = false;   // am, xenl
    };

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

    bool takeSignalNews();
    void readInput(std::vector<PcKey> &out);
    void paint();
    void paintNotice();
    void startFullRepaint();
    void paintCells();
    void paintCell(int row, int column);
    void paintLastCell();
    void placeCursor();
    void setPen(const Cell &cell);
    void putGlyph(std::uint8_t code);
    void moveTo(int row, int column);
    void send();
    void forgetTerminalState();
    void readSize();

    int fd_;
    Capabilities caps_;
    KeyDecoder decoder_;
    std::array<Glyph, 256> glyphs_;
    LastCellMethod lastCellMethod_ = LastCellMethod::Plain;

    TextScreen model_; // the last model given to present, for repaints while resting
    bool haveModel_ = false;
    std::array<Cell, TextScreen::ROWS * TextScreen::COLUMNS> shown_{}; // what the terminal shows
    bool shownValid_ = false; // false: the next present repaints everything
    bool noticeShown_ = false;
    int rows_ = TextScreen::ROWS;
    int columns_ = TextScreen::COLUMNS;

    // What the terminal is in now, as far as this back end knows (0 or -1: not known).
    Pen pen_;
    bool lineDrawingOn_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    int cursorVisible_ = -1;
    int cursorShape_ = -1;

    bool bellPending_ = false;
    std::string out_; // the update being built, sent in one write
};
