// PtySession implementation: child start-up in a pty, the read/interpret loop
// that feeds the emulator, screen queries, and the temp-dir/file helpers.
#include "PtySession.h"

#include "terminal/Cp437.h"

#include <pty.h>
#include <spawn.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int READ_CHUNK = 4096;
constexpr int TERM_GRACE_MS = 300;
constexpr int DRAIN_IDLE_MS = 100;
constexpr int DRAIN_LIMIT_MS = 1000;

[[noreturn]] void throwErrno(const std::string &what, int err = errno) {
    throw std::system_error(err, std::generic_category(), what);
}

int msUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point deadlineIn(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// The text of one cell: a blank for an empty cell, nothing for the right half of a wide character.
std::string cellString(const VTermScreenCell &cell) {
    if (cell.chars[0] == static_cast<uint32_t>(-1)) return {};
    if (cell.chars[0] == 0) return " ";
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        out += Cp437::utf8Of(cell.chars[i]);
    return out;
}

// The standard xterm 16-colour palette, for mapping the rare RGB cell back to an index.
constexpr uint8_t XTERM_PALETTE[16][3] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Nearest of the 16 standard colours to an RGB value.
int nearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long bestDistance = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        long dr = r - XTERM_PALETTE[i][0], dg = g - XTERM_PALETTE[i][1], db = b - XTERM_PALETTE[i][2];
        long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    return best;
}

// Palette index of a cell colour, or -1 when it is the terminal's default.
int paletteIndex(const VTermColor &color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return nearestPaletteIndex(color.rgb.red, color.rgb.green, color.rgb.blue);
}

// One character per colour for the dump: hex digit for 0-15, '.' for default, '*' for the 256-colour range.
char colourLetter(int index) {
    if (index < 0) return '.';
    if (index > 15) return '*';
    return "0123456789abcdef"[index];
}

// Row number right-aligned in two columns for the dump.
std::string rowLabel(int row) {
    return (row < 10 ? " " : "") + std::to_string(row);
}

// The inherited environment with the session defaults and the test's changes applied.
std::vector<std::string> buildEnvironment(const PtyOptions &options) {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"},     {"LC_ALL", std::nullopt},
        {"COLUMNS", std::nullopt},  {"LINES", std::nullopt},
    };
    changes.insert(changes.end(), options.env.begin(), options.env.end());

    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const auto &[name, value] : changes) {
        std::erase_if(env, [&](const std::string &entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        });
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

// Value of NAME in a NAME=VALUE list, if present.
std::optional<std::string> lookupEnv(const std::vector<std::string> &env, const std::string &name) {
    for (const auto &entry : env)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

// The program's path: as given if it has a slash, else the first executable match in PATH.
std::string resolveProgram(const std::string &program, const std::vector<std::string> &env) {
    if (program.find('/') != std::string::npos) return program;
    std::istringstream dirs(lookupEnv(env, "PATH").value_or("/usr/bin:/bin"));
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program; // exec will fail with ENOENT and report it
}

std::vector<char *> pointerArray(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string ExitStatus::describe() const {
    switch (kind) {
    case Kind::RUNNING:
        return "still running";
    case Kind::EXITED:
        return "exited " + std::to_string(code);
    case Kind::SIGNALED:
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "unknown";
}

PtyOptions &PtyOptions::setEnv(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
}

PtyOptions &PtyOptions::unsetEnv(std::string name) {
    env.emplace_back(std::move(name), std::nullopt);
    return *this;
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

void PtySession::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_.get(), rows, cols);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_.get(), TIOCSWINSZ, &size) < 0) throwErrno("TIOCSWINSZ");
}

PtySession::PtySession(PtyOptions options) : rows_(options.rows), cols_(options.cols) {
    setUpTerminal();
    startChild(options);
    lastOutput_ = Clock::now();
}

PtySession::~PtySession() {
    if (pid_ > 0 && status_.running()) killChild();
}

// Creates the emulator, hooks up its callbacks and resets it so the callbacks see the initial state.
void PtySession::setUpTerminal() {
    vt_.reset(vterm_new(rows_, cols_));
    if (!vt_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &PtySession::onOutput, this);

    screen_ = vterm_obtain_screen(vt_.get());
    static const VTermScreenCallbacks CALLBACKS = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = &PtySession::onMoveCursor,
        .settermprop = &PtySession::onTermProp,
        .bell = &PtySession::onBell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// Starts the child on a new pty with posix_spawn, which copies nothing of this process, so a start adds
// little to what a benchmark times: a session of its own whose controlling terminal is the pty (opened
// anew as standard input, and standard output and error), the signal mask cleared and SIGPIPE at its
// default. Throws when any step of the start or the exec fails.
void PtySession::startChild(const PtyOptions &options) {
    std::vector<std::string> env = buildEnvironment(options);
    std::string path = resolveProgram(options.program, env);
    std::vector<std::string> argv{options.program};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<char *> argvPtrs = pointerArray(argv);
    std::vector<char *> envPtrs = pointerArray(env);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) < 0) throwErrno("openpty");
    UniqueFd masterFd(master), slaveFd(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const std::string slaveName = ptsname(master);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    if (options.stdinFromNull)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.stdoutFile)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutFile->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throwErrno("starting " + options.program, failed);

    pid_ = pid;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = std::move(masterFd);
}

std::optional<termios> PtySession::terminalModes() const {
    termios modes{};
    if (tcgetattr(master_.get(), &modes) != 0) return std::nullopt;
    return modes;
}

bool PtySession::setTerminalModes(const termios &modes) {
    return tcsetattr(master_.get(), TCSANOW, &modes) == 0;
}

void PtySession::sendText(std::string_view bytes) {
    queueInput(bytes);
}

void PtySession::sendKey(VTermKey key, VTermModifier mod) {
    vterm_keyboard_key(vt_.get(), key, mod);
}

void PtySession::sendChar(uint32_t codepoint, VTermModifier mod) {
    vterm_keyboard_unichar(vt_.get(), codepoint, mod);
}

void PtySession::sendFunctionKey(int n, VTermModifier mod) {
    if (n < 1 || n > 12) throw std::out_of_range("function key F" + std::to_string(n));
    sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), mod);
}

// Keyboard bytes and query replies from the emulator go to the child.
void PtySession::onOutput(const char *s, size_t len, void *user) {
    static_cast<PtySession *>(user)->queueInput(std::string_view(s, len));
}

void PtySession::queueInput(std::string_view bytes) {
    pendingInput_.append(bytes);
    flushInput();
}

// Writes as much pending input as the pty takes without blocking.
void PtySession::flushInput() {
    while (!pendingInput_.empty() && !closed_) {
        ssize_t n = write(master_.get(), pendingInput_.data(), pendingInput_.size());
        if (n > 0) {
            pendingInput_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            pendingInput_.clear(); // the child side is gone
            return;
        }
    }
}

// Reads everything the pty has right now into the emulator; true if anything arrived.
void PtySession::writeToScreen(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

bool PtySession::readAvailable() {
    bool any = false;
    char buf[READ_CHUNK];
    while (!closed_) {
        ssize_t n = read(master_.get(), buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<size_t>(n));
            vterm_input_write(vt_.get(), buf, static_cast<size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            closed_ = true; // EIO: every slave descriptor is closed
        }
    }
    if (any) {
        vterm_screen_flush_damage(screen_);
        lastOutput_ = Clock::now();
    }
    flushInput();
    return any;
}

// Waits up to ms for the pty to become readable (or writable while input is pending) and services it.
bool PtySession::pollOnce(int ms) {
    if (closed_) return false;
    pollfd pfd{master_.get(), static_cast<short>(POLLIN | (pendingInput_.empty() ? 0 : POLLOUT)), 0};
    int ready = poll(&pfd, 1, ms);
    if (ready <= 0) return false;
    if (pfd.revents & POLLOUT) flushInput();
    return readAvailable();
}

void PtySession::pump(int ms) {
    auto deadline = deadlineIn(ms);
    do
        pollOnce(msUntil(deadline));
    while (!closed_ && Clock::now() < deadline);
}

bool PtySession::waitFor(const std::function<bool(const PtySession &)> &pred, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    readAvailable();
    while (!pred(*this)) {
        if (closed_ || Clock::now() >= deadline) return pred(*this);
        pollOnce(std::min(msUntil(deadline), 50));
    }
    return true;
}

bool PtySession::waitForText(int row, std::string_view text, int timeoutMs) {
    return waitFor([&](const PtySession &s) { return s.rowText(row).find(text) != std::string::npos; },
                   timeoutMs);
}

bool PtySession::waitForScreenText(std::string_view text, int timeoutMs) {
    return waitFor([&](const PtySession &s) { return s.screenContains(text); }, timeoutMs);
}

bool PtySession::waitForQuiet(int quietMs, int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    readAvailable();
    for (;;) {
        auto quietUntil = lastOutput_ + std::chrono::milliseconds(quietMs);
        if (closed_ || Clock::now() >= quietUntil) return true;
        if (Clock::now() >= deadline) return false;
        pollOnce(std::min(msUntil(quietUntil), msUntil(deadline)) + 1);
    }
}

bool PtySession::waitForRedrawAfter(Mark mark, const std::function<bool(const PtySession &)> &pred,
                                    int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    auto answered = [&](const PtySession &s) {
        return s.output_.size() > mark.outputSize && (!pred || pred(s));
    };
    // A screen that matches while more is still coming is waited out; the match must hold at rest.
    while (waitFor(answered, msUntil(deadline))) {
        if (waitForQuiet(REDRAW_QUIET_MS, msUntil(deadline)) && answered(*this)) return true;
        if (closed_ || Clock::now() >= deadline) return answered(*this);
    }
    return false;
}

ExitStatus PtySession::waitForExit(int timeoutMs) {
    auto deadline = deadlineIn(timeoutMs);
    while (status_.running()) {
        if (reapIfExited(false)) break;
        if (Clock::now() >= deadline) return status_;
        if (closed_) {
            // Output is over but the process has not gone yet: poll its status at a short interval.
            pollfd none{-1, 0, 0};
            poll(&none, 1, 10);
        } else {
            pollOnce(std::min(msUntil(deadline), 10));
        }
    }
    // The child is gone; read what it left in the pty (descendants may still hold it open).
    auto drainLimit = deadlineIn(DRAIN_LIMIT_MS);
    while (!closed_ && Clock::now() < drainLimit) {
        if (!pollOnce(DRAIN_IDLE_MS) && !closed_) break;
    }
    return status_;
}

// Collects the child's status if it has ended (waiting for it if block); true once reaped.
bool PtySession::reapIfExited(bool block) {
    if (pid_ <= 0 || !status_.running()) return !status_.running();
    int wstatus = 0;
    pid_t r;
    do
        r = waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    if (WIFEXITED(wstatus)) {
        status_ = {ExitStatus::Kind::EXITED, WEXITSTATUS(wstatus), 0};
    } else if (WIFSIGNALED(wstatus)) {
        status_ = {ExitStatus::Kind::SIGNALED, -1, WTERMSIG(wstatus)};
    } else {
        return false;
    }
    return true;
}

// SIGTERM to the child's process group, SIGKILL if it lingers, then reap.
void PtySession::killChild() {
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    auto deadline = deadlineIn(TERM_GRACE_MS);
    while (Clock::now() < deadline) {
        if (reapIfExited(false)) break;
        pollOnce(10); // keep the pty drained so the child is not stuck writing
        if (closed_) {
            pollfd none{-1, 0, 0};
            poll(&none, 1, 10);
        }
    }
    kill(-pid_, SIGKILL);
    if (status_.running()) {
        kill(pid_, SIGKILL);
        reapIfExited(true);
    }
}

int PtySession::onMoveCursor(VTermPos pos, VTermPos, int, void *user) {
    auto *self = static_cast<PtySession *>(user);
    self->cursorRow_ = pos.row;
    self->cursorCol_ = pos.col;
    return 1;
}

int PtySession::onTermProp(VTermProp prop, VTermValue *val, void *user) {
    auto *self = static_cast<PtySession *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = val->boolean != 0;
        break;
    case VTERM_PROP_CURSORBLINK:
        self->cursorBlink_ = val->boolean != 0;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = val->number;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->altScreen_ = val->boolean != 0;
        break;
    default:
        break;
    }
    return 1;
}

int PtySession::onBell(void *user) {
    ++static_cast<PtySession *>(user)->bellCount_;
    return 1;
}

VTermScreenCell PtySession::cellAt(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col) + " is off screen");
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
}

std::string PtySession::rowText(int row) const {
    std::string out;
    for (int col = 1; col <= cols_; ++col)
        out += cellString(cellAt(row, col));
    return out;
}

std::string PtySession::rowTextTrimmed(int row) const {
    std::string out = rowText(row);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::string PtySession::cellText(int row, int col) const {
    return cellString(cellAt(row, col));
}

void PtySession::feedScreen(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

int PtySession::cellFg(int row, int col) const {
    return paletteIndex(cellAt(row, col).fg, true);
}

int PtySession::cellBg(int row, int col) const {
    return paletteIndex(cellAt(row, col).bg, false);
}

bool PtySession::cellBold(int row, int col) const {
    return cellAt(row, col).attrs.bold;
}

bool PtySession::cellBlink(int row, int col) const {
    return cellAt(row, col).attrs.blink;
}

bool PtySession::cellReverse(int row, int col) const {
    return cellAt(row, col).attrs.reverse;
}

bool PtySession::screenContains(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row)
        if (rowText(row).find(text) != std::string::npos) return true;
    return false;
}

std::string PtySession::screenDump() const {
    std::ostringstream out;
    out << "cursor " << cursorRow() << "," << cursorCol() << (cursorVisible_ ? " visible" : " hidden")
        << " shape " << cursorShape_ << (altScreen_ ? " altscreen" : "") << " bells " << bellCount_ << " ("
        << status_.describe() << ")\n";
    for (int row = 1; row <= rows_; ++row) {
        out << rowLabel(row) << "|" << rowText(row) << "|\n";
    }
    out << "colours per cell as fg/bg rows (hex index, '.' default):\n";
    for (int row = 1; row <= rows_; ++row) {
        std::string fg, bg;
        for (int col = 1; col <= cols_; ++col) {
            fg += colourLetter(cellFg(row, col));
            bg += colourLetter(cellBg(row, col));
        }
        out << rowLabel(row) << "f " << fg << "\n" << rowLabel(row) << "b " << bg << "\n";
    }
    return out.str();
}
