// The console's program-wide state, shared by the console operations and the line input (both in this
// folder). Nothing outside the console includes this header.
#pragma once

#include "console/Console.h"

#include <cassert>
#include <deque>
#include <vector>

namespace Console::detail {

// Keys waiting beyond this many are dropped, as a full keyboard buffer would.
constexpr std::size_t KEY_QUEUE_LIMIT = 1024;

struct F1Trap {
    Handler handler = nullptr;
    bool on = false;
    bool suspended = false;
};

// Where key presses go: the key queue, oldest first, and the F1 trap's pending mark (one press; more
// add nothing). The rule of the queue: keys are taken in the order they were typed, and each is acted
// on before a press typed after it. A captured F1 press that arrives when no key is waiting becomes the
// pending mark at once. One that arrives behind keys (typed together with them, in one read) waits in
// its place; takeCapturedPress() moves it into the pending mark once every key before it has been taken
// and the program has finished with the last of them (done()). The queries change nothing. The queue
// also keeps the terminal's word on whether keys may come between rests, so that a trap check knows
// whether it has any work (checkDue()).
class KeyQueue {
public:
    // A key has arrived; `captured` says that the F1 trap takes it instead of the queue, `unseen` that
    // the terminal did not show the screen when it was typed.
    void arrive(PcKey key, bool captured, bool unseen) {
        if (captured && entries_.empty())
            pending_ = true;
        else if (entries_.size() < KEY_QUEUE_LIMIT)
            entries_.push_back({key, captured, unseen});
    }
    // Whether no key is waiting to be taken (a captured press at the front is no key).
    bool empty() const { return entries_.empty() || entries_.front().captured; }
    // The oldest key; the queue must not be empty.
    PcKey front() const {
        assert(!empty());
        return entries_.front().key;
    }
    // Removes the oldest key and holds it until done(); true when it was typed unseen.
    bool take() {
        assert(!empty());
        const bool unseen = entries_.front().unseen;
        entries_.pop_front();
        inHand_ = true;
        return unseen;
    }
    // The program has finished with the key it took last (it looks for the next one, or has acted on it).
    void done() { inHand_ = false; }
    // Moves the captured presses at the front into the pending mark, unless a key taken before them is
    // still being acted on. Every trap check and every look for a key calls it.
    void takeCapturedPress() {
        while (!inHand_ && !entries_.empty() && entries_.front().captured) {
            pending_ = true;
            entries_.pop_front();
        }
    }
    // Drops every key typed ahead, captured presses among them.
    void clear() { entries_.clear(); }
    bool pending() const { return pending_; }
    void clearPending() { pending_ = false; }
    // Whether no F1 press is captured: no pending mark and no captured press at the front.
    bool quiet() const { return !pending_ && (entries_.empty() || !entries_.front().captured); }
    // What the terminal said at the console's last look: whether a look without waiting may find a key
    // before the next rest.
    void setTerminalMayHaveKeys(bool may) { terminalMayHaveKeys_ = may; }
    bool terminalMayHaveKeys() const { return terminalMayHaveKeys_; }
    // Whether a trap check has work: keys to gather, or a captured press to take or fire.
    bool checkDue() const { return terminalMayHaveKeys_ || !quiet(); }

private:
    struct Entry {
        PcKey key;
        bool captured = false;
        bool unseen = false;
    };

    std::deque<Entry> entries_;
    bool pending_ = false;
    bool inHand_ = false;
    bool terminalMayHaveKeys_ = false;
};

struct State {
    ConsoleDevice *terminal = nullptr;
    TextScreen screen;
    KeyQueue keys;
    std::vector<PcKey> arrived; // what one look at the terminal gives; its storage serves every look
    F1Trap trap;
    bool keyLabelLine = false;
    bool handedOver = false;    // another program has the terminal: the model is not what it shows
    bool screenTaken = false;   // a console operation has been made: the terminal shows the model
    bool lastKeyUnseen = false; // the key polled last was typed while the terminal did not show the model
    // Where the hidden cursor rests on the terminal until the next console operation (0: at the cursor).
    int restRow = 0;
    int restColumn = 0;
};

// The console's state, one for the program.
extern State consoleState;
inline State &state() {
    return consoleState;
}
// Moves the keys the terminal has into the key queue, or for a captured F1 into the pending mark. A
// press of F1 typed while the terminal did not show the model is not captured: it is dropped.
void gatherKeys(int waitMs);
// Looks for the next key: the key taken before is finished with, and captured presses that have come
// to the front move into the pending mark (they never reach the caller).
void lookForKey();
// Shows or takes away the function-key label line on row 25.
void setKeyLabelLine(bool on);
} // namespace Console::detail
