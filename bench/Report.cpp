// Report: medians (or maxima) over the samples, ratios to the better peer and to the floor.
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using Samples = std::vector<double> Figures::*;
// How reduce turns a list of samples into one number. Lower is better for each figure, so MAX
// keeps the worst sample, which a median would hide.
enum class Stat { MEDIAN, MAX };
// Where a row's floor comes from: the job floor, the do-nothing (echo) program, phonesel's least
// paintings, the least bytes at the end, or none.
enum class Floor { JOB, ECHOER, LEAST, EXIT, NONE };

// One table line held as data. The member pointers name a list inside Figures without naming a
// contender, so the same row can be read from each contender's figures in turn.
struct Row {
    const char *label;
    Samples samples;
    Floor floor;
    // Null in rows with another floor. floorOf reads it only for Floor::LEAST, so such a row has
    // to set it: going through a null member pointer is undefined.
    Samples least; // for Floor::LEAST: phonesel's least paintings
    Stat stat;
    int decimals;
    bool fullOnly; // measured only on the kind that gets the full set of sessions
};

// Printed in this order. The initialisers are positional, so a new field in Row has to be filled
// in here in the same place.
const Row ROWS[] = {
    {"start to first frame, median ms", &Figures::startMs, Floor::JOB, nullptr, Stat::MEDIAN, 2, false},
    {"start to first frame, max ms", &Figures::startMs, Floor::JOB, nullptr, Stat::MAX, 2, false},
    {"first-frame bytes", &Figures::frameBytes, Floor::LEAST, &Figures::frameLeast, Stat::MEDIAN, 0, false},
    {"bytes per highlight move", &Figures::moveBytes, Floor::LEAST, &Figures::moveLeast, Stat::MEDIAN, 0,
     false},
    {"bytes at exit (max)", &Figures::exitBytes, Floor::EXIT, nullptr, Stat::MAX, 0, false},
    {"system calls per key", &Figures::callsPerKey, Floor::ECHOER, nullptr, Stat::MEDIAN, 1, true},
    {"instructions per key, K", &Figures::kiloInstructionsPerKey, Floor::NONE, nullptr, Stat::MEDIAN, 1,
     true},
    {"key to last byte, median ms", &Figures::keyMs, Floor::ECHOER, nullptr, Stat::MEDIAN, 3, false},
    {"key to last byte, max ms", &Figures::keyMs, Floor::ECHOER, nullptr, Stat::MAX, 3, false},
    {"peak resident memory, KiB", &Figures::peakKb, Floor::JOB, nullptr, Stat::MEDIAN, 0, false},
    {"idle clock ticks (max)", &Figures::idleTicks, Floor::ECHOER, nullptr, Stat::MAX, 0, true},
};

// Takes the samples by value, so sorting leaves the order in Figures alone. With 3, 1, 10, 2 the
// sorted list is 1, 2, 3, 10: MAX gives 10 and MEDIAN (2 + 3) / 2 = 2.5.
std::optional<double> reduce(std::vector<double> v, Stat stat) {
    // Without this, back() and the index n / 2 - 1 would reach outside an empty list. The empty
    // result travels on through ratio and ends up as "-" in the table.
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (stat == Stat::MAX) return v.back();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value of the first contender in the role, or of the peer named.
std::optional<double> of(const TermResults &r, Role role, Samples samples, Stat stat = Stat::MEDIAN,
                         const char *name = nullptr) {
    // figures runs parallel to contenders, so one index serves both. The first match decides: if
    // it has no samples the result is empty, and no later contender is tried.
    for (std::size_t i = 0; i < r.contenders.size(); ++i)
        if (r.contenders[i]->role == role && (name == nullptr || r.contenders[i]->name == name))
            return reduce(r.figures[i].*samples, stat);
    return std::nullopt;
}

// The better (lower) of the peers' values, with the peer's initial.
std::optional<std::pair<double, char>> bestPeer(const TermResults &r, Samples samples,
                                                Stat stat = Stat::MEDIAN) {
    std::optional<std::pair<double, char>> best;
    for (std::size_t i = 0; i < r.contenders.size(); ++i) {
        // A peer without samples is passed over instead of counting as 0, which would win every
        // comparison. On a tie the strict comparison keeps the earlier peer.
        auto v = r.contenders[i]->role == Role::PEER ? reduce(r.figures[i].*samples, stat) : std::nullopt;
        if (v && (!best || *v < best->first)) best = std::pair{*v, r.contenders[i]->name[0]};
    }
    return best;
}

// Applies the row's own statistic to the floor too, so a maximum is set against a maximum and a
// median against a median.
std::optional<double> floorOf(const TermResults &r, const Row &row) {
    switch (row.floor) {
    case Floor::JOB:
        return of(r, Role::JOB_FLOOR, row.samples, row.stat);
    case Floor::ECHOER:
        return of(r, Role::FLOOR, row.samples, row.stat);
    case Floor::LEAST:
        // The least paintings are stored with the program's own figures, beside the bytes they are
        // compared with, not under a contender of their own.
        return of(r, Role::PROGRAM, row.least, row.stat);
    case Floor::EXIT:
        return r.exitFloor;
    case Floor::NONE:
        break;
    }
    return std::nullopt;
}

// Rounds for display only. Ratios are taken from the unrounded values, so they can differ slightly
// from a division of the printed numbers.
std::string fixed(std::optional<double> x, int decimals) {
    if (!x) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, *x);
    return buf;
}

// A zero divisor gives no ratio: an idle floor of 0 ticks shows "-" under "/floor" instead of
// infinity.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b == 0) return std::nullopt;
    return *a / *b;
}

// Needs at least one cell, the label. The widths are minimums: longer text is not cut but pushes
// the rest of its line to the right.
void printCells(const std::vector<std::string> &cells) {
    std::printf("%-34s", cells[0].c_str());
    for (std::size_t i = 1; i < cells.size(); ++i)
        std::printf(" %10s", cells[i].c_str());
    std::printf("\n");
}

// One target line: whether `value` is at most `limit`, and what was measured.
void printTarget(const char *text, std::optional<double> value, double limit, int decimals) {
    // The missing value is tested first, so it is never dereferenced. The small allowance keeps a
    // ratio that equals the limit, such as 42 / 40 against 1.05, from missing through
    // floating-point rounding.
    const char *verdict = !value ? "unknown" : *value <= limit + 1e-9 ? "holds" : "misses";
    std::printf("  %-8s %s: %s\n", verdict, text, fixed(value, decimals).c_str());
}

} // namespace

void printHeader(const BenchSettings &settings) {
    std::printf(
        "menu benchmark%s: 80x25 pseudo-terminal, %u cores, %d runs per program and TERM kind (%d for\n"
        "start-up), interleaved (each round in its own order); %d Down presses per run; ESCDELAY=25;\n"
        "idle window %d s. Medians unless the row says otherwise. \"Debian build\" is phonesel with shared\n"
        "libraries. floor: j the job floor (a program linked as phonesel is, static and position-\n"
        "independent, that reads the terminfo entry and the list and writes phonesel's first frame), e the\n"
        "do-nothing program (it echoes each key with one byte), l the least painting of phonesel's screens\n"
        "with the capabilities the painter may use (bench/LeastPainting.cpp), x the least bytes at the end\n"
        "(attribute reset, clear, cnorm, rmkx). \"best peer\": the better of dialog (d) and whiptail\n"
        "(w).\n\n",
        settings.quick ? " (quick)" : "", std::thread::hardware_concurrency(), settings.runs,
        settings.startRuns, settings.moves, settings.idleMs / 1000);
}

void printTable(const TermResults &r) {
    std::printf("TERM=%s\n", r.term.c_str());
    printCells({"figure", "phonesel", "Debian bld", "dialog", "whiptail", "floor", "/best peer", "/floor"});
    // Indexed by the value of Floor, so the order must follow its enumerators. NONE has no tag;
    // floorOf returns nothing for it, and the test of floor below then skips the lookup.
    const char tags[] = {'j', 'e', 'l', 'x'};
    for (const Row &row : ROWS) {
        if (row.fullOnly && !r.full) continue;
        auto ours = of(r, Role::PROGRAM, row.samples, row.stat);
        auto peer = bestPeer(r, row.samples, row.stat);
        auto floor = floorOf(r, row);
        auto toPeer = ratio(ours, peer ? std::optional(peer->first) : std::nullopt);
        // The cells follow the order of the heading above. peer is dereferenced for its initial
        // only when toPeer has a value, which implies that a peer was found.
        printCells({row.label, fixed(ours, row.decimals),
                    fixed(of(r, Role::DEBIAN_BUILD, row.samples, row.stat), row.decimals),
                    fixed(of(r, Role::PEER, row.samples, row.stat, "dialog"), row.decimals),
                    fixed(of(r, Role::PEER, row.samples, row.stat, "whiptail"), row.decimals),
                    floor ? fixed(floor, row.decimals) + " " + tags[static_cast<int>(row.floor)] : "-",
                    toPeer ? fixed(toPeer, 2) + " " + peer->second : "-", fixed(ratio(ours, floor), 2)});
    }
    std::printf("\n");
}

void printTargets(const TermResults &r) {
    std::printf("targets with TERM=%s (information, not a failure):\n", r.term.c_str());
    auto own = [&](Samples s, Stat stat = Stat::MEDIAN) { return of(r, Role::PROGRAM, s, stat); };
    // A ratio of two medians, not the median of each move's own ratio.
    printTarget("highlight move / least painting <= 1.05",
                ratio(own(&Figures::moveBytes), own(&Figures::moveLeast)), 1.05, 3);
    printTarget("first frame / least painting <= 1.05",
                ratio(own(&Figures::frameBytes), own(&Figures::frameLeast)), 1.05, 3);
    if (r.full) {
        printTarget("system calls per key <= 2", own(&Figures::callsPerKey), 2, 1);
        auto peer = bestPeer(r, &Figures::kiloInstructionsPerKey);
        printTarget(
            "instructions per key / better peer's <= 0.1",
            ratio(own(&Figures::kiloInstructionsPerKey), peer ? std::optional(peer->first) : std::nullopt),
            0.1, 3);
    }
    printTarget("start-up / job floor's <= 1.25",
                ratio(own(&Figures::startMs), of(r, Role::JOB_FLOOR, &Figures::startMs)), 1.25, 3);
    auto smaller = bestPeer(r, &Figures::peakKb);
    printTarget("peak memory / smaller peer's <= 0.5",
                ratio(own(&Figures::peakKb), smaller ? std::optional(smaller->first) : std::nullopt), 0.5, 3);
    // Takes the maximum because one busy run is enough to miss: ticks of 0, 0 and 1 have a median
    // of 0 but a maximum of 1.
    if (r.full)
        printTarget("idle clock ticks (most of any run) == 0", own(&Figures::idleTicks, Stat::MAX), 0, 0);
    std::printf("\n");
}

// Samples gathered before a session stopped stay in the figures, so a contender can have both a
// value in the table and a note here.
void printProblems(const TermResults &r) {
    for (std::size_t i = 0; i < r.contenders.size(); ++i)
        for (const std::string &p : r.figures[i].problems)
            std::printf("note: %s with TERM=%s: %s\n", r.contenders[i]->name.c_str(), r.term.c_str(),
                        p.c_str());
}
