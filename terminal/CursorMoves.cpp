// Moves weighed by their filled-in lengths; the first of equally short ways is kept.
#include "terminal/CursorMoves.h"

#include <algorithm>

namespace {
constexpr int COLUMNS = TextScreen::COLUMNS;
} // namespace

CursorMoves::CursorMoves(const TerminalCaps &caps)
    : templates_{CapabilityTemplate(caps.moveTo), CapabilityTemplate(caps.right),
                 CapabilityTemplate(caps.left),   CapabilityTemplate(caps.down),
                 CapabilityTemplate(caps.up),     CapabilityTemplate(caps.toColumn),
                 CapabilityTemplate(caps.toRow)},
      plains_{caps.home, caps.right1, caps.left1, caps.down1, caps.up1, caps.carriageReturn} {
    shortestAbsolute_ = templates_[0].empty() ? NONE : templates_[0].shortest();
    // A move right is an absolute move, n cells right, one cell right or to the column (a way by
    // column 1 takes a carriage return more than n cells right).
    std::size_t right = stepLength(Step{Kind::Right1, 1});
    for (const Kind kind : {Kind::MoveTo, Kind::Right, Kind::ToColumn}) {
        const CapabilityTemplate &t = templates_[static_cast<std::size_t>(kind)];
        if (!t.empty()) right = std::min(right, t.shortest());
    }
    shortestRight_ = right == NONE ? 0 : right;
}

// The length of a step, NONE where the terminal has no such step; a template's filled-in length is
// measured at its first use.
std::size_t CursorMoves::stepLength(const Step &step) const {
    const auto index = static_cast<std::size_t>(step.kind);
    if (index >= TEMPLATES) {
        const std::size_t size = plain(step.kind).size();
        return size == 0 || step.first <= 0 ? NONE : size * static_cast<std::size_t>(step.first);
    }
    const CapabilityTemplate &filled = templates_[index];
    if (filled.empty() || step.first < 0 || step.first > COLUMNS) return NONE;
    std::uint16_t &known = step.kind == Kind::MoveTo
                               ? moveToLengths_[static_cast<std::size_t>(step.first) * COLUMNS +
                                                static_cast<std::size_t>(step.second)]
                               : countLengths_[index - 1][static_cast<std::size_t>(step.first)];
    if (known == 0) known = static_cast<std::uint16_t>(filled.length(step.first, step.second) + 1);
    return known - 1u;
}

std::size_t CursorMoves::movesLength(std::initializer_list<Step> steps) const {
    std::size_t total = 0;
    for (const Step &step : steps) {
        const std::size_t length = stepLength(step);
        if (length == NONE) return NONE;
        total += length;
    }
    return total;
}

// Keeps the move of these steps if it is shorter than the best so far.
void CursorMoves::keepShorter(Move &best, std::initializer_list<Step> steps) const {
    const std::size_t length = movesLength(steps);
    if (length == NONE || (best.possible() && length >= best.length)) return;
    best.count = 0;
    for (const Step &step : steps)
        best.steps[best.count++] = step;
    best.length = length;
}

// Along a row from column `from` to `to`: n cells right or left, one cell at a time, to the column,
// or to column 1 and on from there.
CursorMoves::Move CursorMoves::along(int from, int to) const {
    Move best;
    const int n = to - from;
    if (n > 0) {
        keepShorter(best, {{Kind::Right, n}});
        keepShorter(best, {{Kind::Right1, n}});
    } else if (n < 0) {
        keepShorter(best, {{Kind::Left, -n}});
        keepShorter(best, {{Kind::Left1, -n}});
    }
    keepShorter(best, {{Kind::ToColumn, to - 1}});
    if (to == 1) {
        keepShorter(best, {{Kind::CarriageReturn, 1}});
    } else {
        keepShorter(best, {{Kind::CarriageReturn, 1}, {Kind::Right, to - 1}});
        keepShorter(best, {{Kind::CarriageReturn, 1}, {Kind::Right1, to - 1}});
    }
    return best;
}

// Up or down a column from row `from` to `to` (not the same): n rows, one row at a time, to the row.
CursorMoves::Move CursorMoves::upOrDown(int from, int to) const {
    Move best;
    const int n = to - from;
    if (n > 0) {
        keepShorter(best, {{Kind::Down, n}});
        keepShorter(best, {{Kind::Down1, n}});
    } else {
        keepShorter(best, {{Kind::Up, -n}});
        keepShorter(best, {{Kind::Up1, -n}});
    }
    keepShorter(best, {{Kind::ToRow, to - 1}});
    return best;
}

CursorMoves::Move CursorMoves::shortest(int fromRow, int fromColumn, int row, int column) const {
    Move relative;
    if (fromRow > 0 && fromColumn > 0) {
        if (row != fromRow) relative = upOrDown(fromRow, row);
        if (row == fromRow) relative.length = 0;
        if (relative.possible() && column != fromColumn) {
            const Move rest = along(fromColumn, column);
            if (!rest.possible()) {
                relative = Move{};
            } else {
                for (std::size_t i = 0; i < rest.count; ++i)
                    relative.steps[relative.count++] = rest.steps[i];
                relative.length += rest.length;
            }
        }
    }
    // An absolute move that cannot be as short as the relative one is not weighed at all.
    if (relative.possible() && relative.length < shortestAbsolute_ && (row != 1 || column != 1))
        return relative;
    Move best;
    keepShorter(best, {{Kind::MoveTo, row - 1, column - 1}});
    if (row == 1 && column == 1) keepShorter(best, {{Kind::Home, 1}});
    if (relative.possible() && (!best.possible() || relative.length < best.length)) best = relative;
    return best;
}

void CursorMoves::append(std::string &out, const Move &move) const {
    for (std::size_t i = 0; i < move.count; ++i) {
        const Step &step = move.steps[i];
        const auto index = static_cast<std::size_t>(step.kind);
        if (index < TEMPLATES) {
            templates_[index].appendTo(out, step.first, step.second);
        } else {
            for (int n = 0; n < step.first; ++n)
                out += plain(step.kind);
        }
    }
}
