// LeastPainter: a shortest-path search over painter states (cursor column, pen) row by row. Within a row
// the painter only moves right, so one pass over the columns settles every state; between rows it may
// jump anywhere with the terminal's cheapest move. A full-screen clear is tried as another way to start.
#include "LeastPainter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr long UNREACHED = std::numeric_limits<long>::max() / 4;

// A painter state that has been reached, and what reaching it cost.
struct Reached {
    int row, col;
    std::size_t pen;
    long cost;
};

// One search: the target screen, the pens it uses and the terminal's prices.
class Search {
public:
    Search(const ScreenGrid &after, const Pen &startPen, const TerminalCosts &costs)
        : after_(after), costs_(costs) {
        pens_.push_back(startPen);
        for (const Cell &cell : after.cells)
            if (std::find(pens_.begin(), pens_.end(), cell.pen) == pens_.end()) pens_.push_back(cell.pen);
    }

    std::size_t penIndex(const Pen &pen) const {
        return static_cast<std::size_t>(std::find(pens_.begin(), pens_.end(), pen) - pens_.begin());
    }
    const Pen &pen(std::size_t index) const { return pens_[index]; }
    std::size_t penCount() const { return pens_.size(); }

    // The states after painting every changed row of `current` into the target, from `frontier`.
    std::vector<Reached> paintScreen(const ScreenGrid &current, std::vector<Reached> frontier) const {
        for (int row = 1; row <= after_.rows; ++row)
            if (rowChanges(current, row)) frontier = prune(paintRow(current, row, frontier));
        return frontier;
    }

private:
    // Cost table of one row: columns 1 to cols + 1, one entry per pen.
    struct RowTable {
        std::size_t pens;
        std::vector<long> cost;
        long &at(int col, std::size_t pen) { return cost[static_cast<std::size_t>(col) * pens + pen]; }
        void relax(int col, std::size_t pen, long value) { at(col, pen) = std::min(at(col, pen), value); }
    };

    // What one row needs: the cells that must change and how far each run of like cells reaches.
    struct RowNeeds {
        std::vector<int> nextChange; // by column: the first changing column from there on, cols + 1 if none
        std::vector<int> likeRun;    // by column: how many cells from there on look like that one
    };

    bool rowChanges(const ScreenGrid &current, int row) const {
        for (int col = 1; col <= after_.cols; ++col)
            if (!current.at(row, col).looksLike(after_.at(row, col))) return true;
        return false;
    }

    RowNeeds needsOf(const ScreenGrid &current, int row) const {
        int cols = after_.cols;
        RowNeeds needs{std::vector<int>(static_cast<std::size_t>(cols + 2), cols + 1),
                       std::vector<int>(static_cast<std::size_t>(cols + 2), 0)};
        for (int col = cols; col >= 1; --col) {
            auto c = static_cast<std::size_t>(col);
            bool changes = !current.at(row, col).looksLike(after_.at(row, col));
            needs.nextChange[c] = changes ? col : needs.nextChange[c + 1];
            bool likeNext = col < cols && after_.at(row, col).looksLike(after_.at(row, col + 1));
            needs.likeRun[c] = likeNext ? needs.likeRun[c + 1] + 1 : 1;
        }
        return needs;
    }

    // The pens that draw the target cell: its own, or for a blank any pen showing the same colour.
    std::vector<std::size_t> pensFor(const Cell &target) const {
        if (!target.blank()) return {penIndex(target.pen)};
        std::vector<std::size_t> out;
        for (std::size_t p = 0; p < pens_.size(); ++p)
            if (pens_[p].blankColour() == target.pen.blankColour()) out.push_back(p);
        return out;
    }

    // The pens whose erase leaves the target blank: with back-colour erase those showing its colour,
    // otherwise the current pen when the target is a default blank.
    std::vector<std::size_t> erasersFor(const Cell &target, std::size_t current) const {
        if (!target.blank()) return {};
        if (costs_.erasesWithPen()) return pensFor(target);
        if (target.pen.blankColour() == Pen{}.blankColour()) return {current};
        return {};
    }

    std::vector<Reached> paintRow(const ScreenGrid &current, int row,
                                  const std::vector<Reached> &frontier) const {
        int cols = after_.cols;
        RowTable table{pens_.size(),
                       std::vector<long>(static_cast<std::size_t>(cols + 2) * pens_.size(), UNREACHED)};
        RowNeeds needs = needsOf(current, row);
        for (const Reached &from : frontier) // the row can be entered anywhere up to its first change
            for (int col = 1; col <= needs.nextChange[1]; ++col)
                table.relax(col, from.pen, from.cost + costs_.move(from.row, from.col, row, col));
        std::vector<Reached> ends;
        for (int col = 1; col <= cols + 1; ++col)
            for (std::size_t p = 0; p < pens_.size(); ++p) {
                long here = table.at(col, p);
                if (here >= UNREACHED) continue;
                if (col > cols || needs.nextChange[static_cast<std::size_t>(col)] > cols) {
                    ends.push_back({row, col, p, here});
                    continue;
                }
                skipFrom(table, needs, row, col, p, here);
                writeFrom(table, needs, row, col, p, here);
                eraseFrom(table, needs, ends, row, col, p, here);
            }
        return ends;
    }

    // Moving right past cells that stay as they are.
    void skipFrom(RowTable &table, const RowNeeds &needs, int row, int col, std::size_t p, long here) const {
        for (int to = col + 1; to <= needs.nextChange[static_cast<std::size_t>(col)]; ++to)
            table.relax(to, p, here + costs_.move(row, col, row, to));
    }

    // Writing the cell here, and with rep the whole run of cells like it.
    void writeFrom(RowTable &table, const RowNeeds &needs, int row, int col, std::size_t p, long here) const {
        const Cell &target = after_.at(row, col);
        int run = needs.likeRun[static_cast<std::size_t>(col)];
        for (std::size_t w : pensFor(target)) {
            long written =
                here + TerminalCosts::sgr(pens_[p], pens_[w]) + static_cast<long>(target.glyph.size());
            table.relax(col + 1, w, written);
            if (run > 1) table.relax(col + run, w, written + costs_.repeat(run - 1));
        }
    }

    // Erasing a run of blanks: to the end of the row with el, or a stretch with ech and a move past it.
    void eraseFrom(RowTable &table, const RowNeeds &needs, std::vector<Reached> &ends, int row, int col,
                   std::size_t p, long here) const {
        const Cell &target = after_.at(row, col);
        int run = needs.likeRun[static_cast<std::size_t>(col)];
        for (std::size_t w : erasersFor(target, p)) {
            long pen = here + TerminalCosts::sgr(pens_[p], pens_[w]);
            if (col + run > after_.cols)
                ends.push_back({row, col, w, pen + costs_.eraseLine()});
            else
                table.relax(col + run, w,
                            pen + costs_.eraseChars(run) + costs_.move(row, col, row, col + run));
        }
    }

    // Keeps the cheapest state per (column, pen), and drops those a jump from a cheaper one can beat.
    std::vector<Reached> prune(const std::vector<Reached> &states) const {
        std::map<std::pair<int, std::size_t>, Reached> cheapest;
        std::vector<long> bestPerPen(pens_.size(), UNREACHED);
        for (const Reached &s : states) {
            auto [it, fresh] = cheapest.try_emplace({s.col, s.pen}, s);
            if (!fresh && s.cost < it->second.cost) it->second = s;
            bestPerPen[s.pen] = std::min(bestPerPen[s.pen], s.cost);
        }
        long jump = costs_.move(1, 1, after_.rows, after_.cols) + costs_.move(after_.rows, after_.cols, 1, 1);
        std::vector<Reached> out;
        for (const auto &[key, s] : cheapest)
            if (s.cost < bestPerPen[s.pen] + jump) out.push_back(s);
        return out;
    }

    const ScreenGrid &after_;
    const TerminalCosts &costs_;
    std::vector<Pen> pens_;
};

int changedCells(const ScreenGrid &before, const ScreenGrid &after) {
    int n = 0;
    for (std::size_t i = 0; i < after.cells.size(); ++i)
        n += before.cells[i].looksLike(after.cells[i]) ? 0 : 1;
    return n;
}

// The screen a clear leaves: blanks in the pen's colour with back-colour erase, else default blanks.
ScreenGrid clearedWith(const ScreenGrid &before, const Pen &pen, bool erasesWithPen) {
    ScreenGrid cleared = ScreenGrid::blank(before.rows, before.cols);
    if (erasesWithPen)
        for (Cell &cell : cleared.cells)
            cell.pen = pen;
    cleared.cursorVisible = before.cursorVisible;
    return cleared;
}

struct Candidate {
    ScreenGrid start;
    Reached state;
};

// Ways to begin: as the screen stands, and (when much changes) after a clear with each useful pen.
std::vector<Candidate> startingPoints(const Search &search, const ScreenGrid &before, const ScreenGrid &after,
                                      const PainterState &start, const TerminalCosts &costs) {
    std::size_t startPen = search.penIndex(start.pen);
    std::vector<Candidate> out{{before, {start.row, start.col, startPen, 0}}};
    if (costs.clearScreen() == TerminalCosts::NONE ||
        changedCells(before, after) * 4 < after.rows * after.cols)
        return out;
    for (std::size_t p = 0; p < search.penCount(); ++p) {
        if (!costs.erasesWithPen() && p != startPen) continue;
        long cost = TerminalCosts::sgr(start.pen, search.pen(p)) + costs.clearScreen();
        out.push_back({clearedWith(before, search.pen(p), costs.erasesWithPen()), {1, 1, p, cost}});
    }
    return out;
}

} // namespace

Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const TerminalCosts &costs) {
    Search search(after, start.pen, costs);
    long visibility =
        before.cursorVisible == after.cursorVisible ? 0 : costs.cursorVisibility(after.cursorVisible);
    Painting best{UNREACHED, start};
    for (const Candidate &candidate : startingPoints(search, before, after, start, costs))
        for (const Reached &end : search.paintScreen(candidate.start, {candidate.state})) {
            long cursor =
                after.cursorVisible ? costs.move(end.row, end.col, after.cursorRow, after.cursorCol) : 0;
            long total = end.cost + cursor + visibility;
            if (total >= best.bytes) continue;
            best.bytes = total;
            best.end = {after.cursorVisible ? after.cursorRow : end.row,
                        after.cursorVisible ? after.cursorCol : end.col, search.pen(end.pen)};
        }
    return best;
}
