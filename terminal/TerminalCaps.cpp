// Terminfo look-ups: the capabilities of the current description, made ready to send with the
// description's padding rules, read at the places term.h gives them (a standard capability is an index,
// never a search by name); the templates filled in by terminfo's tiparm after a check that they take
// numbers only; and the key table, whose extended key names are found in one pass.
#include "terminal/TerminalCaps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <term.h>
#include <unistd.h>
#include <utility>
#include <vector>
// term.h names every capability as a macro; these clash with this file's own names.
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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of a padding mark ($<n>, $<n.m*/>) at `at`, read as tputs reads it: digits, a decimal
// place, the * and / suffixes and one character more (the >); npos where tputs sends the text as it is.
std::size_t paddingEnd(std::string_view text, std::size_t at) {
    std::size_t end = at + 2;
    if (end >= text.size() || (!isDigit(text[end]) && text[end] != '.') ||
        text.find('>', end) == std::string_view::npos)
        return std::string_view::npos;
    while (end < text.size() && (isDigit(text[end]) || text[end] == '.'))
        ++end;
    while (end < text.size() && (text[end] == '*' || text[end] == '/'))
        ++end;
    return std::min(end + 1, text.size());
}

// A capability's bytes as they are sent. Padding follows terminfo's rule: a terminal with xon gets
// none unless the capability marks it mandatory (/); else tputs turns it into pad characters. A
// terminal without a pad character (npc) gets none at all: it would need a delay, and the program
// writes whole paintings at once, so a delay while preparing them would hold nothing back.
std::string ready(std::string text) {
    const bool flowControl = cur_term != nullptr && xon_xoff > 0;
    const bool noPadCharacter = cur_term != nullptr && no_pad_char > 0;
    bool padded = false;
    for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
        const std::size_t end = paddingEnd(text, at);
        if (end == std::string::npos) {
            ++at;
            continue;
        }
        const bool mandatory = text.find('/', at) < end;
        if (noPadCharacter || (flowControl && !mandatory)) {
            text.erase(at, end - at);
        } else {
            padded = true;
            at = end;
        }
    }
    if (!padded) return text;
    std::string bytes;
    tputsTarget = &bytes;
    ::tputs(text.c_str(), 1, appendToTarget);
    tputsTarget = nullptr;
    return bytes;
}

// The text of a string capability as the description holds it ("" when absent or cancelled).
const char *present(const char *value) {
    // A cancelled capability reads as (char *)-1.
    if (value == nullptr || value == reinterpret_cast<const char *>(-1)) // NOLINT(performance-no-int-to-ptr)
        return "";
    return value;
}

// Past the printf flags, width and precision of a % code at `at`, as terminfo's routine reads them:
// digits, '.', '#', ' ', and a '-' only after a ':' (else it is the subtraction).
std::size_t pastFlags(std::string_view text, std::size_t at) {
    bool colon = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ':')
            colon = true;
        else if (!isDigit(c) && c != '.' && c != '#' && c != ' ' && (c != '-' || !colon))
            break;
    }
    return at;
}

} // namespace

const char *unfillable(std::string_view capability) {
    const std::string_view text = capability;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') continue;
        at = pastFlags(text, at + 1);
        if (at == text.size()) break;
        switch (text[at]) {
        case 's':
        case 'l':
            return "takes a text parameter (%s or %l)";
        case '\'': // %'c'
            if (at + 2 >= text.size() || text[at + 2] != '\'') return "leaves a character constant (%') open";
            at += 2;
            break;
        case 'p': // %p1, %Pa, %ga: the character after is the code's own
        case 'P':
        case 'g':
            ++at;
            break;
        case '{': // %{12}: the character after the digits is the code's own
            ++at;
            while (at < text.size() && isDigit(text[at]))
                ++at;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

namespace {
// A template that unfillable() lets through, filled in by terminfo and made ready to send. Nine numbers
// are passed, the most a template can name (%p1 to %p9), so that the routine reads only numbers that
// were passed.
std::string fillIn(const std::string &capability, int first, int second) {
    if (capability.empty()) return {};
    const char *filled = ::tiparm(capability.c_str(), first, second, 0, 0, 0, 0, 0, 0, 0);
    return filled != nullptr ? ready(filled) : "";
}
} // namespace

std::string TerminalCaps::format(const std::string &capability, int first, int second) {
    return unfillable(capability) == nullptr ? fillIn(capability, first, second) : "";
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

namespace {

// How a string capability is kept: ready to send, or as the template it is (filled in later).
enum class Kept { Ready, Template };

// A string capability of the description, by the field that holds it.
struct StringCapability {
    std::string TerminalCaps::*field;
    const char *value; // the description's text, as term.h places it
    Kept kept;
};

// term.h names each standard capability by its place in the current description.
auto stringCapabilities() {
    return std::to_array<StringCapability>({
        {&TerminalCaps::moveTo, cursor_address, Kept::Template},
        {&TerminalCaps::home, cursor_home, Kept::Ready},
        {&TerminalCaps::right, parm_right_cursor, Kept::Template},
        {&TerminalCaps::left, parm_left_cursor, Kept::Template},
        {&TerminalCaps::down, parm_down_cursor, Kept::Template},
        {&TerminalCaps::up, parm_up_cursor, Kept::Template},
        {&TerminalCaps::right1, cursor_right, Kept::Ready},
        {&TerminalCaps::left1, cursor_left, Kept::Ready},
        {&TerminalCaps::down1, cursor_down, Kept::Ready},
        {&TerminalCaps::up1, cursor_up, Kept::Ready},
        {&TerminalCaps::toColumn, column_address, Kept::Template},
        {&TerminalCaps::toRow, row_address, Kept::Template},
        {&TerminalCaps::carriageReturn, carriage_return, Kept::Ready},
        {&TerminalCaps::clearAll, clear_screen, Kept::Ready},
        {&TerminalCaps::resetAttributes, exit_attribute_mode, Kept::Ready},
        {&TerminalCaps::setForeground, set_a_foreground, Kept::Template},
        {&TerminalCaps::setBackground, set_a_background, Kept::Template},
        {&TerminalCaps::bold, enter_bold_mode, Kept::Ready},
        {&TerminalCaps::reverse, enter_reverse_mode, Kept::Ready},
        {&TerminalCaps::blink, enter_blink_mode, Kept::Ready},
        {&TerminalCaps::hideCursor, cursor_invisible, Kept::Ready},
        {&TerminalCaps::normalCursor, cursor_normal, Kept::Ready},
        {&TerminalCaps::visibleCursor, cursor_visible, Kept::Ready},
        {&TerminalCaps::lineDrawingOn, enter_alt_charset_mode, Kept::Ready},
        {&TerminalCaps::lineDrawingOff, exit_alt_charset_mode, Kept::Ready},
        {&TerminalCaps::lineDrawingEnable, ena_acs, Kept::Ready},
        {&TerminalCaps::bellSound, bell, Kept::Ready},
        {&TerminalCaps::marginsOff, exit_am_mode, Kept::Ready},
        {&TerminalCaps::marginsOn, enter_am_mode, Kept::Ready},
        {&TerminalCaps::insertOn, enter_insert_mode, Kept::Ready},
        {&TerminalCaps::insertOff, exit_insert_mode, Kept::Ready},
        {&TerminalCaps::insertCharacter, insert_character, Kept::Ready},
        {&TerminalCaps::keypadOn, keypad_xmit, Kept::Ready},
        {&TerminalCaps::keypadOff, keypad_local, Kept::Ready},
    });
}

// The current description as term.h's own macros read it.
const TERMTYPE *description() {
    return reinterpret_cast<const TERMTYPE *>(cur_term);
}

// The extended string capabilities of the current description whose names begin with `initial` (Ss,
// kUP5 and the like), each found by visiting the extended names once: `visit(name, text)` for each one
// present.
template <typename Visit> void forEachExtendedString(char initial, Visit visit) {
    const TERMTYPE *type = description();
    const std::size_t first = type->num_Strings - type->ext_Strings;
    for (std::size_t i = 0; i < type->ext_Strings; ++i) {
        const char *name = type->ext_Names[type->ext_Booleans + type->ext_Numbers + i];
        if (name[0] != initial) continue;
        const char *value = present(type->Strings[first + i]);
        if (*value != '\0') visit(std::string_view(name), value);
    }
}

// Ss, the cursor style: an extended capability, with no place of its own ("" when absent).
const char *cursorStyleTemplate() {
    const char *style = "";
    forEachExtendedString('S', [&style](std::string_view name, const char *value) {
        if (name == "Ss") style = value;
    });
    return style;
}

// Whether the current description's templates that the program fills in can all be filled in safely;
// else a reason naming the first that cannot.
bool fillable(std::string &error) {
    const std::pair<const char *, const char *> filledIn[] = {
        {"cup", cursor_address},      {"cuf", parm_right_cursor},
        {"cub", parm_left_cursor},    {"cud", parm_down_cursor},
        {"cuu", parm_up_cursor},      {"hpa", column_address},
        {"vpa", row_address},         {"ich", parm_ich},
        {"setaf", set_a_foreground},  {"setab", set_a_background},
        {"Ss", cursorStyleTemplate()}};
    for (const auto &[name, value] : filledIn) {
        const char *reason = unfillable(present(value));
        if (reason == nullptr) continue;
        error = std::string("cannot use the terminal description: its ") + name + " " + reason;
        return false;
    }
    return true;
}

} // namespace

// An unset or unknown TERM falls back to "xterm", whose plain sequences (8 colours, bold for bright,
// VT100 line drawing) nearly every terminal understands.
bool loadTerminfoFromEnvironment(int fd, std::string &error) {
    const char *name = std::getenv("TERM");
    if ((name != nullptr && *name != '\0' && loadTerminfo(name, fd)) || loadTerminfo("xterm", fd))
        return fillable(error);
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
    if (description() == nullptr) return caps;
    for (const StringCapability &s : stringCapabilities()) {
        const char *value = present(s.value);
        caps.*s.field = s.kept == Kept::Ready ? ready(value) : value;
    }
    caps.cursorStyle = cursorStyleTemplate();
    caps.autoMargins = auto_right_margin > 0;
    caps.holdsLastColumn = eat_newline_glitch > 0;
    if (caps.clearAll.empty()) caps.clearAll = TerminalCaps::format(caps.moveTo, 0) + ready(present(clr_eos));
    if (caps.insertCharacter.empty()) caps.insertCharacter = TerminalCaps::format(present(parm_ich), 1);
    caps.colours = !caps.setForeground.empty() && !caps.setBackground.empty();
    caps.sixteenColours = caps.colours && max_colors >= 16;
    const std::string_view pairs = present(acs_chars);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (static_cast<unsigned char>(pairs[i]) < 128)
            caps.lineDrawing[static_cast<unsigned char>(pairs[i])] = pairs[i + 1];
    return caps;
}

namespace {

using EditingKey = KeyDecoder::EditingKey;

// The base of an editing key's modified names in a description: kUP is Shift+Up, kUP3 to kUP7 carry
// the modifier parameter (3 Alt, 5 Ctrl, ...).
constexpr std::array<std::string_view, 10> MODIFIED_BASES = {"kUP",  "kDN",  "kRIT", "kLFT", "kHOM",
                                                             "kEND", "kPRV", "kNXT", "kIC",  "kDC"};
constexpr int FIRST_PARAMETER = 2, LAST_PARAMETER = 7; // Shift (the base alone) to Alt+Ctrl+Shift

// The modified editing keys among the extended capabilities, by key and modifier parameter ("" where
// the description has none), found in one pass over the extended names.
class ModifiedKeys {
public:
    ModifiedKeys() {
        forEachExtendedString('k', [this](std::string_view name, const char *value) { note(name, value); });
    }
    std::string_view operator()(EditingKey key, int parameter) const {
        return sequences_[static_cast<std::size_t>(key)]
                         [static_cast<std::size_t>(parameter - FIRST_PARAMETER)];
    }

private:
    void note(std::string_view name, const char *value) {
        int parameter = FIRST_PARAMETER;
        if (!name.empty() && name.back() >= '3' && name.back() <= '0' + LAST_PARAMETER) {
            parameter = name.back() - '0';
            name.remove_suffix(1);
        }
        const auto base = std::find(MODIFIED_BASES.begin(), MODIFIED_BASES.end(), name);
        if (base == MODIFIED_BASES.end()) return;
        std::string_view &slot = sequences_[static_cast<std::size_t>(base - MODIFIED_BASES.begin())]
                                           [static_cast<std::size_t>(parameter - FIRST_PARAMETER)];
        if (slot.empty()) slot = value;
    }

    std::array<std::array<std::string_view, LAST_PARAMETER - FIRST_PARAMETER + 1>, 10> sequences_{};
};

} // namespace

std::vector<KeyDecoder::Binding> keyBindings() {
    std::vector<KeyDecoder::Binding> table;
    if (description() == nullptr) return table;
    auto add = [&table](std::string_view sequence, PcKey key) {
        if (!sequence.empty()) table.push_back({sequence, key});
    };
    // The editing keys alone and with Shift (kLFT, kHOM, ...: standard; kUP and kDN: extended), in
    // EditingKey's order.
    const std::array<const char *, 10> plain = {key_up,  key_down,  key_right, key_left, key_home,
                                                key_end, key_ppage, key_npage, key_ic,   key_dc};
    const std::array<const char *, 10> shifted = {nullptr,  nullptr,       key_sright, key_sleft, key_shome,
                                                  key_send, key_sprevious, key_snext,  key_sic,   key_sdc};
    const std::array<const char *, 12> functionKeys = {key_f1, key_f2, key_f3, key_f4,  key_f5,  key_f6,
                                                       key_f7, key_f8, key_f9, key_f10, key_f11, key_f12};
    for (std::size_t e = 0; e < plain.size(); ++e)
        add(present(plain[e]), KeyDecoder::editingKey(static_cast<EditingKey>(e), 0));
    for (std::size_t n = 0; n < functionKeys.size(); ++n)
        add(present(functionKeys[n]), KeyDecoder::functionKey(static_cast<int>(n) + 1, 0));
    add(present(key_btab), extendedKey(Scan::SHIFT_TAB));
    add(present(key_enter), characterKey(13));
    const ModifiedKeys modified;
    for (std::size_t e = 0; e < plain.size(); ++e) {
        const auto key = static_cast<EditingKey>(e);
        const std::string_view shift = modified(key, FIRST_PARAMETER);
        add(!shift.empty() || shifted[e] == nullptr ? shift : present(shifted[e]),
            KeyDecoder::editingKey(key, KeyDecoder::SHIFT));
        for (int parameter = FIRST_PARAMETER + 1; parameter <= LAST_PARAMETER; ++parameter)
            add(modified(key, parameter), KeyDecoder::editingKey(key, static_cast<unsigned>(parameter - 1)));
    }
    // Descriptions with 60 function keys number the modified ones in blocks of 12: Shift (kf13-24),
    // Ctrl (kf25-36), Ctrl+Shift (kf37-48), Alt (kf49-60). Others (the Linux console) mean real F13-F20.
    // kf11 to kf63 have places one after another.
    if (*present(key_f49) != '\0') {
        static constexpr unsigned BLOCKS[] = {KeyDecoder::SHIFT, KeyDecoder::CTRL,
                                              KeyDecoder::CTRL | KeyDecoder::SHIFT, KeyDecoder::ALT};
        const char *const *afterF12 = &key_f13;
        for (std::size_t block = 0; block < 4; ++block)
            for (int n = 1; n <= 12; ++n)
                add(present(afterF12[12 * block + static_cast<std::size_t>(n) - 1]),
                    KeyDecoder::functionKey(n, BLOCKS[block]));
    }
    return table;
}
