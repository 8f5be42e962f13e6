// Menu benchmark: runs phonesel (as built here, statically, and as the Debian package builds it), the peer
// menu programs dialog and whiptail, a static do-nothing program and the job floor one after the other in
// an 80x25 pseudo-terminal, each showing the same eight 66-column items, under three TERM kinds, and
// prints a table of how they compare with the targets under it. It reports and never judges: the exit
// status is 0 whatever the figures, and 1 only when a program cannot be run at all.
//
// Usage: menu_bench [--quick] [--debian-build PHONESEL]
#include "Contender.h"
#include "Measure.h"
#include "Report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

const char *const TERMS[] = {"xterm-256color", "linux", "screen-256color"};
constexpr const char *FULL_TERM = "xterm-256color"; // the kind that also gets the full set of sessions

// A contender ready to run on one terminal kind, or the reason it cannot be.
struct Prepared {
    std::optional<Run> run;
    std::string problem;
};

// The contender's settled menu on the kind; phonesel's first frame is kept for the job floor.
Prepared prepare(const Contender &c, const std::string &term, const std::filesystem::path &dir,
                 const PaintCosts &costs, const BenchSettings &settings) {
    try {
        SettledMenu menu = settledMenu(c, term, settings);
        Run run{&c, term, menu.screen, menu.bytes.size()};
        if (c.role == Role::PROGRAM) {
            run.costs = &costs;
            writeFile(frameFile(dir, term), menu.bytes);
        }
        return {run, ""};
    } catch (const std::exception &e) {
        return {std::nullopt, e.what()};
    }
}

// Runs `measure` for every contender, `runs` times, each round in an order of its own (shuffled with a
// fixed seed, so that every benchmark run takes the same orders): a contender that always came right
// after the same other one would always meet the caches and clock that one left, and start-up times
// shift by a tenth of a millisecond with that. A session that cannot be started is noted with the
// contender's figures and the others go on.
template <typename Measure>
void interleaved(const std::vector<Prepared> &prepared, TermResults &results, int runs, Measure measure) {
    std::vector<std::size_t> order(prepared.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 shuffler(1);
    for (int run = 0; run < runs; ++run) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (std::size_t c : order) {
            if (!prepared[c].run) continue;
            try {
                measure(*prepared[c].run, results.figures[c]);
            } catch (const std::exception &e) {
                results.figures[c].problems.push_back(e.what());
            }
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
               const std::filesystem::path &dir, const BenchSettings &settings, TermResults &results) {
    const PaintCosts costs(term, 25, 80);
    results = {term,
               term == FULL_TERM,
               static_cast<double>(costs.exitBytes()),
               {},
               std::vector<Figures>(contenders.size())};
    std::vector<Prepared> prepared;
    bool allRan = true;
    for (const Contender &c : contenders) {
        results.contenders.push_back(&c);
        prepared.push_back(prepare(c, term, dir, costs, settings));
        if (!prepared.back().run) {
            std::printf("cannot run %s with TERM=%s: %s\n", c.name.c_str(), term.c_str(),
                        prepared.back().problem.c_str());
            allRan = false;
        }
    }
    interleaved(prepared, results, settings.startRuns,
                [&](const Run &run, Figures &f) { measureStart(run, settings, f); });
    interleaved(prepared, results, settings.runs,
                [&](const Run &run, Figures &f) { measureSession(run, settings, f); });
    if (results.full) {
        interleaved(prepared, results, settings.runs,
                    [&](const Run &run, Figures &f) { measureCalls(run, settings, f); });
        if (settings.instructions)
            interleaved(prepared, results, 1,
                        [&](const Run &run, Figures &f) { measureInstructions(run, settings, f); });
        idleTogether(prepared, results, settings);
    }
    return allRan;
}

// The programs under test; a peer that is not installed is left out and reported.
std::vector<Contender> contenders(const std::filesystem::path &dir, const ScratchDir &peerHome,
                                  const char *debianBuild, bool &allFound) {
    std::vector<Contender> out{phoneselContender(PHONESEL_BINARY, dir)};
    if (debianBuild != nullptr) out.push_back(debianBuildContender(debianBuild, dir));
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
    out.push_back(jobFloorContender(JOB_FLOOR_BINARY, dir));
    for (const char *tool : {"strace", "valgrind"})
        if (!onPath(tool)) std::printf("%s is not installed: no counts from it\n", tool);
    return out;
}

// Drops a program's file from the page cache, so that its first start reads it from disk the way an
// installed program is read. A file the linker has just written stays in the cache in the pieces it was
// written in, and the kernel maps the pages around each page a program touches by those pieces: its
// resident memory would then depend on how the file got into the cache, not on the program (up to 70 KiB
// either way for phonesel). The peers, found in PATH, are installed files and are left as they are.
void readFromDiskNext(const Contender &c) {
    if (c.options.program.find('/') == std::string::npos) return;
    const int fd = ::open(c.options.program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

int main(int argc, char **argv) {
    bool quick = false;
    const char *debianBuild = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--debian-build") == 0 && i + 1 < argc) debianBuild = argv[++i];
    }
    BenchSettings settings = quick ? BenchSettings::quickPass() : BenchSettings{};
    ScratchDir phoneselDir, peerHome;
    bool allRan = true;
    std::vector<Contender> programs = contenders(phoneselDir.path(), peerHome, debianBuild, allRan);
    for (const Contender &c : programs)
        readFromDiskNext(c);

    std::vector<TermResults> results(std::size(TERMS));
    for (std::size_t t = 0; t < std::size(TERMS); ++t)
        allRan = benchTerm(programs, TERMS[t], phoneselDir.path(), settings, results[t]) && allRan;

    printHeader(settings);
    for (const TermResults &r : results) {
        printTable(r);
        printTargets(r);
    }
    for (const TermResults &r : results)
        printProblems(r);
    return allRan ? 0 : 1;
}
