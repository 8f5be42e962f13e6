// The console's one seam to the outside world: where keys come from and where the screen model is
// shown. The product uses the terminal back end; tests use a scripted terminal.
#pragma once

#include "console/Keys.h"
#include "console/TextScreen.h"

#include <vector>

class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // Appends the keys that have arrived to `out`. With waitMs 0 it never blocks; with waitMs > 0 it
    // rests at most that long, and with -1 until at least one key (or an F1 press) has arrived.
    virtual void readKeys(std::vector<PcKey> &out, int waitMs) = 0;
    // Shows the model: only what changed since the last call is sent.
    virtual void present(const TextScreen &screen) = 0;
    virtual void bell() = 0;
    // Gives the terminal back in its normal state (line mode, echo, cursor shown, default colours),
    // for another program or for the end of the program. Safe to call twice.
    virtual void restore() = 0;
    // Gives the terminal back for good at the end of the program: `lastScreen` (when not null) shown one
    // last time, then restore(). A cleared screen is handed back in the terminal's own default colours.
    virtual void handBack(const TextScreen *lastScreen) {
        if (lastScreen != nullptr) present(*lastScreen);
        restore();
    }
    // Gives the terminal to another program: `lastScreen` (when not null) shown one last time, a
    // cleared screen in the terminal's own default colours, then restore(). Keys typed and not yet
    // acted on are dropped.
    virtual void handOver(const TextScreen *lastScreen) {
        if (lastScreen != nullptr) present(*lastScreen);
        restore();
    }
    // Whether the keys the last readKeys gave were typed before the terminal first showed the model
    // (typed ahead while the program started): an F1 among them is an ordinary key.
    virtual bool keysTypedBeforeFirstFrame() const { return false; }
    // Whether the terminal shows the model now (false while a notice stands in its place): keys typed
    // then were typed unseen.
    virtual bool showsScreen() const { return true; }
    // Takes the terminal again after restore(): keys one by one, the model shown in full.
    virtual void resume() = 0;
    // Waits for one key press after a short pause, dropping keys typed ahead (the fatal report).
    virtual void waitAnyKey() = 0;

    // Whether a look without waiting (readKeys with waitMs 0) may find a key now: the console's trap
    // checks look only while it holds. A terminal that takes keys only while the program rests clears
    // it when a rest leaves it nothing more to give before the next rest. It changes only while
    // readKeys runs: the console reads it when it is attached and after every readKeys.
    bool mayHaveKeys() const { return mayHaveKeys_; }

protected:
    bool mayHaveKeys_ = true;
};
