// Report: prints the benchmark's table (one row per figure; phonesel in its two builds, the peers, the
// floor and the ratios) and, under it, whether each target holds. It only reports: nothing here decides
// the exit status.
#pragma once

#include "Contender.h"
#include "Measure.h"

#include <string>
#include <vector>

// Everything measured on one terminal kind, contender by contender.
struct TermResults {
    std::string term;
    bool full = false;    // system calls, instructions, the own Esc wait and idle ticks were measured too
    double exitFloor = 0; // the least bytes at the end on this kind
    std::vector<const Contender *> contenders;
    std::vector<Figures> figures; // one per contender, in the same order
};

void printHeader(const BenchSettings &settings);
void printTable(const TermResults &results);
void printTargets(const TermResults &results);
void printProblems(const TermResults &results);
