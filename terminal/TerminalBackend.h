// The terminal back end: joins the terminal's modes and signals, its terminfo description and the
// painter into the console's device on the controlling terminal. It reads the terminal's key input
// into PC keys and sends the painter's updates in one write each. A rest blocks in one read on the
// terminal; it polls only while a lone Esc waits for the rest of a sequence.
#pragma once

#include "console/ConsoleDevice.h"
#include "console/TextScreen.h"
#include "terminal/KeyDecoder.h"
#include "terminal/Painter.h"
#include "terminal/TerminalCaps.h"

#include <memory>
#include <string>

class TerminalBackend : public ConsoleDevice {
public:
    // Opens the controlling terminal, reads its description and puts it into raw mode; nullptr and a
    // reason in `error` when there is no usable terminal. Only one may be open at a time.
    static std::unique_ptr<TerminalBackend> open(std::string &error);
    // The terminal on `fd` with its description's capabilities; `utf8`: its characters are UTF-8 (else
    // ISO-8859-1); a lone Esc waits `escapeTimeoutMs` for the rest of a sequence. The keys are read from
    // the current description when the first input comes (after the first frame): it stays current
    // while the back end lives.
    TerminalBackend(int fd, TerminalCaps &&caps, bool utf8, int escapeTimeoutMs);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend &) = delete;
    TerminalBackend &operator=(const TerminalBackend &) = delete;

    // End of input or a read error throws InputEnded.
    void readKeys(std::vector<PcKey> &out, int waitMs) override;
    void present(const TextScreen &screen) override;
    void bell() override;
    void restore() override;
    void handBack(const TextScreen *lastScreen) override;
    void handOver(const TextScreen *lastScreen) override;
    bool keysTypedBeforeFirstFrame() const override { return earlyKeysGiven_; }
    bool showsScreen() const override;
    void resume() override;
    void waitAnyKey() override;

private:
    bool takeSignalNews();
    void gatherKeys(std::vector<PcKey> &out, int waitMs);
    bool readInput(std::vector<PcKey> &out);
    std::string lastScreenBytes(const TextScreen *lastScreen, bool endLine);
    void paint();
    void send(const std::string &bytes);
    void readSize();
    void takeKeysTypedAhead();
    void takeKeyTable();

    int fd_;
    Painter painter_;
    bool utf8_;
    int escapeTimeoutMs_;
    KeyDecoder decoder_; // without keys until takeKeyTable()
    bool keyTableTaken_ = false;
    TextScreen model_; // the last model given to present, for repaints while resting
    bool haveModel_ = false;
    bool wanted_ = true; // the program has the terminal (not handed back)
    bool bellPending_ = false;
    bool keypadOwed_ = true; // keypad mode goes out with the first update after taking the terminal
    bool firstFrameSent_ = false;
    std::vector<PcKey> earlyKeys_; // typed before the first frame went out, not given yet
    bool earlyKeysGiven_ = false;  // the last readKeys gave those keys
};
