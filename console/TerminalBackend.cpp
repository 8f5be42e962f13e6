// The terminal back end over terminfo (no curses windows: the terminal keeps its normal screen, so the
// program's last screen stays visible and the cursor stays where the program left it). Raw mode,
// keypad mode and the one restore path; the signal handlers; the key table from terminfo; the update
// of changed cells in one write.
#include "console/TerminalBackend.h"

#include "console/Cp437.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <term.h>
// term.h names every capability as a macro; these clash with this file's own names.
#undef bell
#undef lines
#undef columns
#undef tab

namespace {

// The terminal as the signal handlers need it: set up once by open(), the program-wide terminal state.
// Handlers can reach nothing else, so the restore and raw-mode byte strings are made in advance.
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
};
TtyState tty;

constexpr int TERMINATING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The actions found at open, by slot of forEachSignal (4 terminating, 5 crash, 3 notice signals).
std::array<struct sigaction, 12> previousActions{};

// PC colour (0-7) -> ANSI colour number.
constexpr std::array<int, 8> PC_TO_ANSI = {0, 4, 2, 6, 1, 5, 3, 7};

// Writes all of `length` bytes, async-signal-safe; gives up on an error other than an interruption.
void writeAll(int fd, const char *data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// The one restore path: attributes off, cursor shown, keypad mode off, the saved modes back. It
// neither clears nor moves the cursor. Safe to call twice and from a signal handler.
void restoreTerminal() {
    if (tty.fd < 0 || !tty.isRaw) return;
    if (tty.shapeChanged)
        writeAll(tty.fd, tty.restoreShapeBytes.data(), tty.restoreShapeLength);
    else
        writeAll(tty.fd, tty.restoreBytes.data(), tty.restoreLength);
    ::tcsetattr(tty.fd, TCSADRAIN, &tty.saved);
    tty.isRaw = 0;
}

// Raw mode and keypad mode; `force` applies them even when already on (someone may have reset them
// while the program was stopped). Async-signal-safe.
void enterRawTerminal(bool force) {
    if (tty.fd < 0 || (tty.isRaw && !force)) return;
    ::tcsetattr(tty.fd, TCSADRAIN, &tty.raw);
    writeAll(tty.fd, tty.rawBytes.data(), tty.rawLength);
    tty.isRaw = 1;
}

// Wakes a poll resting in readKeys.
void wake() {
    if (tty.wakeWrite < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(tty.wakeWrite, &byte, 1);
}

// Termination and crash signals: give the terminal back, then end as the signal would (the handler
// is installed with SA_RESETHAND, so the re-raised signal takes its default action on return).
void onFatalSignal(int number) {
    restoreTerminal();
    ::raise(number);
}

// Continued after any stop: raw again (the shell may have reset the modes) and a full repaint.
void onContinue(int) {
    const int savedErrno = errno;
    if (tty.wantRaw) enterRawTerminal(true);
    tty.continued = 1;
    wake();
    errno = savedErrno;
}

// Ctrl-Z from outside (ISIG is off, so not from the keyboard): give the terminal back, stop, and on
// continuing take it again.
void onStop(int) {
    const int savedErrno = errno;
    restoreTerminal();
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

// Installs `handler` for `signal`, remembering the previous action in slot `slot`. A terminating
// signal the program was started with ignored (nohup) stays ignored.
void installHandler(std::size_t slot, int number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, nullptr, &previousActions[slot]);
    if (previousActions[slot].sa_handler == SIG_IGN && number != SIGCONT && number != SIGWINCH) return;
    ::sigaction(number, &action, nullptr);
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
}

void installSignalHandlers() {
    forEachSignal(installHandler);
}

void removeSignalHandlers() {
    forEachSignal([](std::size_t slot, int number, void (*)(int), int) {
        ::sigaction(number, &previousActions[slot], nullptr);
    });
}

// The terminal has hung up (end of input or an I/O error): end as a hang-up signal would.
[[noreturn]] void hangUp() {
    restoreTerminal();
    ::signal(SIGHUP, SIG_DFL);
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::sigprocmask(SIG_UNBLOCK, &hup, nullptr);
    ::raise(SIGHUP);
    ::_exit(128 + SIGHUP);
}

std::int64_t nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Copies a byte string into a fixed buffer for the signal handlers (the strings are far shorter).
template <std::size_t N> std::size_t storeBytes(std::array<char, N> &buffer, const std::string &bytes) {
    const std::size_t length = std::min(bytes.size(), N);
    std::memcpy(buffer.data(), bytes.data(), length);
    return length;
}

// Appends a capability's bytes without its padding delays ("$<5>", "$<2*/>"): terminals that are not
// real serial lines need none, and tiparm leaves them in.
void appendUnpadded(std::string &out, const char *capability) {
    for (const char *p = capability; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char *end = p + 2;
            while (*end != '\0' && std::strchr("0123456789.*/", *end) != nullptr)
                ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
}

std::string unpadded(const char *capability) {
    std::string bytes;
    appendUnpadded(bytes, capability);
    return bytes;
}

// Terminfo look-ups: a string capability ("" when absent), a flag, a number (0 when absent).
std::string stringCapability(const std::string &name) {
    const char *value = ::tigetstr(name.c_str());
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) return {};
    return unpadded(value);
}
bool flagCapability(const char *name) {
    return ::tigetflag(name) > 0;
}
int numberCapability(const char *name) {
    return std::max(::tigetnum(name), 0);
}

// A parameterised capability filled in with one parameter.
std::string withParameter(const std::string &capability, int parameter) {
    if (capability.empty()) return {};
    const char *value = ::tiparm(capability.c_str(), parameter);
    return value != nullptr ? unpadded(value) : "";
}

// Loads the terminal's description; an unset or unknown TERM falls back to "xterm", whose plain
// sequences (8 colours, bold for bright, VT100 line drawing) nearly every terminal understands.
bool setUpTerminfo(int fd, std::string &error) {
    int status = 0;
    const char *name = std::getenv("TERM");
    if (name != nullptr && *name != '\0' && ::setupterm(name, fd, &status) == 0) return true;
    if (::setupterm("xterm", fd, &status) == 0) return true;
    error = "no terminal description found (TERM unset or unknown, and no \"xterm\" entry)";
    return false;
}

TerminalBackend::Capabilities readCapabilities() {
    TerminalBackend::Capabilities caps;
    caps.moveTo = stringCapability("cup");
    caps.clearAll = stringCapability("clear");
    if (caps.clearAll.empty()) caps.clearAll = withParameter(caps.moveTo, 0) + stringCapability("ed");
    caps.resetAttributes = stringCapability("sgr0");
    caps.bold = stringCapability("bold");
    caps.reverse = stringCapability("rev");
    caps.blink = stringCapability("blink");
    caps.sixteenColours = numberCapability("colors") >= 16;
    const std::string setForeground = stringCapability("setaf");
    const std::string setBackground = stringCapability("setab");
    if (!setForeground.empty() && !setBackground.empty()) {
        for (int pc = 0; pc < 16; ++pc) {
            const int ansi = PC_TO_ANSI[pc & 7] + (caps.sixteenColours && pc >= 8 ? 8 : 0);
            caps.foreground[pc] = withParameter(setForeground, ansi);
        }
        for (int pc = 0; pc < 8; ++pc)
            caps.background[pc] = withParameter(setBackground, PC_TO_ANSI[pc]);
        caps.colours = true;
    }
    caps.hideCursor = stringCapability("civis");
    caps.normalCursor = stringCapability("cnorm");
    caps.visibleCursor = stringCapability("cvvis");
    caps.cursorStyle = stringCapability("Ss");
    caps.lineDrawingOn = stringCapability("smacs");
    caps.lineDrawingOff = stringCapability("rmacs");
    const std::string pairs = stringCapability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) < 128)
            caps.lineDrawing[static_cast<unsigned char>(pairs[i])] = pairs[i + 1];
    caps.bellSound = stringCapability("bel");
    caps.marginsOff = stringCapability("rmam");
    caps.marginsOn = stringCapability("smam");
    caps.insertOn = stringCapability("smir");
    caps.insertOff = stringCapability("rmir");
    caps.insertCharacter = stringCapability("ich1");
    caps.autoMargins = flagCapability("am");
    caps.holdsLastColumn = flagCapability("xenl");
    return caps;
}

// The key table from terminfo: the plain keys, and the modified ones where the description has them.
std::vector<KeyDecoder::Binding> keyBindings() {
    using Key = KeyDecoder::EditingKey;
    std::vector<KeyDecoder::Binding> table;
    auto add = [&table](const std::string &capability, PcKey key) {
        if (std::string sequence = stringCapability(capability); !sequence.empty())
            table.push_back({std::move(sequence), key});
    };
    // Editing keys by their standard names and the base of their modified (extended) names.
    struct Editing {
        const char *plain;
        const char *modifiedBase;
        Key key;
    };
    static constexpr Editing EDITING[] = {{"kcuu1", "kUP", Key::Up},     {"kcud1", "kDN", Key::Down},
                                          {"kcuf1", "kRIT", Key::Right}, {"kcub1", "kLFT", Key::Left},
                                          {"khome", "kHOM", Key::Home},  {"kend", "kEND", Key::End},
                                          {"kpp", "kPRV", Key::PageUp},  {"knp", "kNXT", Key::PageDown},
                                          {"kich1", "kIC", Key::Insert}, {"kdch1", "kDC", Key::Delete}};
    for (const Editing &e : EDITING)
        add(e.plain, KeyDecoder::editingKey(e.key, 0));
    for (int n = 1; n <= 12; ++n)
        add("kf" + std::to_string(n), KeyDecoder::functionKey(n, 0));
    add("kcbt", PcKey{0, Scan::SHIFT_TAB});
    add("kent", PcKey{13, 0});
    // kLFT is Shift+Left; kLFT3 to kLFT7 carry the modifier parameter (3 Alt, 5 Ctrl, ...).
    for (const Editing &e : EDITING) {
        add(e.modifiedBase, KeyDecoder::editingKey(e.key, KeyDecoder::SHIFT));
        for (int parameter = 3; parameter <= 7; ++parameter)
            add(e.modifiedBase + std::to_string(parameter),
                KeyDecoder::editingKey(e.key, static_cast<unsigned>(parameter - 1)));
    }
    // Descriptions with 60 function keys number the modified ones in blocks of 12: Shift (kf13-24),
    // Ctrl (kf25-36), Ctrl+Shift (kf37-48), Alt (kf49-60). Others (the Linux console) mean real F13-F20.
    if (!stringCapability("kf49").empty()) {
        static constexpr unsigned BLOCKS[] = {KeyDecoder::SHIFT, KeyDecoder::CTRL,
                                              KeyDecoder::CTRL | KeyDecoder::SHIFT, KeyDecoder::ALT};
        for (std::size_t block = 0; block < 4; ++block)
            for (int n = 1; n <= 12; ++n)
                add("kf" + std::to_string(12 * (block + 1) + n), KeyDecoder::functionKey(n, BLOCKS[block]));
    }
    return table;
}

// What the locale says about the terminal's characters: UTF-8 or not, and which glyphs take one cell.
struct LocaleFacts {
    bool utf8 = false;
    std::array<bool, 256> singleWidth{};
};

// Looks at the user's locale without keeping it: the rest of the program keeps the "C" locale.
LocaleFacts readLocale() {
    LocaleFacts facts;
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        facts.utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
        for (int code = 0; code < 256; ++code)
            facts.singleWidth[code] =
                ::wcwidth(static_cast<wchar_t>(Cp437::toUnicode(static_cast<std::uint8_t>(code)))) == 1;
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    return facts;
}
} // namespace

struct TerminalBackend::Setup {
    int fd;
    Capabilities caps;
    LocaleFacts locale;
    std::vector<KeyDecoder::Binding> keys;
};

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string &error) {
    if (tty.fd >= 0) {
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
    if (!setUpTerminfo(fd, error)) {
        ::close(fd);
        return nullptr;
    }
    Capabilities caps = readCapabilities();
    if (caps.moveTo.empty()) {
        error = "the terminal cannot position its cursor";
        ::close(fd);
        return nullptr;
    }
    int wakePipe[2];
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    tty.fd = fd;
    tty.saved = saved;
    tty.wakeRead = wakePipe[0];
    tty.wakeWrite = wakePipe[1];
    return std::make_unique<TerminalBackend>(Setup{fd, std::move(caps), readLocale(), keyBindings()});
}

TerminalBackend::TerminalBackend(Setup setup)
    : fd_(setup.fd), caps_(std::move(setup.caps)), decoder_(std::move(setup.keys), setup.locale.utf8) {
    // Raw mode: bytes one by one, no echo, no signals or flow control from keys, no CR translation,
    // a break ignored (Ctrl-Break gives no key), output untouched.
    termios raw = tty.saved;
    raw.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_iflag |= IGNBRK;
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tty.raw = raw;

    const std::string keypadOn = stringCapability("smkx");
    const std::string keypadOff = stringCapability("rmkx");
    const std::string attributesOff = caps_.lineDrawingOff + caps_.resetAttributes + caps_.normalCursor;
    tty.restoreLength = storeBytes(tty.restoreBytes, attributesOff + keypadOff);
    // Cursor style 0 is the shape the user's terminal is set to.
    tty.restoreShapeLength =
        storeBytes(tty.restoreShapeBytes, attributesOff + withParameter(caps_.cursorStyle, 0) + keypadOff);
    tty.rawLength = storeBytes(tty.rawBytes, keypadOn + stringCapability("enacs"));

    // Glyphs: UTF-8 where the locale has it and the glyph takes one cell; else the line-drawing set
    // for box and line characters; else a close ASCII character.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const char vt100 = Cp437::lineDrawing(c);
        const char terminals = vt100 != 0 ? caps_.lineDrawing[static_cast<unsigned char>(vt100)] : 0;
        if (code == 0)
            glyphs_[code] = {" ", false};
        else if (code >= 32 && code < 127)
            glyphs_[code] = {std::string(1, static_cast<char>(code)), false};
        else if (setup.locale.utf8 && setup.locale.singleWidth[code])
            glyphs_[code] = {Cp437::toUtf8(c), false};
        else if (terminals != 0 && !caps_.lineDrawingOn.empty() && !caps_.lineDrawingOff.empty())
            glyphs_[code] = {std::string(1, terminals), true};
        else
            glyphs_[code] = {std::string(1, Cp437::asciiFallback(c)), false};
    }

    // The bottom-right cell must not scroll a terminal with automatic margins: a terminal that holds
    // the cursor in the last column (xenl) needs nothing; else margins are switched off for the one
    // character; else it goes in at column 79 and is pushed right by inserting the column 79 one.
    if (!caps_.autoMargins || caps_.holdsLastColumn)
        lastCellMethod_ = LastCellMethod::Plain;
    else if (!caps_.marginsOff.empty() && !caps_.marginsOn.empty())
        lastCellMethod_ = LastCellMethod::MarginsOff;
    else if ((!caps_.insertOn.empty() && !caps_.insertOff.empty()) || !caps_.insertCharacter.empty())
        lastCellMethod_ = LastCellMethod::InsertCharacter;
    else
        lastCellMethod_ = LastCellMethod::Skip;

    out_.reserve(32 * 1024);
    readSize();
    installSignalHandlers();
    tty.wantRaw = 1;
    enterRawTerminal(false);
}

TerminalBackend::~TerminalBackend() {
    restore();
    removeSignalHandlers();
    ::close(tty.wakeRead);
    ::close(tty.wakeWrite);
    ::close(fd_);
    tty.fd = tty.wakeRead = tty.wakeWrite = -1;
}

void TerminalBackend::restore() {
    tty.wantRaw = 0;
    restoreTerminal();
}

void TerminalBackend::resume() {
    tty.wantRaw = 1;
    enterRawTerminal(true);
    readSize();
    shownValid_ = false;
    noticeShown_ = false;
}

void TerminalBackend::bell() {
    bellPending_ = true;
}

// The terminal's size now; when it cannot be read, the last one known stays.
void TerminalBackend::readSize() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    }
}

// Takes what the signal handlers noted: a resize or a continue means a full repaint. True if so.
bool TerminalBackend::takeSignalNews() {
    bool repaint = false;
    if (tty.resized) {
        tty.resized = 0;
        readSize();
        repaint = true;
    }
    if (tty.continued) {
        tty.continued = 0;
        repaint = true;
    }
    if (repaint) {
        shownValid_ = false;
        noticeShown_ = false;
    }
    return repaint;
}

void TerminalBackend::readKeys(std::vector<PcKey> &out, int waitMs) {
    const std::size_t before = out.size();
    if (waitMs != 0 && bellPending_) {
        out_ = caps_.bellSound;
        bellPending_ = false;
        send();
    }
    const std::int64_t deadline = waitMs > 0 ? nowMs() + waitMs : 0;
    for (;;) {
        if (takeSignalNews() && haveModel_ && tty.wantRaw) paint();
        int timeout = waitMs == 0  ? 0
                      : waitMs < 0 ? -1
                                   : static_cast<int>(std::max<std::int64_t>(deadline - nowMs(), 0));
        if (decoder_.pending()) {
            const int escape = decoder_.msUntilTimeout(nowMs());
            if (timeout < 0 || escape < timeout) timeout = escape;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {tty.wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, timeout) > 0) {
            if (fds[1].revents != 0) {
                char drain[64];
                while (::read(tty.wakeRead, drain, sizeof drain) > 0) {
                }
            }
            if (fds[0].revents != 0) readInput(out);
        }
        if (decoder_.pending()) decoder_.flushTimeouts(nowMs(), out);
        if (waitMs == 0 || out.size() > before) return;
        if (waitMs > 0 && nowMs() >= deadline) return;
    }
}

// One read of what the terminal has sent; the end of input or an I/O error is a hang-up.
void TerminalBackend::readInput(std::vector<PcKey> &out) {
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0)
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), nowMs(), out);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        hangUp();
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

// Builds the whole update (cells, cursor, bell) and sends it in one write.
void TerminalBackend::paint() {
    out_.clear();
    if (rows_ < TextScreen::ROWS || columns_ < TextScreen::COLUMNS) {
        if (!noticeShown_) paintNotice();
    } else {
        if (!shownValid_ || noticeShown_) startFullRepaint();
        paintCells();
        placeCursor();
    }
    if (bellPending_) {
        out_ += caps_.bellSound;
        bellPending_ = false;
    }
    send();
}

// Nothing of what the terminal shows is known any more.
void TerminalBackend::forgetTerminalState() {
    pen_ = Pen{};
    lineDrawingOn_ = true; // not known: the next plain glyph switches the set off
    cursorRow_ = cursorColumn_ = 0;
    cursorVisible_ = cursorShape_ = -1;
}

// The terminal cleared in the border colour (where the terminal fills cleared cells with the current
// background) with every cell to be sent.
void TerminalBackend::startFullRepaint() {
    forgetTerminalState();
    setPen(Cell{32, 7, static_cast<std::uint8_t>(model_.border())});
    out_ += caps_.clearAll;
    shownValid_ = false;
    noticeShown_ = false;
}

// On a terminal too small for the model: a notice in place of the screen, wrapped to its width.
void TerminalBackend::paintNotice() {
    static constexpr std::string_view NOTICE = "phonesel needs a terminal of at least 80 columns and 25 rows";
    forgetTerminalState();
    setPen(Cell{32, 7, 0});
    out_ += caps_.clearAll;
    for (int row = 1; (row - 1) * columns_ < static_cast<int>(NOTICE.size()) && row <= rows_; ++row) {
        moveTo(row, 1);
        out_ +=
            NOTICE.substr(static_cast<std::size_t>((row - 1) * columns_), static_cast<std::size_t>(columns_));
        cursorRow_ = 0;
    }
    out_ += caps_.hideCursor;
    cursorVisible_ = 0;
    noticeShown_ = true;
    shownValid_ = false;
}

// Sends the cells that differ from what the terminal shows; short runs of equal cells between
// changed ones are sent again rather than jumped over.
void TerminalBackend::paintCells() {
    constexpr int SHORT_GAP = 3;
    for (int row = 1; row <= TextScreen::ROWS; ++row) {
        for (int column = 1; column <= TextScreen::COLUMNS; ++column) {
            if (shownValid_ &&
                shown_[(row - 1) * TextScreen::COLUMNS + column - 1] == model_.cell(row, column))
                continue;
            if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column &&
                column - cursorColumn_ <= SHORT_GAP)
                for (int between = cursorColumn_; between < column; ++between)
                    paintCell(row, between);
            paintCell(row, column);
        }
    }
    shownValid_ = true;
}

void TerminalBackend::paintCell(int row, int column) {
    if (row == rows_ && column == columns_ && lastCellMethod_ != LastCellMethod::Plain) {
        paintLastCell();
        return;
    }
    const Cell &cell = model_.cell(row, column);
    moveTo(row, column);
    setPen(cell);
    putGlyph(cell.code);
    shown_[(row - 1) * TextScreen::COLUMNS + column - 1] = cell;
    if (column >= columns_)
        cursorRow_ = 0; // at the right margin the terminal's cursor position is its own affair
    else
        cursorColumn_ = column + 1;
}

// The terminal's bottom-right cell on a terminal with automatic margins that would scroll there.
void TerminalBackend::paintLastCell() {
    const int row = TextScreen::ROWS, column = TextScreen::COLUMNS;
    const Cell &last = model_.cell(row, column);
    const Cell &before = model_.cell(row, column - 1);
    if (lastCellMethod_ == LastCellMethod::MarginsOff) {
        moveTo(row, column);
        out_ += caps_.marginsOff;
        setPen(last);
        putGlyph(last.code);
        out_ += caps_.marginsOn;
    } else if (lastCellMethod_ == LastCellMethod::InsertCharacter) {
        moveTo(row, column - 1);
        setPen(last);
        putGlyph(last.code);
        cursorColumn_ = 0;
        moveTo(row, column - 1);
        setPen(before);
        const bool insertMode = !caps_.insertOn.empty() && !caps_.insertOff.empty();
        out_ += insertMode ? caps_.insertOn : caps_.insertCharacter;
        putGlyph(before.code);
        if (insertMode) out_ += caps_.insertOff;
        shown_[(row - 1) * TextScreen::COLUMNS + column - 2] = before;
    }
    shown_[(row - 1) * TextScreen::COLUMNS + column - 1] = last; // Skip: the cell stays as it is
    cursorRow_ = 0;
}

// Sets the terminal's attributes for a cell: PC colours as ANSI ones, an explicit background always
// (its low three bits), bright foregrounds as colours 8-15 or as bold, foregrounds 16-31 blinking. A
// terminal without colours shows a coloured background as reverse video.
void TerminalBackend::setPen(const Cell &cell) {
    const int bg = caps_.colours ? cell.bg & 7 : (cell.bg & 7) != 0;
    const Pen want{cell.fg & 15, bg, cell.fg >= 16, true};
    if (pen_.known && pen_.fg == want.fg && pen_.bg == want.bg && pen_.blink == want.blink) return;
    const bool boldOff = !caps_.sixteenColours && pen_.fg >= 8 && want.fg < 8;
    const bool reverseOff = !caps_.colours && pen_.bg == 1 && want.bg == 0;
    if (!pen_.known || boldOff || reverseOff || (pen_.blink && !want.blink)) {
        if (lineDrawingOn_) out_ += caps_.lineDrawingOff;
        lineDrawingOn_ = false;
        out_ += caps_.resetAttributes;
        pen_ = Pen{-1, -1, false, true};
    }
    if (caps_.sixteenColours) {
        if (pen_.fg != want.fg) out_ += caps_.foreground[want.fg];
    } else {
        if (pen_.fg < 0 || (pen_.fg & 7) != (want.fg & 7)) out_ += caps_.foreground[want.fg & 7];
        if (want.fg >= 8 && pen_.fg < 8) out_ += caps_.bold;
    }
    if (pen_.bg != want.bg) out_ += caps_.colours ? caps_.background[want.bg] : want.bg ? caps_.reverse : "";
    if (want.blink && !pen_.blink) out_ += caps_.blink;
    pen_ = want;
}

// The glyph of a code, switching the line-drawing set on or off as it needs.
void TerminalBackend::putGlyph(std::uint8_t code) {
    const Glyph &glyph = glyphs_[code];
    if (glyph.lineDrawing != lineDrawingOn_) {
        out_ += glyph.lineDrawing ? caps_.lineDrawingOn : caps_.lineDrawingOff;
        lineDrawingOn_ = glyph.lineDrawing;
    }
    out_ += glyph.text;
}

void TerminalBackend::moveTo(int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    if (const char *move = ::tiparm(caps_.moveTo.c_str(), row - 1, column - 1); move != nullptr)
        appendUnpadded(out_, move);
    cursorRow_ = row;
    cursorColumn_ = column;
}

// The cursor at the model's position (column 80 while a wrap is pending), hidden or shown in its
// shape: blinking underline or block with a cursor-style capability, else cnorm and cvvis.
void TerminalBackend::placeCursor() {
    if (!model_.cursorVisible()) {
        if (cursorVisible_ != 0) out_ += caps_.hideCursor;
        cursorVisible_ = 0;
    } else {
        if (cursorVisible_ != 1) {
            out_ += caps_.normalCursor;
            cursorVisible_ = 1;
            cursorShape_ = -1; // cnorm may have put the shape back
        }
        const int shape = static_cast<int>(model_.cursorShape());
        const bool halfBlock = model_.cursorShape() == CursorShape::HalfBlock;
        if (cursorShape_ != shape) {
            if (!caps_.cursorStyle.empty()) {
                out_ += withParameter(caps_.cursorStyle, halfBlock ? 1 : 3);
                tty.shapeChanged = 1;
            } else if (halfBlock) {
                out_ += caps_.visibleCursor;
            } else if (cursorShape_ >= 0) {
                out_ += caps_.normalCursor;
            }
            cursorShape_ = shape;
        }
    }
    moveTo(model_.cursorRow(), model_.cursorColumn());
}

void TerminalBackend::send() {
    if (!out_.empty()) writeAll(fd_, out_.data(), out_.size());
    out_.clear();
}
