// Terminal modes and signals: raw mode, the restore path, the handlers of the termination, crash, stop,
// continue and resize signals, and the self-pipe through which a handler wakes a resting wait.
#include "terminal/TerminalModes.h"

#include "system/WriteAll.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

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
    int wakeRead = -1; // self-pipe: a signal handler writes, the resting poll wakes
    int wakeWrite = -1;
    volatile sig_atomic_t isRaw = 0;        // the terminal is in raw mode now
    volatile sig_atomic_t wantRaw = 0;      // the program has the terminal (not handed back)
    volatile sig_atomic_t shapeChanged = 0; // the cursor shape was set
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
    volatile sig_atomic_t inputNoticed = 0; // input has arrived since the last look
    volatile sig_atomic_t handedBack = 0;   // given back for good: the keyboard signals are ignored
};
TtyState tty;

constexpr int TERMINATING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The signals the keyboard sends once the terminal is back in line mode.
constexpr int KEYBOARD_SIGNALS[] = {SIGINT, SIGQUIT, SIGTSTP};
// The actions found at take(), by slot of forEachSignal (4 terminating, 5 crash, 4 notice signals).
std::array<struct sigaction, 13> previousActions{};

// Copies a byte string into a fixed buffer for the signal handlers (the strings are far shorter).
template <std::size_t N> std::size_t storeBytes(std::array<char, N> &buffer, const std::string &bytes) {
    const std::size_t length = std::min(bytes.size(), N);
    std::memcpy(buffer.data(), bytes.data(), length);
    return length;
}

// Wakes a poll resting on the terminal.
void wake() {
    if (tty.wakeWrite < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(tty.wakeWrite, &byte, 1);
}

// Termination and crash signals: give the terminal back, then end as the signal would (the handler
// is installed with SA_RESETHAND, so the re-raised signal takes its default action on return).
void onFatalSignal(int number) {
    restore();
    ::raise(number);
}

// Continued after any stop: raw again (the shell may have reset the modes) and a full repaint.
void onContinue(int) {
    const int savedErrno = errno;
    if (tty.wantRaw) enterRaw(true, true);
    tty.continued = 1;
    wake();
    errno = savedErrno;
}

// Ctrl-Z from outside (ISIG is off, so not from the keyboard): give the terminal back, stop, and on
// continuing take it again.
void onStop(int) {
    const int savedErrno = errno;
    restore();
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
    tty.resized = 1;
    wake();
    errno = savedErrno;
}

// Input has arrived on the terminal (O_ASYNC): the next step boundary reads it.
void onInput(int) {
    tty.inputNoticed = 1;
}

// The notice signals are always handled; the others only when the program was not started with them
// ignored (nohup).
bool alwaysHandled(int number) {
    return number == SIGCONT || number == SIGWINCH || number == SIGIO;
}

// Installs `handler` for `signal` in one call, remembering the previous action in slot `slot`; a
// signal found ignored is put back to ignored.
void installHandler(std::size_t slot, int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, &previousActions[slot]);
    if (previousActions[slot].sa_handler == SIG_IGN && !alwaysHandled(number))
        ::sigaction(number, &previousActions[slot], nullptr);
}

bool isKeyboardSignal(int number) {
    return std::find(std::begin(KEYBOARD_SIGNALS), std::end(KEYBOARD_SIGNALS), number) !=
           std::end(KEYBOARD_SIGNALS);
}

// The terminal tells of arriving input with SIGIO to this process alone, and never blocks a read.
void askForInputNotices(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_ASYNC | O_NONBLOCK);
    ::fcntl(fd, F_SETOWN, ::getpid()); // after O_ASYNC, which gives a terminal's notices to its group
}

// All handled signals in one order, for installing and for putting the previous actions back.
template <typename Visit> void forEachSignal(Visit visit) {
    std::size_t slot = 0;
    for (int s : TERMINATING_SIGNALS)
        visit(slot++, s, onFatalSignal, SA_RESETHAND);
    for (int s : CRASH_SIGNALS)
        visit(slot++, s, onFatalSignal, SA_RESETHAND);
    visit(slot++, SIGTSTP, onStop, SA_RESTART);
    visit(slot++, SIGCONT, onContinue, SA_RESTART);
    visit(slot++, SIGWINCH, onResize, SA_RESTART);
    visit(slot++, SIGIO, onInput, SA_RESTART);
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

void writeAll(int fd, const char *data, std::size_t length) {
    ::writeAll(fd, std::string_view(data, length));
}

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
    askForInputNotices(fd);
    tty.wantRaw = 1;
    enterRaw(false, false);
    return true;
}

void release() {
    setWanted(false);
    restore();
    // Input notices may still come until the terminal is closed: they stay ignored. After the hand-back
    // for good, so do the keyboard signals.
    forEachSignal([](std::size_t slot, int number, void (*)(int), int) {
        if (number == SIGIO) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(number, &ignore, nullptr);
        } else if (!(tty.handedBack && isKeyboardSignal(number))) {
            ::sigaction(number, &previousActions[slot], nullptr);
        }
    });
    ::close(tty.wakeRead);
    ::close(tty.wakeWrite);
    tty.fd = tty.wakeRead = tty.wakeWrite = -1;
}

namespace {
// The restore with these bytes: written, then the saved modes, once.
void restoreWith(const char *bytes, std::size_t length) {
    if (tty.fd < 0 || !tty.isRaw) return;
    writeAll(tty.fd, bytes, length);
    ::tcsetattr(tty.fd, TCSADRAIN, &tty.saved);
    tty.isRaw = 0;
}
} // namespace

void restore() {
    if (tty.shapeChanged)
        restoreWith(tty.restoreShapeBytes.data(), tty.restoreShapeLength);
    else
        restoreWith(tty.restoreBytes.data(), tty.restoreLength);
}

void enterRaw(bool force, bool writeBytes) {
    if (tty.fd < 0 || (tty.isRaw && !force)) return;
    ::tcsetattr(tty.fd, TCSADRAIN, &tty.raw);
    if (writeBytes) writeAll(tty.fd, tty.rawBytes.data(), tty.rawLength);
    tty.isRaw = 1;
}

void handBack(std::string_view lastBytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int number : KEYBOARD_SIGNALS)
        ::sigaction(number, &ignore, nullptr);
    tty.handedBack = 1;
    setWanted(false);
    if (lastBytes.empty())
        restore();
    else
        restoreWith(lastBytes.data(), lastBytes.size());
}

bool takeInputNotice() {
    if (!tty.inputNoticed) return false;
    tty.inputNoticed = 0;
    return true;
}

bool hasNews() {
    return tty.resized || tty.continued;
}

void setWanted(bool wanted) {
    tty.wantRaw = wanted ? 1 : 0;
}

void noteCursorShapeChanged() {
    tty.shapeChanged = 1;
}

News takeNews() {
    News news;
    if (tty.resized) {
        tty.resized = 0;
        news.resized = true;
    }
    if (tty.continued) {
        tty.continued = 0;
        news.continued = true;
    }
    return news;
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
