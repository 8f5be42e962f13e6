// The cost model of cursor moves: the shortest way, in bytes, from where the cursor stands to a cell
// of the model, made of the terminal's move capabilities (absolute, n cells at once, one cell at a
// time, to a column or a row, carriage return). Rows and columns from 1; the targets lie within the
// 80x25 model, the cursor may stand one column right of it (column 81 of a wider terminal).
#pragma once

#include "console/TextScreen.h"
#include "terminal/TerminalCaps.h"

#include <array>
#include <cstdint>
#include <string>

class CursorMoves {
public:
    // The capabilities a move is made of: templates filled in with a position or a count (the first
    // seven), and plain ones sent a number of times.
    enum class Kind : std::uint8_t {
        MoveTo,
        Right,
        Left,
        Down,
        Up,
        ToColumn,
        ToRow,
        Home,
        Right1,
        Left1,
        Down1,
        Up1,
        CarriageReturn
    };
    // One piece of a move: a template with its parameters (row and column from 0, or a count), or a
    // plain capability and how many times it is sent.
    struct Step {
        Kind kind = Kind::MoveTo;
        int first = 0, second = 0;
    };
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1); // the length of no possible move
    // A move of up to three steps, and its length (NONE: the terminal has no such move).
    struct Move {
        std::array<Step, 3> steps{};
        std::size_t count = 0;
        std::size_t length = NONE;
        bool possible() const { return length != NONE; }
    };

    explicit CursorMoves(const TerminalCaps &caps);

    // The shortest move to `row`, `column` from the cursor at `fromRow`, `fromColumn` (0 where it is
    // not known, or where a relative move would start from an unknown place): the absolute move (or
    // home), or up or down the column and then along the row. The absolute move wins a tie.
    Move shortest(int fromRow, int fromColumn, int row, int column) const;
    // The fewest bytes any move to a cell further right on the row takes (0: not known).
    std::size_t shortestRight() const { return shortestRight_; }
    void append(std::string &out, const Move &move) const;

private:
    static constexpr std::size_t TEMPLATES = 7;
    std::size_t stepLength(const Step &step) const;
    std::size_t movesLength(std::initializer_list<Step> steps) const;
    void keepShorter(Move &best, std::initializer_list<Step> steps) const;
    Move along(int from, int to) const;
    Move upOrDown(int from, int to) const;
    const std::string &plain(Kind kind) const { return plains_[static_cast<std::size_t>(kind) - TEMPLATES]; }

    std::array<CapabilityTemplate, TEMPLATES> templates_;
    std::array<std::string, 6> plains_; // home, cuf1, cub1, cud1, cuu1, cr, by Kind
    // The filled-in lengths as far as they were needed, plus one (0: not filled in yet): filling in a
    // template is the costly part of weighing a move, and a key weighs dozens.
    mutable std::array<std::uint16_t, TextScreen::ROWS * TextScreen::COLUMNS> moveToLengths_{};
    mutable std::array<std::array<std::uint16_t, TextScreen::COLUMNS + 1>, TEMPLATES - 1> countLengths_{};
    std::size_t shortestAbsolute_ = 0;
    std::size_t shortestRight_ = 0;
};
