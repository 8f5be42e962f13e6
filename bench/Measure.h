// Measure: the sessions the benchmark runs and the samples they gather. A start session times spawn to
// complete first frame and does nothing else; a full session waits for the complete menu, moves the
// highlight down item by item and ends it with Esc; traced pairs of sessions count system calls and
// instructions per key; an idle session reads the CPU time the menu uses untouched; an Esc session times
// the program's own wait for the rest of a key sequence.
#pragma once

#include "Contender.h"
#include "LeastPainter.h"
#include "ScreenGrid.h"
#include "TerminalCosts.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct BenchSettings {
    bool quick = false;
    int runs = 9;           // sessions per contender, per figure (at least 7)
    int moves = 7;          // Down presses per session: from item 1 to item 8
    int idleMs = 10000;     // the idle window
    int escRuns = 3;        // sessions for the wait of a lone Esc without ESCDELAY
    int startQuietMs = 100; // silence that ends the start-up drawing
    int keyQuietMs = 40;    // silence that ends one key's drawing
    int startTimeoutMs = 5000;
    int keyTimeoutMs = 2000;
    bool instructions = true; // count instructions per key (under valgrind: slow)

    static BenchSettings fullPass() { return {}; }
    // The short pass for continuous integration: fewer runs and moves, a 2 s idle window, no counts of
    // instructions.
    static BenchSettings quickPass() { return {true, 3, 4, 2000, 1, 100, 40, 5000, 2000, false}; }
};

// Least paintings of phonesel's screens on one terminal kind, kept by screens and start, since every run
// paints the same ones.
class LeastPaintings {
public:
    explicit LeastPaintings(const TerminalCosts &costs)
        : costs_(costs), anyGlyph_(costs.repeatingAnyGlyph()) {}
    // The least painting, and with `estimate` as if rep repeated any glyph.
    const Painting &least(const ScreenGrid &before, const ScreenGrid &after, const PainterState &start,
                          bool estimate = false);

private:
    const TerminalCosts &costs_;
    TerminalCosts anyGlyph_;
    std::map<std::string, Painting> known_;
};

// One contender on one terminal kind, with its settled menu screen to recognise the complete first frame
// and the number of bytes that frame took.
struct Run {
    const Contender *contender;
    std::string term;
    ScreenGrid reference;
    std::size_t frameBytes = 0;
    LeastPaintings *least = nullptr; // set for phonesel: its least paintings are worked out
};

// Start-up: spawn to complete first frame; the bytes of that frame, the least a painter needs for it
// (the floor), the least painting found, and the estimate as if rep repeated any glyph.
struct StartFigures {
    std::vector<double> ms, bytes, leastBytes, foundBytes, estimateBytes;
};

// Highlight moves (Down): bytes written, the least a painter needs (as above), key sent to last byte read.
struct MoveFigures {
    std::vector<double> bytes, leastBytes, foundBytes, lastByteMs;
};

// The end (a lone Esc): bytes written, Esc to the terminal's close, the same without ESCDELAY; and the
// peak resident memory of the run up to the Esc.
struct ExitFigures {
    std::vector<double> bytes, ms, defaultMs, peakRssKb;
};

// Per key: traced session with keys minus traced session without, divided by the keys.
struct PerKeyFigures {
    std::vector<double> perKey;
};

// Clock ticks (user plus system) over the idle window.
struct IdleFigures {
    std::vector<double> ticks;
};

struct Figures {
    StartFigures start;
    MoveFigures moves;
    ExitFigures exit;
    PerKeyFigures calls;
    PerKeyFigures instructions;
    IdleFigures idle;
    std::vector<std::string> problems; // why a session stopped early
};

// The contender's options for one terminal kind: TERM and ESCDELAY=25 on top of its own.
PtyOptions optionsFor(const Contender &c, const std::string &term);
// A settled menu: its screen and every byte the program wrote up to it.
struct SettledMenu {
    ScreenGrid screen;
    std::string bytes;
};
// Starts the contender once and returns its settled menu; throws when it shows none.
SettledMenu settledMenu(const Contender &c, const std::string &term, const BenchSettings &settings);

void measureStart(const Run &run, const BenchSettings &settings, Figures &figures);
void measureSession(const Run &run, const BenchSettings &settings, Figures &figures);
void measureCalls(const Run &run, const BenchSettings &settings, Figures &figures);
void measureInstructions(const Run &run, const BenchSettings &settings, Figures &figures);
void measureDefaultEsc(const Run &run, const BenchSettings &settings, Figures &figures);
// Starts one session for every entry, leaves them all alone together for the idle window, then ends them.
void measureIdle(const std::vector<std::pair<const Run *, Figures *>> &sessions,
                 const BenchSettings &settings);
