// The terminal back end over terminfo (no curses windows: the terminal keeps its normal screen, so the
// program's last screen stays visible and the cursor stays where the program left it): opening the
// controlling terminal, resting on it for keys, and sending the painter's updates.
#include "console/TerminalBackend.h"

#include "console/Cp437.h"
#include "console/TerminalCaps.h"
#include "console/TerminalModes.h"
#include "errors/Transfers.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>

namespace {

bool backendOpen = false;

std::int64_t nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Whether the user's locale gives the terminal UTF-8, looked at without keeping it: the rest of the
// program keeps the "C" locale.
bool utf8Locale() {
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

// The bytes around raw mode: keypad mode on; attributes off, cursor shown (in the user's shape, cursor
// style 0) and keypad mode off.
TerminalModes::Bytes modeBytes(const TerminalCaps &caps) {
    const std::string attributesOff = caps.lineDrawingOff + caps.resetAttributes + caps.normalCursor;
    return {caps.keypadOn, attributesOff + caps.keypadOff,
            attributesOff + TerminalCaps::format(caps.cursorStyle, 0) + caps.keypadOff};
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
    return std::make_unique<TerminalBackend>(fd, Painter(std::move(caps), utf8),
                                             KeyDecoder(keyBindings(), utf8));
}

TerminalBackend::TerminalBackend(int fd, Painter painter, KeyDecoder decoder)
    : fd_(fd), painter_(std::move(painter)), decoder_(std::move(decoder)) {
    readSize();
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
    TerminalModes::enterRaw(true);
    readSize();
    painter_.forget();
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

void TerminalBackend::readKeys(std::vector<PcKey> &out, int waitMs) {
    const std::size_t before = out.size();
    if (waitMs != 0 && bellPending_) {
        bellPending_ = false;
        send(painter_.caps().bellSound);
    }
    const std::int64_t deadline = waitMs > 0 ? nowMs() + waitMs : 0;
    for (;;) {
        if (takeSignalNews() && haveModel_ && wanted_) paint();
        int timeout = waitMs == 0  ? 0
                      : waitMs < 0 ? -1
                                   : static_cast<int>(std::max<std::int64_t>(deadline - nowMs(), 0));
        if (decoder_.pending()) {
            const int escape = decoder_.msUntilTimeout(nowMs());
            if (timeout < 0 || escape < timeout) timeout = escape;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminalModes::wakeFd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) > 0) {
            if (fds[1].revents != 0) TerminalModes::drainWake();
            if (fds[0].revents != 0) readInput(out);
        }
        if (decoder_.pending()) decoder_.flushTimeouts(nowMs(), out);
        if (waitMs == 0 || out.size() > before) return;
        if (waitMs > 0 && nowMs() >= deadline) return;
    }
}

// One read of what the terminal has sent; the end of input or an I/O error ends the input.
void TerminalBackend::readInput(std::vector<PcKey> &out) {
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0)
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), nowMs(), out);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        throw InputEnded{};
}

void TerminalBackend::waitAnyKey() {
    if (haveModel_) present(model_);
    ::poll(nullptr, 0, 100);
    ::tcflush(fd_, TCIFLUSH);
    decoder_.reset();
    std::vector<PcKey> keys;
    while (keys.empty())
        readKeys(keys, -1);
}

void TerminalBackend::present(const TextScreen &screen) {
    model_ = screen;
    haveModel_ = true;
    takeSignalNews();
    paint();
}

// Sends the painter's update with a pending bell, in one write.
void TerminalBackend::paint() {
    std::string bytes = painter_.update(model_);
    if (painter_.cursorShapeChanged()) TerminalModes::noteCursorShapeChanged();
    if (bellPending_) {
        bytes += painter_.caps().bellSound;
        bellPending_ = false;
    }
    send(bytes);
}

void TerminalBackend::send(const std::string &bytes) {
    if (!bytes.empty()) TerminalModes::writeAll(fd_, bytes.data(), bytes.size());
}
