// The console's program-wide state, shared by the console operations and the line input (both in this
// folder). Nothing outside the console includes this header.
#pragma once

#include "console/Console.h"

#include <cassert>
#include <deque>

namespace Console::detail {

// Keys waiting beyond this many are dropped, as a full keyboard buffer would.
constexpr std::size_t KEY_QUEUE_LIMIT = 1024;

struct F1Trap {
    Handler handler = nullptr;
    bool on = false;
    bool suspended = false;
};

// Where key presses go: the key queue, oldest first, and the F1 trap's pending mark (one press; more
// add nothing). Keys are taken in the order they were typed: a captured F1 press that arrives behind
// keys not yet taken waits in its place and becomes the pending mark only when the program next looks
// for a key with it at the front, so every key typed before it is taken first and every key typed
// after it stays queued.
class KeyQueue {
public:
    // A key has arrived; `captured` says that the F1 trap takes it instead of the queue.
    void arrive(PcKey key, bool captured) {
        if (captured && entries_.empty())
            pending_ = true;
        else if (entries_.size() < KEY_QUEUE_LIMIT)
            entries_.push_back({key, captured});
    }
    // Whether no key is waiting (a captured press at the front is taken into the pending mark first).
    bool empty() {
        settle();
        return entries_.empty();
    }
    // The oldest key; the queue must not be empty.
    PcKey front() {
        settle();
        assert(!entries_.empty());
        return entries_.front().key;
    }
    void pop_front() { entries_.pop_front(); }
    std::size_t size() const { return entries_.size(); }
    // Drops every key typed ahead, captured presses among them.
    void clear() { entries_.clear(); }
    bool pending() const { return pending_; }
    void clearPending() { pending_ = false; }

private:
    struct Entry {
        PcKey key;
        bool captured = false;
    };
    void settle() {
        while (!entries_.empty() && entries_.front().captured) {
            pending_ = true;
            entries_.pop_front();
        }
    }

    std::deque<Entry> entries_;
    bool pending_ = false;
};

struct State {
    Terminal *terminal = nullptr;
    TextScreen screen;
    KeyQueue keys;
    F1Trap trap;
    bool checksHeld = false;
    bool keyLabelLine = false;
    bool handedOver = false;  // another program has the terminal: the model is not what it shows
    bool screenTaken = false; // a console operation has been made: the terminal shows the model
};

State &state();
// Moves the keys the terminal has into the key queue, or for a captured F1 into the pending mark.
void gatherKeys(int waitMs);
// Shows or takes away the function-key label line on row 25.
void setKeyLabelLine(bool on);
} // namespace Console::detail
