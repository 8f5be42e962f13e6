// ScreenPicture: the program's screen as the terminal emulator holds it, cell by cell (text, colours,
// cursor), and its form as an SVG picture for the README. Every cell is drawn at its own place on a
// grid of CELL_WIDTH by CELL_HEIGHT pixels inside a border of BORDER pixels: backgrounds as
// rectangles, the box-drawing and block characters as rectangles too (so the frame's lines join in
// any viewer), every other character as a glyph of its own centred in its cell. No text element holds
// a blank, so no viewer's handling of white space can move anything. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class PtySession;

namespace picture {

constexpr int CELL_WIDTH = 10;
constexpr int CELL_HEIGHT = 20;
// The picture's own frame around the screen, so that it reads as a screen on a light page and on a
// dark one alike.
constexpr int BORDER = 10;
constexpr std::uint32_t BORDER_COLOUR = 0x3A3A3A;

// The 16-colour text palette as 0xRRGGBB, by the terminal's colour index (ANSI order: 1 is red).
constexpr std::array<std::uint32_t, 16> PALETTE = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                                   0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                                   0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
constexpr int DEFAULT_FOREGROUND = 7;
constexpr int DEFAULT_BACKGROUND = 0;

// What a cell shows: its text and the palette indexes it is painted in (bold and reverse applied).
struct ScreenCell {
    std::string text; // UTF-8, " " for an empty cell
    int fg = DEFAULT_FOREGROUND;
    int bg = DEFAULT_BACKGROUND;
};

// The cursor as the screen shows it.
struct ScreenCursor {
    bool shown = false;
    int row = 1;
    int column = 1;
    bool underline = false; // else a block over the lower half of the cell
};

// A whole screen, read from the terminal emulator.
struct ScreenCells {
    int rows = 0;
    int cols = 0;
    std::vector<ScreenCell> cells; // row by row
    ScreenCursor cursor;

    const ScreenCell &at(int row, int column) const { return cells[(row - 1) * cols + (column - 1)]; }
};

// The screen the session's terminal emulator shows now.
ScreenCells readScreen(const PtySession &session);

// The picture's size in pixels, border included.
inline int pictureWidth(const ScreenCells &screen) {
    return screen.cols * CELL_WIDTH + 2 * BORDER;
}
inline int pictureHeight(const ScreenCells &screen) {
    return screen.rows * CELL_HEIGHT + 2 * BORDER;
}

// The SVG picture of the screen. It depends only on the cells, so a committed picture can be compared
// byte for byte with a fresh one.
std::string renderSvg(const ScreenCells &screen, const std::string &title);

} // namespace picture
