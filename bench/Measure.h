// Measure: the sessions the benchmark runs and the samples they gather. A start session times spawn to
// complete first frame and does nothing else; a full session waits for the complete menu, moves the
// highlight down item by item and ends it with Esc; traced pairs of sessions count system calls and
// instructions per key; an idle session reads the CPU time the menu uses untouched.
#pragma once

#include "Contender.h"
#include "LeastPainting.h"
#include "ScreenGrid.h"

#include <string>
#include <utility>
#include <vector>

struct BenchSettings {
    bool quick = false;
    int runs = 9; // sessions per contender, per figure
    // Start sessions per contender: each takes milliseconds, and the start-up figures differ by tenths
    // of one, so their median needs many (with 41 the ratio to the job floor still moved by 0.1 from
    // one run to the next).
    int startRuns = 101;
    int moves = 7;          // Down presses per session: from item 1 to item 8
    int idleMs = 10000;     // the idle window
    int startQuietMs = 100; // silence that ends the start-up drawing
    int keyQuietMs = 40;    // silence that ends one key's drawing
    int startTimeoutMs = 5000;
    int keyTimeoutMs = 2000;
    bool instructions = true; // count instructions per key (under valgrind: slow)

    // The short pass for continuous integration: fewer runs and moves, a 2 s idle window, no counts of
    // instructions.
    static BenchSettings quickPass() { return {true, 3, 15, 4, 2000, 100, 40, 5000, 2000, false}; }
};

// One contender on one terminal kind, with its settled menu screen to recognise the complete first frame
// and the number of bytes that frame took.
struct Run {
    const Contender *contender;
    std::string term;
    ScreenGrid reference;
    std::size_t frameBytes = 0;
    const PaintCosts *costs = nullptr; // set for phonesel: its least paintings are worked out
};

// The samples of one contender on one terminal kind. Lower is better for each.
struct Figures {
    std::vector<double> startMs;                // spawn to complete first frame
    std::vector<double> frameBytes, frameLeast; // the first frame's bytes, and the least painting's
    std::vector<double> moveBytes, moveLeast;   // one highlight move (Down)
    std::vector<double> keyMs;                  // Down sent to the answer's last byte read
    std::vector<double> exitBytes;              // after a lone Esc
    std::vector<double> peakKb;                 // peak resident memory before the Esc
    std::vector<double> callsPerKey, kiloInstructionsPerKey;
    std::vector<double> idleTicks;     // user plus system clock ticks over the idle window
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
// Starts one session for every entry, leaves them all alone together for the idle window, then ends them.
void measureIdle(const std::vector<std::pair<const Run *, Figures *>> &sessions,
                 const BenchSettings &settings);
