// The painter through a terminal emulator: each script of model frames is painted for each kind of
// terminal (its terminfo description loaded as the program loads it), the bytes are fed to libvterm,
// and after every frame each emulator cell must look like the model's cell on that kind of terminal:
// its character, colours, and bold, blink or reverse where that is how the kind shows a bright
// colour, a blinking one or a background.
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

// A kind of terminal: its description and whether it is given UTF-8.
struct Kind {
    const char *term;
    bool utf8;
};

std::string kindName(const Kind &kind) {
    return std::string(kind.term) + (kind.utf8 ? " (UTF-8)" : " (8-bit)");
}

// The kinds the painter is checked on. The Linux console without UTF-8 draws lines from its own font
// tables, which the emulator does not have, so it is checked with UTF-8 only.
const Kind KINDS[] = {{"xterm-256color", true}, {"xterm-256color", false}, {"xterm", true},
                      {"xterm", false},         {"linux", true},           {"screen", true},
                      {"screen", false},        {"vt100", true},           {"vt100", false}};

// What an emulator cell shows.
struct Look {
    char32_t character = ' ';
    int fg = -1; // palette index, -1 for the terminal's default
    int bg = -1;
    bool bold = false, blink = false, reverse = false;
};

// A libvterm screen fed with the painter's bytes.
class Emulator {
public:
    Emulator(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        static VTermScreenCallbacks callbacks = {};
        callbacks.settermprop = &Emulator::onTermProp;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    void feed(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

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

private:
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
        if (vt100 != 0 && caps.lineDrawing[static_cast<unsigned char>(vt100)] != 0)
            return vt100Graphic(vt100);
        return static_cast<unsigned char>(Cp437::asciiFallback(code));
    }
    static int ansi(int pc) {
        static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return ANSI[pc & 7];
    }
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
            if (look.fg != ansi(fg) + (fg & 8)) wrong << "foreground " << look.fg << " for " << fg << "; ";
            if (look.bold) wrong << "bold; ";
        } else {
            const int wantFg = caps.colours ? ansi(fg) : -1;
            if (look.fg != wantFg) wrong << "foreground " << look.fg << " for " << fg << "; ";
            if (look.bold != (fg >= 8)) wrong << "bold " << look.bold << " for " << fg << "; ";
        }
        if (look.blink != (cell.fg >= 16)) wrong << "blink " << look.blink << " for " << int(cell.fg) << "; ";
        return wrong.str();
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
        {"bottom-right cell and the row above it",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 1, 1, "top row stays", 7, 0);
              print(s, 25, 1, std::string(79, '-'), 7, 0);
              print(s, 25, 80, "#", 14, 0);
          },
          [](TextScreen &s) { print(s, 25, 79, "@", 15, 0); },
          [](TextScreen &s) { print(s, 25, 80, "%", 10, 0); }}},
        {"line-drawing glyphs",
         {[](TextScreen &s) {
              clear(s, 7, 0);
              print(s, 2, 2, "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC5\xC3\xB4\xC1\xC2", 7, 0);
              print(s, 3, 2, "mixed \xCD\xCD text \xBA ok \x01\x03\xDB\xB1", 14, 0);
          },
          [](TextScreen &s) { print(s, 3, 8, "ab", 7, 0); }}},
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
          }}},
    };
    return SCRIPTS;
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

std::string cursorProblems(const TextScreen &model, const Emulator &emulator, const TerminalCaps &caps) {
    std::ostringstream wrong;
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
    }
    return wrong.str();
}

TEST_P(PainterTest, EveryFrameOfEveryScriptLooksLikeTheModel) {
    for (const Script &script : scripts()) {
        Painter painter(readCapabilities(), GetParam().utf8);
        const Expectation expect{painter.caps(), GetParam().utf8};
        Emulator emulator(TextScreen::ROWS, TextScreen::COLUMNS, GetParam().utf8);
        TextScreen model;
        for (std::size_t frame = 0; frame < script.frames.size(); ++frame) {
            script.frames[frame](model);
            emulator.feed(painter.update(model));
            std::ostringstream wrong;
            int problems = 0;
            for (int row = 1; row <= TextScreen::ROWS; ++row)
                for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
                    const std::string cell =
                        expect.check(model.cell(row, column), emulator.look(row, column));
                    if (!cell.empty() && ++problems <= 8)
                        wrong << row << "," << column << ": " << cell << "\n";
                }
            wrong << cursorProblems(model, emulator, painter.caps());
            EXPECT_EQ(wrong.str(), "") << kindName(GetParam()) << ", script \"" << script.name << "\", frame "
                                       << frame + 1 << " (" << problems << " cells wrong)";
        }
    }
}

// A frame that changes nothing sends nothing.
TEST_P(PainterTest, AnUnchangedModelSendsNothing) {
    Painter painter(readCapabilities(), GetParam().utf8);
    TextScreen model;
    menu(model, 3);
    painter.update(model);
    EXPECT_EQ(painter.update(model), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PainterTest, ::testing::ValuesIn(KINDS), [](const auto &info) {
    std::string name = kindName(info.param);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});
// At the end a cleared model goes back as a clear in the terminal's own colours; any other model
// stays as painted. Either way the cursor stands at the model's place.
TEST_P(PainterTest, HandBackLeavesAClearedScreenInTheTerminalsDefaultColours) {
    for (const bool cleared : {true, false}) {
        SCOPED_TRACE(cleared ? "cleared" : "menu");
        Painter painter(readCapabilities(), GetParam().utf8);
        const Expectation expect{painter.caps(), GetParam().utf8};
        Emulator emulator(TextScreen::ROWS, TextScreen::COLUMNS, GetParam().utf8);
        TextScreen model;
        menu(model, 2);
        emulator.feed(painter.update(model));
        if (cleared)
            clear(model, 14, 0);
        else
            model.moveCursor(21, 1);
        emulator.feed(painter.handBack(model));
        for (int row = 1; row <= TextScreen::ROWS; ++row)
            for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
                const Look look = emulator.look(row, column);
                if (cleared)
                    ASSERT_TRUE(look.character == U' ' && look.bg == -1 && !look.reverse)
                        << row << "," << column;
                else
                    ASSERT_EQ(expect.check(model.cell(row, column), look), "") << row << "," << column;
            }
        EXPECT_EQ(emulator.cursorRow(), model.cursorRow());
        EXPECT_EQ(emulator.cursorColumn(), model.cursorColumn());
    }
}

// What the bytes are for on a terminal with bce, 16 colours and relative moves: after a clear only the
// cells that are not blank; for a highlight move the two items' cells, a short move to each and one
// attribute sequence (the row the current attributes fit goes first); the hidden cursor is not moved.
TEST(PainterBytes, FirstFrameAndHighlightMoveSendLittleMoreThanTheirCells) {
    ASSERT_TRUE(loadTerminfo("xterm-256color", STDERR_FILENO));
    Painter painter(readCapabilities(), true);
    TextScreen model;
    menu(model, 1);
    std::size_t cellBytes = 0, rows = 0;
    for (int row = 1; row <= TextScreen::ROWS; ++row) {
        bool any = false;
        for (int column = 1; column <= TextScreen::COLUMNS; ++column)
            if (const Cell &cell = model.cell(row, column); cell.code != 32 || cell.bg != 0) {
                cellBytes += Cp437::toUtf8(cell.code).size();
                any = true;
            }
        rows += any;
    }
    const std::size_t first = painter.update(model).size();
    EXPECT_LE(first, cellBytes + 16 * rows + 40) << cellBytes << " bytes of cells on " << rows << " rows";
    const std::size_t item = 7 + 30 + 8; // "PLACEn:", blanks, the number
    for (int highlighted : {2, 3, 4, 3}) {
        menu(model, highlighted);
        const std::size_t move = painter.update(model).size();
        EXPECT_LE(move, 2 * item + 2 * 6 + 10) << "highlight on item " << highlighted;
    }
    del_curterm(cur_term);
}
} // namespace
