// PtySession: runs one program in a pseudo-terminal and keeps a terminal emulator's picture of what
// it drew, so end-to-end tests, the benchmark and the picture tool can type keys and read the screen
// back cell by cell. The scratch folders and file reads it uses come from TestKit.h beside it.
#pragma once

#include "TestKit.h"
#include <termios.h>

#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a child process ended, or that it is still running.
struct ExitStatus {
    enum class Kind { RUNNING, EXITED, SIGNALED };
    Kind kind = Kind::RUNNING;
    int code = -1;  // exit code when EXITED
    int signal = 0; // signal number when SIGNALED

    bool running() const { return kind == Kind::RUNNING; }
    bool exitedWith(int expected) const { return kind == Kind::EXITED && code == expected; }
    // Human-readable form for failure messages, e.g. "exited 3" or "killed by signal 11".
    std::string describe() const;
};

// Everything needed to start a session. Aggregate, so tests can use designated initialisers.
struct PtyOptions {
    std::string program{};           // path, or a bare name looked up in the child's PATH
    std::vector<std::string> args{}; // arguments after argv[0]
    std::filesystem::path workDir{}; // empty: inherit the current directory
    // Environment changes applied over the inherited environment, after the defaults
    // (TERM=xterm-256color, LANG=C.UTF-8, no LC_ALL, no COLUMNS/LINES). A value of
    // std::nullopt removes the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> env{};
    int rows = 25;
    int cols = 80;
    std::optional<std::filesystem::path> stdoutFile{}; // child's stdout goes here instead of the pty
    bool stdinFromNull = false;                        // child's stdin is /dev/null instead of the pty

    PtyOptions &setEnv(std::string name, std::string value);
    PtyOptions &unsetEnv(std::string name);
};

// Closes a file descriptor on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

class PtySession {
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 5000;

    // Starts the program; throws std::system_error if the pty, a redirection, chdir or exec fails.
    explicit PtySession(PtyOptions options);
    // Kills the child's process group if it is still running and reaps it.
    ~PtySession();
    PtySession(const PtySession &) = delete;
    PtySession &operator=(const PtySession &) = delete;

    // --- input to the child ---
    void sendText(std::string_view bytes);
    void sendKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    void sendChar(uint32_t codepoint, VTermModifier mod = VTERM_MOD_NONE);
    void sendFunctionKey(int n, VTermModifier mod = VTERM_MOD_NONE); // F1..F12
    // Feeds bytes to the terminal emulator as if another program had written them to the terminal:
    // the screen changes, the child is told nothing.
    void writeToScreen(std::string_view bytes);
    // Changes the terminal's size, as a window resize does: the child is told with SIGWINCH.
    void resize(int rows, int cols);

    // --- reading the child's output ---
    // Interprets whatever the child writes during the next ms milliseconds (less if the pty closes).
    void pump(int ms);
    // Pumps until pred(*this) holds or the time runs out; returns the final value of pred.
    bool waitFor(const std::function<bool(const PtySession &)> &pred, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Waits until rowText(row) contains text.
    bool waitForText(int row, std::string_view text, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Waits until some row contains text.
    bool waitForScreenText(std::string_view text, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Waits until the child has written nothing for quietMs; false if it kept writing until the timeout.
    bool waitForQuiet(int quietMs = 200, int timeoutMs = DEFAULT_TIMEOUT_MS);
    // A place in the child's output, taken before sending something: what the child writes after it
    // is its answer.
    struct Mark {
        std::size_t outputSize;
    };
    Mark mark() const { return {output_.size()}; }
    // How long the child stays silent after a redraw before the redraw counts as finished.
    static constexpr int REDRAW_QUIET_MS = 40;
    // Waits for the redraw that answers what was sent after the mark: output after it, then
    // REDRAW_QUIET_MS of silence, with pred holding on the screen then (when one is given). False when
    // the time runs out first, as it does when the child never answers.
    bool waitForRedrawAfter(Mark mark, const std::function<bool(const PtySession &)> &pred = {},
                            int timeoutMs = DEFAULT_TIMEOUT_MS);
    // Interprets bytes as if the child had written them (what a shell would print next, say); they do
    // not count as the child's output.
    void feedScreen(std::string_view bytes);
    // Waits for the child to end and reads its last output; kind is RUNNING on timeout.
    ExitStatus waitForExit(int timeoutMs = DEFAULT_TIMEOUT_MS);
    ExitStatus exitStatus() const { return status_; }
    bool ptyClosed() const { return closed_; }
    // The pty's terminal modes as they stand now (after the child has ended: as it left them).
    std::optional<termios> terminalModes() const;
    // Sets the pty's terminal modes from outside, as a shell does while the child is stopped; false
    // when they cannot be set.
    bool setTerminalModes(const termios &modes);
    pid_t pid() const { return pid_; }

    // --- screen queries; rows and columns count from 1 ---
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    std::string rowText(int row) const;        // UTF-8, blanks for empty cells, trailing blanks kept
    std::string rowTextTrimmed(int row) const; // same without trailing blanks
    std::string cellText(int row, int col) const;
    int cellFg(int row, int col) const; // palette index, -1 for the default colour
    int cellBg(int row, int col) const;
    bool cellBold(int row, int col) const;
    bool cellBlink(int row, int col) const;
    bool cellReverse(int row, int col) const;
    bool screenContains(std::string_view text) const;

    int cursorRow() const { return cursorRow_ + 1; }
    int cursorCol() const { return cursorCol_ + 1; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorShape() const { return cursorShape_; } // VTERM_PROP_CURSORSHAPE_*
    bool cursorBlink() const { return cursorBlink_; }
    int bellCount() const { return bellCount_; }
    bool altScreen() const { return altScreen_; }
    const std::string &output() const { return output_; } // every byte the child wrote to the pty

    // Text picture of the screen (rows, cursor, colours) for failure messages.
    std::string screenDump() const;

private:
    struct VTermFree {
        void operator()(VTerm *vt) const { vterm_free(vt); }
    };

    void startChild(const PtyOptions &options);
    void setUpTerminal();
    VTermScreenCell cellAt(int row, int col) const;
    bool readAvailable();
    bool pollOnce(int ms);
    void queueInput(std::string_view bytes);
    void flushInput();
    bool reapIfExited(bool block);
    void killChild();

    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);
    static void onOutput(const char *s, size_t len, void *user);

    int rows_;
    int cols_;
    pid_t pid_ = -1;
    UniqueFd master_;
    std::unique_ptr<VTerm, VTermFree> vt_;
    VTermScreen *screen_ = nullptr; // owned by vt_
    ExitStatus status_;
    bool closed_ = false;
    std::string pendingInput_;
    std::string output_;
    std::chrono::steady_clock::time_point lastOutput_;

    int cursorRow_ = 0;
    int cursorCol_ = 0;
    bool cursorVisible_ = true;
    int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool cursorBlink_ = false;
    int bellCount_ = 0;
    bool altScreen_ = false;
};
