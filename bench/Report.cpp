// Report: statistics over the samples, the table and the targets. Lower is better for every figure.
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Turns the samples of one terminal kind into printed text: a table, a few summary lines, the
// targets and the notes on stopped sessions. A table row is data: it names its samples, how to
// reduce them to one number and where its floor comes from, and one routine turns that into cells.
// The targets use the same lookups and reductions, so both views rest on the same numbers. A
// missing figure travels as an empty optional and ends as "-" or "unknown". The printing functions
// write to standard output and leave the results unchanged; the header explains the letters used
// in the table.
enum class Stat { MEDIAN, MAX };

// Where a row's floor comes from: the job floor, the do-nothing (echo) program, phonesel's least
// paintings, the least bytes at the end, or none.
enum class Floor { JOB, ECHOER, LEAST, EXIT, NONE };

using Samples = const std::vector<double> &(*)(const Figures &);

// One row of the table: which samples, reduced how, and where its floor comes from.
struct Row {
    const char *label;
    // A function pointer, so that a constant table can name a vector nested inside Figures.
    Samples samples;
    // Has to suit the samples: JOB and ECHOER reduce this same kind of sample from another
    // contender, while EXIT and LEAST take their number from elsewhere.
    Floor floor;
    Samples least; // for Floor::LEAST: phonesel's least-painting samples
    // Applied to the floor's samples as well as the contenders', so a maximum is set against a
    // maximum.
    Stat stat;
    // Decimals for the values and the floor; the two ratio columns keep two places whatever stands
    // here.
    int decimals;
    bool fullOnly; // measured only with the full set of sessions (on one terminal kind)
};

// The first of the adapters that rows and targets pass as Samples. Each returns a reference into
// the Figures it is given, so nothing is copied until reduce takes its own vector.
const std::vector<double> &startMs(const Figures &f) {
    return f.start.ms;
}
const std::vector<double> &startBytes(const Figures &f) {
    return f.start.bytes;
}
const std::vector<double> &startLeast(const Figures &f) {
    return f.start.leastBytes;
}
// Not a table row: printTable compares it with startLeast to tell whether the floor was reached by
// a real painting.
const std::vector<double> &startFound(const Figures &f) {
    return f.start.foundBytes;
}
const std::vector<double> &startEstimate(const Figures &f) {
    return f.start.estimateBytes;
}
const std::vector<double> &moveBytes(const Figures &f) {
    return f.moves.bytes;
}
const std::vector<double> &moveLeast(const Figures &f) {
    return f.moves.leastBytes;
}
const std::vector<double> &moveFound(const Figures &f) {
    return f.moves.foundBytes;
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
const std::vector<double> &exitDefaultMs(const Figures &f) {
    return f.exit.defaultMs;
}
const std::vector<double> &peakRss(const Figures &f) {
    return f.exit.peakRssKb;
}
const std::vector<double> &callsPerKey(const Figures &f) {
    return f.calls.perKey;
}
const std::vector<double> &instructionsPerKey(const Figures &f) {
    return f.instructions.perKey;
}
const std::vector<double> &idleTicks(const Figures &f) {
    return f.idle.ticks;
}

// Rows print in this order. A row with Floor::LEAST must give a least function, because floorValue
// calls it without a test; the others leave it null. Labels longer than 34 characters would push
// their columns to the right.
const Row ROWS[] = {
    {"start to first frame, median ms", startMs, Floor::JOB, nullptr, Stat::MEDIAN, 2, false},
    {"start to first frame, max ms", startMs, Floor::JOB, nullptr, Stat::MAX, 2, false},
    {"first-frame bytes", startBytes, Floor::LEAST, startLeast, Stat::MEDIAN, 0, false},
    {"bytes per highlight move", moveBytes, Floor::LEAST, moveLeast, Stat::MEDIAN, 0, false},
    {"bytes at exit (max)", exitBytes, Floor::EXIT, nullptr, Stat::MAX, 0, false},
    {"system calls per key", callsPerKey, Floor::ECHOER, nullptr, Stat::MEDIAN, 1, true},
    {"instructions per key, K", instructionsPerKey, Floor::NONE, nullptr, Stat::MEDIAN, 1, true},
    {"key to last byte, median ms", keyMs, Floor::ECHOER, nullptr, Stat::MEDIAN, 3, false},
    {"key to last byte, max ms", keyMs, Floor::ECHOER, nullptr, Stat::MAX, 3, false},
    {"peak resident memory, KiB", peakRss, Floor::JOB, nullptr, Stat::MEDIAN, 0, false},
    {"lone Esc to exit, ESCDELAY=25, ms", exitMs, Floor::ECHOER, nullptr, Stat::MEDIAN, 1, false},
    {"lone Esc to exit, own wait, ms", exitDefaultMs, Floor::ECHOER, nullptr, Stat::MEDIAN, 0, true},
    {"idle clock ticks (max)", idleTicks, Floor::ECHOER, nullptr, Stat::MAX, 0, true},
};

// Takes the vector by value because it sorts it, which leaves the samples in the order they were
// gathered. No samples give no value rather than 0, which would look like a perfect score. An even
// count takes the mean of the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 =
// 2.5.
std::optional<double> reduce(std::vector<double> v, Stat stat) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    if (stat == Stat::MAX) return v.back();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of the first contender that passes the test.
const Figures *figuresOf(const TermResults &r, const std::function<bool(const Contender &)> &which) {
    // The two vectors run in parallel: figures[i] belongs to contenders[i]. The pointer returned
    // points into r and lasts no longer than r.figures stays unchanged.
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

// Joins two kinds of absence, a contender that did not take part and one without samples for this
// figure, so callers test for one empty result.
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
        // A peer without samples is passed over. On a tie the earlier contender keeps the place,
        // since the comparison is strict.
        if (v && (!best || *v < best->first)) best = std::pair{*v, r.contenders[i]->name};
    }
    return best;
}

// Reduces the floor with the row's own statistic, except for EXIT, which is one number held in the
// results.
std::optional<double> floorValue(const TermResults &r, const Row &row) {
    switch (row.floor) {
    case Floor::JOB:
        return value(withRole(r, Role::JOB_FLOOR), row.samples, row.stat);
    case Floor::ECHOER:
        return value(withRole(r, Role::FLOOR), row.samples, row.stat);
    case Floor::LEAST:
        // The least paintings are worked out for the program's own screens, so this floor comes
        // from the program's figures through row.least, not from another contender.
        return value(withRole(r, Role::PROGRAM), row.least, row.stat);
    case Floor::EXIT:
        return r.exitFloor;
    case Floor::NONE:
        break;
    }
    return std::nullopt;
}

// These letters are spelled out in the text of printHeader; a change here needs the same change
// there.
const char *floorTag(Floor floor) {
    switch (floor) {
    case Floor::JOB:
        return "j";
    case Floor::ECHOER:
        return "e";
    case Floor::LEAST:
        return "l";
    case Floor::EXIT:
        return "x";
    case Floor::NONE:
        break;
    }
    return "";
}

std::string fixed(std::optional<double> x, int decimals) {
    if (!x) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, *x);
    return buf;
}

std::string ratio(std::optional<double> ours, std::optional<double> theirs) {
    // A zero floor, as idle ticks can have, gives "-" instead of a division by zero.
    if (!ours || !theirs || *theirs == 0) return "-";
    return fixed(*ours / *theirs, 2);
}

void printCells(const std::vector<std::string> &cells) {
    // The first cell must exist. The widths only pad, so a longer cell is printed whole and shifts
    // the rest of its line.
    std::printf("%-34s", cells[0].c_str());
    for (std::size_t i = 1; i < cells.size(); ++i)
        std::printf(" %10s", cells[i].c_str());
    std::printf("\n");
}

// The order of the cells must match the headings that printTable passes to printCells.
std::vector<std::string> rowCells(const TermResults &r, const Row &row) {
    auto ours = value(withRole(r, Role::PROGRAM), row.samples, row.stat);
    auto peer = bestPeer(r, row.samples, row.stat);
    auto floor = floorValue(r, row);
    std::string peerRatio = ratio(ours, peer ? std::optional<double>(peer->first) : std::nullopt);
    // A ratio other than "-" means that peer holds a value, so it can be dereferenced here. The
    // initial tells which peer was best, as in "0.52 d".
    if (peerRatio != "-") peerRatio += " " + peer->second.substr(0, 1);
    std::string floorCell = fixed(floor, row.decimals);
    // The letter is added only beside a number, so a missing floor stays a plain "-".
    if (floor) floorCell += std::string(" ") + floorTag(row.floor);
    return {row.label,
            fixed(ours, row.decimals),
            fixed(value(withRole(r, Role::DEBIAN_BUILD), row.samples, row.stat), row.decimals),
            fixed(value(named(r, "dialog"), row.samples, row.stat), row.decimals),
            fixed(value(named(r, "whiptail"), row.samples, row.stat), row.decimals),
            floorCell,
            peerRatio,
            ratio(ours, floor)};
}

// One target line: whether it holds, or that it could not be judged.
void printTarget(std::optional<bool> holds, const std::string &text) {
    // The first test asks whether there is a verdict at all, the second reads it; an empty
    // optional must not be taken for a miss.
    const char *verdict = !holds ? "unknown" : *holds ? "holds" : "misses";
    std::printf("  %-8s %s\n", verdict, text.c_str());
}

// "a <= limit x b": the check and its figures, e.g. "1.05x".
std::optional<bool> atMost(std::optional<double> a, double limit, std::optional<double> b) {
    if (!a || !b) return std::nullopt;
    // Multiplies instead of dividing, so a limit of zero can still be judged: 0 <= 1 x 0 holds and
    // 1 <= 1 x 0 misses. Equality counts as holding.
    return *a <= limit * *b;
}

// a / b for a target line, to three places so that a near miss does not read as a hit.
std::string times(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b == 0) return "-";
    // With a limit of 1.05, a ratio of 1.052 would read 1.05 at two places; here it reads 1.052x.
    return fixed(*a / *b, 3) + "x";
}

// One target: whether it holds (unknown without the figures) and what was measured.
struct Target {
    std::optional<bool> holds;
    std::string text;
};

// The figures the targets compare, taken from one terminal kind's results.
struct Judged {
    // A reference, so a Judged must not outlive the results it was made from.
    const TermResults &r;

    std::optional<double> own(Samples s, Stat stat = Stat::MEDIAN) const {
        return value(withRole(r, Role::PROGRAM), s, stat);
    }
    std::optional<double> of(Role role, Samples s, Stat stat = Stat::MEDIAN) const {
        return value(withRole(r, role), s, stat);
    }
    // Drops the name that bestPeer found and keeps the lowest value.
    std::optional<double> peer(Samples s, Stat stat = Stat::MEDIAN) const {
        auto best = bestPeer(r, s, stat);
        return best ? std::optional<double>(best->first) : std::nullopt;
    }
};

// Judges against the computed lower bound, not the painting found. With 1080 bytes and a least of
// 1000 the limit is 1100, so it holds and shows 1.080x.
Target frameTarget(const Judged &j) {
    auto frame = j.own(startBytes), least = j.own(startLeast);
    return {atMost(frame, 1.1, least), "first frame <= 1.1x the least painting: " + times(frame, least)};
}

Target moveTarget(const Judged &j) {
    auto move = j.own(moveBytes), least = j.own(moveLeast);
    return {atMost(move, 1.05, least), "highlight move <= 1.05x the least painting: " + times(move, least)};
}

Target exitTarget(const Judged &j) {
    auto exit = j.own(exitBytes, Stat::MAX), peer = j.peer(exitBytes, Stat::MAX);
    std::optional<bool> holds;
    // The peer value is the lowest of the peers' maxima, so being under it means being under every
    // measured peer. That part is strict: 30 bytes with a floor of 30 hold against a peer's 45 but
    // not against a peer's 30. Without a peer the verdict stays unknown.
    if (exit && peer) holds = *exit <= j.r.exitFloor && *exit < *peer;
    return {holds, "bytes at exit the least (" + fixed(j.r.exitFloor, 0) + ") and below every peer's: " +
                       fixed(exit, 0) + " (most of any run), peers at least " + fixed(peer, 0)};
}

Target callsTarget(const Judged &j) {
    auto calls = j.own(callsPerKey);
    // A fixed limit passed as the second figure, with factor 1; only a missing measurement can
    // leave it unknown.
    return {atMost(calls, 1, 2.0), "2 system calls per key (one read, one write): " + fixed(calls, 1)};
}

Target instructionsTarget(const Judged &j) {
    auto instructions = j.own(instructionsPerKey);
    // The samples are compared in thousands, so 15.0 stands for 15,000 instructions.
    return {atMost(instructions, 1, 15.0),
            "at most 15 K instructions per key: " + fixed(instructions, 1) + " K"};
}

Target keyTarget(const Judged &j) {
    auto key = j.own(keyMs), echo = j.of(Role::FLOOR, keyMs);
    return {atMost(key, 1.1, echo), "key to last byte <= 1.1x the echo program's: " + times(key, echo)};
}

Target startTarget(const Judged &j) {
    auto start = j.own(startMs), floor = j.of(Role::JOB_FLOOR, startMs);
    return {atMost(start, 1.2, floor), "start-up <= 1.2x the job floor: " + times(start, floor)};
}

Target memoryTarget(const Judged &j) {
    auto rss = j.own(peakRss), floor = j.of(Role::JOB_FLOOR, peakRss);
    return {atMost(rss, 1.2, floor), "peak resident memory <= 1.2x the job floor's: " + fixed(rss, 0) +
                                         " KiB vs " + fixed(floor, 0) + " KiB (" + times(rss, floor) + ")"};
}

Target debianMemoryTarget(const Judged &j) {
    auto rss = j.of(Role::DEBIAN_BUILD, peakRss), peer = j.peer(peakRss);
    std::optional<bool> smaller;
    // Strictly smaller than the lowest peer; equal memory is a miss.
    if (rss && peer) smaller = *rss < *peer;
    return {smaller, "the Debian build's peak resident memory below the smaller peer's: " + fixed(rss, 0) +
                         " KiB vs " + fixed(peer, 0) + " KiB"};
}

Target escTarget(const Judged &j) {
    // Names dialog rather than the best peer, so without dialog's figures this is unknown even if
    // another peer was measured.
    auto esc = j.own(exitMs), dialog = value(named(j.r, "dialog"), exitMs, Stat::MEDIAN);
    return {atMost(esc, 1.1, dialog),
            "with ESCDELAY=25, Esc to exit <= 1.1x dialog's: " + times(esc, dialog)};
}

Target idleTarget(const Judged &j) {
    // Takes the maximum, so a single tick in one run is enough to miss; a median could hide it.
    auto ticks = j.own(idleTicks, Stat::MAX);
    return {atMost(ticks, 1, 0.0),
            "0 clock ticks over the idle window: " + fixed(ticks, 0) + " (most of any run)"};
}

// The targets that apply to the results: those of the full set only where it was measured.
std::vector<Target> targets(const TermResults &r) {
    Judged j{r};
    std::vector<Target> out = {moveTarget(j), frameTarget(j), exitTarget(j)};
    if (r.full) out.push_back(callsTarget(j));
    // This condition and the next exclude each other: a full set gets one line on instructions,
    // either this notice or the real target.
    if (r.full && !j.own(instructionsPerKey).has_value())
        out.push_back({std::nullopt, "instructions per key: not counted"});
    if (r.full && j.own(instructionsPerKey).has_value()) out.push_back(instructionsTarget(j));
    out.insert(out.end(),
               {keyTarget(j), startTarget(j), memoryTarget(j), debianMemoryTarget(j), escTarget(j)});
    if (r.full) out.push_back(idleTarget(j));
    return out;
}

} // namespace

// Whole seconds by integer division: 10000 ms prints as 10, 2500 ms would print as 2. The core
// count can be 0, which the standard library returns when it cannot tell.
void printHeader(const BenchSettings &settings) {
    std::printf(
        "menu benchmark%s: 80x25 pseudo-terminal, %u cores, %d runs per program and TERM kind, interleaved\n"
        "(the program that goes first rotates); %d Down presses per run; ESCDELAY=25 for every program but "
        "in\n"
        "the row of its own wait; idle window %d s. Medians unless the row says otherwise. \"Debian build\" "
        "is\n"
        "phonesel built as its Debian package is (shared libraries). floor: j the job floor (a static "
        "program\n"
        "that reads the terminfo entry and the list and writes phonesel's first frame), e the do-nothing\n"
        "program (it echoes each key with one byte), l the least painting of phonesel's screens (over every\n"
        "order of the rows and every capability of the entry: rep for a glyph of one byte, ech and el with "
        "bce,\n"
        "cup or relative moves, the line wrap), x the least bytes at the end (attribute reset, clear, "
        "cnorm,\n"
        "rmkx). \"best peer\" is the better of dialog (d) and whiptail (w) on that row.\n\n",
        settings.quick ? " (quick)" : "", std::thread::hardware_concurrency(), settings.runs, settings.moves,
        settings.idleMs / 1000);
}

void printTable(const TermResults &r) {
    std::printf("TERM=%s\n", r.term.c_str());
    printCells({"figure", "phonesel", "Debian bld", "dialog", "whiptail", "floor", "/best peer", "/floor"});
    for (const Row &row : ROWS)
        if (r.full || !row.fullOnly) printCells(rowCells(r, row));
    const Figures *ours = withRole(r, Role::PROGRAM);
    // Compares the median lower bound with the median painting found. Both at 412 bytes print
    // "exact"; 412 against 418 prints the bound with "a painting of 418 found".
    auto found = [&](Samples least, Samples painting) {
        auto l = value(ours, least, Stat::MEDIAN), p = value(ours, painting, Stat::MEDIAN);
        if (!l || !p) return std::string("-");
        return *l == *p ? std::string("exact")
                        : "a bound from below; a painting of " + fixed(p, 0) + " found";
    };
    // The strings behind these c_str() calls are temporaries that live until the whole printf
    // statement ends, so they may be passed directly but not kept as pointers.
    std::printf(
        "least paintings: first frame %s, highlight move %s; as if rep repeated any glyph (an estimate,\n"
        "not what rep offers: it names one byte) the first frame would take %s bytes\n",
        found(startLeast, startFound).c_str(), found(moveLeast, moveFound).c_str(),
        fixed(value(ours, startEstimate, Stat::MEDIAN), 0).c_str());
    // The echo program's start and memory appear only here, because the table's rows for those two
    // figures use the job floor.
    const Figures *echo = withRole(r, Role::FLOOR), *job = withRole(r, Role::JOB_FLOOR);
    std::printf("do-nothing program: start %s ms, %s KiB; job floor: start %s ms, %s KiB\n\n",
                fixed(value(echo, startMs, Stat::MEDIAN), 2).c_str(),
                fixed(value(echo, peakRss, Stat::MEDIAN), 0).c_str(),
                fixed(value(job, startMs, Stat::MEDIAN), 2).c_str(),
                fixed(value(job, peakRss, Stat::MEDIAN), 0).c_str());
}

// Verdicts go to the output and nowhere else: nothing is returned, so a caller cannot learn of a
// miss from this call.
void printTargets(const TermResults &r) {
    std::printf("targets with TERM=%s (information, not a failure):\n", r.term.c_str());
    for (const Target &t : targets(r))
        printTarget(t.holds, t.text);
    std::printf("\n");
}

// Prints nothing when no session stopped early; otherwise the notes can explain a "-" in the table
// or a figure drawn from fewer samples.
void printProblems(const TermResults &r) {
    for (std::size_t i = 0; i < r.contenders.size(); ++i)
        for (const std::string &p : r.figures[i].problems)
            std::printf("note: %s with TERM=%s: %s\n", r.contenders[i]->name.c_str(), r.term.c_str(),
                        p.c_str());
}
