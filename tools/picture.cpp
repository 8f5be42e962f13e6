// The pictures of the README: runs phonesel in a pseudo-terminal, drives it to a screen worth showing,
// reads the screen back cell by cell through the terminal emulator (text, colours, cursor) and writes it
// as a small SVG: the 16-colour text palette, one <rect> per run of equal background, one
// <tspan> per run of equal foreground with the box glyphs as text in a monospace font. The output
// depends only on what the program shows, so a committed picture can be compared byte for byte with a
// fresh one. Rows and columns count from 1.
//
// Usage: phonesel-picture PHONESEL SAMPLE_LIST OUTPUT_FOLDER
#include "PtySession.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int CELL_WIDTH = 10;
constexpr int CELL_HEIGHT = 20;
// A monospace font's box glyphs fill its line height, which at 17 pixels is about the cell's height, so
// the frame's lines join from row to row.
constexpr int FONT_SIZE = 17;
constexpr int BASELINE = 16; // from the top of a cell

// The 16-colour text palette, by the terminal's colour index (the program sends ANSI order: 1 is red).
constexpr const char *PALETTE[16] = {"#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA",
                                     "#00AAAA", "#AAAAAA", "#555555", "#FF5555", "#55FF55", "#FFFF55",
                                     "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};
constexpr int DEFAULT_FOREGROUND = 7;
constexpr int DEFAULT_BACKGROUND = 0;

// What a cell shows: its text and the colour indexes it is painted in.
struct Cell {
    std::string text; // UTF-8, " " for an empty cell
    int fg;
    int bg;
};

Cell cellAt(const PtySession &s, int row, int column) {
    int fg = s.cellFg(row, column), bg = s.cellBg(row, column);
    if (fg < 0 || fg > 15) fg = DEFAULT_FOREGROUND;
    if (bg < 0 || bg > 15) bg = DEFAULT_BACKGROUND;
    if (s.cellBold(row, column) && fg < 8) fg += 8; // bold is how 8-colour terminals show bright
    if (s.cellReverse(row, column)) std::swap(fg, bg);
    std::string text = s.cellText(row, column);
    return {text.empty() ? " " : text, fg, bg};
}

std::string escapeXml(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// One <rect> per run of cells on the row whose background is not black.
void writeBackgrounds(std::ostringstream &svg, const std::vector<Cell> &row, int y) {
    for (std::size_t start = 0; start < row.size();) {
        std::size_t end = start + 1;
        while (end < row.size() && row[end].bg == row[start].bg)
            ++end;
        if (row[start].bg != DEFAULT_BACKGROUND)
            svg << "<rect x=\"" << start * CELL_WIDTH << "\" y=\"" << y << "\" width=\""
                << (end - start) * CELL_WIDTH << "\" height=\"" << CELL_HEIGHT << "\" fill=\""
                << PALETTE[row[start].bg] << "\"/>\n";
        start = end;
    }
}

// One <text> per row that has any glyph, one <tspan> per run of equal foreground. Blanks join any
// run; a run ends at its last glyph. textLength keeps every run on the cell grid in any font.
void writeGlyphs(std::ostringstream &svg, const std::vector<Cell> &row, int y) {
    std::ostringstream spans;
    for (std::size_t start = 0; start < row.size();) {
        if (row[start].text == " ") {
            ++start;
            continue;
        }
        std::size_t end = start + 1, lastGlyph = start;
        for (; end < row.size() && (row[end].text == " " || row[end].fg == row[start].fg); ++end)
            if (row[end].text != " ") lastGlyph = end;
        std::string text;
        for (std::size_t i = start; i <= lastGlyph; ++i)
            text += row[i].text;
        spans << "<tspan x=\"" << start * CELL_WIDTH << "\" textLength=\""
              << (lastGlyph + 1 - start) * CELL_WIDTH << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\""
              << PALETTE[row[start].fg] << "\">" << escapeXml(text) << "</tspan>";
        start = lastGlyph + 1;
    }
    if (!spans.str().empty()) svg << "<text y=\"" << y + BASELINE << "\">" << spans.str() << "</text>\n";
}

// The cursor, when it is shown: an underline, or a block over the lower half of its cell.
void writeCursor(std::ostringstream &svg, const PtySession &s) {
    if (!s.cursorVisible() || s.cursorRow() > s.rows() || s.cursorCol() > s.cols()) return;
    const Cell cell = cellAt(s, s.cursorRow(), s.cursorCol());
    const int height = s.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 2 : CELL_HEIGHT / 2;
    svg << "<rect x=\"" << (s.cursorCol() - 1) * CELL_WIDTH << "\" y=\""
        << s.cursorRow() * CELL_HEIGHT - height << "\" width=\"" << CELL_WIDTH << "\" height=\"" << height
        << "\" fill=\"" << PALETTE[cell.fg] << "\"/>\n";
}

std::string renderSvg(const PtySession &s, const std::string &title) {
    const int width = s.cols() * CELL_WIDTH, height = s.rows() * CELL_HEIGHT;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"'DejaVu Sans Mono', Menlo, Consolas, monospace\" font-size=\"" << FONT_SIZE
        << "\" xml:space=\"preserve\">\n"
        << "<title>" << escapeXml(title) << "</title>\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\""
        << PALETTE[DEFAULT_BACKGROUND] << "\"/>\n";
    for (int row = 1; row <= s.rows(); ++row) {
        std::vector<Cell> cells;
        for (int column = 1; column <= s.cols(); ++column)
            cells.push_back(cellAt(s, row, column));
        writeBackgrounds(svg, cells, (row - 1) * CELL_HEIGHT);
        writeGlyphs(svg, cells, (row - 1) * CELL_HEIGHT);
    }
    writeCursor(svg, s);
    svg << "</svg>\n";
    return svg.str();
}

// Waits for a condition of the screen; a screen that never gets there is no picture.
void expect(PtySession &s, const std::function<bool(const PtySession &)> &shown, const std::string &what) {
    if (!s.waitFor(shown, 10000))
        throw std::runtime_error("the program never showed " + what + ":\n" + s.screenDump());
}

void waitForMenu(PtySession &s) {
    expect(
        s, [](const PtySession &t) { return !t.rowTextTrimmed(16).empty() && !t.rowTextTrimmed(25).empty(); },
        "the menu");
    s.waitForQuiet(300);
}

void answer(PtySession &s, const std::string &text, int nextRow, const std::string &nextPrompt) {
    s.sendText(text + "\r");
    expect(
        s, [&](const PtySession &t) { return t.rowText(nextRow).find(nextPrompt) != std::string::npos; },
        "\"" + nextPrompt + "\" on row " + std::to_string(nextRow));
}

// A picture: its file, its title, the terminal's size and the keys that lead to the screen.
struct Scene {
    std::string file;
    std::string title;
    int rows;
    int cols;
    std::function<void(PtySession &)> drive;
};

const std::vector<Scene> SCENES = {
    {"menu.svg", "phonesel: the menu with the sample list", 25, 80, waitForMenu},
    {"setup.svg", "phonesel: the questions of F1, with an answer of two values", 25, 80,
     [](PtySession &s) {
         waitForMenu(s);
         s.sendKey(VTERM_KEY_DOWN);
         s.waitForQuiet(200);
         s.sendFunctionKey(1);
         expect(
             s, [](const PtySession &t) { return t.rowText(1).starts_with("Location? "); },
             "the first question");
         answer(s, "riverton", 2, "Phone number ");
         answer(s, "555-0178", 3, "Tone or Pulse Dialing [T/P]? ");
         answer(s, "T,P", 6, "Tone or Pulse Dialing [T/P]? ");
         s.waitForQuiet(300);
     }},
    {"small-terminal.svg", "phonesel: the notice on an 80x24 terminal", 24, 80,
     [](PtySession &s) {
         expect(
             s, [](const PtySession &t) { return !t.rowTextTrimmed(1).empty(); }, "the size notice");
         s.waitForQuiet(300);
     }},
};

// Runs the program for one scene in a fresh folder holding the sample list, and renders the screen.
std::string picture(const Scene &scene, const std::string &program, const std::string &sampleList) {
    ScratchDir folder;
    writeFileBytes(folder / "tlfdata", readFileBytes(sampleList));
    PtyOptions options{.program = program, .workDir = folder.path(), .rows = scene.rows, .cols = scene.cols};
    options.unsetEnv("COMSPEC").setEnv("PATH", "/usr/bin:/bin");
    PtySession session(options);
    scene.drive(session);
    return renderSvg(session, scene.title);
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("Usage: phonesel-picture PHONESEL SAMPLE_LIST OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[3];
        std::filesystem::create_directories(folder);
        for (const Scene &scene : SCENES) {
            writeFileBytes(folder / scene.file, picture(scene, std::filesystem::absolute(argv[1]), argv[2]));
            std::printf("%s\n", (folder / scene.file).string().c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "phonesel-picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
