// Moves weighed by their filled-in lengths; the first of equally short ways is kept.
#include "terminal/CursorMoves.h"

#include <algorithm>

namespace {
constexpr int COLUMNS = TextScreen::COLUMNS;
} // namespace

CursorMoves::CursorMoves(const TerminalCaps &caps)
    : templates_{caps.moveTo, caps.right, caps.left, caps.down, caps.up, caps.toColumn, caps.toRow},
      plains_{caps.home, caps.right1, caps.left1, caps.down1, caps.up1, caps.carriageReturn} {}

// The text of a template step, filled in at its first use ("" where terminfo cannot fill it in safely).
const std::string &CursorMoves::filled(const Step &step) const {
    const auto index = static_cast<std::size_t>(step.kind);
    const auto key = static_cast<std::uint32_t>((index * 128 + static_cast<std::size_t>(step.first)) * 128 +
                                                static_cast<std::size_t>(step.second));
    const auto [kept, added] = filled_.try_emplace(key);
    if (added) kept->second = TerminalCaps::format(templates_[index], step.first, step.second);
    return kept->second;
}

// The length of a step, NONE where the terminal has no such step.
std::size_t CursorMoves::stepLength(const Step &step) const {
    const auto index = static_cast<std::size_t>(step.kind);
    if (index >= TEMPLATES) {
        const std::size_t size = plain(step.kind).size();
        return size == 0 || step.first <= 0 ? NONE : size * static_cast<std::size_t>(step.first);
    }
    if (templates_[index].empty() || step.first < 0 || step.first > COLUMNS) return NONE;
    const std::string &text = filled(step);
    return text.empty() ? NONE : text.size();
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
        if (row != fromRow)
            relative = upOrDown(fromRow, row);
        else
            relative.length = 0;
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
            out += filled(step);
        } else {
            for (int n = 0; n < step.first; ++n)
                out += plain(step.kind);
        }
    }
}
