// Report: the table of figures for one terminal kind, phonesel beside its peers and floors, and the
// targets the figures are held to. It informs and never judges: a missed target is not a failure.
#pragma once

#include "Contender.h"
#include "Measure.h"

#include <string>
#include <vector>

// Everything measured on one terminal kind, contender by contender.
struct TermResults {
    std::string term;
    bool full = false;    // system calls, instructions and idle ticks were measured too
    double exitFloor = 0; // the least bytes at the end on this kind
    std::vector<const Contender *> contenders;
    std::vector<Figures> figures; // one per contender, in the same order
};

void printHeader(const BenchSettings &settings);
void printTable(const TermResults &results);
void printTargets(const TermResults &results);
void printProblems(const TermResults &results);
