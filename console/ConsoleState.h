// The console's program-wide state, shared by the console operations and the line input (both in this
// folder). Nothing outside the console includes this header.
#pragma once

#include "console/Console.h"

#include <deque>

namespace Console::detail {

// Keys waiting beyond this many are dropped, as a full keyboard buffer would.
constexpr std::size_t KEY_QUEUE_LIMIT = 1024;

struct F1Trap {
    Handler handler = nullptr;
    bool on = false;
    bool suspended = false;
    bool pending = false;
};

struct State {
    Terminal *terminal = nullptr;
    TextScreen screen;
    std::deque<PcKey> keys;
    F1Trap trap;
    bool checksHeld = false;
    bool keyLabelLine = false;
    bool handedOver = false; // another program has the terminal: the model is not what it shows
};

State &state();
// Moves the keys the terminal has into the key queue, or for a captured F1 into the pending mark.
void gatherKeys(int waitMs);
// Shows or takes away the function-key label line on row 25.
void setKeyLabelLine(bool on);
} // namespace Console::detail
