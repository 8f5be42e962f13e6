// The terminal back end over terminfo (no curses windows: the terminal keeps its normal screen, so the
// program's last screen stays visible and the cursor stays where the program left it): opening the
// controlling terminal, resting on it for keys, and sending the painter's updates.
#include "terminal/TerminalBackend.h"

#include "errors/Transfers.h"
#include "system/WriteAll.h"
#include "terminal/TerminalCaps.h"
#include "terminal/TerminalModes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool backendOpen = false;

// Whether the user's locale gives the terminal UTF-8, read from the environment the way the C library
// finds the character set: the first of LC_ALL, LC_CTYPE and LANG that is set decides, and it names
// UTF-8 as "UTF-8" or "utf8" in any case. The program itself keeps the "C" locale.
bool utf8Locale() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string locale(value);
        std::transform(locale.begin(), locale.end(), locale.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
    }
    return false;
}

// How long a lone Esc waits for the rest of a key's sequence: ESCDELAY milliseconds when it is set to
// a number, as curses programs have it; else the decoder's default.
int escapeDelay() {
    const char *value = std::getenv("ESCDELAY");
    if (value == nullptr || *value == '\0') return KeyDecoder::ESC_TIMEOUT_MS;
    char *end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (*end != '\0' || ms < 0) return KeyDecoder::ESC_TIMEOUT_MS;
    return static_cast<int>(std::min(ms, 10000L));
}

// The bytes around raw mode: keypad mode on; attributes off, cursor shown (in the user's shape, cursor
// style 0) and keypad mode off.
TerminalModes::Bytes modeBytes(const TerminalCaps &caps) {
    const bool resetEndsLineDrawing = caps.resetAttributes.find(caps.lineDrawingOff) != std::string::npos;
    const std::string attributesOff =
        (resetEndsLineDrawing ? "" : caps.lineDrawingOff) + caps.resetAttributes + caps.normalCursor;
    const std::string userShape = TerminalCaps::format(caps.cursorStyle, 0);
    return {caps.keypadOn, attributesOff + caps.keypadOff, attributesOff + userShape + caps.keypadOff};
}

// The Linux console sets its cursor's size with CSI ? n c (0 its normal underline, 4 the lower half of
// the cell, 8 and above a full block); its description's very visible cursor is the full block. The
// insert mode's cursor is a block over the lower half of the cell: where the description shows the
// console's control, the very visible cursor asks for the lower half instead.
void useHalfBlockCursor(TerminalCaps &caps) {
    static constexpr std::string_view NORMAL_SIZE = "\x1b[?0c", FULL_BLOCK = "\x1b[?8c",
                                      LOWER_HALF = "\x1b[?4c";
    if (!caps.normalCursor.ends_with(NORMAL_SIZE)) return;
    if (const std::size_t at = caps.visibleCursor.find(FULL_BLOCK); at != std::string::npos)
        caps.visibleCursor.replace(at, FULL_BLOCK.size(), LOWER_HALF);
}
} // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string &error) {
    if (backendOpen) {
        error = "the terminal is already in use";
        return nullptr;
    }
    // The controlling terminal itself: standard output may be redirected and gets only the report.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open the controlling terminal: ") + std::strerror(errno);
        return nullptr;
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!loadTerminfoFromEnvironment(fd, error)) {
        ::close(fd);
        return nullptr;
    }
    TerminalCaps caps = readCapabilities();
    useHalfBlockCursor(caps);
    if (caps.moveTo.empty()) {
        error = "the terminal cannot position its cursor";
        ::close(fd);
        return nullptr;
    }
    if (!TerminalModes::take(fd, saved, modeBytes(caps), error)) {
        ::close(fd);
        return nullptr;
    }
    const bool utf8 = utf8Locale();
    backendOpen = true;
    return std::make_unique<TerminalBackend>(fd, std::move(caps), utf8, escapeDelay());
}

TerminalBackend::TerminalBackend(int fd, TerminalCaps &&caps, bool utf8, int escapeTimeoutMs)
    : fd_(fd), painter_(std::move(caps), utf8), utf8_(utf8), escapeTimeoutMs_(escapeTimeoutMs),
      decoder_({}, utf8, escapeTimeoutMs) {
    readSize();
}

// The decoder with the description's keys, made once, before the first bytes are decoded: reading the
// key table waits until the first frame is out.
void TerminalBackend::takeKeyTable() {
    if (keyTableTaken_) return;
    decoder_ = KeyDecoder(keyBindings(), utf8_, escapeTimeoutMs_);
    keyTableTaken_ = true;
}

TerminalBackend::~TerminalBackend() {
    TerminalModes::release();
    ::close(fd_);
    backendOpen = false;
}

void TerminalBackend::restore() {
    wanted_ = false;
    TerminalModes::setWanted(false);
    TerminalModes::restore();
}

void TerminalBackend::resume() {
    wanted_ = true;
    TerminalModes::setWanted(true);
    TerminalModes::enterRaw(true, false);
    keypadOwed_ = true;
    readSize();
    painter_.forget();
}

// The bytes of the last screen before the terminal goes to another program or back for good: a cleared
// screen as a clear in the terminal's own default colours, the cursor at the model's cursor. With
// `endLine`, a cursor that stands inside a row ends that row, so that what the shell writes next starts
// on a row of its own (the screen stays as it is).
std::string TerminalBackend::lastScreenBytes(const TextScreen *lastScreen, bool endLine) {
    if (lastScreen == nullptr || !wanted_) return "";
    model_ = *lastScreen;
    haveModel_ = true;
    takeSignalNews();
    std::string bytes = painter_.handBack(model_);
    if (painter_.cursorShapeChanged()) TerminalModes::noteCursorShapeChanged();
    // A terminal too small shows the notice, not the model: the notice goes, cleared in the terminal's
    // own colours with the cursor at the top left, as a cleared screen is handed back.
    if (painter_.tooSmall()) {
        bytes += painter_.caps().resetAttributes + painter_.caps().clearAll;
        painter_.forget();
    }
    if (endLine && !painter_.tooSmall() && (model_.cursorColumn() != 1 || model_.pendingWrap())) {
        bytes += "\r\n";
        painter_.forget();
    }
    return bytes;
}

// The last screen and the restore go out in one write: the painter's last bytes leave the terminal as
// the restore bytes would, but for the keypad mode.
void TerminalBackend::handBack(const TextScreen *lastScreen) {
    std::string bytes = lastScreenBytes(lastScreen, true);
    if (!bytes.empty()) bytes += painter_.caps().keypadOff;
    wanted_ = false;
    TerminalModes::handBack(bytes);
}

// Keys the program has read and not acted on, and those still on their way, are dropped here: keys
// typed in the same moment as Enter are not passed on to the other program.
void TerminalBackend::handOver(const TextScreen *lastScreen) {
    send(lastScreenBytes(lastScreen, false));
    restore();
    ::tcflush(fd_, TCIFLUSH);
    decoder_.reset();
}

void TerminalBackend::bell() {
    bellPending_ = true;
}

// The terminal's size now; when it cannot be read, the last one known stays.
void TerminalBackend::readSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        painter_.setSize(size.ws_row, size.ws_col);
}

// Takes what the signal handlers noted: a resize or a continue means a full repaint. True if so.
bool TerminalBackend::takeSignalNews() {
    const TerminalModes::News news = TerminalModes::takeNews();
    if (news.resized) readSize();
    if (news.resized || news.continued) painter_.forget();
    return news.resized || news.continued;
}

// A poll without a wait has work only for a handler's news or a partial sequence whose time may be up:
// the console polls at every step of its work, so that check comes first.
void TerminalBackend::readKeys(std::vector<PcKey> &out, int waitMs) {
    earlyKeysGiven_ = !earlyKeys_.empty();
    if (earlyKeysGiven_) {
        out.insert(out.end(), earlyKeys_.begin(), earlyKeys_.end());
        earlyKeys_.clear();
        mayHaveKeys_ = true; // the rest, typed later, comes with the next look
        return;
    }
    if (waitMs != 0 || TerminalModes::hasNews() || decoder_.pending()) gatherKeys(out, waitMs);
    // Until the next rest, keys can come without a read only from a sequence begun and not ended (its
    // Esc waiting out); a handler's news is taken by the next paint or rest.
    mayHaveKeys_ = decoder_.pending();
}

bool TerminalBackend::showsScreen() const {
    return !painter_.tooSmall();
}

// The keys that have arrived, resting as readKeys says. A rest without a timeout blocks in one read on
// the terminal, which a handler's news makes return (see TerminalModes). Only while a lone Esc waits
// for the rest of a sequence, or the caller gave a timeout, does a rest poll the terminal and the
// self-pipe through which the handlers wake it. Without a wait nothing is asked of the terminal: keys
// typed meanwhile are read, in the order typed, by the next rest.
void TerminalBackend::gatherKeys(std::vector<PcKey> &out, int waitMs) {
    const std::size_t before = out.size();
    if (waitMs != 0 && bellPending_) {
        bellPending_ = false;
        send(painter_.caps().bellSound);
    }
    const std::int64_t deadline = waitMs > 0 ? monotonicMs() + waitMs : 0;
    for (;;) {
        if (TerminalModes::hasNews() && takeSignalNews() && haveModel_ && wanted_) paint();
        if (decoder_.pending()) decoder_.flushTimeouts(monotonicMs(), out);
        if (waitMs == 0 || out.size() > before) return;
        const std::int64_t now = monotonicMs();
        if (waitMs > 0 && now >= deadline) return;
        int timeout = waitMs < 0 ? -1 : static_cast<int>(deadline - now);
        if (decoder_.pending()) {
            const int escape = decoder_.msUntilTimeout(now);
            if (timeout < 0 || escape < timeout) timeout = escape;
        }
        if (timeout < 0) {
            // The news was taken above, so the reads block now unless a handler has noted more since
            // (taking that news makes them block again).
            if (!TerminalModes::hasNews() && !readInput(out) && !TerminalModes::hasNews())
                TerminalModes::blockReads();
            continue;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminalModes::wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) > 0) {
            if (fds[1].revents != 0) TerminalModes::drainWake();
            // Input, or a hang-up that the read reports as the end.
            if (fds[0].revents != 0) readInput(out);
        }
    }
}

// One read of what the terminal has sent; false when it returned with nothing (a handler's signal).
// The end of input or a read error ends the input.
bool TerminalBackend::readInput(std::vector<PcKey> &out) {
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
        takeKeyTable();
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), monotonicMs(), out);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    throw InputEnded{};
}

void TerminalBackend::waitAnyKey() {
    if (haveModel_) present(model_);
    ::poll(nullptr, 0, 100);
    ::tcflush(fd_, TCIFLUSH);
    decoder_.reset();
    std::vector<PcKey> keys;
    while (keys.empty())
        gatherKeys(keys, -1);
}

// The keys waiting when the first frame has just gone out were typed before the user could see it:
// they are read now and given apart from those typed later.
void TerminalBackend::takeKeysTypedAhead() {
    firstFrameSent_ = true;
    int unread = 0;
    try {
        while (::ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0)
            if (!readInput(earlyKeys_)) break;
    } catch (const InputEnded &) {
        // The end is met again by the next rest.
    }
}

void TerminalBackend::present(const TextScreen &screen) {
    model_ = screen;
    haveModel_ = true;
    takeSignalNews();
    paint();
    if (!firstFrameSent_) takeKeysTypedAhead();
}

// Sends the painter's update with a pending bell (and, first after taking the terminal, keypad mode),
// in one write.
void TerminalBackend::paint() {
    const std::string &update = painter_.update(model_);
    if (painter_.cursorShapeChanged()) TerminalModes::noteCursorShapeChanged();
    if (!keypadOwed_ && !bellPending_) {
        send(update);
        return;
    }
    std::string bytes = keypadOwed_ ? painter_.caps().keypadOn : "";
    bytes += update;
    if (bellPending_) bytes += painter_.caps().bellSound;
    keypadOwed_ = bellPending_ = false;
    send(bytes);
}

void TerminalBackend::send(const std::string &bytes) {
    if (!bytes.empty()) writeAll(fd_, bytes);
}
