// Terminal modes and signals: raw mode, the restore path, the handlers of every signal that ends the
// process and of the stop, continue and resize signals, and the self-pipe through which a
// handler wakes a resting wait.
//
// A rest blocks in read on the terminal. A handler whose news must wake it (a resize, a continue) sets
// its flag, then makes the terminal's reads non-blocking: a read already waiting returns at once (the
// restarted read finds no input and O_NONBLOCK set), and so does one that starts after the waiting
// side last looked at the flags. Taking the news makes reads block again, before the flags are looked
// at once more, so that no signal falls between the look and the read. A rest with a timeout (a lone
// Esc waiting for the rest of its sequence) polls the terminal and the self-pipe instead.
#include "terminal/TerminalModes.h"

#include "system/WriteAll.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace TerminalModes {
namespace {

// The terminal as the signal handlers need it: set up once by take(), the program-wide terminal state.
struct TtyState {
    int fd = -1;
    termios saved{};
    termios raw{};
    std::array<char, 256> restoreBytes{}; // attributes off, cursor shown, keypad mode off
    std::size_t restoreLength = 0;
    std::array<char, 256> restoreShapeBytes{}; // the same, with the cursor shape put back
    std::size_t restoreShapeLength = 0;
    std::array<char, 128> rawBytes{}; // keypad mode on, line-drawing set ready
    std::size_t rawLength = 0;
    int fileFlags = 0; // the terminal's file status flags with its reads blocking
    int wakeRead = -1; // self-pipe: a signal handler writes, the resting poll wakes
    int wakeWrite = -1;
    volatile sig_atomic_t isRaw = 0;        // the terminal is in raw mode now
    volatile sig_atomic_t wantRaw = 0;      // the program has the terminal (not handed back)
    volatile sig_atomic_t shapeChanged = 0; // the cursor shape was set
    volatile sig_atomic_t handedBack = 0;   // given back for good: the keyboard signals are ignored
};
TtyState tty;
// What the handlers noted, until takeNews() takes it.
struct NewsFlags {
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};
NewsFlags newsFlags;

// Every signal whose default action ends the process, beside the one ignored: the handler gives the
// terminal back, then the process ends by the same signal. The real-time signals (SIGRTMIN to SIGRTMAX)
// end it too and are handled the same way.
constexpr int TERMINATING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                       SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                       SIGSTKFLT, SIGIO,   SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS};
// Ignored while the terminal is taken, so that it ends nothing: a write past the file-size limit
// (ulimit -f) then fails with EFBIG, which the file layer reports as a failed write.
constexpr int IGNORED_SIGNAL = SIGXFSZ;
// The signals the keyboard sends once the terminal is back in line mode.
constexpr int KEYBOARD_SIGNALS[] = {SIGINT, SIGQUIT, SIGTSTP};
// The actions found at take() that were not the default, put back by release(); every other signal goes
// back to its default. A program starts with each action the default or ignored, so these are few.
std::vector<std::pair<int, struct sigaction>> previousActions;
// How long the restore on a signal may wait for a terminal that takes no output (Ctrl-S, a stalled
// link) before it gives up on the bytes: the modes are put back and the signal ends the process.
constexpr int SIGNAL_RESTORE_MS = 500;

// Copies a byte string into a fixed buffer for the signal handlers (the strings are far shorter).
template <std::size_t N> std::size_t storeBytes(std::array<char, N> &buffer, const std::string &bytes) {
    const std::size_t length = std::min(bytes.size(), N);
    std::memcpy(buffer.data(), bytes.data(), length);
    return length;
}

// Makes the terminal's reads return at once instead of waiting for input (async-signal-safe).
void stopBlockingReads() {
    if (tty.fd >= 0) ::fcntl(tty.fd, F_SETFL, tty.fileFlags | O_NONBLOCK);
}

// Wakes a rest on the terminal: a read waiting on it, or a poll on it and the self-pipe. The caller
// has set its news flag first.
void wake() {
    stopBlockingReads();
    if (tty.wakeWrite < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(tty.wakeWrite, &byte, 1);
}

// The restore path: the restore bytes (or `lastBytes`, which leave the terminal as they would, so that
// the end is one write) and the saved modes, once. From a signal handler it never waits without a
// bound: the bytes may wait SIGNAL_RESTORE_MS, the modes are set at once.
void restoreModes(bool fromSignal, std::string_view lastBytes = {}) {
    if (tty.fd < 0 || !tty.isRaw) return;
    const char *bytes = tty.shapeChanged ? tty.restoreShapeBytes.data() : tty.restoreBytes.data();
    std::size_t length = tty.shapeChanged ? tty.restoreShapeLength : tty.restoreLength;
    if (!lastBytes.empty()) {
        bytes = lastBytes.data();
        length = lastBytes.size();
    }
    if (fromSignal) stopBlockingReads(); // the writes too: a terminal that takes no output makes them return
    writeAll(tty.fd, std::string_view(bytes, length), fromSignal ? SIGNAL_RESTORE_MS : -1);
    ::tcsetattr(tty.fd, fromSignal ? TCSANOW : TCSADRAIN, &tty.saved);
    tty.isRaw = 0;
}

// Signals that end the process: give the terminal back, then end as the signal would (the handler is
// installed with SA_RESETHAND, so the re-raised signal takes its default action on return).
void onFatalSignal(int number) {
    const int savedErrno = errno;
    restoreModes(true);
    ::raise(number);
    errno = savedErrno;
}

// Continued after any stop: raw again (the shell may have reset the modes) and a full repaint.
void onContinue(int) {
    const int savedErrno = errno;
    if (tty.wantRaw) enterRaw(true, true);
    newsFlags.continued = 1;
    wake();
    errno = savedErrno;
}

// Ctrl-Z from outside (ISIG is off, so not from the keyboard): give the terminal back, stop, and on
// continuing take it again.
void onStop(int) {
    const int savedErrno = errno;
    restoreModes(true);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &action, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Continued here (or the stop was refused in an orphaned process group).
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    action.sa_handler = onStop;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
    errno = savedErrno;
    onContinue(SIGCONT);
}

void onResize(int) {
    const int savedErrno = errno;
    newsFlags.resized = 1;
    wake();
    errno = savedErrno;
}

// The notice signals are always handled; the others only when the program was not started with them
// ignored (nohup).
bool alwaysHandled(int number) {
    return number == SIGCONT || number == SIGWINCH;
}

// Installs `handler` for `signal` in one call, remembering the previous action; a signal found ignored
// is put back to ignored.
void installHandler(int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(number, &action, &previous);
    if (previous.sa_handler == SIG_DFL) return;
    previousActions.emplace_back(number, previous);
    if (previous.sa_handler == SIG_IGN && !alwaysHandled(number)) ::sigaction(number, &previous, nullptr);
}

// The action to put back for a signal: the one found at take(), or the default.
struct sigaction previousAction(int number) {
    for (const auto &[signal, action] : previousActions)
        if (signal == number) return action;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    return action;
}

bool isKeyboardSignal(int number) {
    return std::find(std::begin(KEYBOARD_SIGNALS), std::end(KEYBOARD_SIGNALS), number) !=
           std::end(KEYBOARD_SIGNALS);
}

// The terminal's reads block (a rest waits in read), and it sends no input signal.
void takeBlockingReads(int fd) {
    tty.fileFlags = ::fcntl(fd, F_GETFL) & ~(O_NONBLOCK | O_ASYNC);
    ::fcntl(fd, F_SETFL, tty.fileFlags);
}

// Every signal the terminal's modes arrange, with its handler (SIG_IGN for the ignored one), for
// installing and for putting the previous actions back.
template <typename Visit> void forEachSignal(Visit visit) {
    for (int s : TERMINATING_SIGNALS)
        visit(s, onFatalSignal, SA_RESETHAND);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        visit(s, onFatalSignal, SA_RESETHAND);
    visit(IGNORED_SIGNAL, SIG_IGN, 0);
    visit(SIGTSTP, onStop, SA_RESTART);
    visit(SIGCONT, onContinue, SA_RESTART);
    visit(SIGWINCH, onResize, SA_RESTART);
}

// Raw mode: bytes one by one, no echo, no signals or flow control from keys, no CR translation, a
// break ignored (Ctrl-Break gives no key), output untouched.
termios rawModes(const termios &saved) {
    termios raw = saved;
    raw.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_iflag |= IGNBRK;
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}
} // namespace

bool take(int fd, const termios &saved, const Bytes &bytes, std::string &error) {
    int wakePipe[2];
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    tty.fd = fd;
    tty.saved = saved;
    tty.raw = rawModes(saved);
    tty.wakeRead = wakePipe[0];
    tty.wakeWrite = wakePipe[1];
    tty.restoreLength = storeBytes(tty.restoreBytes, bytes.restore);
    tty.restoreShapeLength = storeBytes(tty.restoreShapeBytes, bytes.restoreShape);
    tty.rawLength = storeBytes(tty.rawBytes, bytes.enter);
    forEachSignal(installHandler);
    takeBlockingReads(fd);
    tty.wantRaw = 1;
    enterRaw(false, false);
    return true;
}

void release() {
    setWanted(false);
    restore();
    // After the hand-back for good, the keyboard signals stay ignored.
    forEachSignal([](int number, void (*)(int), int) {
        if (!(tty.handedBack && isKeyboardSignal(number))) {
            const struct sigaction previous = previousAction(number);
            ::sigaction(number, &previous, nullptr);
        }
    });
    previousActions.clear();
    ::close(tty.wakeRead);
    ::close(tty.wakeWrite);
    tty.fd = tty.wakeRead = tty.wakeWrite = -1;
}

void restore() {
    restoreModes(false);
}

void enterRaw(bool force, bool writeBytes) {
    if (tty.fd < 0 || (tty.isRaw && !force)) return;
    ::tcsetattr(tty.fd, TCSADRAIN, &tty.raw);
    if (writeBytes) writeAll(tty.fd, std::string_view(tty.rawBytes.data(), tty.rawLength));
    tty.isRaw = 1;
}

void handBack(std::string_view lastBytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int number : KEYBOARD_SIGNALS)
        ::sigaction(number, &ignore, nullptr);
    tty.handedBack = 1;
    setWanted(false);
    restoreModes(false, lastBytes);
}

void setWanted(bool wanted) {
    tty.wantRaw = wanted ? 1 : 0;
}

void noteCursorShapeChanged() {
    tty.shapeChanged = 1;
}

News takeNews() {
    News news;
    if (newsFlags.resized) {
        newsFlags.resized = 0;
        news.resized = true;
    }
    if (newsFlags.continued) {
        newsFlags.continued = 0;
        news.continued = true;
    }
    // After the flags are cleared and before the waiting side looks at them again: a signal from here
    // on both sets its flag and makes the next read return.
    if (news.resized || news.continued) ::fcntl(tty.fd, F_SETFL, tty.fileFlags);
    return news;
}

bool hasNews() {
    return newsFlags.resized != 0 || newsFlags.continued != 0;
}

void blockReads() {
    if (tty.fd >= 0) ::fcntl(tty.fd, F_SETFL, tty.fileFlags);
}

int wakeFd() {
    return tty.wakeRead;
}

void drainWake() {
    char drain[64];
    while (::read(tty.wakeRead, drain, sizeof drain) > 0) {
    }
}
} // namespace TerminalModes
