// LeastPainter: a row's pass is a shortest-path search over painter states (cursor column, pen) from
// left to right; the order of the rows is an exact search over the sets of rows painted so far (few
// rows), or is bounded from below row by row (many rows). A full-screen clear is tried as another way
// to start. Moves between two cells are priced as the terminal's cheapest single move.
#include "LeastPainter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr long UNREACHED = std::numeric_limits<long>::max() / 4;

// Where a row's pass ends: the column the cursor stands in, the pen, and what the pass cost.
struct End {
    int col;
    std::size_t pen;
    long cost;
};

// What one row needs: the cells that must change and how far each run of like cells reaches.
struct RowNeeds {
    std::vector<int> nextChange; // by column: the first changing column from there on, cols + 1 if none
    std::vector<int> likeRun;    // by column: how many cells from there on look like that one
};

// The passes over the rows of one screen change: the screen as it stands, the target, the pens the
// target uses and the terminal's prices.
class Search {
public:
    Search(const ScreenGrid &current, const ScreenGrid &after, const std::vector<Pen> &pens,
           const TerminalCosts &costs)
        : current_(current), after_(after), pens_(pens), costs_(costs) {
        for (int row = 1; row <= after.rows; ++row)
            if (firstChange(row) <= after.cols) rows_.push_back(row);
    }

    const std::vector<int> &rows() const { return rows_; }
    std::size_t penCount() const { return pens_.size(); }
    int cols() const { return after_.cols; }

    // The first column of the row that changes, cols + 1 when none does.
    int firstChange(int row) const {
        for (int col = 1; col <= after_.cols; ++col)
            if (!current_.at(row, col).looksLike(after_.at(row, col))) return col;
        return after_.cols + 1;
    }

    // The first column a pass over the row can end in: after its last change, or where an erase of the
    // like cells that end its changes leaves the cursor.
    int firstEnd(int row) const {
        int last = after_.cols;
        while (last >= 1 && current_.at(row, last).looksLike(after_.at(row, last)))
            --last;
        int first = last;
        while (first > 1 && after_.at(row, first - 1).looksLike(after_.at(row, last)))
            --first;
        return first;
    }

    // An entry table: the cost of entering the row at each column with each pen.
    std::vector<long> noEntry() const {
        return std::vector<long>(static_cast<std::size_t>(after_.cols + 2) * pens_.size(), UNREACHED);
    }
    long &entry(std::vector<long> &table, int col, std::size_t pen) const {
        return table[static_cast<std::size_t>(col) * pens_.size() + pen];
    }
    std::vector<long> noWrap() const { return std::vector<long>(pens_.size(), UNREACHED); }

    // The ends of a pass over `row` from the entries, without those another end reaches as cheaply.
    // `wrapped` holds by pen the cost of being just past the end of the row above, from where a glyph
    // written next lands in the row's first cell (nothing else may come first).
    std::vector<End> pass(int row, std::vector<long> table, const std::vector<long> &wrapped) const {
        int cols = after_.cols;
        RowNeeds needs = needsOf(row);
        std::vector<End> ends;
        for (std::size_t p = 0; p < wrapped.size(); ++p)
            if (wrapped[p] < UNREACHED) writeFrom(table, needs, row, 1, p, wrapped[p]);
        for (int col = 1; col <= cols + 1; ++col)
            for (std::size_t p = 0; p < pens_.size(); ++p) {
                long here = entry(table, col, p);
                if (here >= UNREACHED) continue;
                if (col > cols || needs.nextChange[static_cast<std::size_t>(col)] > cols) {
                    ends.push_back({col, p, here});
                    continue;
                }
                skipFrom(table, needs, row, col, p, here);
                writeFrom(table, needs, row, col, p, here);
                eraseFrom(table, needs, ends, row, col, p, here);
            }
        return prune(row, ends);
    }

private:
    RowNeeds needsOf(int row) const {
        int cols = after_.cols;
        RowNeeds needs{std::vector<int>(static_cast<std::size_t>(cols + 2), cols + 1),
                       std::vector<int>(static_cast<std::size_t>(cols + 2), 0)};
        for (int col = cols; col >= 1; --col) {
            auto c = static_cast<std::size_t>(col);
            bool changes = !current_.at(row, col).looksLike(after_.at(row, col));
            needs.nextChange[c] = changes ? col : needs.nextChange[c + 1];
            bool likeNext = col < cols && after_.at(row, col).looksLike(after_.at(row, col + 1));
            needs.likeRun[c] = likeNext ? needs.likeRun[c + 1] + 1 : 1;
        }
        return needs;
    }

    // The pens that draw the target cell: its own, or for a blank any pen showing the same colour.
    std::vector<std::size_t> pensFor(const GridCell &target) const {
        std::vector<std::size_t> out;
        for (std::size_t p = 0; p < pens_.size(); ++p)
            if (target.blank() ? pens_[p].blankColour() == target.pen.blankColour() : pens_[p] == target.pen)
                out.push_back(p);
        return out;
    }

    // The pens whose erase leaves the target blank: with back-colour erase those showing its colour,
    // otherwise the current pen when the target is a default blank.
    std::vector<std::size_t> erasersFor(const GridCell &target, std::size_t current) const {
        if (!target.blank()) return {};
        if (costs_.erasesWithPen()) return pensFor(target);
        if (target.pen.blankColour() == Pen{}.blankColour()) return {current};
        return {};
    }

    // Moving right past cells that stay as they are.
    void skipFrom(std::vector<long> &table, const RowNeeds &needs, int row, int col, std::size_t p,
                  long here) const {
        for (int to = col + 1; to <= needs.nextChange[static_cast<std::size_t>(col)]; ++to) {
            long &at = entry(table, to, p);
            at = std::min(at, here + costs_.move(row, col, row, to));
        }
    }

    // Writing the cell here, and with rep the whole run of cells like it.
    void writeFrom(std::vector<long> &table, const RowNeeds &needs, int row, int col, std::size_t p,
                   long here) const {
        const GridCell &target = after_.at(row, col);
        int run = needs.likeRun[static_cast<std::size_t>(col)];
        for (std::size_t w : pensFor(target)) {
            long written =
                here + TerminalCosts::sgr(pens_[p], pens_[w]) + static_cast<long>(target.glyph.size());
            long &next = entry(table, col + 1, w);
            next = std::min(next, written);
            if (run > 1) {
                long &after = entry(table, col + run, w);
                after = std::min(after, written + costs_.repeat(run - 1, target.glyph));
            }
        }
    }

    // Erasing a run of blanks: to the end of the row with el, or a stretch with ech and a move past it.
    void eraseFrom(std::vector<long> &table, const RowNeeds &needs, std::vector<End> &ends, int row, int col,
                   std::size_t p, long here) const {
        const GridCell &target = after_.at(row, col);
        int run = needs.likeRun[static_cast<std::size_t>(col)];
        for (std::size_t w : erasersFor(target, p)) {
            long pen = here + TerminalCosts::sgr(pens_[p], pens_[w]);
            if (col + run > after_.cols) {
                ends.push_back({col, w, pen + costs_.eraseLine()});
                continue;
            }
            if (needs.nextChange[static_cast<std::size_t>(col + run)] >
                after_.cols) // nothing changes after it
                ends.push_back({col, w, pen + costs_.eraseChars(run)});
            long &past = entry(table, col + run, w);
            past = std::min(past, pen + costs_.eraseChars(run) + costs_.move(row, col, row, col + run));
        }
    }

    // Keeps the cheapest end per (column, pen), without those another end with the same pen reaches by
    // a move for no more.
    std::vector<End> prune(int row, const std::vector<End> &ends) const {
        std::map<std::pair<int, std::size_t>, long> cheapest;
        for (const End &e : ends) {
            if (e.cost >= UNREACHED) continue;
            auto [it, fresh] = cheapest.try_emplace({e.col, e.pen}, e.cost);
            if (!fresh) it->second = std::min(it->second, e.cost);
        }
        std::vector<End> out;
        for (const auto &[key, cost] : cheapest) {
            bool beaten = false;
            for (const auto &[other, otherCost] : cheapest)
                if (other != key && other.second == key.second &&
                    otherCost + costs_.move(row, other.first, row, std::min(key.first, after_.cols)) <=
                        cost &&
                    key.first <= after_.cols)
                    beaten = true;
            if (!beaten) out.push_back({key.first, key.second, cost});
        }
        return out;
    }

    const ScreenGrid &current_;
    const ScreenGrid &after_;
    std::vector<Pen> pens_;
    const TerminalCosts &costs_;
    std::vector<int> rows_;
};

// The pens of a search: the start's first, then every one the target screen uses.
std::vector<Pen> pensOf(const ScreenGrid &after, const Pen &start) {
    std::vector<Pen> pens{start};
    for (const GridCell &cell : after.cells)
        if (std::find(pens.begin(), pens.end(), cell.pen) == pens.end()) pens.push_back(cell.pen);
    return pens;
}

// A painter state between two rows' passes: on which row, in which column, with which pen.
struct State {
    int row, col;
    std::size_t pen;
    bool operator<(const State &o) const { return std::tie(row, col, pen) < std::tie(o.row, o.col, o.pen); }
};

// The result of one way to begin (as the screen stands, or after a clear).
struct Result {
    long least = UNREACHED; // the floor
    long found = UNREACHED; // a painting that exists
    bool exact = false;
    State end{1, 1, 0};
};

// The cost of ending in state s: the move to the cursor.
long closing(const State &s, const ScreenGrid &after, const TerminalCosts &costs) {
    return costs.move(s.row, s.col, after.cursorRow, after.cursorCol);
}

// Every order of the changed rows: the least cost of having painted a set of rows and ending in a
// state, set by set (the rows are few).
Result everyOrder(const Search &search, const ScreenGrid &after, const State &start, long startCost,
                  const TerminalCosts &costs) {
    const std::vector<int> &rows = search.rows();
    const std::size_t k = rows.size();
    std::vector<State> states{start};
    std::map<State, std::size_t> ids{{start, 0}};
    auto idOf = [&](const State &s) {
        auto [it, fresh] = ids.try_emplace(s, states.size());
        if (fresh) states.push_back(s);
        return it->second;
    };
    // The ends of row i's pass from state s, memoised by (state, row).
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::pair<std::size_t, long>>> passes;
    auto passFrom = [&](std::size_t s, std::size_t i) -> const std::vector<std::pair<std::size_t, long>> & {
        auto [it, fresh] = passes.try_emplace({s, i});
        if (!fresh) return it->second;
        const State from = states[s];
        const int row = rows[i];
        std::vector<long> table = search.noEntry(), wrapped = search.noWrap();
        for (int col = 1; col <= search.firstChange(row); ++col)
            search.entry(table, col, from.pen) = costs.move(from.row, from.col, row, col);
        if (costs.wraps(from.row, from.col, row, 1)) wrapped[from.pen] = 0;
        std::vector<std::pair<std::size_t, long>> ends;
        for (const End &e : search.pass(row, table, wrapped))
            ends.emplace_back(idOf({row, e.col, e.pen}), e.cost);
        it->second = std::move(ends);
        return it->second;
    };
    std::vector<std::unordered_map<std::size_t, long>> best(std::size_t{1} << k);
    best[0][0] = startCost;
    for (std::size_t mask = 0; mask < best.size(); ++mask)
        for (const auto &[s, cost] : best[mask])
            for (std::size_t i = 0; i < k; ++i) {
                if (mask & (std::size_t{1} << i)) continue;
                auto &next = best[mask | (std::size_t{1} << i)];
                for (const auto &[e, delta] : passFrom(s, i)) {
                    auto [it, fresh] = next.try_emplace(e, cost + delta);
                    if (!fresh) it->second = std::min(it->second, cost + delta);
                }
            }
    Result result;
    result.exact = true;
    for (const auto &[s, cost] : best.back()) {
        long total = cost + closing(states[s], after, costs);
        if (total < result.found) result.found = total, result.end = states[s];
    }
    result.least = result.found;
    return result;
}

// The rows from top to bottom: a painting that exists.
Result topToBottom(const Search &search, const ScreenGrid &after, const State &start, long startCost,
                   const TerminalCosts &costs) {
    std::vector<std::pair<State, long>> frontier{{start, startCost}};
    for (int row : search.rows()) {
        std::vector<long> table = search.noEntry(), wrapped = search.noWrap();
        for (const auto &[s, cost] : frontier) {
            for (int col = 1; col <= search.firstChange(row); ++col) {
                long &at = search.entry(table, col, s.pen);
                at = std::min(at, cost + costs.move(s.row, s.col, row, col));
            }
            if (costs.wraps(s.row, s.col, row, 1)) wrapped[s.pen] = std::min(wrapped[s.pen], cost);
        }
        frontier.clear();
        for (const End &e : search.pass(row, table, wrapped))
            frontier.push_back({{row, e.col, e.pen}, e.cost});
    }
    Result result;
    for (const auto &[s, cost] : frontier) {
        long total = cost + closing(s, after, costs);
        if (total < result.found) result.found = total, result.end = s;
    }
    return result;
}

// A bound no order can beat: each row entered at the cheapest cost from wherever the start is or
// another row's pass can end, in whichever pen suits it, and the cursor's last move from the cheapest
// such place.
long lowerBound(const Search &search, const ScreenGrid &after, const State &start, long startCost,
                const TerminalCosts &costs) {
    std::vector<std::pair<int, int>> places{{start.row, start.col}};
    for (int row : search.rows())
        for (int col = search.firstEnd(row); col <= search.cols() + 1; ++col)
            places.emplace_back(row, col);
    long total = startCost;
    for (int row : search.rows()) {
        std::vector<long> table = search.noEntry(), wrapped = search.noWrap();
        for (int col = 1; col <= search.firstChange(row); ++col) {
            long cheapest = UNREACHED;
            for (const auto &[r, c] : places)
                if (r != row) cheapest = std::min(cheapest, static_cast<long>(costs.move(r, c, row, col)));
            for (std::size_t p = 0; p < search.penCount(); ++p)
                search.entry(table, col, p) = cheapest;
        }
        for (const auto &[r, c] : places)
            if (costs.wraps(r, c, row, 1)) std::fill(wrapped.begin(), wrapped.end(), 0);
        long least = UNREACHED;
        for (const End &e : search.pass(row, table, wrapped))
            least = std::min(least, e.cost);
        total += least;
    }
    long last = UNREACHED;
    for (const auto &[r, c] : places)
        last = std::min(last, static_cast<long>(costs.move(r, c, after.cursorRow, after.cursorCol)));
    return total + last;
}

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
        for (GridCell &cell : cleared.cells)
            cell.pen = pen;
    cleared.cursorVisible = before.cursorVisible;
    return cleared;
}

// The least painting from one way to begin.
Result paintFrom(const ScreenGrid &current, const ScreenGrid &after, const std::vector<Pen> &pens,
                 const State &start, long startCost, const TerminalCosts &costs) {
    Search search(current, after, pens, costs);
    if (search.rows().size() <= static_cast<std::size_t>(EXACT_ROWS))
        return everyOrder(search, after, start, startCost, costs);
    Result result = topToBottom(search, after, start, startCost, costs);
    result.least = std::min(result.found, lowerBound(search, after, start, startCost, costs));
    result.exact = result.least == result.found;
    return result;
}

} // namespace

Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const TerminalCosts &costs) {
    const std::vector<Pen> pens = pensOf(after, start.pen);
    const long visibility =
        before.cursorVisible == after.cursorVisible ? 0 : costs.cursorVisibility(after.cursorVisible);
    std::vector<Result> results{paintFrom(before, after, pens, {start.row, start.col, 0}, 0, costs)};
    // After a clear (when much changes) with each useful pen: the cursor at row 1, column 1.
    if (costs.clearScreen() != TerminalCosts::NONE &&
        changedCells(before, after) * 4 >= after.rows * after.cols)
        for (std::size_t p = 0; p < pens.size(); ++p) {
            if (!costs.erasesWithPen() && p != 0) continue;
            long cost = TerminalCosts::sgr(start.pen, pens[p]) + costs.clearScreen();
            results.push_back(paintFrom(clearedWith(before, pens[p], costs.erasesWithPen()), after, pens,
                                        {1, 1, p}, cost, costs));
        }
    Painting best{UNREACHED, UNREACHED, true, start};
    for (const Result &r : results) {
        best.bytes = std::min(best.bytes, r.least + visibility);
        if (r.found + visibility < best.found) {
            best.found = r.found + visibility;
            best.end = {after.cursorRow, after.cursorCol, pens[r.end.pen]};
        }
    }
    best.exact = best.bytes == best.found;
    return best;
}
