// Report: statistics over the samples, the table and the targets. Lower is better for every figure.
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace {

enum class Stat { MEDIAN, P95, MAX };

using Samples = const std::vector<double> &(*)(const Figures &);

// One row of the table: which samples, reduced how, and where its floor comes from.
struct Row {
    const char *label;
    Samples samples;
    Samples least; // phonesel's least-painting samples for the floor column; nullptr: the do-nothing program
    Stat stat;
    int decimals;
    bool fullOnly; // measured only in the full set (system calls, idle ticks)
};

const std::vector<double> &startMs(const Figures &f) {
    return f.start.ms;
}
const std::vector<double> &startBytes(const Figures &f) {
    return f.start.bytes;
}
const std::vector<double> &startLeast(const Figures &f) {
    return f.start.leastBytes;
}
const std::vector<double> &moveBytes(const Figures &f) {
    return f.moves.bytes;
}
const std::vector<double> &moveLeast(const Figures &f) {
    return f.moves.leastBytes;
}
const std::vector<double> &startPlainLeast(const Figures &f) {
    return f.start.plainLeastBytes;
}
const std::vector<double> &movePlainLeast(const Figures &f) {
    return f.moves.plainLeastBytes;
}
const std::vector<double> &keyMs(const Figures &f) {
    return f.moves.lastByteMs;
}
const std::vector<double> &exitBytes(const Figures &f) {
    return f.exit.bytes;
}
const std::vector<double> &exitMs(const Figures &f) {
    return f.exit.ms;
}
const std::vector<double> &peakRss(const Figures &f) {
    return f.exit.peakRssKb;
}
const std::vector<double> &callsPerKey(const Figures &f) {
    return f.calls.perKey;
}
const std::vector<double> &idleTicks(const Figures &f) {
    return f.idle.ticks;
}

const Row ROWS[] = {
    {"start to first frame, median ms", startMs, nullptr, Stat::MEDIAN, 2, false},
    {"start to first frame, p95 ms", startMs, nullptr, Stat::P95, 2, false},
    {"first-frame bytes", startBytes, startPlainLeast, Stat::MEDIAN, 0, false},
    {"bytes per highlight move", moveBytes, movePlainLeast, Stat::MEDIAN, 0, false},
    {"bytes at exit", exitBytes, nullptr, Stat::MEDIAN, 0, false},
    {"system calls per key", callsPerKey, nullptr, Stat::MEDIAN, 1, true},
    {"key to last byte, median ms", keyMs, nullptr, Stat::MEDIAN, 3, false},
    {"key to last byte, p95 ms", keyMs, nullptr, Stat::P95, 3, false},
    {"peak resident memory, KiB", peakRss, nullptr, Stat::MEDIAN, 0, false},
    {"lone Esc to exit, ms", exitMs, nullptr, Stat::MEDIAN, 1, false},
    {"idle clock ticks (max)", idleTicks, nullptr, Stat::MAX, 0, true},
};

std::optional<double> reduce(std::vector<double> v, Stat stat) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    switch (stat) {
    case Stat::MEDIAN:
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    case Stat::P95: {
        auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
        return v[std::clamp<std::size_t>(rank, 1, n) - 1];
    }
    case Stat::MAX:
        return v.back();
    }
    return std::nullopt;
}

// The figures of the contender with this role (the first one), or of the one with this name.
const Figures *figuresOf(const TermResults &r, const std::function<bool(const Contender &)> &which) {
    for (std::size_t i = 0; i < r.contenders.size(); ++i)
        if (which(*r.contenders[i])) return &r.figures[i];
    return nullptr;
}

const Figures *withRole(const TermResults &r, Role role) {
    return figuresOf(r, [&](const Contender &c) { return c.role == role; });
}

const Figures *named(const TermResults &r, const std::string &name) {
    return figuresOf(r, [&](const Contender &c) { return c.name == name; });
}

std::optional<double> value(const Figures *f, Samples samples, Stat stat) {
    if (!f) return std::nullopt;
    return reduce(samples(*f), stat);
}

// The better (lower) of the peers' values and the peer's name.
std::optional<std::pair<double, std::string>> bestPeer(const TermResults &r, Samples samples, Stat stat) {
    std::optional<std::pair<double, std::string>> best;
    for (std::size_t i = 0; i < r.contenders.size(); ++i) {
        if (r.contenders[i]->role != Role::PEER) continue;
        auto v = reduce(samples(r.figures[i]), stat);
        if (v && (!best || *v < best->first)) best = std::pair{*v, r.contenders[i]->name};
    }
    return best;
}

std::optional<double> floorValue(const TermResults &r, const Row &row) {
    if (row.least) return value(withRole(r, Role::PROGRAM), row.least, row.stat);
    return value(withRole(r, Role::FLOOR), row.samples, row.stat);
}

std::string fixed(std::optional<double> x, int decimals) {
    if (!x) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, *x);
    return buf;
}

std::string ratio(std::optional<double> ours, std::optional<double> theirs) {
    if (!ours || !theirs || *theirs == 0) return "-";
    return fixed(*ours / *theirs, 2);
}

void printCells(const std::vector<std::string> &cells) {
    std::printf("%-32s", cells[0].c_str());
    for (std::size_t i = 1; i < cells.size(); ++i)
        std::printf(" %11s", cells[i].c_str());
    std::printf("\n");
}

std::vector<std::string> rowCells(const TermResults &r, const Row &row) {
    auto ours = value(withRole(r, Role::PROGRAM), row.samples, row.stat);
    auto peer = bestPeer(r, row.samples, row.stat);
    auto floor = floorValue(r, row);
    std::string peerRatio = ratio(ours, peer ? std::optional<double>(peer->first) : std::nullopt);
    if (peerRatio != "-") peerRatio += " " + peer->second.substr(0, 1);
    return {row.label,
            fixed(ours, row.decimals),
            fixed(value(named(r, "dialog"), row.samples, row.stat), row.decimals),
            fixed(value(named(r, "whiptail"), row.samples, row.stat), row.decimals),
            fixed(floor, row.decimals),
            peerRatio,
            ratio(ours, floor)};
}

// One target line: whether it holds, or that it could not be judged.
void printTarget(std::optional<bool> holds, const std::string &text) {
    const char *verdict = !holds ? "unknown" : *holds ? "holds" : "misses";
    std::printf("  %-8s %s\n", verdict, text.c_str());
}

// "a <= limit x b": the check and its figures, e.g. "1.05x".
std::optional<bool> atMost(std::optional<double> a, double limit, std::optional<double> b) {
    if (!a || !b) return std::nullopt;
    return *a <= limit * *b;
}

std::optional<bool> both(std::optional<bool> x, std::optional<bool> y) {
    if (!x || !y) return std::nullopt;
    return *x && *y;
}

// a / b for a target line, to three places so that a near miss does not read as a hit.
std::string times(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b == 0) return "-";
    return fixed(*a / *b, 3) + "x";
}

// One target: whether it holds (unknown without the figures) and what was measured.
struct Target {
    std::optional<bool> holds;
    std::string text;
};

// The figures the targets compare, taken from one terminal kind's results.
struct Judged {
    const TermResults &r;

    std::optional<double> own(Samples s, Stat stat = Stat::MEDIAN) const {
        return value(withRole(r, Role::PROGRAM), s, stat);
    }
    std::optional<double> floorProgram(Samples s) const {
        return value(withRole(r, Role::FLOOR), s, Stat::MEDIAN);
    }
    std::optional<double> peer(Samples s) const {
        auto best = bestPeer(r, s, Stat::MEDIAN);
        return best ? std::optional<double>(best->first) : std::nullopt;
    }
    std::optional<double> of(const std::string &name, Samples s) const {
        return value(named(r, name), s, Stat::MEDIAN);
    }
};

Target startTarget(const Judged &j) {
    auto start = j.own(startMs), floor = j.floorProgram(startMs), peer = j.peer(startMs);
    return {both(atMost(start, 1.2, floor), atMost(start, 0.8, peer)),
            "start-up <= 1.2x the do-nothing program and <= 0.8x the faster peer: " + times(start, floor) +
                ", " + times(start, peer)};
}

Target frameTarget(const Judged &j) {
    auto frame = j.own(startBytes), least = j.own(startPlainLeast);
    return {atMost(frame, 1.1, least), "first frame <= 1.1x the least: " + times(frame, least) + " (" +
                                           times(frame, j.own(startLeast)) +
                                           " the least with erase and repeat)"};
}

Target moveTarget(const Judged &j) {
    auto move = j.own(moveBytes), least = j.own(movePlainLeast), whiptail = j.of("whiptail", moveBytes);
    std::optional<bool> underWhiptail;
    if (move && whiptail) underWhiptail = *move < 0.95 * *whiptail;
    return {both(atMost(move, 1.02, least), underWhiptail),
            "highlight move <= 1.02x the least and < 0.95x whiptail's: " + times(move, least) + " (" +
                times(move, j.own(moveLeast)) + " the least with erase and repeat), " +
                times(move, whiptail)};
}

Target exitTarget(const Judged &j) {
    auto exit = j.own(exitBytes, Stat::MAX);
    return {atMost(exit, 1, 64.0), "at most 64 bytes at exit: " + fixed(exit, 0) + " (most of any run)"};
}

Target callsTarget(const Judged &j) {
    auto calls = j.own(callsPerKey);
    return {atMost(calls, 1, 12.0), "at most 12 system calls per key: " + fixed(calls, 1)};
}

Target keyTarget(const Judged &j) {
    auto key = j.own(keyMs), peer = j.peer(keyMs);
    return {atMost(key, 0.85, peer), "key to last byte <= 0.85x the faster peer: " + times(key, peer)};
}

Target memoryTarget(const Judged &j) {
    auto rss = j.own(peakRss), peer = j.peer(peakRss);
    std::optional<bool> smaller;
    if (rss && peer) smaller = *rss < *peer;
    return {smaller, "peak resident memory below the smaller peer's: " + fixed(rss, 0) + " KiB vs " +
                         fixed(peer, 0) + " KiB"};
}

Target escTarget(const Judged &j) {
    auto esc = j.own(exitMs), dialog = j.of("dialog", exitMs);
    return {atMost(esc, 1.1, dialog),
            "with ESCDELAY=25, Esc to exit <= 1.1x dialog's: " + times(esc, dialog)};
}

Target idleTarget(const Judged &j) {
    auto ticks = j.own(idleTicks, Stat::MAX);
    return {atMost(ticks, 1, 0.0),
            "0 clock ticks over the idle window: " + fixed(ticks, 0) + " (most of any run)"};
}

// The targets that apply to the results: system calls and idle ticks only where they were measured.
std::vector<Target> targets(const TermResults &r) {
    Judged j{r};
    std::vector<Target> out = {startTarget(j), frameTarget(j), moveTarget(j), exitTarget(j)};
    if (r.full) out.push_back(callsTarget(j));
    out.insert(out.end(), {keyTarget(j), memoryTarget(j), escTarget(j)});
    if (r.full) out.push_back(idleTarget(j));
    return out;
}

} // namespace

void printHeader(const BenchSettings &settings) {
    std::printf(
        "menu benchmark%s: 80x25 pseudo-terminal, %u cores, %d runs per program and TERM kind, interleaved\n"
        "(the program that goes first rotates); %d Down presses per run; ESCDELAY=25 for every program;\n"
        "idle window %d s. Medians unless the row says otherwise. floor: the do-nothing static program, or\n"
        "for bytes drawn the least a perfect painter must send for phonesel's screens. \"best peer\" is\n"
        "the better of dialog (d) and whiptail (w) on that row.\n\n",
        settings.quick ? " (quick)" : "", std::thread::hardware_concurrency(), settings.runs, settings.moves,
        settings.idleMs / 1000);
}

void printTable(const TermResults &r) {
    std::printf("TERM=%s\n", r.term.c_str());
    printCells({"figure", "phonesel", "dialog", "whiptail", "floor", "/best peer", "/floor"});
    for (const Row &row : ROWS)
        if (r.full || !row.fullOnly) printCells(rowCells(r, row));
    const Figures *ours = withRole(r, Role::PROGRAM);
    auto frame = value(ours, startBytes, Stat::MEDIAN), move = value(ours, moveBytes, Stat::MEDIAN);
    auto trickFrame = value(ours, startLeast, Stat::MEDIAN), trickMove = value(ours, moveLeast, Stat::MEDIAN);
    std::printf(
        "the byte floors above are for a plain painter (glyphs, cursor moves, SGR and a clear); one that "
        "also "
        "erases and repeats needs: first frame %s (phonesel %sx), highlight move %s (phonesel %sx)\n\n",
        fixed(trickFrame, 0).c_str(), ratio(frame, trickFrame).c_str(), fixed(trickMove, 0).c_str(),
        ratio(move, trickMove).c_str());
}

void printTargets(const TermResults &r) {
    std::printf("targets with TERM=%s (information, not a failure):\n", r.term.c_str());
    for (const Target &t : targets(r))
        printTarget(t.holds, t.text);
    std::printf("\n");
}

void printProblems(const TermResults &r) {
    for (std::size_t i = 0; i < r.contenders.size(); ++i)
        for (const std::string &p : r.figures[i].problems)
            std::printf("note: %s with TERM=%s: %s\n", r.contenders[i]->name.c_str(), r.term.c_str(),
                        p.c_str());
}
