// ScreenPicture: reads the screen from the terminal emulator and writes it as an SVG. Pixel
// coordinates count from 0 at the picture's top left; a cell's box starts at
// BORDER + (column - 1) * CELL_WIDTH, BORDER + (row - 1) * CELL_HEIGHT.
#include "ScreenPicture.h"

#include "PtySession.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

namespace picture {

namespace {

// Glyphs fill about the cell's height at this size; the baseline leaves room for descenders.
constexpr int FONT_SIZE = 17;
constexpr int BASELINE = 15; // from the top of a cell
constexpr const char *FONT_FAMILY = "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace";

// Half-widths of the frame's lines in pixels: a single line; the two lines of a double one with the
// gap between them.
constexpr int LINE = 1;
constexpr int CHANNEL = 3; // out to the outer edge of either line of a double line
constexpr int GAP = 1;     // out to the inner edge of either line

std::string hexColour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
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

ScreenCell cellAt(const PtySession &s, int row, int column) {
    int fg = s.cellFg(row, column), bg = s.cellBg(row, column);
    if (fg < 0 || fg > 15) fg = DEFAULT_FOREGROUND;
    if (bg < 0 || bg > 15) bg = DEFAULT_BACKGROUND;
    if (s.cellBold(row, column) && fg < 8) fg += 8; // bold is how 8-colour terminals show bright
    if (s.cellReverse(row, column)) std::swap(fg, bg);
    std::string text = s.cellText(row, column);
    return {text.empty() ? " " : text, fg, bg};
}

// The lines of a box-drawing character, by direction from the cell's centre: 0 none, 1 single, 2 double.
struct BoxArms {
    int up, right, down, left;
};

// The box-drawing characters of the PC character set.
constexpr std::pair<std::string_view, BoxArms> BOX_CHARACTERS[] = {
    {"─", {0, 1, 0, 1}}, {"│", {1, 0, 1, 0}}, {"┌", {0, 1, 1, 0}}, {"┐", {0, 0, 1, 1}}, {"└", {1, 1, 0, 0}},
    {"┘", {1, 0, 0, 1}}, {"├", {1, 1, 1, 0}}, {"┤", {1, 0, 1, 1}}, {"┬", {0, 1, 1, 1}}, {"┴", {1, 1, 0, 1}},
    {"┼", {1, 1, 1, 1}}, {"═", {0, 2, 0, 2}}, {"║", {2, 0, 2, 0}}, {"╒", {0, 2, 1, 0}}, {"╓", {0, 1, 2, 0}},
    {"╔", {0, 2, 2, 0}}, {"╕", {0, 0, 1, 2}}, {"╖", {0, 0, 2, 1}}, {"╗", {0, 0, 2, 2}}, {"╘", {1, 2, 0, 0}},
    {"╙", {2, 1, 0, 0}}, {"╚", {2, 2, 0, 0}}, {"╛", {1, 0, 0, 2}}, {"╜", {2, 0, 0, 1}}, {"╝", {2, 0, 0, 2}},
    {"╞", {1, 2, 1, 0}}, {"╟", {2, 1, 2, 0}}, {"╠", {2, 2, 2, 0}}, {"╡", {1, 0, 1, 2}}, {"╢", {2, 0, 2, 1}},
    {"╣", {2, 0, 2, 2}}, {"╤", {0, 2, 1, 2}}, {"╥", {0, 1, 2, 1}}, {"╦", {0, 2, 2, 2}}, {"╧", {1, 2, 0, 2}},
    {"╨", {2, 1, 0, 1}}, {"╩", {2, 2, 0, 2}}, {"╪", {1, 2, 1, 2}}, {"╫", {2, 1, 2, 1}}, {"╬", {2, 2, 2, 2}},
};

std::optional<BoxArms> boxArms(const std::string &c) {
    for (const auto &[character, arms] : BOX_CHARACTERS)
        if (character == c) return arms;
    return std::nullopt;
}

// The shades of the PC character set, by how much of the cell they cover.
std::optional<double> shadeCover(const std::string &c) {
    if (c == "░") return 0.25;
    if (c == "▒") return 0.5;
    if (c == "▓") return 0.75;
    return std::nullopt;
}

// The pixels of one cell that a drawn character covers, row by row.
class CellMask {
public:
    bool at(int x, int y) const { return bits_[y * CELL_WIDTH + x]; }
    // Sets (or clears) the pixels x0 <= x < x1, y0 <= y < y1, clipped to the cell.
    void fill(int x0, int x1, int y0, int y1, bool on = true) {
        for (int y = std::max(y0, 0); y < std::min(y1, CELL_HEIGHT); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, CELL_WIDTH); ++x)
                bits_[y * CELL_WIDTH + x] = on;
    }

private:
    std::bitset<CELL_WIDTH * CELL_HEIGHT> bits_;
};

// One line from the cell's centre to an edge: its weight (1 single, 2 double), which edge (up or
// left is the low edge), and the heavier weight of the lines across it.
struct Arm {
    int weight;
    bool vertical, toLowEdge;
    int across;
};

// Fills (or clears) an arm from its edge to `reach` pixels past the cell's centre (short of it when
// negative), `halfWidth` pixels either side of the centre line across it.
void fillArm(CellMask &mask, const Arm &arm, int reach, int halfWidth, bool on) {
    const int cx = CELL_WIDTH / 2, cy = CELL_HEIGHT / 2;
    if (arm.vertical) {
        const int y0 = arm.toLowEdge ? 0 : cy - reach, y1 = arm.toLowEdge ? cy + reach : CELL_HEIGHT;
        mask.fill(cx - halfWidth, cx + halfWidth, y0, y1, on);
    } else {
        const int x0 = arm.toLowEdge ? 0 : cx - reach, x1 = arm.toLowEdge ? cx + reach : CELL_WIDTH;
        mask.fill(x0, x1, cy - halfWidth, cy + halfWidth, on);
    }
}

// How far past the centre a double line reaches: over both lines of a double line across it, to a
// single line across it, or through the whole cell when nothing crosses it.
int channelReach(int across) {
    if (across == 2) return CHANNEL;
    if (across == 1) return LINE;
    return std::max(CELL_WIDTH, CELL_HEIGHT);
}

// How far past the centre a single line reaches: to the nearer line of a double line that crosses
// the cell, to the farther line of one that starts at the centre, else over the centre.
int lineReach(const Arm &arm, const BoxArms &arms) {
    const bool crossed = arm.vertical ? arms.left == 2 && arms.right == 2 : arms.up == 2 && arms.down == 2;
    if (crossed) return -GAP;
    return arm.across == 2 ? CHANNEL : LINE;
}

// The lines of a box-drawing character. A double line is drawn as a channel as wide as both lines
// with the gap between them cleared; where double lines meet, the channels overlap and the gaps open
// into each other, so the inner and outer lines join as corners and tees. A double line that meets a
// single one stops at it; single lines are drawn last, over the gaps.
CellMask boxMask(const BoxArms &arms) {
    const int horizontal = std::max(arms.left, arms.right), vertical = std::max(arms.up, arms.down);
    const Arm all[] = {{arms.up, true, true, horizontal},
                       {arms.down, true, false, horizontal},
                       {arms.left, false, true, vertical},
                       {arms.right, false, false, vertical}};
    CellMask mask;
    for (const Arm &arm : all)
        if (arm.weight == 2) fillArm(mask, arm, channelReach(arm.across), CHANNEL, true);
    for (const Arm &arm : all)
        if (arm.weight == 2) fillArm(mask, arm, arm.across != 0 ? GAP : channelReach(0), GAP, false);
    for (const Arm &arm : all)
        if (arm.weight == 1) fillArm(mask, arm, lineReach(arm, arms), LINE, true);
    return mask;
}

// The cell's pixels that a box-drawing or block character covers; nothing for other characters.
std::optional<CellMask> drawnMask(const std::string &c) {
    if (const auto arms = boxArms(c)) return boxMask(*arms);
    CellMask mask;
    const int w = CELL_WIDTH, h = CELL_HEIGHT;
    if (c == "█")
        mask.fill(0, w, 0, h);
    else if (c == "▀")
        mask.fill(0, w, 0, h / 2);
    else if (c == "▄")
        mask.fill(0, w, h / 2, h);
    else if (c == "▌")
        mask.fill(0, w / 2, 0, h);
    else if (c == "▐")
        mask.fill(w / 2, w, 0, h);
    else
        return std::nullopt;
    return mask;
}

// True for a cell drawn as a glyph of the font: anything but blanks, lines, blocks and shades.
bool isGlyph(const ScreenCell &cell) {
    return cell.text != " " && !drawnMask(cell.text) && !shadeCover(cell.text);
}

// One <rect> per run of cells on the row whose background is not the screen's.
void writeBackgrounds(std::ostringstream &svg, const ScreenCells &screen, int row) {
    const int y = BORDER + (row - 1) * CELL_HEIGHT;
    for (int start = 1; start <= screen.cols;) {
        const int bg = screen.at(row, start).bg;
        int end = start + 1;
        while (end <= screen.cols && screen.at(row, end).bg == bg)
            ++end;
        if (bg != DEFAULT_BACKGROUND)
            svg << "<rect x=\"" << BORDER + (start - 1) * CELL_WIDTH << "\" y=\"" << y << "\" width=\""
                << (end - start) * CELL_WIDTH << "\" height=\"" << CELL_HEIGHT << "\" fill=\""
                << hexColour(PALETTE[bg]) << "\"/>\n";
        start = end;
    }
}

// The row's lines and blocks: per colour, one <path> of rectangles, each pixel row's runs merged
// with equal runs below them.
void writeLines(std::ostringstream &svg, const ScreenCells &screen, int row) {
    const int top = BORDER + (row - 1) * CELL_HEIGHT, width = screen.cols * CELL_WIDTH;
    std::map<int, std::vector<bool>> pixelsByColour; // row-major, width by CELL_HEIGHT
    for (int column = 1; column <= screen.cols; ++column) {
        const ScreenCell &cell = screen.at(row, column);
        const auto mask = drawnMask(cell.text);
        if (!mask) continue;
        auto &pixels = pixelsByColour[cell.fg];
        pixels.resize(static_cast<std::size_t>(width) * CELL_HEIGHT);
        for (int y = 0; y < CELL_HEIGHT; ++y)
            for (int x = 0; x < CELL_WIDTH; ++x)
                if (mask->at(x, y)) pixels[y * width + (column - 1) * CELL_WIDTH + x] = true;
    }
    for (const auto &[colour, pixels] : pixelsByColour) {
        std::ostringstream path;
        std::map<std::pair<int, int>, int> open; // run [x0, x1) -> the pixel row it started on
        auto closeRun = [&](std::pair<int, int> run, int startRow, int endRow) {
            path << "M" << BORDER + run.first << " " << top + startRow << "h" << run.second - run.first << "v"
                 << endRow - startRow << "h" << run.first - run.second << "z";
        };
        for (int y = 0; y <= CELL_HEIGHT; ++y) {
            std::map<std::pair<int, int>, int> runs;
            for (int x = 0; y < CELL_HEIGHT && x < width;) {
                if (!pixels[y * width + x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < width && pixels[y * width + end])
                    ++end;
                const auto found = open.find({x, end});
                runs[{x, end}] = found == open.end() ? y : found->second;
                x = end;
            }
            for (const auto &[run, startRow] : open)
                if (!runs.contains(run)) closeRun(run, startRow, y);
            open = std::move(runs);
        }
        svg << "<path fill=\"" << hexColour(PALETTE[colour]) << "\" d=\"" << path.str() << "\"/>\n";
    }
}

// The row's shades: a rectangle in the foreground colour, as opaque as the shade is dense.
void writeShades(std::ostringstream &svg, const ScreenCells &screen, int row) {
    for (int column = 1; column <= screen.cols; ++column) {
        const ScreenCell &cell = screen.at(row, column);
        if (const auto cover = shadeCover(cell.text))
            svg << "<rect x=\"" << BORDER + (column - 1) * CELL_WIDTH << "\" y=\""
                << BORDER + (row - 1) * CELL_HEIGHT << "\" width=\"" << CELL_WIDTH << "\" height=\""
                << CELL_HEIGHT << "\" fill=\"" << hexColour(PALETTE[cell.fg]) << "\" fill-opacity=\""
                << *cover << "\"/>\n";
    }
}

// The row's glyphs: one <text> per run of equal foreground, one <tspan> per glyph, centred in its cell.
void writeGlyphs(std::ostringstream &svg, const ScreenCells &screen, int row) {
    const int baseline = BORDER + (row - 1) * CELL_HEIGHT + BASELINE;
    for (int column = 1; column <= screen.cols;) {
        if (!isGlyph(screen.at(row, column))) {
            ++column;
            continue;
        }
        const int fg = screen.at(row, column).fg;
        svg << "<text y=\"" << baseline << "\" fill=\"" << hexColour(PALETTE[fg]) << "\">";
        for (; column <= screen.cols; ++column) {
            const ScreenCell &cell = screen.at(row, column);
            if (!isGlyph(cell)) continue;
            if (cell.fg != fg) break;
            svg << "<tspan x=\"" << BORDER + (column - 1) * CELL_WIDTH + CELL_WIDTH / 2 << "\">"
                << escapeXml(cell.text) << "</tspan>";
        }
        svg << "</text>\n";
    }
}

// The cursor, when it is shown: an underline, or a block over the lower half of its cell.
void writeCursor(std::ostringstream &svg, const ScreenCells &screen) {
    const ScreenCursor &cursor = screen.cursor;
    if (!cursor.shown || cursor.row > screen.rows || cursor.column > screen.cols) return;
    const int height = cursor.underline ? 2 : CELL_HEIGHT / 2;
    svg << "<rect x=\"" << BORDER + (cursor.column - 1) * CELL_WIDTH << "\" y=\""
        << BORDER + cursor.row * CELL_HEIGHT - height << "\" width=\"" << CELL_WIDTH << "\" height=\""
        << height << "\" fill=\"" << hexColour(PALETTE[screen.at(cursor.row, cursor.column).fg]) << "\"/>\n";
}

} // namespace

ScreenCells readScreen(const PtySession &session) {
    ScreenCells screen;
    screen.rows = session.rows();
    screen.cols = session.cols();
    for (int row = 1; row <= screen.rows; ++row)
        for (int column = 1; column <= screen.cols; ++column)
            screen.cells.push_back(cellAt(session, row, column));
    screen.cursor = {session.cursorVisible(), session.cursorRow(), session.cursorCol(),
                     session.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE};
    return screen;
}

std::string renderSvg(const ScreenCells &screen, const std::string &title) {
    const int width = pictureWidth(screen), height = pictureHeight(screen);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
        << "<title>" << escapeXml(title) << "</title>\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"" << hexColour(BORDER_COLOUR)
        << "\"/>\n"
        << "<rect x=\"" << BORDER << "\" y=\"" << BORDER << "\" width=\"" << screen.cols * CELL_WIDTH
        << "\" height=\"" << screen.rows * CELL_HEIGHT << "\" fill=\""
        << hexColour(PALETTE[DEFAULT_BACKGROUND]) << "\"/>\n"
        << "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 1; row <= screen.rows; ++row) {
        writeBackgrounds(svg, screen, row);
        writeLines(svg, screen, row);
        writeShades(svg, screen, row);
    }
    writeCursor(svg, screen);
    svg << "</g>\n<g font-family=\"" << FONT_FAMILY << "\" font-size=\"" << FONT_SIZE
        << "\" text-anchor=\"middle\">\n";
    for (int row = 1; row <= screen.rows; ++row)
        writeGlyphs(svg, screen, row);
    svg << "</g>\n</svg>\n";
    return svg.str();
}

} // namespace picture
