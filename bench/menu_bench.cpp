// Menu benchmark: runs phonesel, the peer menu programs dialog and whiptail and a static do-nothing program
// one after the other in an 80x25 pseudo-terminal, each showing the same eight 66-column items, under
// three TERM kinds, and prints a table of how they compare with the targets under it. It reports and never
// judges: the exit status is 0 whatever the figures, and 1 only when a program cannot be run at all.
//
// Usage: menu_bench [--quick]
#include "Contender.h"
#include "Measure.h"
#include "Report.h"
#include "TerminalCosts.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

const char *const TERMS[] = {"xterm-256color", "linux", "screen-256color"};
constexpr const char *FULL_TERM = "xterm-256color"; // the kind that also gets system calls and idle ticks

// A contender ready to run on one terminal kind, or the reason it cannot be.
struct Prepared {
    std::optional<Run> run;
    std::string problem;
};

Prepared prepare(const Contender &c, const std::string &term, const TerminalCosts &costs,
                 const TerminalCosts &plainCosts, const BenchSettings &settings) {
    try {
        Run run{&c, term, settledMenu(c, term, settings)};
        if (c.role == Role::PROGRAM) run.costs = &costs, run.plainCosts = &plainCosts;
        return {run, ""};
    } catch (const std::exception &e) {
        return {std::nullopt, e.what()};
    }
}

// Runs `measure` for every contender, runs times; in run k the contender k places down the list goes first.
// A session that cannot be started is noted with the contender's figures and the others go on.
template <typename Measure>
void interleaved(const std::vector<Prepared> &prepared, TermResults &results, const BenchSettings &settings,
                 Measure measure) {
    std::size_t n = prepared.size();
    for (int run = 0; run < settings.runs; ++run)
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t c = (static_cast<std::size_t>(run) + i) % n;
            if (!prepared[c].run) continue;
            try {
                measure(*prepared[c].run, results.figures[c]);
            } catch (const std::exception &e) {
                results.figures[c].problems.push_back(e.what());
            }
        }
}

// Every idle session at once: all runs of all contenders sit untouched together for the window.
void idleTogether(const std::vector<Prepared> &prepared, TermResults &results,
                  const BenchSettings &settings) {
    std::vector<std::pair<const Run *, Figures *>> sessions;
    for (int run = 0; run < settings.runs; ++run)
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            std::size_t c = (static_cast<std::size_t>(run) + i) % prepared.size();
            if (prepared[c].run) sessions.emplace_back(&*prepared[c].run, &results.figures[c]);
        }
    try {
        measureIdle(sessions, settings);
    } catch (const std::exception &e) {
        results.figures[0].problems.push_back(std::string("idle measurement: ") + e.what());
    }
}

// All figures for one terminal kind; false when some contender cannot be run at all.
bool benchTerm(const std::vector<Contender> &contenders, const std::string &term,
               const BenchSettings &settings, TermResults &results) {
    TerminalCosts costs(term, 25, 80), plainCosts = costs.plain();
    results = {term, term == FULL_TERM, {}, std::vector<Figures>(contenders.size())};
    std::vector<Prepared> prepared;
    bool allRan = true;
    for (const Contender &c : contenders) {
        results.contenders.push_back(&c);
        prepared.push_back(prepare(c, term, costs, plainCosts, settings));
        if (!prepared.back().run) {
            std::printf("cannot run %s with TERM=%s: %s\n", c.name.c_str(), term.c_str(),
                        prepared.back().problem.c_str());
            allRan = false;
        }
    }
    interleaved(prepared, results, settings,
                [&](const Run &run, Figures &f) { measureSession(run, settings, f); });
    if (results.full) {
        interleaved(prepared, results, settings,
                    [&](const Run &run, Figures &f) { measureCalls(run, settings, f); });
        idleTogether(prepared, results, settings);
    }
    return allRan;
}

// The programs under test; a peer that is not installed is left out and reported.
std::vector<Contender> contenders(const ScratchDir &phoneselDir, const ScratchDir &peerHome, bool &allFound) {
    std::vector<Contender> out{phoneselContender(PHONESEL_BINARY, phoneselDir.path())};
    for (const char *peer : {"dialog", "whiptail"}) {
        if (!onPath(peer)) {
            std::printf("cannot run %s: it is not installed\n", peer);
            allFound = false;
            continue;
        }
        out.push_back(std::string(peer) == "dialog" ? dialogContender(peerHome.path())
                                                    : whiptailContender(peerHome.path()));
    }
    out.push_back(floorContender(DO_NOTHING_BINARY));
    if (!onPath("strace")) std::printf("strace is not installed: no system call counts\n");
    return out;
}

} // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    BenchSettings settings = quick ? BenchSettings::quickPass() : BenchSettings::fullPass();
    ScratchDir phoneselDir, peerHome;
    bool allRan = true;
    std::vector<Contender> programs = contenders(phoneselDir, peerHome, allRan);

    std::vector<TermResults> results(std::size(TERMS));
    for (std::size_t t = 0; t < std::size(TERMS); ++t)
        allRan = benchTerm(programs, TERMS[t], settings, results[t]) && allRan;

    printHeader(settings);
    for (const TermResults &r : results) {
        printTable(r);
        printTargets(r);
    }
    for (const TermResults &r : results)
        printProblems(r);
    return allRan ? 0 : 1;
}
