// LeastPainting: a row's pass is a shortest-path search over (cursor column, pen) from left to right;
// the order of the rows is searched exactly over the sets of rows painted so far (few rows), or bounded
// from below row by row (many rows). A clear of the whole screen is tried as another way to begin.
#include "LeastPainting.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>

namespace {

constexpr long NONE = PaintCosts::NONE;
constexpr long UNREACHED = NONE * 1000;

long sizeOr(const std::string &text) {
    return text.empty() ? NONE : static_cast<long>(text.size());
}

// The bytes of a filled-in template; NONE when the kind lacks it.
long filled(const std::string &capability, int first, int second = 0) {
    return capability.empty() ? NONE : sizeOr(TerminalCaps::format(capability, first, second));
}

// Where an SGR sequence (CSI, digits and semicolons, 'm') that ends `text` starts; npos when none does.
std::size_t trailingSgr(const std::string &text) {
    if (text.size() < 3 || text.back() != 'm') return std::string::npos;
    std::size_t at = text.size() - 1;
    while (at > 0 && (std::isdigit(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == ';'))
        --at;
    return at >= 2 && text.compare(at - 2, 2, "\x1b[") == 0 ? at - 2 : std::string::npos;
}

// The pieces sent one after another, a plain SGR sequence right after another merged into it, as the
// painter merges them; NONE when a piece is missing.
long merged(const std::vector<const std::string *> &pieces) {
    std::string out;
    std::size_t sgrAt = std::string::npos;
    for (const std::string *piece : pieces) {
        if (piece->empty()) return NONE;
        if (sgrAt != std::string::npos && trailingSgr(*piece) == 0) {
            out.pop_back();
            if (out.size() == sgrAt + 2) out += '0';
            out += ';' + (piece->size() == 3 ? std::string("0") : piece->substr(2, piece->size() - 3)) + 'm';
            continue;
        }
        const std::size_t at = out.size(), sgr = trailingSgr(*piece);
        out += *piece;
        sgrAt = sgr == std::string::npos ? sgr : at + sgr;
    }
    return static_cast<long>(out.size());
}

} // namespace

PaintCosts::PaintCosts(const std::string &term, int rows, int cols) : rows_(rows), cols_(cols) {
    if (!loadTerminfo(term.c_str(), -1)) throw std::runtime_error("no terminfo entry for " + term);
    // The painter's own set: what every common terminal carries out under the description's name.
    caps_ = readCapabilities();
    cup_.resize(static_cast<std::size_t>(rows * cols));
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= cols; ++col)
            cup_[static_cast<std::size_t>((row - 1) * cols + col - 1)] =
                filled(caps_.moveTo, row - 1, col - 1);
    cup_[0] = std::min(cup_[0], sizeOr(caps_.home));
    clear_ = sizeOr(caps_.clearAll);
    civis_ = sizeOr(caps_.hideCursor), cnorm_ = sizeOr(caps_.normalCursor);
    // The end resets the attributes (sgr0 without the line-drawing off it may hold: a program that never
    // left the set needs not send it), clears, shows the cursor and switches the keypad mode off.
    std::string reset = caps_.resetAttributes;
    if (auto at = reset.find(caps_.lineDrawingOff); !caps_.lineDrawingOff.empty() && at != std::string::npos)
        reset.erase(at, caps_.lineDrawingOff.size());
    exit_ = static_cast<long>(reset.size() + caps_.clearAll.size() + caps_.normalCursor.size() +
                              caps_.keypadOff.size());
}

long PaintCosts::vertical(int fromRow, int toRow) const {
    const int n = toRow - fromRow;
    if (n == 0) return 0;
    const long one = n > 0 ? sizeOr(caps_.down1) : sizeOr(caps_.up1);
    return std::min({filled(caps_.toRow, toRow - 1), one == NONE ? NONE : one * std::abs(n),
                     filled(n > 0 ? caps_.down : caps_.up, std::abs(n))});
}

long PaintCosts::horizontal(int fromCol, int toCol) const {
    const int n = toCol - fromCol;
    if (n == 0) return 0;
    const long one = n > 0 ? sizeOr(caps_.right1) : sizeOr(caps_.left1);
    const long cr = sizeOr(caps_.carriageReturn);
    const long fromStart =
        toCol == 1 ? cr : cr + std::min(filled(caps_.right, toCol - 1), sizeOr(caps_.right1) * (toCol - 1));
    return std::min({filled(caps_.toColumn, toCol - 1), one == NONE ? NONE : one * std::abs(n),
                     filled(n > 0 ? caps_.right : caps_.left, std::abs(n)), fromStart});
}

long PaintCosts::move(int fromRow, int fromCol, int toRow, int toCol) const {
    fromCol = std::min(fromCol, cols_); // just wrote the last column: the cursor stands in it
    if (fromRow == toRow && fromCol == toCol) return 0;
    return std::min(cup_[static_cast<std::size_t>((toRow - 1) * cols_ + toCol - 1)],
                    vertical(fromRow, toRow) + horizontal(fromCol, toCol));
}

bool PaintCosts::wraps(int fromRow, int fromCol, int toRow, int toCol) const {
    return caps_.autoMargins && fromCol > cols_ && fromRow < rows_ && toRow == fromRow + 1 && toCol == 1;
}

long PaintCosts::sgr(const Pen &from, const Pen &to) const {
    if (from == to) return 0;
    const std::string fg = to.fg >= 0 ? TerminalCaps::format(caps_.setForeground, to.fg) : "";
    const std::string bg = to.bg >= 0 ? TerminalCaps::format(caps_.setBackground, to.bg) : "";
    const bool colourFits = caps_.colours && std::max(to.fg, to.bg) < (caps_.sixteenColours ? 16 : 8);
    if (!colourFits && (to.fg >= 0 || to.bg >= 0)) return NONE;
    // What `to` sets beyond `base`: its attributes that are on, and its colours that differ.
    auto setting = [&](const Pen &base, std::vector<const std::string *> pieces) {
        const std::pair<bool Pen::*, const std::string *> attributes[] = {
            {&Pen::bold, &caps_.bold}, {&Pen::reverse, &caps_.reverse}, {&Pen::blink, &caps_.blink}};
        for (const auto &[attribute, capability] : attributes)
            if (to.*attribute && !(base.*attribute)) pieces.push_back(capability);
        if (to.fg != base.fg) pieces.push_back(&fg);
        if (to.bg != base.bg) pieces.push_back(&bg);
        return merged(pieces);
    };
    // Without a reset only attributes can be added and colours chosen, never taken back to the default.
    const bool adds = (to.bold || !from.bold) && (to.reverse || !from.reverse) && (to.blink || !from.blink) &&
                      (to.fg >= 0 || from.fg < 0) && (to.bg >= 0 || from.bg < 0);
    const long reset = setting(Pen{}, {&caps_.resetAttributes});
    return adds ? std::min(reset, setting(from, {})) : reset;
}

namespace {

// A painter state between two rows' passes: on which row, in which column, with which pen (an index).
struct State {
    int row, col;
    std::size_t pen;
    bool operator<(const State &o) const { return std::tie(row, col, pen) < std::tie(o.row, o.col, o.pen); }
};
using Frontier = std::map<State, long>; // every state reached, with the least it cost

// The passes over the rows of one change: the screen as it stands, the target, the pens the target
// uses (the start's first) and the kind's prices.
class Search {
public:
    Search(const ScreenGrid &current, const ScreenGrid &after, std::vector<Pen> pens, const PaintCosts &costs)
        : current_(current), after_(after), pens_(std::move(pens)), costs_(costs) {
        for (int row = 1; row <= after.rows; ++row)
            if (firstChange(row) <= after.cols) rows_.push_back(row);
    }

    const std::vector<int> &rows() const { return rows_; }
    std::size_t pens() const { return pens_.size(); }

    // The first column of the row that changes, cols + 1 when none does.
    int firstChange(int row) const {
        int col = 1;
        while (col <= after_.cols && !changes(row, col))
            ++col;
        return col;
    }

    // No pass over the row ends before this column: its last change.
    int firstEnd(int row) const {
        int last = after_.cols;
        while (last >= 1 && !changes(row, last))
            --last;
        return last;
    }

    // The states a pass over `row` can end in, from entries: the cost of entering at each column with
    // each pen (by column * pens + pen), and by pen the cost of being just past the end of the row
    // above, from where only a glyph may come next (it lands in the first cell).
    Frontier pass(int row, std::vector<long> entry, const std::vector<long> &wrapped) const {
        const int cols = after_.cols;
        auto at = [&](int col, std::size_t pen) -> long & {
            return entry[static_cast<std::size_t>(col) * pens_.size() + pen];
        };
        std::vector<int> nextChange(static_cast<std::size_t>(cols + 2), cols + 1);
        for (int col = cols; col >= 1; --col) {
            const auto c = static_cast<std::size_t>(col);
            nextChange[c] = changes(row, col) ? col : nextChange[c + 1];
        }
        Frontier ends;
        auto end = [&](int col, std::size_t pen, long cost) {
            auto [it, fresh] = ends.try_emplace({row, col, pen}, cost);
            if (!fresh) it->second = std::min(it->second, cost);
        };
        auto write = [&](int col, std::size_t p, long here) {
            const GridCell &target = after_.at(row, col);
            for (std::size_t w = 0; w < pens_.size(); ++w)
                if (draws(pens_[w], target))
                    at(col + 1, w) = std::min(at(col + 1, w), here + costs_.sgr(pens_[p], pens_[w]) +
                                                                  static_cast<long>(target.glyph.size()));
        };
        for (std::size_t p = 0; p < wrapped.size(); ++p)
            if (wrapped[p] < UNREACHED) write(1, p, wrapped[p]);
        for (int col = 1; col <= cols + 1; ++col)
            for (std::size_t p = 0; p < pens_.size(); ++p) {
                const long here = at(col, p);
                if (here >= UNREACHED) continue;
                const auto c = static_cast<std::size_t>(col);
                if (col > cols || nextChange[c] > cols) {
                    end(col, p, here);
                    continue;
                }
                for (int to = col + 1; to <= nextChange[c]; ++to) // past cells that stay as they are
                    at(to, p) = std::min(at(to, p), here + costs_.move(row, col, row, to));
                write(col, p, here);
            }
        return ends;
    }

    std::vector<long> noEntry() const {
        return std::vector<long>(static_cast<std::size_t>(after_.cols + 2) * pens_.size(), UNREACHED);
    }

private:
    bool changes(int row, int col) const { return !current_.at(row, col).looksLike(after_.at(row, col)); }
    // A glyph drawn with `pen` looks like the target: its own pen, or for a blank any of the same colour.
    static bool draws(const Pen &pen, const GridCell &target) {
        return target.blank() ? pen.blankColour() == target.pen.blankColour() : pen == target.pen;
    }

    const ScreenGrid &current_;
    const ScreenGrid &after_;
    std::vector<Pen> pens_;
    const PaintCosts &costs_;
    std::vector<int> rows_;
};

// One pass over `row` entered from every state of `from`.
Frontier passFrom(const Search &search, const PaintCosts &costs, const Frontier &from, int row) {
    std::vector<long> entry = search.noEntry(), wrapped(search.pens(), UNREACHED);
    const int last = search.firstChange(row);
    for (const auto &[s, cost] : from) {
        for (int col = 1; col <= last; ++col) {
            long &e = entry[static_cast<std::size_t>(col) * search.pens() + s.pen];
            e = std::min(e, cost + costs.move(s.row, s.col, row, col));
        }
        if (costs.wraps(s.row, s.col, row, 1)) wrapped[s.pen] = std::min(wrapped[s.pen], cost);
    }
    return search.pass(row, std::move(entry), wrapped);
}

// The least of a frontier once the cursor is moved where the screen has it, and the state it was in.
std::pair<long, State> closing(const Frontier &ends, const ScreenGrid &after, const PaintCosts &costs) {
    std::pair<long, State> best{UNREACHED, {1, 1, 0}};
    for (const auto &[s, cost] : ends)
        best = std::min(best, {cost + costs.move(s.row, s.col, after.cursorRow, after.cursorCol), s},
                        [](const auto &a, const auto &b) { return a.first < b.first; });
    return best;
}

// The least over every order of the rows: the states reached for each set of rows painted so far.
std::pair<long, State> everyOrder(const Search &search, const ScreenGrid &after, const PaintCosts &costs,
                                  const Frontier &start) {
    const std::vector<int> &rows = search.rows();
    std::vector<Frontier> reached(std::size_t{1} << rows.size());
    reached[0] = start;
    for (std::size_t done = 0; done < reached.size(); ++done)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(done & (std::size_t{1} << i)) && !reached[done].empty())
                for (const auto &[s, cost] : passFrom(search, costs, reached[done], rows[i])) {
                    auto [it, fresh] = reached[done | (std::size_t{1} << i)].try_emplace(s, cost);
                    if (!fresh) it->second = std::min(it->second, cost);
                }
    return closing(reached.back(), after, costs);
}

// A bound no order beats: each row entered at the cheapest cost from the start or from wherever another
// row's pass can end, in any pen, and the cursor's last move from the cheapest such place.
long lowerBound(const Search &search, const ScreenGrid &after, const PaintCosts &costs,
                const Frontier &start) {
    Frontier places = start;
    const long startCost = start.begin()->second;
    for (int row : search.rows())
        for (int col = search.firstEnd(row); col <= after.cols + 1; ++col)
            for (std::size_t pen = 0; pen < search.pens(); ++pen)
                places.try_emplace({row, col, pen}, startCost);
    long total = startCost;
    for (int row : search.rows()) {
        Frontier others;
        for (const auto &[s, cost] : places)
            if (s.row != row) others.emplace(s, startCost);
        long least = UNREACHED;
        for (const auto &[s, cost] : passFrom(search, costs, others, row))
            least = std::min(least, cost - startCost);
        total += least;
    }
    return total + closing(places, after, costs).first - startCost;
}

} // namespace

Painting leastPainting(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                       const PaintCosts &costs) {
    std::vector<Pen> pens{start.pen};
    for (const GridCell &cell : after.cells)
        if (std::find(pens.begin(), pens.end(), cell.pen) == pens.end()) pens.push_back(cell.pen);
    const long visibility =
        before.cursorVisible == after.cursorVisible ? 0 : costs.cursorVisibility(after.cursorVisible);
    // Ways to begin: the screen as it stands, or after a clear, which leaves blanks in the terminal's
    // default colours.
    std::vector<std::pair<ScreenGrid, Frontier>> beginnings;
    beginnings.push_back({before, Frontier{{{start.row, start.col, 0}, 0}}});
    if (costs.clearScreen() < NONE)
        beginnings.push_back(
            {ScreenGrid::blank(before.rows, before.cols), Frontier{{{1, 1, 0}, costs.clearScreen()}}});
    Painting best{UNREACHED, UNREACHED, start};
    for (const auto &[current, frontier] : beginnings) {
        const Search search(current, after, pens, costs);
        std::pair<long, State> found;
        long least = 0;
        if (search.rows().size() <= static_cast<std::size_t>(EXACT_ROWS)) {
            found = everyOrder(search, after, costs, frontier);
            least = found.first;
        } else {
            Frontier reached = frontier;
            for (int row : search.rows())
                reached = passFrom(search, costs, reached, row);
            found = closing(reached, after, costs);
            least = std::min(found.first, lowerBound(search, after, costs, frontier));
        }
        best.bytes = std::min(best.bytes, least + visibility);
        if (found.first + visibility < best.found) {
            best.found = found.first + visibility;
            best.end = {after.cursorRow, after.cursorCol, pens[found.second.pen]};
        }
    }
    return best;
}
