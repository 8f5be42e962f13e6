// Measure: the benchmark's sessions in the pseudo-terminal. Times are taken on the reader's side: when the
// bytes arrive at the emulator, as a user's terminal would see them.
#include "Measure.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Follows the child's output: how much has been seen and when it last grew.
struct OutputWatch {
    std::size_t seen;
    Clock::time_point last;

    explicit OutputWatch(const PtySession &s) : seen(s.output().size()), last(Clock::now()) {}
    bool grew(const PtySession &s) {
        if (s.output().size() == seen) return false;
        seen = s.output().size(), last = Clock::now();
        return true;
    }
};

// Reads until the child has been silent for quietMs since its last byte (or the pty closed).
void settle(PtySession &s, OutputWatch &watch, int quietMs, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        watch.grew(s);
        double quietFor = msBetween(watch.last, Clock::now());
        if (quietFor >= quietMs || s.ptyClosed() || Clock::now() >= deadline) return;
        s.waitFor([&](const PtySession &p) { return watch.grew(p); }, quietMs - static_cast<int>(quietFor));
    }
}

// Waits for the answer to a key: its first byte, then silence; the time of its last byte, if any came.
std::optional<Clock::time_point> answer(PtySession &s, const BenchSettings &settings) {
    OutputWatch watch(s);
    if (!s.waitFor([&](const PtySession &p) { return watch.grew(p); }, settings.keyTimeoutMs))
        return std::nullopt;
    settle(s, watch, settings.keyQuietMs, settings.keyTimeoutMs);
    return watch.last;
}

// Reads until the screen looks like the run's settled menu; the moment it first did, if it did in time.
std::optional<Clock::time_point> waitForMenu(PtySession &s, const Run &run, const BenchSettings &settings) {
    std::optional<Clock::time_point> shown;
    s.waitFor(
        [&](const PtySession &p) {
            auto now = Clock::now();
            if (screenLooksLike(p, run.reference)) shown = now;
            return shown.has_value();
        },
        settings.startTimeoutMs);
    return shown;
}

// Starts the run's session, waits for its complete menu and for the drawing to stop.
std::unique_ptr<PtySession> startSettled(const Run &run, const BenchSettings &settings, PtyOptions options) {
    auto session = std::make_unique<PtySession>(std::move(options));
    auto shown = waitForMenu(*session, run, settings);
    if (!shown) return nullptr;
    OutputWatch watch(*session);
    watch.last = *shown;
    settle(*session, watch, settings.startQuietMs, settings.startTimeoutMs);
    return session;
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

// The peak resident memory of a process's own address space (VmHWM in /proc/PID/status), in KiB. The
// ru_maxrss that wait4 reports is no use here: exec folds the forked harness's footprint into it.
std::optional<long> peakResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return std::nullopt;
}

// Follows phonesel's screens with the least painting, which carries its state from one painting on.
class LeastTracker {
public:
    explicit LeastTracker(const Run &run) : run_(run) {}

    // Adds the least painting from `before` to `after` to the samples.
    void paint(const ScreenGrid &before, const ScreenGrid &after, std::vector<double> &least) {
        if (run_.costs == nullptr) return;
        const Painting painting = leastPainting(before, after, state_, *run_.costs);
        least.push_back(static_cast<double>(painting.bytes));
        state_ = painting.end;
    }

private:
    const Run &run_;
    PainterState state_;
};

// Presses Down settings.moves times; false (with the reason) when a press is not answered.
bool recordMoves(PtySession &s, const BenchSettings &settings, LeastTracker &least, Figures &figures) {
    for (int move = 1; move <= settings.moves; ++move) {
        ScreenGrid before = ScreenGrid::capture(s);
        std::size_t bytesBefore = s.output().size();
        auto sent = Clock::now();
        s.sendKey(VTERM_KEY_DOWN);
        auto lastByte = answer(s, settings);
        ScreenGrid after = ScreenGrid::capture(s);
        if (!lastByte || after.looksLike(before)) {
            figures.problems.push_back("Down " + std::to_string(move) +
                                       " got no answer that changed the screen");
            return false;
        }
        figures.keyMs.push_back(msBetween(sent, *lastByte));
        figures.moveBytes.push_back(static_cast<double>(s.output().size() - bytesBefore));
        least.paint(before, after, figures.moveLeast);
    }
    return true;
}

// Reads the peak memory, then sends a lone Esc and follows the program to its end.
void recordExit(PtySession &s, const BenchSettings &settings, Figures &figures) {
    if (auto peak = peakResidentKb(s.pid())) figures.peakKb.push_back(static_cast<double>(*peak));
    std::size_t bytesBefore = s.output().size();
    s.sendKey(VTERM_KEY_ESCAPE);
    if (!s.waitFor([](const PtySession &p) { return p.ptyClosed(); }, settings.startTimeoutMs)) {
        figures.problems.push_back("Esc did not end it");
        return;
    }
    figures.exitBytes.push_back(static_cast<double>(s.output().size() - bytesBefore));
    s.waitForExit(settings.startTimeoutMs);
}

// The total of strace's summary ("... calls [errors] total").
std::optional<long> totalCalls(const std::filesystem::path &summary) {
    std::ifstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() >= 5 && w.back() == "total") return std::stol(w[3]);
    }
    return std::nullopt;
}

// The instructions callgrind counted ("summary: N").
std::optional<long> totalInstructions(const std::filesystem::path &out) {
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary: ", 0) == 0) return std::stol(line.substr(9));
    return std::nullopt;
}

// The run's options with the program started under a tool (`tool` and its arguments before the program).
PtyOptions underTool(const Run &run, std::vector<std::string> tool) {
    PtyOptions options = optionsFor(*run.contender, run.term);
    std::vector<std::string> args(tool.begin() + 1, tool.end());
    args.push_back("--");
    args.push_back(options.program);
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.program = tool.front();
    options.args = std::move(args);
    return options;
}

// Waits stretched for a program under a tool that slows it (valgrind: some tens of times).
BenchSettings slowed(BenchSettings settings, int factor) {
    settings.startQuietMs *= factor / 10 + 1;
    settings.keyQuietMs *= factor / 10 + 1;
    settings.startTimeoutMs *= factor;
    settings.keyTimeoutMs *= factor;
    return settings;
}

// One session under a tool: its menu, `keys` Down presses (or an idle wait of idleMs), Esc; then the
// tool's count from its output file. Sets keyPhaseMs to how long the presses took.
std::optional<long> countedSession(const Run &run, const BenchSettings &settings, int keys, double idleMs,
                                   double &keyPhaseMs, bool instructions) {
    ScratchDir out;
    const std::filesystem::path file = out / "count";
    PtyOptions options =
        instructions ? underTool(run, {"valgrind", "--tool=callgrind", "--log-file=" + (out / "log").string(),
                                       "--callgrind-out-file=" + file.string()})
                     : underTool(run, {"strace", "-f", "-c", "-o", file.string()});
    auto session = startSettled(run, settings, std::move(options));
    if (!session) return std::nullopt;
    auto phase = Clock::now();
    for (int k = 0; k < keys; ++k) {
        session->sendKey(VTERM_KEY_DOWN);
        if (!answer(*session, settings)) return std::nullopt;
    }
    if (keys == 0) session->pump(static_cast<int>(idleMs));
    keyPhaseMs = msBetween(phase, Clock::now());
    session->sendKey(VTERM_KEY_ESCAPE);
    if (session->waitForExit(settings.startTimeoutMs).running()) return std::nullopt;
    return instructions ? totalInstructions(file) : totalCalls(file);
}

// A per-key count: a session with keys less one without, whose idle wait is as long as the presses took.
void perKey(const Run &run, const BenchSettings &settings, std::vector<double> &samples,
            std::vector<std::string> &problems, bool instructions) {
    double keyPhaseMs = 0, unused = 0;
    auto withKeys = countedSession(run, settings, settings.moves, 0, keyPhaseMs, instructions);
    auto withoutKeys = countedSession(run, settings, 0, instructions ? 0 : keyPhaseMs, unused, instructions);
    if (!withKeys || !withoutKeys) {
        problems.push_back(instructions ? "no instruction count from valgrind"
                                        : "no system call count from strace");
        return;
    }
    const double perKey = static_cast<double>(*withKeys - *withoutKeys) / settings.moves;
    samples.push_back(instructions ? perKey / 1000 : perKey); // instructions in thousands
}

} // namespace

PtyOptions optionsFor(const Contender &c, const std::string &term) {
    PtyOptions options = c.options;
    options.setEnv("TERM", term).setEnv("ESCDELAY", "25");
    return options;
}

SettledMenu settledMenu(const Contender &c, const std::string &term, const BenchSettings &settings) {
    PtySession s(optionsFor(c, term));
    s.waitFor([&](const PtySession &p) { return c.showsMenu(ScreenGrid::capture(p)); },
              settings.startTimeoutMs);
    OutputWatch watch(s);
    settle(s, watch, 2 * settings.startQuietMs, settings.startTimeoutMs);
    SettledMenu menu{ScreenGrid::capture(s), s.output()};
    if (!c.showsMenu(menu.screen))
        throw std::runtime_error(c.name + " shows no menu with TERM=" + term + " (" +
                                 s.exitStatus().describe() + ")");
    s.sendKey(VTERM_KEY_ESCAPE);
    s.waitForExit(settings.startTimeoutMs);
    return menu;
}

void measureStart(const Run &run, const BenchSettings &settings, Figures &figures) {
    PtyOptions options = optionsFor(*run.contender, run.term);
    const auto spawned = Clock::now();
    PtySession session(std::move(options));
    std::optional<Clock::time_point> shown;
    session.waitFor(
        [&](const PtySession &p) {
            if (p.output().size() < run.frameBytes) return false; // nothing to look at yet
            const auto now = Clock::now();
            if (screenLooksLike(p, run.reference)) shown = now;
            return shown.has_value();
        },
        settings.startTimeoutMs);
    if (shown)
        figures.startMs.push_back(msBetween(spawned, *shown));
    else
        figures.problems.push_back("no complete first frame within " +
                                   std::to_string(settings.startTimeoutMs) + " ms");
    session.sendKey(VTERM_KEY_ESCAPE);
    session.waitForExit(settings.startTimeoutMs);
}

void measureSession(const Run &run, const BenchSettings &settings, Figures &figures) {
    auto session = startSettled(run, settings, optionsFor(*run.contender, run.term));
    if (!session) {
        figures.problems.push_back("the menu was not complete within " +
                                   std::to_string(settings.startTimeoutMs) + " ms");
        return;
    }
    LeastTracker least(run);
    figures.frameBytes.push_back(static_cast<double>(session->output().size()));
    least.paint(ScreenGrid::blank(session->rows(), session->cols()), ScreenGrid::capture(*session),
                figures.frameLeast);
    if (recordMoves(*session, settings, least, figures)) recordExit(*session, settings, figures);
}

void measureCalls(const Run &run, const BenchSettings &settings, Figures &figures) {
    perKey(run, settings, figures.callsPerKey, figures.problems, false);
}

void measureInstructions(const Run &run, const BenchSettings &settings, Figures &figures) {
    perKey(run, slowed(settings, 20), figures.kiloInstructionsPerKey, figures.problems, true);
}

void measureIdle(const std::vector<std::pair<const Run *, Figures *>> &sessions,
                 const BenchSettings &settings) {
    std::vector<std::unique_ptr<PtySession>> started;
    for (const auto &[run, figures] : sessions)
        started.push_back(startSettled(*run, settings, optionsFor(*run->contender, run->term)));
    std::vector<std::optional<long>> before;
    for (auto &s : started)
        before.push_back(s ? cpuTicks(s->pid()) : std::nullopt);
    auto deadline = Clock::now() + std::chrono::milliseconds(settings.idleMs);
    while (Clock::now() < deadline) // keep every pty read while they all sit untouched
        for (auto &s : started)
            if (s) s->pump(5);
    for (std::size_t i = 0; i < started.size(); ++i) {
        auto after = started[i] ? cpuTicks(started[i]->pid()) : std::nullopt;
        if (before[i] && after && !started[i]->ptyClosed())
            sessions[i].second->idleTicks.push_back(static_cast<double>(*after - *before[i]));
        else
            sessions[i].second->problems.push_back("no idle measurement (the menu did not come up or ended)");
        if (started[i]) started[i]->sendKey(VTERM_KEY_ESCAPE);
    }
    for (auto &s : started)
        if (s) s->waitForExit(settings.startTimeoutMs);
}
