// Terminfo look-ups: the capabilities of the current description, made ready to send by tputs into a
// buffer (which honours the description's padding rules), read from two tables of names; the
// templates read once into text and parameter slots; and the key table.
#include "terminal/TerminalCaps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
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

// The number of characters of a number in decimal.
std::size_t decimalLength(int value) {
    std::size_t length = value < 0 ? 2 : 1;
    for (unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
         rest >= 10; rest /= 10)
        ++length;
    return length;
}
} // namespace

std::string TerminalCaps::format(const std::string &capability, int first, int second) {
    if (capability.empty()) return {};
    const char *value = ::tiparm(capability.c_str(), first, second);
    return value != nullptr ? ready(value) : "";
}

CapabilityTemplate::CapabilityTemplate(std::string capability) : capability_(std::move(capability)) {
    prepared_ = read();
    if (!prepared_) literal_.clear(), slotCount_ = 0;
}

// Reads the capability into literal text and slots; false for a form it does not take.
bool CapabilityTemplate::read() {
    const std::string_view text = capability_;
    int increment = 0; // %i: the parameters count from 1
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 2) == "$<") return false; // padding: tputs decides
        if (text[at] != '%') {
            literal_ += text[at++];
            continue;
        }
        const std::string_view op = text.substr(at + 1, 1);
        if (op == "%" || op == "i") {
            if (op == "%") literal_ += '%';
            if (op == "i") increment = 1;
            at += 2;
            continue;
        }
        if (op != "p" || at + 2 >= text.size() || (text[at + 2] != '1' && text[at + 2] != '2')) return false;
        Slot slot;
        slot.parameter = static_cast<std::uint8_t>(text[at + 2] - '1');
        slot.add = increment;
        at += 3;
        if (text.substr(at, 2) == "%{") { // a constant added or taken away: %{n}%+ or %{n}%-
            const std::size_t close = text.find('}', at);
            if (close == std::string_view::npos || close == at + 2) return false;
            int constant = 0;
            for (std::size_t digit = at + 2; digit < close; ++digit) {
                if (text[digit] < '0' || text[digit] > '9' || constant > 1000) return false;
                constant = constant * 10 + (text[digit] - '0');
            }
            const std::string_view sign = text.substr(close + 1, 2);
            if (sign != "%+" && sign != "%-") return false;
            slot.add += sign == "%+" ? constant : -constant;
            at = close + 3;
        }
        const std::string_view shown = text.substr(at, 2);
        if (shown != "%d" && shown != "%c") return false;
        slot.character = shown == "%c";
        at += 2;
        if (slotCount_ == MOST_SLOTS || literal_.size() > 255) return false;
        slot.literalEnd = static_cast<std::uint8_t>(literal_.size());
        slots_[slotCount_++] = slot;
    }
    return true;
}

void CapabilityTemplate::appendTo(std::string &out, int first, int second) const {
    if (!prepared_) {
        out += TerminalCaps::format(capability_, first, second);
        return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const Slot &slot = slots_[i];
        out.append(literal_, from, slot.literalEnd - from);
        from = slot.literalEnd;
        const int v = value(slot, first, second);
        if (slot.character) {
            out += static_cast<char>(v == 0 ? 0200 : v); // as tiparm sends a NUL character
        } else {
            std::array<char, 12> digits{};
            const auto end = std::to_chars(digits.begin(), digits.end(), v).ptr;
            out.append(digits.begin(), end);
        }
    }
    out.append(literal_, from);
}

std::size_t CapabilityTemplate::length(int first, int second) const {
    if (!prepared_) return TerminalCaps::format(capability_, first, second).size();
    std::size_t total = literal_.size();
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const Slot &slot = slots_[i];
        total += slot.character ? 1 : decimalLength(value(slot, first, second));
    }
    return total;
}

std::string TerminalCaps::foreground(int pc) const {
    return format(setForeground, PC_TO_ANSI[pc & 7] + (sixteenColours && pc >= 8 ? 8 : 0));
}

std::string TerminalCaps::background(int pc) const {
    return format(setBackground, PC_TO_ANSI[pc & 7]);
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

namespace {

// How a string capability is kept: ready to send, or as the template it is (filled in later).
enum class Kept { Ready, Template };

// The string capabilities of the description, by the field that holds each.
struct StringCapability {
    std::string TerminalCaps::*field;
    const char *name;
    Kept kept;
};
constexpr StringCapability STRINGS[] = {
    {&TerminalCaps::moveTo, "cup", Kept::Template},
    {&TerminalCaps::home, "home", Kept::Ready},
    {&TerminalCaps::right, "cuf", Kept::Template},
    {&TerminalCaps::left, "cub", Kept::Template},
    {&TerminalCaps::down, "cud", Kept::Template},
    {&TerminalCaps::up, "cuu", Kept::Template},
    {&TerminalCaps::right1, "cuf1", Kept::Ready},
    {&TerminalCaps::left1, "cub1", Kept::Ready},
    {&TerminalCaps::down1, "cud1", Kept::Ready},
    {&TerminalCaps::up1, "cuu1", Kept::Ready},
    {&TerminalCaps::toColumn, "hpa", Kept::Template},
    {&TerminalCaps::toRow, "vpa", Kept::Template},
    {&TerminalCaps::carriageReturn, "cr", Kept::Ready},
    {&TerminalCaps::clearAll, "clear", Kept::Ready},
    {&TerminalCaps::eraseLine, "el", Kept::Ready},
    {&TerminalCaps::eraseChars, "ech", Kept::Template},
    {&TerminalCaps::repeatChar, "rep", Kept::Template},
    {&TerminalCaps::resetAttributes, "sgr0", Kept::Ready},
    {&TerminalCaps::setForeground, "setaf", Kept::Template},
    {&TerminalCaps::setBackground, "setab", Kept::Template},
    {&TerminalCaps::bold, "bold", Kept::Ready},
    {&TerminalCaps::reverse, "rev", Kept::Ready},
    {&TerminalCaps::blink, "blink", Kept::Ready},
    {&TerminalCaps::hideCursor, "civis", Kept::Ready},
    {&TerminalCaps::normalCursor, "cnorm", Kept::Ready},
    {&TerminalCaps::visibleCursor, "cvvis", Kept::Ready},
    {&TerminalCaps::cursorStyle, "Ss", Kept::Template},
    {&TerminalCaps::lineDrawingOn, "smacs", Kept::Ready},
    {&TerminalCaps::lineDrawingOff, "rmacs", Kept::Ready},
    {&TerminalCaps::lineDrawingEnable, "enacs", Kept::Ready},
    {&TerminalCaps::bellSound, "bel", Kept::Ready},
    {&TerminalCaps::marginsOff, "rmam", Kept::Ready},
    {&TerminalCaps::marginsOn, "smam", Kept::Ready},
    {&TerminalCaps::insertOn, "smir", Kept::Ready},
    {&TerminalCaps::insertOff, "rmir", Kept::Ready},
    {&TerminalCaps::insertCharacter, "ich1", Kept::Ready},
    {&TerminalCaps::keypadOn, "smkx", Kept::Ready},
    {&TerminalCaps::keypadOff, "rmkx", Kept::Ready},
};

// The flags of the description, by the field that holds each.
struct FlagCapability {
    bool TerminalCaps::*field;
    const char *name;
};
constexpr FlagCapability FLAGS[] = {
    {&TerminalCaps::autoMargins, "am"},
    {&TerminalCaps::holdsLastColumn, "xenl"},
    {&TerminalCaps::backgroundErase, "bce"},
};

} // namespace

TerminalCaps readCapabilities() {
    TerminalCaps caps;
    for (const StringCapability &s : STRINGS)
        caps.*s.field = s.kept == Kept::Ready ? stringCapability(s.name) : rawCapability(s.name);
    for (const FlagCapability &f : FLAGS)
        caps.*f.field = flagCapability(f.name);
    if (caps.clearAll.empty()) caps.clearAll = TerminalCaps::format(caps.moveTo, 0) + stringCapability("ed");
    if (caps.insertCharacter.empty()) caps.insertCharacter = TerminalCaps::format(rawCapability("ich"), 1);
    caps.colours = !caps.setForeground.empty() && !caps.setBackground.empty();
    caps.sixteenColours = caps.colours && numberCapability("colors") >= 16;
    const std::string pairs = rawCapability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) < 128)
            caps.lineDrawing[static_cast<unsigned char>(pairs[i])] = pairs[i + 1];
    return caps;
}

namespace {

// The extended string capabilities of the current description (kUP5 and the like), sorted by name and
// read in one pass: terminfo's look-up by name goes through all of them for each name it is asked.
class ExtendedStrings {
public:
    ExtendedStrings() {
        const auto *type = reinterpret_cast<const TERMTYPE *>(cur_term); // as term.h's own macros read it
        if (type == nullptr) return;
        const std::size_t first = type->num_Strings - type->ext_Strings;
        for (std::size_t i = 0; i < type->ext_Strings; ++i) {
            const char *value = type->Strings[first + i];
            if (value == nullptr ||
                value == reinterpret_cast<const char *>(-1)) // NOLINT(performance-no-int-to-ptr)
                continue;                                    // absent or cancelled
            strings_.emplace_back(type->ext_Names[type->ext_Booleans + type->ext_Numbers + i], value);
        }
        std::sort(strings_.begin(), strings_.end());
    }
    // The capability's raw text ("" when the description lacks it).
    std::string_view operator[](std::string_view name) const {
        auto it = std::lower_bound(strings_.begin(), strings_.end(), std::pair{name, std::string_view()});
        return it != strings_.end() && it->first == name ? it->second : std::string_view();
    }

private:
    std::vector<std::pair<std::string_view, std::string_view>> strings_;
};

} // namespace

std::vector<KeyDecoder::Binding> keyBindings() {
    using Key = KeyDecoder::EditingKey;
    std::vector<KeyDecoder::Binding> table;
    const ExtendedStrings extended;
    // A key of a standard name, or of an extended one.
    auto add = [&table](const std::string &capability, PcKey key) {
        if (std::string sequence = rawCapability(capability); !sequence.empty())
            table.push_back({std::move(sequence), key});
    };
    auto addExtended = [&table, &extended, &add](const std::string &capability, PcKey key) {
        if (std::string_view sequence = extended[capability]; !sequence.empty())
            table.push_back({std::string(sequence), key});
        else if (capability.size() <= 4 && capability.back() > '9') // a standard name: kLFT, kHOM, ...
            add(capability, key);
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
        addExtended(e.modifiedBase, KeyDecoder::editingKey(e.key, KeyDecoder::SHIFT));
        for (int parameter = 3; parameter <= 7; ++parameter)
            addExtended(e.modifiedBase + std::to_string(parameter),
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
