// Measure: the sessions the benchmark runs and the samples they gather. One session starts a contender,
// waits for its complete menu, moves the highlight down item by item and ends it with Esc; a traced pair
// of sessions counts system calls per key; an idle session reads the CPU time the menu uses untouched.
#pragma once

#include "Contender.h"
#include "ScreenGrid.h"
#include "TerminalCosts.h"

#include <string>
#include <utility>
#include <vector>

struct BenchSettings {
    bool quick = false;
    int runs = 9;           // sessions per contender, per figure (at least 7)
    int moves = 7;          // Down presses per session: from item 1 to item 8
    int idleMs = 10000;     // the idle window
    int startQuietMs = 100; // silence that ends the start-up drawing
    int keyQuietMs = 40;    // silence that ends one key's drawing
    int startTimeoutMs = 5000;
    int keyTimeoutMs = 2000;

    static BenchSettings fullPass() { return {}; }
    // The short pass for continuous integration: fewer runs and moves, a 2 s idle window.
    static BenchSettings quickPass() { return {true, 3, 4, 2000, 100, 40, 5000, 2000}; }
};

// One contender on one terminal kind, with its settled menu screen to recognise the complete first frame.
struct Run {
    const Contender *contender;
    std::string term;
    ScreenGrid reference;
    // Set for phonesel: its least paintings are worked out with all the terminal offers, and plain.
    const TerminalCosts *costs = nullptr;
    const TerminalCosts *plainCosts = nullptr;
};

// Start-up: spawn to complete first frame, the bytes of that frame and the least a painter needs for it
// (with the terminal's clear, erase and repeat sequences, and plain: moves, SGR and glyphs only).
struct StartFigures {
    std::vector<double> ms, bytes, leastBytes, plainLeastBytes;
};

// Highlight moves (Down): bytes written, the least a painter needs (as above), key sent to last byte read.
struct MoveFigures {
    std::vector<double> bytes, leastBytes, plainLeastBytes, lastByteMs;
};

// The end (a lone Esc): bytes written, Esc to the terminal's close; and the peak resident memory of the
// run up to the Esc.
struct ExitFigures {
    std::vector<double> bytes, ms, peakRssKb;
};

// System calls per key: traced session with keys minus traced session without, divided by the keys.
struct CallFigures {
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
    CallFigures calls;
    IdleFigures idle;
    std::vector<std::string> problems; // why a session stopped early
};

// The contender's options for one terminal kind: TERM and ESCDELAY=25 on top of its own.
PtyOptions optionsFor(const Contender &c, const std::string &term);
// Starts the contender once and returns its settled screen once it shows the menu; throws when it does not.
ScreenGrid settledMenu(const Contender &c, const std::string &term, const BenchSettings &settings);

void measureSession(const Run &run, const BenchSettings &settings, Figures &figures);
void measureCalls(const Run &run, const BenchSettings &settings, Figures &figures);
// Starts one session for every entry, leaves them all alone together for the idle window, then ends them.
void measureIdle(const std::vector<std::pair<const Run *, Figures *>> &sessions,
                 const BenchSettings &settings);
