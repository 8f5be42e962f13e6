// Terminfo look-ups: the capabilities of the current description, made ready to send by tputs into a
// buffer (which honours the description's padding rules), and the key table.
#include "terminal/TerminalCaps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <term.h>
#include <unistd.h>
// term.h names every capability as a macro; these clash with this file's own names.
#undef bell
#undef lines
#undef columns
#undef tab

namespace {

// PC colour (0-7) -> ANSI colour number.
constexpr std::array<int, 8> PC_TO_ANSI = {0, 4, 2, 6, 1, 5, 3, 7};

// Where tputs puts its bytes while ready() runs.
std::string *tputsTarget = nullptr;
int appendToTarget(int c) {
    tputsTarget->push_back(static_cast<char>(c));
    return c;
}

// A capability's bytes as tputs sends them: padding becomes delays or pad characters where the
// description asks for them, and nothing on a terminal that needs none.
std::string ready(const char *capability) {
    std::string bytes;
    tputsTarget = &bytes;
    ::tputs(capability, 1, appendToTarget);
    tputsTarget = nullptr;
    return bytes;
}

// The raw text of a string capability ("" when absent).
std::string rawCapability(const std::string &name) {
    const char *value = ::tigetstr(name.c_str());
    // tigetstr answers (char *)-1 for a name that is no string capability.
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) // NOLINT(performance-no-int-to-ptr)
        return {};
    return value;
}
// A plain string capability, ready to send.
std::string stringCapability(const std::string &name) {
    const std::string raw = rawCapability(name);
    return raw.empty() ? raw : ready(raw.c_str());
}
bool flagCapability(const char *name) {
    return ::tigetflag(name) > 0;
}
int numberCapability(const char *name) {
    return std::max(::tigetnum(name), 0);
}
} // namespace

std::string TerminalCaps::format(const std::string &capability, int first, int second) {
    if (capability.empty()) return {};
    const char *value = ::tiparm(capability.c_str(), first, second);
    return value != nullptr ? ready(value) : "";
}

bool loadTerminfo(const char *name, int fd) {
    int status = 0;
    return ::setupterm(name, fd, &status) == 0;
}

// An unset or unknown TERM falls back to "xterm", whose plain sequences (8 colours, bold for bright,
// VT100 line drawing) nearly every terminal understands.
bool loadTerminfoFromEnvironment(int fd, std::string &error) {
    const char *name = std::getenv("TERM");
    if (name != nullptr && *name != '\0' && loadTerminfo(name, fd)) return true;
    if (loadTerminfo("xterm", fd)) return true;
    error = "no terminal description found (TERM unset or unknown, and no \"xterm\" entry)";
    // The look-up also fails when no file handle is left to read the description with.
    const int probe = ::dup(fd);
    if (probe < 0 && (errno == EMFILE || errno == ENFILE))
        error = std::string("cannot read the terminal description: ") + std::strerror(errno);
    if (probe >= 0) ::close(probe);
    return false;
}

TerminalCaps readCapabilities() {
    TerminalCaps caps;
    caps.moveTo = rawCapability("cup");
    caps.home = stringCapability("home");
    caps.right = rawCapability("cuf");
    caps.left = rawCapability("cub");
    caps.down = rawCapability("cud");
    caps.up = rawCapability("cuu");
    caps.right1 = stringCapability("cuf1");
    caps.left1 = stringCapability("cub1");
    caps.down1 = stringCapability("cud1");
    caps.up1 = stringCapability("cuu1");
    caps.toColumn = rawCapability("hpa");
    caps.toRow = rawCapability("vpa");
    caps.carriageReturn = stringCapability("cr");
    caps.clearAll = stringCapability("clear");
    if (caps.clearAll.empty()) caps.clearAll = TerminalCaps::format(caps.moveTo, 0) + stringCapability("ed");
    caps.resetAttributes = stringCapability("sgr0");
    caps.bold = stringCapability("bold");
    caps.reverse = stringCapability("rev");
    caps.blink = stringCapability("blink");
    caps.sixteenColours = numberCapability("colors") >= 16;
    const std::string setForeground = rawCapability("setaf");
    const std::string setBackground = rawCapability("setab");
    if (!setForeground.empty() && !setBackground.empty()) {
        for (int pc = 0; pc < 16; ++pc) {
            const int ansi = PC_TO_ANSI[pc & 7] + (caps.sixteenColours && pc >= 8 ? 8 : 0);
            caps.foreground[pc] = TerminalCaps::format(setForeground, ansi);
        }
        for (int pc = 0; pc < 8; ++pc)
            caps.background[pc] = TerminalCaps::format(setBackground, PC_TO_ANSI[pc]);
        caps.colours = true;
    }
    caps.hideCursor = stringCapability("civis");
    caps.normalCursor = stringCapability("cnorm");
    caps.visibleCursor = stringCapability("cvvis");
    caps.cursorStyle = rawCapability("Ss");
    caps.lineDrawingOn = stringCapability("smacs");
    caps.lineDrawingOff = stringCapability("rmacs");
    caps.lineDrawingEnable = stringCapability("enacs");
    const std::string pairs = rawCapability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) < 128)
            caps.lineDrawing[static_cast<unsigned char>(pairs[i])] = pairs[i + 1];
    caps.bellSound = stringCapability("bel");
    caps.marginsOff = stringCapability("rmam");
    caps.marginsOn = stringCapability("smam");
    caps.insertOn = stringCapability("smir");
    caps.insertOff = stringCapability("rmir");
    caps.insertCharacter = stringCapability("ich1");
    caps.keypadOn = stringCapability("smkx");
    caps.keypadOff = stringCapability("rmkx");
    caps.autoMargins = flagCapability("am");
    caps.holdsLastColumn = flagCapability("xenl");
    caps.backgroundErase = flagCapability("bce");
    return caps;
}

std::vector<KeyDecoder::Binding> keyBindings() {
    using Key = KeyDecoder::EditingKey;
    std::vector<KeyDecoder::Binding> table;
    auto add = [&table](const std::string &capability, PcKey key) {
        if (std::string sequence = rawCapability(capability); !sequence.empty())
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
    add("kcbt", extendedKey(Scan::SHIFT_TAB));
    add("kent", characterKey(13));
    // kLFT is Shift+Left; kLFT3 to kLFT7 carry the modifier parameter (3 Alt, 5 Ctrl, ...).
    for (const Editing &e : EDITING) {
        add(e.modifiedBase, KeyDecoder::editingKey(e.key, KeyDecoder::SHIFT));
        for (int parameter = 3; parameter <= 7; ++parameter)
            add(e.modifiedBase + std::to_string(parameter),
                KeyDecoder::editingKey(e.key, static_cast<unsigned>(parameter - 1)));
    }
    // Descriptions with 60 function keys number the modified ones in blocks of 12: Shift (kf13-24),
    // Ctrl (kf25-36), Ctrl+Shift (kf37-48), Alt (kf49-60). Others (the Linux console) mean real F13-F20.
    if (!rawCapability("kf49").empty()) {
        static constexpr unsigned BLOCKS[] = {KeyDecoder::SHIFT, KeyDecoder::CTRL,
                                              KeyDecoder::CTRL | KeyDecoder::SHIFT, KeyDecoder::ALT};
        for (std::size_t block = 0; block < 4; ++block)
            for (int n = 1; n <= 12; ++n)
                add("kf" + std::to_string(12 * (block + 1) + n), KeyDecoder::functionKey(n, BLOCKS[block]));
    }
    return table;
}
