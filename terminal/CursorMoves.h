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
#include <unordered_map>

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
    void append(std::string &out, const Move &move) const;

private:
    static constexpr std::size_t TEMPLATES = 7;
    const std::string &filled(const Step &step) const;
    std::size_t stepLength(const Step &step) const;
    std::size_t movesLength(std::initializer_list<Step> steps) const;
    void keepShorter(Move &best, std::initializer_list<Step> steps) const;
    Move along(int from, int to) const;
    Move upOrDown(int from, int to) const;
    const std::string &plain(Kind kind) const { return plains_[static_cast<std::size_t>(kind) - TEMPLATES]; }

    std::array<std::string, TEMPLATES> templates_; // cup, cuf, cub, cud, cuu, hpa, vpa, by Kind
    std::array<std::string, 6> plains_;            // home, cuf1, cub1, cud1, cuu1, cr, by Kind
    // The templates' texts filled in by terminfo, by kind and parameters, each kept from its first use:
    // filling in is the costly part of weighing a move, and a key weighs dozens.
    mutable std::unordered_map<std::uint32_t, std::string> filled_;
};
