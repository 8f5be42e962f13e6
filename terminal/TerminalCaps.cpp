// Terminfo look-ups: the capabilities of the current description, made ready to send by tputs into a
// buffer (which honours the description's padding rules), read at the places term.h gives them (a
// standard capability is an index, never a search by name); the templates read once into text and
// parameter slots; and the key table, whose extended key names are found in one pass.
#include "terminal/TerminalCaps.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <term.h>
#include <unistd.h>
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

// A capability's bytes as tputs sends them: padding becomes delays or pad characters where the
// description asks for them, and nothing on a terminal that needs none. Without padding ("$<") tputs
// sends the text as it is, so it is taken as it is.
std::string ready(const char *capability) {
    if (std::strstr(capability, "$<") == nullptr) return capability;
    std::string bytes;
    tputsTarget = &bytes;
    ::tputs(capability, 1, appendToTarget);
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

// The number of characters of a number in decimal.
std::size_t decimalLength(int value) {
    std::size_t length = value < 0 ? 2 : 1;
    for (unsigned rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
         rest >= 10; rest /= 10)
        ++length;
    return length;
}
// The stack of a capability being filled in; a pop from an empty stack or a push onto a full one
// marks the filling-in as failed.
class ParameterStack {
public:
    void push(int value) {
        if (depth_ == values_.size())
            failed_ = true;
        else
            values_[depth_++] = value;
    }
    int pop() {
        if (depth_ == 0) {
            failed_ = true;
            return 0;
        }
        return values_[--depth_];
    }
    bool failed() const { return failed_; }

private:
    std::array<int, 16> values_{};
    std::size_t depth_ = 0;
    bool failed_ = false;
};

// From just after a %t whose condition is false (`toElse`) or a %e reached after the part it ends: the
// place after the %e (only `toElse`) or the %; that belongs to the same %?.
std::size_t skipPast(std::string_view text, std::size_t at, bool toElse) {
    int nesting = 0;
    while (at + 1 < text.size()) {
        if (text[at] != '%') {
            ++at;
            continue;
        }
        const char op = text[at + 1];
        at += 2; // each % with the character after it, as terminfo's routine skips (a %'%' too)
        if (op == '?') {
            ++nesting;
        } else if (op == ';') {
            if (nesting == 0) return at;
            --nesting;
        } else if (op == 'e' && toElse && nesting == 0) {
            return at;
        }
    }
    return text.size();
}

// Two numbers as one binary operator of a capability combines them (`b` was pushed last); false for
// an operator it does not know or a division by zero.
bool combine(char op, int a, int b, int &result) {
    const auto ua = static_cast<unsigned>(a);
    const auto ub = static_cast<unsigned>(b);
    switch (op) {
    case '+':
        result = static_cast<int>(ua + ub);
        return true;
    case '-':
        result = static_cast<int>(ua - ub);
        return true;
    case '*':
        result = static_cast<int>(ua * ub);
        return true;
    case '/':
        if (b == 0) return false;
        result = a / b;
        return true;
    case 'm':
        if (b == 0) return false;
        result = a % b;
        return true;
    case '&':
        result = a & b;
        return true;
    case '|':
        result = a | b;
        return true;
    case '^':
        result = a ^ b;
        return true;
    case '=':
        result = a == b;
        return true;
    case '<':
        result = a < b;
        return true;
    case '>':
        result = a > b;
        return true;
    case 'A':
        result = a != 0 && b != 0;
        return true;
    case 'O':
        result = a != 0 || b != 0;
        return true;
    default:
        return false;
    }
}

// A parameterised capability filled in with two numbers as terminfo fills it in, for the forms the
// descriptions use with numbers: text, %%, %d and %c, %p1 and %p2, %i, constants (%{n} and %'c'), the
// arithmetic, bit and logical operators and comparisons, and %? %t %e %; conditions. Nothing for any
// other form (another parameter, a string, a variable, a printf width or flag, a stack found empty, a
// division by zero) and for operations with no %p at all, where terminfo puts the parameters on the
// stack first, as the older descriptions expect: terminfo fills those in itself.
std::optional<std::string> fillIn(std::string_view text, int first, int second) {
    std::array<int, 2> parameters{first, second};
    bool incremented = false;
    bool operated = false, tookParameter = false;
    ParameterStack stack;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (at == text.size()) return std::nullopt;
        const char op = text[at++];
        operated = operated || op != '%';
        tookParameter = tookParameter || op == 'p';
        switch (op) {
        case '%':
            out += '%';
            break;
        case 'd': {
            std::array<char, 12> digits{};
            out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), stack.pop()).ptr);
            break;
        }
        case 'c': {
            const int v = stack.pop();
            if (v < 0 || v > 255) return std::nullopt;
            out += static_cast<char>(v == 0 ? 0200 : v); // terminfo sends no NUL character
            break;
        }
        case 'p':
            if (at == text.size() || (text[at] != '1' && text[at] != '2')) return std::nullopt;
            stack.push(parameters[static_cast<std::size_t>(text[at++] - '1')]);
            break;
        case 'i':
            if (incremented) return std::nullopt;
            incremented = true;
            for (int &parameter : parameters) // wrapping at the ends of int, as the sums below do
                parameter = static_cast<int>(static_cast<unsigned>(parameter) + 1U);
            break;
        case '{': { // a constant: decimal digits only, as terminfo reads it
            const std::size_t close = text.find('}', at);
            if (close == std::string_view::npos || close == at || close - at > 9) return std::nullopt;
            int value = 0;
            for (std::size_t digit = at; digit < close; ++digit) {
                if (text[digit] < '0' || text[digit] > '9') return std::nullopt;
                value = value * 10 + (text[digit] - '0');
            }
            stack.push(value);
            at = close + 1;
            break;
        }
        case '\'':
            if (at + 1 >= text.size() || text[at + 1] != '\'') return std::nullopt;
            stack.push(static_cast<unsigned char>(text[at]));
            at += 2;
            break;
        case '!':
            stack.push(stack.pop() == 0);
            break;
        case '~':
            stack.push(~stack.pop());
            break;
        case '?':
        case ';':
            break;
        case 't':
            if (stack.pop() == 0) at = skipPast(text, at, true);
            break;
        case 'e':
            at = skipPast(text, at, false);
            break;
        default: {
            const int b = stack.pop();
            const int a = stack.pop();
            int result = 0;
            if (!combine(op, a, b, result)) return std::nullopt;
            stack.push(result);
        }
        }
        if (stack.failed()) return std::nullopt;
    }
    if (operated && !tookParameter) return std::nullopt;
    return out;
}
} // namespace

std::string TerminalCaps::format(const std::string &capability, int first, int second) {
    if (capability.empty()) return {};
    if (std::optional<std::string> filled = fillIn(capability, first, second)) return ready(filled->c_str());
    const char *value = ::tiparm(capability.c_str(), first, second);
    return value != nullptr ? ready(value) : "";
}

CapabilityTemplate::CapabilityTemplate(std::string capability) : capability_(std::move(capability)) {
    prepared_ = read();
    if (!prepared_) literal_.clear(), slotCount_ = 0;
}

namespace {
// The operation of a % at `at` in a capability's text: the character after it; 0 where no % and
// character stand there.
char operationAt(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && text[at] == '%' ? text[at + 1] : '\0';
}
} // namespace

// Reads the capability into literal text and slots; false for a form it does not take.
bool CapabilityTemplate::read() {
    const std::string_view text = capability_;
    int increment = 0; // %i: the parameters count from 1
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '%') { // text up to the next %, taken whole
            const std::string_view run = text.substr(at, text.find('%', at) - at);
            if (run.find("$<") != std::string_view::npos) return false; // padding: tputs decides
            literal_ += run;
            at += run.size();
            continue;
        }
        const char op = operationAt(text, at);
        if (op == '%' || op == 'i') {
            if (op == '%') literal_ += '%';
            if (op == 'i') increment = 1;
            at += 2;
            continue;
        }
        if (op != 'p' || at + 2 >= text.size() || (text[at + 2] != '1' && text[at + 2] != '2')) return false;
        Slot slot;
        slot.parameter = static_cast<std::uint8_t>(text[at + 2] - '1');
        slot.add = increment;
        at += 3;
        if (operationAt(text, at) == '{') { // a constant added or taken away: %{n}%+ or %{n}%-
            const std::size_t close = text.find('}', at);
            if (close == std::string_view::npos || close == at + 2) return false;
            int constant = 0;
            for (std::size_t digit = at + 2; digit < close; ++digit) {
                if (text[digit] < '0' || text[digit] > '9' || constant > 1000) return false;
                constant = constant * 10 + (text[digit] - '0');
            }
            const char sign = operationAt(text, close + 1);
            if (sign != '+' && sign != '-') return false;
            slot.add += sign == '+' ? constant : -constant;
            at = close + 3;
        }
        const char shown = operationAt(text, at);
        if (shown != 'd' && shown != 'c') return false;
        slot.character = shown == 'c';
        at += 2;
        if (slotCount_ == MOST_SLOTS || literal_.size() > MOST_LITERAL) return false;
        slot.literalEnd = static_cast<std::uint8_t>(literal_.size());
        slots_[slotCount_++] = slot;
    }
    return literal_.size() <= MOST_LITERAL;
}

// Whether the prepared form fills the capability in for these numbers: a character slot takes a byte,
// 0 to 255 (terminfo sends what another number gives as it pleases).
bool CapabilityTemplate::fits(int first, int second) const {
    if (!prepared_) return false;
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const int v = value(slots_[i], first, second);
        if (slots_[i].character && (v < 0 || v > 255)) return false;
    }
    return true;
}

void CapabilityTemplate::appendTo(std::string &out, int first, int second) const {
    if (!fits(first, second)) {
        out += TerminalCaps::format(capability_, first, second);
        return;
    }
    // The filled-in text is gathered here and appended once.
    std::array<char, MOST_LITERAL + MOST_SLOTS * 11> text;
    char *end = text.data();
    std::size_t from = 0;
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const Slot &slot = slots_[i];
        end = std::copy(literal_.data() + from, literal_.data() + slot.literalEnd, end);
        from = slot.literalEnd;
        const int v = value(slot, first, second);
        if (slot.character)
            *end++ = static_cast<char>(v == 0 ? 0200 : v); // as tiparm sends a NUL character
        else
            end = std::to_chars(end, text.data() + text.size(), v).ptr;
    }
    end = std::copy(literal_.data() + from, literal_.data() + literal_.size(), end);
    out.append(text.data(), static_cast<std::size_t>(end - text.data()));
}

std::size_t CapabilityTemplate::length(int first, int second) const {
    if (!fits(first, second)) return TerminalCaps::format(capability_, first, second).size();
    std::size_t total = literal_.size();
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const Slot &slot = slots_[i];
        total += slot.character ? 1 : decimalLength(value(slot, first, second));
    }
    return total;
}

std::size_t CapabilityTemplate::shortest() const {
    if (!prepared_) return 0;
    for (std::size_t i = 0; i < slotCount_; ++i)
        if (slots_[i].character) return 0;
    return literal_.size() + slotCount_;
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
        {&TerminalCaps::eraseLine, clr_eol, Kept::Ready},
        {&TerminalCaps::eraseChars, erase_chars, Kept::Template},
        {&TerminalCaps::repeatChar, repeat_char, Kept::Template},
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

} // namespace

TerminalCaps readCapabilities() {
    TerminalCaps caps;
    if (description() == nullptr) return caps;
    for (const StringCapability &s : stringCapabilities()) {
        const char *value = present(s.value);
        caps.*s.field = s.kept == Kept::Ready ? ready(value) : value;
    }
    // Ss, the cursor style, is an extended capability: no place of its own.
    forEachExtendedString('S', [&caps](std::string_view name, const char *value) {
        if (name == "Ss") caps.cursorStyle = value;
    });
    caps.autoMargins = auto_right_margin > 0;
    caps.holdsLastColumn = eat_newline_glitch > 0;
    caps.backgroundErase = back_color_erase > 0;
    if (caps.clearAll.empty()) caps.clearAll = TerminalCaps::format(caps.moveTo, 0) + ready(present(clr_eos));
    if (caps.insertCharacter.empty()) CapabilityTemplate(present(parm_ich)).appendTo(caps.insertCharacter, 1);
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
// The most keys a description can give: the editing keys alone and with six modifiers, F1-F12 alone and
// in four blocks of modified ones, Shift+Tab and keypad Enter.
constexpr std::size_t MOST_BINDINGS = 10 * 7 + 12 * 5 + 2;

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
    table.reserve(MOST_BINDINGS);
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
