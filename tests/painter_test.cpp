// The painter through a terminal emulator: each script of model frames is painted for each kind of
// terminal (its terminfo description loaded as the program loads it), the bytes are fed to libvterm,
// and after every frame each emulator cell must look like the model's cell on that kind of terminal:
// its character, colours, and bold, blink or reverse where that is how the kind shows a bright
// colour, a blinking one or a background; a shown cursor in its place, shape and the colour of its
// cell. The emulator starts each script full of other text, so a frame that relies on a clear shows it.
//
// libvterm behaves as a terminal with bce and xenl. For the kinds without them the bytes are fed as
// such a terminal takes them: without bce an erase leaves the terminal's default colours (it goes in
// between a save and a restore of the attributes, with the attributes reset); with automatic margins
// but without xenl a character written in the last column takes the cursor to the next row at once,
// scrolling on the bottom row (while margins are on).
//
// Each script is also replayed strictly, on an emulator that carries out only the controls every
// common terminal emulator does (CommonControls): a control outside them is dropped and named in the
// failure, and erases leave the terminal's default colours whatever the description says.
#include "CommonControls.h"
#include "terminal/Cp437.h"
#include "terminal/Painter.h"
#include "terminal/TerminalCaps.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <term.h>
#undef lines
#undef columns

namespace {

// A kind of terminal: its description, whether it is given UTF-8, and (for a made-up kind) how its
// description is changed.
struct Kind {
    const char *term;
    bool utf8;
    const char *variant = nullptr;
    void (*adjust)(TerminalCaps &) = nullptr;
};

std::string kindName(const Kind &kind) {
    return std::string(kind.term) + (kind.variant != nullptr ? std::string(" ") + kind.variant : "") +
           (kind.utf8 ? " (UTF-8)" : " (8-bit)");
}

// The kinds the painter is checked on: descriptions that name a repeat, erases and bce, which the
// painter leaves unused (xterm, linux), or not (screen), no colours and padding (vt100), no xenl with the
// bottom-right cell skipped (ansi, pcansi), put in by inserting a character (cons25) or in insert mode
// (cygwin), or with the margins switched off (vt100 made to lack xenl); without automatic margins at all
// (xterm-256color made to lack them, with the emulator's margins off). The Linux console, ansi, pcansi and
// cygwin without UTF-8 draw lines from their own font tables, which the emulator does not have, so they are
// checked with UTF-8 only.
const Kind KINDS[] = {
    {"xterm-256color", true},
    {"xterm-256color", false},
    {"xterm", true},
    {"xterm", false},
    {"linux", true},
    {"screen", true},
    {"screen", false},
    {"screen-256color", true},
    {"vt100", true},
    {"vt100", false},
    {"ansi", true},
    {"pcansi", true},
    {"cons25", true},
    {"cons25", false},
    {"cygwin", true},
    {"vt100", false, "without xenl", [](TerminalCaps &c) { c.holdsLastColumn = false; }},
    {"xterm-256color", true, "without automatic margins", [](TerminalCaps &c) { c.autoMargins = false; }},
    // A move whose filling in leaves nothing (only padding, which this terminal does without) is no move.
    {"xterm-256color", true, "with a move right that fills in to nothing",
     [](TerminalCaps &c) { c.right = "$<2>"; }}};

// What an emulator cell shows.
struct Look {
    char32_t character = ' ';
    int fg = -1; // palette index, -1 for the terminal's default
    int bg = -1;
    bool bold = false, blink = false, reverse = false;
};

// A libvterm screen fed with the painter's bytes as a terminal of the kind takes them.
class Emulator {
public:
    // `strict`: only the common controls are carried out.
    Emulator(int rows, int columns, const TerminalCaps &caps, bool utf8, bool strict = false)
        : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns), caps_(caps), strict_(strict) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        static VTermScreenCallbacks callbacks = {};
        callbacks.settermprop = &Emulator::onTermProp;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
        if (!caps.autoMargins) raw("\x1b[?7l");
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Fills the screen with other text in other colours, as a terminal shows before the program.
    void fillWithOtherText() {
        raw("\x1b[35;42;1m");
        for (int row = 1; row <= rows_; ++row)
            for (int column = 1; column <= columns_; ++column)
                raw("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" +
                    static_cast<char>('!' + (row + column) % 90));
        raw("\x1b[m\x1b[H");
    }

    void feed(const std::string &bytes) {
        noteCursorShape(bytes);
        for (std::size_t at = 0; at < bytes.size();) {
            const Control control = readControl(std::string_view(bytes).substr(at));
            if (strict_ && !control.common) {
                if (uncommon_.empty()) uncommon_ = control.name;
            } else {
                take(bytes.substr(at, control.length));
            }
            at += control.length;
        }
    }
    // The first control a strict replay dropped, "" when none.
    const std::string &uncommon() const { return uncommon_; }

    Look look(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        Look look;
        look.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        look.fg = paletteIndex(cell.fg, true);
        look.bg = paletteIndex(cell.bg, false);
        look.bold = cell.attrs.bold != 0;
        look.blink = cell.attrs.blink != 0;
        look.reverse = cell.attrs.reverse != 0;
        return look;
    }
    int cursorRow() const { return cursor().row + 1; }
    int cursorColumn() const { return cursor().col + 1; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorShape() const { return cursorShape_; }
    // On a kind without a cursor-style capability: whether the last of cnorm and cvvis was cvvis.
    bool visibleCursorLast() const { return visibleCursorLast_; }

private:
    void raw(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // Which of cnorm and cvvis came last: on a terminal without a cursor-style capability they set
    // the shape (the Linux console's cnorm puts back the normal shape).
    void noteCursorShape(const std::string &bytes) {
        if (!caps_.cursorStyle.empty() || caps_.visibleCursor.empty()) return;
        const std::size_t normal =
            caps_.normalCursor.empty() ? std::string::npos : bytes.rfind(caps_.normalCursor);
        const std::size_t visible = bytes.rfind(caps_.visibleCursor);
        if (visible != std::string::npos && (normal == std::string::npos || visible > normal))
            visibleCursorLast_ = true;
        else if (normal != std::string::npos)
            visibleCursorLast_ = false;
    }

    // One escape sequence, control byte or character, as the kind takes it.
    void take(const std::string &token) {
        if (token == caps_.marginsOff) margins_ = false;
        if (token == caps_.marginsOn) margins_ = true;
        const char final = token.size() > 2 && token[1] == '[' ? token.back() : '\0';
        if ((final == 'J' || final == 'K' || final == 'X')) {
            raw("\x1b"
                "7\x1b[m" +
                token +
                "\x1b"
                "8"); // an erase in the default colours
            return;
        }
        const bool character = static_cast<unsigned char>(token[0]) >= 0x20 && token[0] != 0x7f;
        const bool lastColumn = cursor().col == columns_ - 1;
        raw(token);
        // A character written in the last column: without xenl the cursor goes on at once.
        if (character && lastColumn && cursor().col == columns_ - 1 && caps_.autoMargins &&
            !caps_.holdsLastColumn && margins_)
            raw("\r\n");
    }

    static int paletteIndex(const VTermColor &color, bool foreground) {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
        return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    static int onTermProp(VTermProp prop, VTermValue *value, void *user) {
        auto *self = static_cast<Emulator *>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape_ = value->number;
        return 1;
    }

    VTerm *vt_;
    VTermScreen *screen_;
    int rows_, columns_;
    const TerminalCaps &caps_;
    bool strict_;
    std::string uncommon_;
    bool visibleCursorLast_ = false;
    bool margins_ = true;
    bool cursorVisible_ = true;
    int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
};

// The Unicode character the emulator shows for a character of the VT100 line-drawing set (DEC special
// graphics, codes 96 to 126); other characters show as themselves.
char32_t vt100Graphic(char c) {
    static constexpr char32_t GRAPHICS[] =
        U"\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b"
        U"\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd"
        U"\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7";
    const auto code = static_cast<unsigned char>(c);
    return code >= 96 && code <= 126 ? GRAPHICS[code - 96] : code;
}

// How a model cell looks on a kind of terminal, as far as it can show it.
struct Expectation {
    const TerminalCaps &caps;
    bool utf8;

    char32_t character(std::uint8_t code) const {
        if (code == 0) return U' ';
        if (code >= 32 && code < 127) return code;
        if (utf8) return Cp437::toUnicode(code);
        const char vt100 = Cp437::lineDrawing(code);
        if (vt100 != 0 && caps.lineDrawing[static_cast<unsigned char>(vt100)] != 0 &&
            !caps.lineDrawingOn.empty())
            return vt100Graphic(vt100);
        return static_cast<unsigned char>(Cp437::asciiFallback(code));
    }
    static int ansi(int pc) {
        static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return ANSI[pc & 7];
    }
    // The palette index of a PC foreground (0-15) on this kind.
    int foreground(int fg) const { return caps.sixteenColours ? ansi(fg) + (fg & 8) : ansi(fg); }
    // Compares one cell; an empty string when it looks right, else what is wrong.
    std::string check(const Cell &cell, const Look &look) const {
        std::ostringstream wrong;
        const bool blank = cell.code == 32 || cell.code == 0;
        const int fg = cell.fg & 15;
        if (look.character != character(cell.code))
            wrong << "character U+" << std::hex << static_cast<unsigned>(look.character) << " for code "
                  << std::dec << int(cell.code) << "; ";
        if (caps.colours) {
            if (look.bg != ansi(cell.bg))
                wrong << "background " << look.bg << " for " << int(cell.bg) << "; ";
            if (look.reverse) wrong << "reverse; ";
        } else {
            if (look.reverse != ((cell.bg & 7) != 0)) wrong << "reverse " << look.reverse << "; ";
        }
        if (blank) return wrong.str(); // a blank shows only its background
        if (caps.sixteenColours) {
            if (look.fg != foreground(fg)) wrong << "foreground " << look.fg << " for " << fg << "; ";
            if (look.bold) wrong << "bold; ";
        } else {
            const int wantFg = caps.colours ? ansi(fg) : -1;
            if (look.fg != wantFg) wrong << "foreground " << look.fg << " for " << fg << "; ";
            if (look.bold != (fg >= 8)) wrong << "bold " << look.bold << " for " << fg << "; ";
        }
        const bool blinks = cell.fg >= 16 && !caps.blink.empty(); // a kind without blink shows it steady
        if (look.blink != blinks) wrong << "blink " << look.blink << " for " << int(cell.fg) << "; ";
        return wrong.str();
    }
    // A kind that can neither hold the cursor in the last column nor switch margins off nor insert a
    // character cannot show the bottom-right cell without scrolling: that cell is not compared.
    bool shows(int row, int column) const {
        const bool lastCell = row == TextScreen::ROWS && column == TextScreen::COLUMNS;
        const bool skipped = caps.autoMargins && !caps.holdsLastColumn &&
                             (caps.marginsOff.empty() || caps.marginsOn.empty()) &&
                             (caps.insertOn.empty() || caps.insertOff.empty()) &&
                             caps.insertCharacter.empty();
        return !(lastCell && skipped);
    }
};

// One step of a script: changes the model; the painter then paints it.
using Frame = std::function<void(TextScreen &)>;

struct Script {
    const char *name;
    std::vector<Frame> frames;
};

void print(TextScreen &s, int row, int column, const std::string &text, int fg, int bg) {
    s.setColors(fg, bg);
    s.moveCursor(row, column);
    for (char c : text)
        s.putChar(static_cast<std::uint8_t>(c));
}

void clear(TextScreen &s, int fg, int bg) {
    s.setColors(fg, bg);
    s.clearRows(1, TextScreen::ROWS);
    s.moveCursor(1, 1);
}

// A menu-like screen: a frame, a title, items, a highlighted one.
void menu(TextScreen &s, int highlighted) {
    clear(s, 7, 0);
    print(s, 1, 3, "F1 = Setup", 7, 0);
    print(s, 4, 29, "PRODIGY PHONE NUMBERS", 7, 0);
    print(s, 5, 5, "\xC9" + std::string(68, '\xCD') + "\xBB", 7, 0);
    for (int row = 6; row <= 15; ++row) {
        print(s, row, 5, "\xBA", 7, 0);
        print(s, row, 74, "\xBA", 7, 0);
    }
    print(s, 16, 5, "\xC8" + std::string(68, '\xCD') + "\xBC", 7, 0);
    for (int item = 1; item <= 8; ++item)
        print(s, item + 6, 9, "PLACE" + std::to_string(item) + ":" + std::string(30, ' ') + "555-0100", 7, 0);
    const int row = highlighted + 6;
    print(s, row, 9, "PLACE" + std::to_string(highlighted) + ":" + std::string(30, ' ') + "555-0100", 0, 15);
    s.setColors(14, 0);
}

const std::vector<Script> &scripts() {
    static const std::vector<Script> SCRIPTS = {
        {"first frame after a clear", {[](TextScreen &s) { menu(s, 1); }}},
        {"highlight moves down and wraps",
         {[](TextScreen &s) { menu(s, 1); }, [](TextScreen &s) { menu(s, 2); },
          [](TextScreen &s) { menu(s, 8); }, [](TextScreen &s) { menu(s, 1); }}},
        {"bright colour then a dark one",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 3, 1, "Yellow", 14, 0);
              print(s, 3, 7, "brown", 6, 0);
              print(s, 4, 1, "White", 15, 0);
          },
          // A later frame that paints only dark cells after the bright ones.
          [](TextScreen &s) { print(s, 10, 5, "grey", 7, 0); },
          [](TextScreen &s) { print(s, 11, 5, "BRIGHT", 15, 1); },
          [](TextScreen &s) { print(s, 11, 20, "dark on blue", 7, 1); }}},
        {"blinking colour then a steady one",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 2, 2, "blink", 30, 4);
              print(s, 2, 8, "steady", 14, 4);
          },
          [](TextScreen &s) { print(s, 5, 1, "after", 2, 0); }}},
        {"background 15 shows as light grey", {[](TextScreen &s) {
             clear(s, 7, 0);
             print(s, 9, 9, "black on light grey", 0, 15);
         }}},
        {"clear in light grey, then text in grey on black",
         {[](TextScreen &s) { clear(s, 0, 15); }, [](TextScreen &s) { print(s, 12, 40, "text", 7, 0); }}},
        {"a coloured character in the top-left cell right after the clear", {[](TextScreen &s) {
             clear(s, 7, 0);
             print(s, 1, 1, "Y", 14, 0);
         }}},
        {"bottom-right cell and the row above it",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 1, 1, "top row stays", 7, 0);
              print(s, 25, 1, std::string(79, '-'), 7, 0);
              print(s, 25, 80, "#", 14, 0);
          },
          [](TextScreen &s) { print(s, 25, 79, "@", 15, 0); },
          [](TextScreen &s) { print(s, 25, 80, "%", 10, 0); },
          [](TextScreen &s) { print(s, 25, 1, std::string(80, '='), 7, 0); },
          [](TextScreen &s) { print(s, 25, 1, std::string(80, ' '), 7, 1); },
          // Three unlike glyphs up to the bottom-right cell, which go out as glyphs.
          [](TextScreen &s) { print(s, 25, 78, "xyz", 7, 0); }}},
        {"runs of like cells: repeated, erased, up to the margin and across rows",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              for (int row = 2; row <= 24; ++row)
                  print(s, row, 1, std::string(80, static_cast<char>('a' + row % 26)), 7,
                        row % 3 == 0 ? 1 : 0);
          },
          [](TextScreen &s) {
              print(s, 3, 10, std::string(40, ' '), 7, 0);
              print(s, 4, 1, std::string(78, ' '), 14, 1);
              print(s, 5, 41, std::string(40, ' '), 7, 0);
              print(s, 6, 2, "xx" + std::string(20, 'y') + "xx", 7, 0);
              print(s, 7, 79, "zz", 14, 0);
              print(s, 8, 1, std::string(80, '\xCD'), 7, 0);
              print(s, 9, 1, std::string(80, ' '), 7, 0);
          },
          [](TextScreen &s) { clear(s, 7, 1); }}},
        {"runs of like cells that end where only a colour changes",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 3, 1, std::string(21, ' '), 7, 1);
              print(s, 3, 22, std::string(19, ' '), 7, 2);
              print(s, 3, 41, std::string(10, ' '), 14, 2); // blanks: alike in any foreground
              print(s, 3, 51, std::string(13, 'x'), 7, 2);
              print(s, 3, 64, std::string(17, 'x'), 15, 2);
          },
          [](TextScreen &s) {
              print(s, 4, 1, std::string(17, '='), 7, 0);
              print(s, 4, 18, std::string(22, '='), 7, 4);
              print(s, 3, 1, std::string(8, ' '), 7, 3);
          }}},
        {"one cell in another colour, and the next back in the colour before",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 5, 1, "start", 7, 0);
          },
          [](TextScreen &s) {
              print(s, 5, 10, "Y", 14, 0);
              print(s, 5, 11, "grey", 7, 0);
          }}},
        {"full rows one after another, then lines of the box",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              for (int row = 1; row <= 24; ++row)
                  print(s, row, 1, std::string(79, '.') + static_cast<char>('A' + row), 14, row % 2);
          },
          [](TextScreen &s) {
              for (int row = 10; row <= 14; ++row)
                  print(s, row, 1, "\xBA" + std::string(78, '\xCD') + "\xBA", 7, 0);
          }}},
        {"line-drawing glyphs",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 2, 2, "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC5\xC3\xB4\xC1\xC2", 7, 0);
              print(s, 3, 2, "mixed \xCD\xCD text \xBA ok \x01\x03\xDB\xB1", 14, 0);
          },
          [](TextScreen &s) { print(s, 3, 8, "ab", 7, 0); },
          // A line glyph, then plain characters that stay, then a change: those between are not sent
          // again in the line-drawing set.
          [](TextScreen &s) {
              print(s, 3, 16, "\xCD", 14, 0);
              print(s, 3, 19, "K", 14, 0);
          }}},
        {"changes inside rows whose first and last cells stay",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              for (int row = 3; row <= 6; ++row)
                  print(s, row, 1, std::string(80, static_cast<char>('k' + row)), 7, row == 5 ? 1 : 0);
          },
          [](TextScreen &s) {
              print(s, 3, 40, "MID", 14, 0);
              print(s, 4, 2, "x", 7, 0);
              print(s, 4, 79, "y", 7, 0);
          },
          // The same characters in other colours, then a change undone before the next frame beside
          // one that stays.
          [](TextScreen &s) { print(s, 5, 10, std::string(20, 'p'), 12, 2); },
          [](TextScreen &s) {
              print(s, 6, 20, "gone", 15, 4);
              print(s, 6, 20, std::string(4, 'q'), 7, 0);
              print(s, 6, 50, "kept", 15, 4);
          }}},
        {"cursor shown, half block, moved, hidden",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              s.moveCursor(10, 20);
              s.setCursorVisible(true);
          },
          [](TextScreen &s) {
              s.setCursorShape(CursorShape::HalfBlock);
              s.moveCursor(11, 5);
          },
          [](TextScreen &s) {
              s.setCursorShape(CursorShape::Underline);
              print(s, 20, 1, "typed", 14, 0);
          },
          [](TextScreen &s) { s.setCursorVisible(false); },
          [](TextScreen &s) {
              s.moveCursor(25, 80);
              s.setCursorVisible(true);
          },
          // Hidden and shown again in the half block: showing the cursor may put its shape back.
          [](TextScreen &s) { s.setCursorShape(CursorShape::HalfBlock); },
          [](TextScreen &s) { s.setCursorVisible(false); }, [](TextScreen &s) { s.setCursorVisible(true); }}},
        {"cursor on a blank cleared in yellow, which the terminal erased in grey",
         {[](TextScreen &s) { menu(s, 1); },
          [](TextScreen &s) {
              clear(s, 14, 0);
              print(s, 7, 1, "Location? ", 14, 0);
              s.moveCursor(5, 11);
              s.setCursorVisible(true);
          }}},
    };
    return SCRIPTS;
}

// The kind's capabilities as the program reads them, with a made-up kind's change.
TerminalCaps capabilitiesOf(const Kind &kind) {
    TerminalCaps caps = readCapabilities();
    if (kind.adjust != nullptr) kind.adjust(caps);
    return caps;
}

class PainterTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadTerminfo(GetParam().term, STDERR_FILENO)) << "no terminfo entry " << GetParam().term;
    }
    void TearDown() override {
        if (cur_term != nullptr) del_curterm(cur_term);
    }
};

std::string cursorProblems(const TextScreen &model, const Emulator &emulator, const Expectation &expect) {
    std::ostringstream wrong;
    const TerminalCaps &caps = expect.caps;
    // A terminal that cannot hide its cursor shows it all the time.
    const bool canHide = !caps.hideCursor.empty();
    if (canHide && emulator.cursorVisible() != model.cursorVisible())
        wrong << "cursor visible " << emulator.cursorVisible() << ", model " << model.cursorVisible() << "\n";
    if (!model.cursorVisible()) return wrong.str();
    if (emulator.cursorRow() != model.cursorRow() || emulator.cursorColumn() != model.cursorColumn())
        wrong << "cursor at " << emulator.cursorRow() << "," << emulator.cursorColumn() << ", model "
              << model.cursorRow() << "," << model.cursorColumn() << "\n";
    if (!caps.cursorStyle.empty()) {
        const int want = model.cursorShape() == CursorShape::HalfBlock ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                                       : VTERM_PROP_CURSORSHAPE_UNDERLINE;
        if (emulator.cursorShape() != want) wrong << "cursor shape " << emulator.cursorShape() << "\n";
    } else if (!caps.visibleCursor.empty() &&
               emulator.visibleCursorLast() != (model.cursorShape() == CursorShape::HalfBlock)) {
        wrong << "cursor shape: " << (emulator.visibleCursorLast() ? "cvvis" : "cnorm") << " came last\n";
    }
    // A cursor takes the colour of the cell's foreground, on a blank too.
    const Cell &under = model.cell(model.cursorRow(), model.cursorColumn());
    const Look look = emulator.look(model.cursorRow(), model.cursorColumn());
    if (caps.colours && expect.shows(model.cursorRow(), model.cursorColumn()) &&
        look.fg != expect.foreground(under.fg & 15))
        wrong << "cursor's cell in foreground " << look.fg << ", model " << int(under.fg) << "\n";
    return wrong.str();
}

// Every cell and the cursor as the model has them; an empty string when they are, else what is wrong.
std::string problems(const TextScreen &model, const Emulator &emulator, const Expectation &expect) {
    std::ostringstream wrong;
    int count = 0;
    for (int row = 1; row <= TextScreen::ROWS; ++row)
        for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
            if (!expect.shows(row, column)) continue;
            const std::string cell = expect.check(model.cell(row, column), emulator.look(row, column));
            if (!cell.empty() && ++count <= 8) wrong << row << "," << column << ": " << cell << "\n";
        }
    if (count > 8) wrong << "(" << count << " cells wrong)\n";
    return wrong.str() + cursorProblems(model, emulator, expect);
}

// The cells of a terminal larger than the model outside it (right of column 80, below row 25), as
// characters and colours.
std::string outsideTheModel(const Emulator &emulator, int rows, int columns) {
    std::ostringstream cells;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            if (row > TextScreen::ROWS || column > TextScreen::COLUMNS) {
                const Look look = emulator.look(row, column);
                cells << static_cast<unsigned>(look.character) << ',' << look.fg << ',' << look.bg << ' ';
            }
    return cells.str();
}

// Plays every script on a terminal of `rows` x `columns` (the model at its top-left) and checks that
// each frame looks like the model, and that what the first frame's clear left outside the model stays
// as it is. `strict`: on an emulator of the common controls only, where a control outside them fails.
void expectEveryFrameLooksLikeTheModel(const Kind &kind, int rows, int columns, bool strict = false) {
    for (const Script &script : scripts()) {
        Painter painter(capabilitiesOf(kind), kind.utf8);
        painter.setSize(rows, columns);
        const Expectation expect{painter.caps(), kind.utf8};
        Emulator emulator(rows, columns, painter.caps(), kind.utf8, strict);
        emulator.fillWithOtherText();
        TextScreen model;
        std::string outside;
        for (std::size_t frame = 0; frame < script.frames.size(); ++frame) {
            script.frames[frame](model);
            emulator.feed(painter.update(model));
            const std::string where =
                kindName(kind) + ", script \"" + script.name + "\", frame " + std::to_string(frame + 1);
            ASSERT_EQ(emulator.uncommon(), "") << "a control outside the common set, " << where;
            EXPECT_EQ(problems(model, emulator, expect), "") << where;
            if (frame == 0) outside = outsideTheModel(emulator, rows, columns);
            EXPECT_EQ(outsideTheModel(emulator, rows, columns), outside) << "outside the model, " << where;
        }
    }
}

TEST_P(PainterTest, EveryFrameOfEveryScriptLooksLikeTheModel) {
    expectEveryFrameLooksLikeTheModel(GetParam(), TextScreen::ROWS, TextScreen::COLUMNS);
}

// On a terminal larger than the model, which sits at its top-left, the cursor goes past column 80 and
// below row 25: every frame still looks like the model.
TEST_P(PainterTest, EveryFrameLooksLikeTheModelOnALargerTerminal) {
    expectEveryFrameLooksLikeTheModel(GetParam(), TextScreen::ROWS + 5, TextScreen::COLUMNS + 20);
}

// Replayed on an emulator that carries out only the controls every common terminal does, every frame
// still looks like the model, on a terminal of the model's size and on a larger one.
TEST_P(PainterTest, EveryFrameLooksLikeTheModelWithTheCommonControlsOnly) {
    expectEveryFrameLooksLikeTheModel(GetParam(), TextScreen::ROWS, TextScreen::COLUMNS, true);
    expectEveryFrameLooksLikeTheModel(GetParam(), TextScreen::ROWS + 5, TextScreen::COLUMNS + 20, true);
}

// A frame that changes nothing sends nothing.
TEST_P(PainterTest, AnUnchangedModelSendsNothing) {
    Painter painter(capabilitiesOf(GetParam()), GetParam().utf8);
    TextScreen model;
    menu(model, 3);
    painter.update(model);
    EXPECT_EQ(painter.update(model), "");
}

// At the end a model of blanks only (cleared, or blanks in several colours) goes back as a clear in the
// terminal's own colours; any other model stays as painted. Either way the attributes are off, and the
// cursor stands at the model's place, shown (in the kinds that can hide it), in the terminal's own
// shape.
TEST_P(PainterTest, HandBackLeavesAClearedScreenInTheTerminalsDefaultColours) {
    enum class Last { Cleared, BlanksInTwoColours, Menu };
    for (const Last last : {Last::Cleared, Last::BlanksInTwoColours, Last::Menu}) {
        const bool cleared = last != Last::Menu;
        SCOPED_TRACE(last == Last::Cleared ? "cleared" : cleared ? "blanks in two colours" : "menu");
        Painter painter(capabilitiesOf(GetParam()), GetParam().utf8);
        const Expectation expect{painter.caps(), GetParam().utf8};
        Emulator emulator(TextScreen::ROWS, TextScreen::COLUMNS, painter.caps(), GetParam().utf8);
        TextScreen model;
        menu(model, 2);
        model.moveCursor(3, 3);
        model.setCursorVisible(true);
        model.setCursorShape(CursorShape::HalfBlock);
        emulator.feed(painter.update(model));
        model.setCursorVisible(false);
        emulator.feed(painter.update(model));
        if (cleared) clear(model, 14, 0);
        if (last == Last::BlanksInTwoColours) {
            const int row = model.cursorRow(), column = model.cursorColumn();
            print(model, 12, 1, std::string(80, ' '), 7, 1);
            model.moveCursor(row, column);
        }
        if (!cleared) model.moveCursor(21, 1);
        emulator.feed(painter.handBack(model) + "x");
        for (int row = 1; row <= TextScreen::ROWS; ++row)
            for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
                const Look look = emulator.look(row, column);
                if (row == model.cursorRow() && column == model.cursorColumn()) {
                    ASSERT_TRUE(look.character == U'x' && look.fg == -1 && look.bg == -1 && !look.bold &&
                                !look.reverse)
                        << "a character after the end is in the default attributes";
                } else if (cleared) {
                    ASSERT_TRUE(look.character == U' ' && look.bg == -1 && !look.reverse)
                        << row << "," << column;
                } else if (expect.shows(row, column)) {
                    ASSERT_EQ(expect.check(model.cell(row, column), look), "") << row << "," << column;
                }
            }
        EXPECT_EQ(emulator.cursorRow(), model.cursorRow());
        EXPECT_EQ(emulator.cursorColumn(), model.cursorColumn() + 1);
        if (!painter.caps().hideCursor.empty()) {
            EXPECT_TRUE(emulator.cursorVisible());
        }
        if (!painter.caps().cursorStyle.empty()) {
            EXPECT_EQ(emulator.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own shape";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PainterTest, ::testing::ValuesIn(KINDS), [](const auto &info) {
    std::string name = kindName(info.param);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// The bytes of the glyphs of a row's cells from `first` to `last` (UTF-8).
std::size_t glyphBytes(const TextScreen &model, int row, int first, int last) {
    std::size_t bytes = 0;
    for (int column = first; column <= last; ++column)
        bytes += Cp437::toUtf8(model.cell(row, column).code).size();
    return bytes;
}

// What the bytes are for (xterm-256color, linux): the first frame sends every cell's glyph (the clear
// leaves the terminal's default colours, which no cell has), the attribute sequences where the colours
// change (a foreground and a background, 10 bytes at most), and the clear; a highlight move sends the
// two items' cells, a short move to each, their attribute sequences and the short move of the hidden
// cursor back to the model's cursor.
TEST(PainterBytes, FirstFrameAndHighlightMoveSendTheirGlyphsAndLittleMore) {
    const int itemFirst = 9, itemLast = 9 + 7 + 30 + 8 - 1; // "PLACEn:", blanks, the number
    for (const char *term : {"xterm-256color", "linux"}) {
        SCOPED_TRACE(term);
        ASSERT_TRUE(loadTerminfo(term, STDERR_FILENO));
        Painter painter(readCapabilities(), true);
        TextScreen model;
        menu(model, 1);
        std::size_t glyphs = 0, colourChanges = 0;
        for (int row = 1; row <= TextScreen::ROWS; ++row) {
            glyphs += glyphBytes(model, row, 1, TextScreen::COLUMNS);
            for (int column = 2; column <= TextScreen::COLUMNS; ++column)
                colourChanges += model.cell(row, column).bg != model.cell(row, column - 1).bg;
        }
        EXPECT_LE(painter.update(model).size(), glyphs + 10 * colourChanges + 40)
            << glyphs << " bytes of glyphs";
        int previous = 1;
        for (int highlighted : {2, 3, 4, 3}) {
            menu(model, highlighted);
            const std::size_t items = glyphBytes(model, highlighted + 6, itemFirst, itemLast) +
                                      glyphBytes(model, previous + 6, itemFirst, itemLast);
            EXPECT_LE(painter.update(model).size(), items + 3 * 6 + 2 * 8) << "highlight on " << highlighted;
            previous = highlighted;
        }
        del_curterm(cur_term);
    }
}

// After a character in the last column the next row's first character needs no move (screen has
// automatic margins and xenl): rows of full width after one another send their glyphs and nothing else.
TEST(PainterBytes, FullRowsFollowOneAnotherWithoutMoves) {
    ASSERT_TRUE(loadTerminfo("screen-256color", STDERR_FILENO));
    Painter painter(readCapabilities(), true);
    TextScreen model;
    clear(model, 7, 0);
    painter.update(model);
    for (int row = 2; row <= 20; ++row)
        print(model, row, 1, std::string(80, static_cast<char>('a' + row)), 7, 0);
    EXPECT_LE(painter.update(model).size(), 19 * 80 + 10);
    del_curterm(cur_term);
}

} // namespace
