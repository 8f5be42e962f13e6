// A terminal for tests: keys come from a script, one batch each time the program rests, and the
// screen is the model itself.
#pragma once

#include "console/ConsoleDevice.h"
#include "errors/Transfers.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Thrown when the program rests for a key and the script has none left.
struct ScriptEnded {};

class ScriptedTerminal : public ConsoleDevice {
public:
    // Each batch arrives at once when the program next rests on the terminal.
    std::deque<std::vector<PcKey>> batches;
    // Called at every non-blocking look at the terminal, with the count of such looks so far.
    std::function<void(int, std::vector<PcKey> &)> onLook;
    int looks = 0;
    // When the script has no keys left: the terminal's input ends, as at a hang-up.
    bool inputEnds = false;
    int bells = 0;
    int restores = 0;
    int anyKeyWaits = 0;
    int presents = 0;
    // The screen as shown each time the program rested for a key, oldest first.
    std::vector<TextScreen> rests;
    TextScreen shown;

    void readKeys(std::vector<PcKey> &out, int waitMs) override {
        mayHaveKeys_ = keysBetweenRests;
        if (waitMs == 0) {
            if (onLook) onLook(++looks, out);
            return;
        }
        rests.push_back(shown);
        if (batches.empty() && inputEnds) throw InputEnded{};
        if (batches.empty()) throw ScriptEnded{};
        out.insert(out.end(), batches.front().begin(), batches.front().end());
        batches.pop_front();
    }
    void present(const TextScreen &screen) override {
        shown = screen;
        ++presents;
    }
    void bell() override { ++bells; }
    void restore() override { ++restores; }
    void resume() override {}
    void waitAnyKey() override { ++anyKeyWaits; }

    // Whether the console's trap checks may look (a terminal that takes keys only at rests says no),
    // as the terminal says it from its next look on.
    bool keysBetweenRests = true;
    // Queues the characters of `text` as one batch of typed keys.
    void type(const std::string &text) { batches.push_back(keysOf(text)); }
    void press(PcKey key) { batches.push_back({key}); }

    static std::vector<PcKey> keysOf(const std::string &text) {
        std::vector<PcKey> keys;
        for (char c : text)
            keys.push_back(characterKey(static_cast<std::uint8_t>(c)));
        return keys;
    }
};
