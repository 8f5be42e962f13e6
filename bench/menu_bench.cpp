// Menu benchmark: runs phonesel and a peer menu program (dialog) one after the other in an 80x25
// pseudo-terminal, each showing the same eight entries, and prints how they compare on start-up time,
// key-to-screen latency, bytes written per highlight move and CPU used while idle. It reports and
// never judges: the exit status is 0 whatever the figures.
#include "PtySession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RUNS = 5;             // sessions per program
constexpr int MOVES_PER_RUN = 10;   // highlight moves timed in each session
constexpr int IDLE_RUNS = 3;        // sessions that also measure idle CPU
constexpr int IDLE_MS = 2000;       // how long the menu is left alone for the CPU figure
constexpr int START_QUIET_MS = 150; // silence that marks the end of the start-up drawing
constexpr int MOVE_QUIET_MS = 30;   // silence that marks the end of one move's drawing
constexpr int START_TIMEOUT_MS = 5000;
constexpr int MOVE_TIMEOUT_MS = 2000;
constexpr int ITEM_COUNT = 8;

constexpr std::array<const char *, ITEM_COUNT> PLACES = {"BOSTON", "ALBANY", "CAMDEN", "BANGOR",
                                                         "DOVER",  "ERIE",   "FARGO",  "GARY"};
constexpr const char *NUMBER = "555-1234";
constexpr const char *TITLE = "PRODIGY PHONE NUMBERS";

// One program under test: how to start it and which texts show that its menu is complete.
struct Contender {
    std::string name;
    PtyOptions options;
    std::vector<std::string> menuTexts;
};

// Raw samples gathered over all runs of one program.
struct Samples {
    std::vector<double> startMs;
    std::vector<double> keyMs;
    std::vector<double> bytesPerMove;
    std::vector<double> idleTicks;
    std::string error; // why measuring stopped early, empty if it did not
};

// Where the menu items are: one screen row per item and a column inside the item text.
struct MenuLayout {
    std::array<int, ITEM_COUNT> rows{};
    int column = 0;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The list file phonesel reads: the eight places, each with the number and mode T.
std::string phoneList() {
    std::string out;
    for (const char *place : PLACES)
        out.append("\"").append(place).append("\",\"").append(NUMBER).append("\",\"T\",\"\"\r\n");
    return out;
}

// Writes the list file into the folder phonesel will run in.
void writeListFile(const std::filesystem::path &dir) {
    writeFileBytes(dir / "tlfdata", phoneList());
}

Contender phoneselContender(const std::filesystem::path &dir) {
    return {"phonesel",
            PtyOptions{.program = PHONESEL_BINARY, .workDir = dir},
            {"Access Number Selector v1.0", std::string(PLACES.back()) + ":"}};
}

// dialog's menu with tag and item texts as long as phonesel's item line (10 + 52 characters).
Contender dialogContender(const std::filesystem::path &dir) {
    PtyOptions options{.program = "dialog", .args = {"--menu", TITLE, "20", "76", "8"}, .workDir = dir};
    for (const char *place : PLACES) {
        std::string tag = std::string(place) + ":";
        tag.resize(10, ' ');
        options.args.push_back(tag);
        options.args.push_back(std::string(23, ' ') + NUMBER + std::string(20, ' ') + "T");
    }
    options.unsetEnv("DIALOGRC");
    return {"dialog", options, {std::string(PLACES.back()) + ":", "<Cancel>"}};
}

// Whether an executable of this name is found in PATH.
bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access(((dir.empty() ? std::string(".") : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

bool menuComplete(const PtySession &s, const std::vector<std::string> &texts) {
    return std::all_of(texts.begin(), texts.end(), [&](const std::string &t) { return s.screenContains(t); });
}

// Column (from 1) where text starts on a row, counted in cells; 0 if it is not there.
int columnOf(const PtySession &s, int row, const std::string &text) {
    for (int col = 1; col <= s.cols(); ++col) {
        std::string rest;
        for (int c = col; c <= s.cols() && rest.size() < text.size(); ++c)
            rest += s.cellText(row, c);
        if (rest.compare(0, text.size(), text) == 0) return col;
    }
    return 0;
}

// Finds each item's row by its place name and the column where the number is drawn.
std::optional<MenuLayout> locateMenu(const PtySession &s) {
    MenuLayout layout;
    for (int i = 0; i < ITEM_COUNT; ++i) {
        std::string label = std::string(PLACES[i]) + ":";
        for (int row = 1; row <= s.rows() && layout.rows[i] == 0; ++row)
            if (columnOf(s, row, label) != 0) layout.rows[i] = row;
        if (layout.rows[i] == 0) return std::nullopt;
    }
    layout.column = columnOf(s, layout.rows[0], NUMBER);
    if (layout.column == 0) return std::nullopt;
    return layout;
}

// The item drawn unlike all the others (the highlight), or -1 while none or several stand out.
int highlightedItem(const PtySession &s, const MenuLayout &layout) {
    std::array<std::array<int, 3>, ITEM_COUNT> looks{};
    for (int i = 0; i < ITEM_COUNT; ++i) {
        int row = layout.rows[i];
        looks[i] = {s.cellFg(row, layout.column), s.cellBg(row, layout.column),
                    s.cellReverse(row, layout.column) ? 1 : 0};
    }
    for (int i = 0; i < ITEM_COUNT; ++i) {
        bool othersAlike = true;
        const auto &other = looks[i == 0 ? 1 : 0];
        for (int j = 0; j < ITEM_COUNT; ++j)
            if (j != i && looks[j] != other) othersAlike = false;
        if (othersAlike && looks[i] != other) return i;
    }
    return -1;
}

// Remembers when the child's output last grew, as seen by the reader.
struct OutputClock {
    std::size_t seen = 0;
    Clock::time_point lastChange = Clock::now();

    void note(const PtySession &s) {
        if (s.output().size() != seen) seen = s.output().size(), lastChange = Clock::now();
    }
};

// Pumps until the child has written nothing for quietMs; returns when its last byte arrived.
Clock::time_point waitForSilence(PtySession &s, OutputClock clock, int quietMs, int timeoutMs) {
    s.waitFor(
        [&](const PtySession &p) {
            clock.note(p);
            return Clock::now() - clock.lastChange >= std::chrono::milliseconds(quietMs);
        },
        timeoutMs);
    return clock.lastChange;
}

// Starts the program and times spawn until the complete menu is drawn and the output stops.
std::unique_ptr<PtySession> startAndTime(const Contender &c, Samples &samples) {
    OutputClock clock;
    auto start = clock.lastChange;
    auto session = std::make_unique<PtySession>(c.options);
    bool shown = session->waitFor(
        [&](const PtySession &p) {
            clock.note(p);
            return menuComplete(p, c.menuTexts);
        },
        START_TIMEOUT_MS);
    if (!shown) {
        samples.error = "menu not shown (" + session->exitStatus().describe() + ")";
        return nullptr;
    }
    auto lastByte = waitForSilence(*session, clock, START_QUIET_MS, START_TIMEOUT_MS);
    samples.startMs.push_back(std::chrono::duration<double, std::milli>(lastByte - start).count());
    return session;
}

// Moves the highlight down to the last item and back up, timing each key until the bar is redrawn.
bool timeMoves(PtySession &s, const MenuLayout &layout, Samples &samples) {
    int item = highlightedItem(s, layout);
    if (item < 0) return samples.error = "no highlighted item found", false;
    int step = 1;
    for (int move = 0; move < MOVES_PER_RUN; ++move) {
        if (item + step < 0 || item + step >= ITEM_COUNT) step = -step;
        int target = item + step;
        std::size_t before = s.output().size();
        auto sent = Clock::now();
        s.sendKey(step > 0 ? VTERM_KEY_DOWN : VTERM_KEY_UP);
        if (!s.waitFor([&](const PtySession &p) { return highlightedItem(p, layout) == target; },
                       MOVE_TIMEOUT_MS))
            return samples.error = "highlight did not move to item " + std::to_string(target + 1), false;
        samples.keyMs.push_back(msSince(sent));
        waitForSilence(s, OutputClock{s.output().size(), Clock::now()}, MOVE_QUIET_MS, MOVE_TIMEOUT_MS);
        samples.bytesPerMove.push_back(static_cast<double>(s.output().size() - before));
        item = target;
    }
    return true;
}

// User plus system CPU time of a process in clock ticks, from /proc/PID/stat.
std::optional<long> cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2)); // field 3 (state) onwards
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return fields ? std::optional<long>(utime + stime) : std::nullopt;
}

// CPU ticks the program uses while its menu sits untouched for IDLE_MS.
bool measureIdle(PtySession &s, Samples &samples) {
    auto before = cpuTicks(s.pid());
    s.pump(IDLE_MS);
    auto after = cpuTicks(s.pid());
    if (!before || !after || !s.exitStatus().running())
        return samples.error = "process gone while idle", false;
    samples.idleTicks.push_back(static_cast<double>(*after - *before));
    return true;
}

// One session: start-up, a series of moves, then (if asked) the idle period.
bool runOnce(const Contender &c, bool idle, Samples &samples) {
    auto session = startAndTime(c, samples);
    if (!session) return false;
    auto layout = locateMenu(*session);
    if (!layout) return samples.error = "menu items not found on the screen", false;
    return timeMoves(*session, *layout, samples) && (!idle || measureIdle(*session, samples));
}

// Every run of one program; stops at the first run that fails and says why.
Samples benchmark(const Contender &c) {
    Samples samples;
    try {
        for (int run = 0; run < RUNS; ++run)
            if (!runOnce(c, run < IDLE_RUNS, samples)) break;
    } catch (const std::exception &e) {
        samples.error = e.what();
    }
    if (!samples.error.empty())
        std::printf("%s: measuring stopped early: %s\n", c.name.c_str(), samples.error.c_str());
    return samples;
}

// --- statistics and the report ---

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure of the table: how to reduce a sample list to a number and to a spread.
struct Figure {
    const char *label;
    std::vector<double> Samples::*values;
    bool p95; // report the 95th percentile instead of the median
    int decimals;
};

const std::array<Figure, 5> FIGURES = {{
    {"start-to-menu, ms", &Samples::startMs, false, 2},
    {"key-to-screen median, ms", &Samples::keyMs, false, 3},
    {"key-to-screen p95, ms", &Samples::keyMs, true, 3},
    {"bytes per highlight move", &Samples::bytesPerMove, false, 0},
    {"idle CPU in 2 s, ticks", &Samples::idleTicks, false, 0},
}};

std::optional<double> value(const Figure &f, const Samples &s) {
    const auto &v = s.*f.values;
    if (v.empty()) return std::nullopt;
    return f.p95 ? percentile(v, 95) : median(v);
}

std::string fixed(double x, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return buf;
}

// "median [min-max]" for a figure, or "-" without samples.
std::string cell(const Figure &f, const Samples &s) {
    auto v = value(f, s);
    if (!v) return "-";
    if (f.p95) return fixed(*v, f.decimals);
    const auto &all = s.*f.values;
    auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    return fixed(*v, f.decimals) + " [" + fixed(*lo, f.decimals) + "-" + fixed(*hi, f.decimals) + "]";
}

std::optional<double> ratio(const Figure &f, const Samples &ours, const Samples &peer) {
    auto a = value(f, ours), b = value(f, peer);
    if (!a || !b || *b == 0) return std::nullopt;
    return *a / *b;
}

std::string ratioCell(const Figure &f, const Samples &ours, const Samples &peer) {
    auto r = ratio(f, ours, peer);
    if (r) return fixed(*r, 2);
    auto a = value(f, ours), b = value(f, peer);
    return a && b && *a == 0 ? "n/a (both 0)" : "-";
}

void printRow(const std::string &a, const std::string &b, const std::string &c, const std::string &d) {
    std::printf("%-26s %-24s %-24s %s\n", a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

void printTable(const Samples &ours, const Samples &peer, const std::string &peerName) {
    std::printf(
        "menu benchmark: 80x25, TERM=xterm-256color, %d runs per program with %d highlight moves each,\n"
        "idle CPU over %d s in %d of them; figures are medians with [min-max] over all samples\n\n",
        RUNS, MOVES_PER_RUN, IDLE_MS / 1000, IDLE_RUNS);
    printRow("figure", "phonesel", peerName, "phonesel/" + peerName);
    for (const Figure &f : FIGURES)
        printRow(f.label, cell(f, ours), cell(f, peer), ratioCell(f, ours, peer));
    std::printf("\n");
}

// "0.12x the peer's" for the summary, or the bare figure when there is no ratio.
std::string comparison(const Figure &f, const Samples &ours, const Samples &peer, const char *unit) {
    auto r = ratio(f, ours, peer);
    auto a = value(f, ours);
    std::string own = a ? fixed(*a, f.decimals) + unit : "n/a";
    return r ? own + " (" + fixed(*r, 2) + "x the peer's)" : own;
}

void printSummary(const Samples &ours, const Samples &peer, bool peerRan) {
    auto idle = value(FIGURES[4], ours);
    std::printf("summary: phonesel starts in %s, answers a key in %s at the median and %s at p95, "
                "writes %s per move, and %s while idle%s\n",
                comparison(FIGURES[0], ours, peer, " ms").c_str(),
                comparison(FIGURES[1], ours, peer, " ms").c_str(),
                comparison(FIGURES[2], ours, peer, " ms").c_str(),
                comparison(FIGURES[3], ours, peer, " bytes").c_str(),
                !idle        ? "was not measured"
                : *idle == 0 ? "used no CPU"
                             : "used CPU",
                peerRan ? "" : " (peer not available)");
}

} // namespace

int main() {
    ScratchDir phoneselDir, peerDir;
    writeListFile(phoneselDir.path());
    Samples ours = benchmark(phoneselContender(phoneselDir.path()));

    Samples peer;
    bool peerRan = onPath("dialog");
    if (peerRan) {
        peer = benchmark(dialogContender(peerDir.path()));
    } else {
        std::printf("peer not available: dialog is not installed\n");
    }
    printTable(ours, peer, "dialog");
    printSummary(ours, peer, peerRan);
    return 0;
}
