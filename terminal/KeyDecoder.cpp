// Key decoding: the terminal's table first (longest match), then the grammar of the parameterised
// sequences (CSI n ; mod ~, CSI 1 ; mod letter, SS3 letter, the Linux console's CSI [ letter), Esc with
// a key as Alt, control bytes and typed characters. A CSI or SS3 sequence that is not a key is
// swallowed whole, never passed on as Esc and characters; an Esc before a byte that makes no Alt key
// with it is the Esc key, and the byte is a key of its own.
#include "terminal/KeyDecoder.h"

#include "terminal/Cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr std::uint8_t ESC = 27;
// A sequence longer than this without its final byte is broken; it is dropped.
constexpr std::size_t MAX_SEQUENCE = 32;

// PC scan codes of an editing key: alone (or with Shift), with Ctrl, with Alt (enhanced keyboard).
struct EditingScans {
    std::uint8_t plain, ctrl, alt;
};
constexpr std::array<EditingScans, 10> EDITING_SCANS = {{
    {Scan::UP, 141, 152},
    {Scan::DOWN, 145, 160},
    {Scan::RIGHT, Scan::CTRL_RIGHT, 157},
    {Scan::LEFT, Scan::CTRL_LEFT, 155},
    {Scan::HOME, Scan::CTRL_HOME, 151},
    {Scan::END, Scan::CTRL_END, 159},
    {Scan::PAGE_UP, Scan::CTRL_PAGE_UP, 153},
    {Scan::PAGE_DOWN, Scan::CTRL_PAGE_DOWN, 161},
    {Scan::INSERT, 146, 162},
    {Scan::DELETE, 147, 163},
}};

using EditingKey = KeyDecoder::EditingKey;

// Esc followed at once by a character: Alt with a letter, a digit, '-' or '='; other pairs are no key.
std::optional<PcKey> altKey(std::uint8_t c) {
    if (std::uint8_t scan = altLetterScan(static_cast<char>(c)); scan != 0) return extendedKey(scan);
    if (c >= '1' && c <= '9') return extendedKey(static_cast<std::uint8_t>(Scan::ALT_1 + (c - '1')));
    if (c == '0') return extendedKey(Scan::ALT_1 + 9);
    if (c == '-') return extendedKey(Scan::ALT_MINUS);
    if (c == '=') return extendedKey(Scan::ALT_EQUALS);
    return std::nullopt;
}

// A byte below 128 that starts no sequence: NUL is Ctrl-2, DEL is the Backspace key, the rest are codes.
PcKey singleByteKey(std::uint8_t b) {
    if (b == 0) return extendedKey(Scan::CTRL_2);
    if (b == 127) return characterKey(8);
    return characterKey(b);
}

// A typed character in Unicode as its code page 437 code. Only codes 127-255 are taken: codes 1-31 are
// the control keys on the PC (typing the glyph of code 27 must not act as Esc), so their glyphs and
// characters the code page lacks are no key.
std::optional<PcKey> typedCharacter(char32_t c) {
    std::optional<std::uint8_t> code = Cp437::fromUnicode(c);
    if (!code || *code < 127) return std::nullopt;
    return characterKey(*code);
}

// Up to two numeric parameters of a sequence ("1;5" -> 1, 5); nothing when they hold anything else.
std::optional<std::array<int, 2>> numericParameters(std::string_view text) {
    std::array<int, 2> values{0, 0};
    std::size_t index = 0;
    for (char c : text) {
        if (c == ';') {
            if (++index == values.size()) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            values[index] = std::min(values[index] * 10 + (c - '0'), 9999);
        } else {
            return std::nullopt; // private markers ('?', '<', '>', '=') and intermediates: no key
        }
    }
    return values;
}

// The modifier bits of a modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl, ...; 0 or 1 = none).
unsigned modifierBits(int parameter) {
    return parameter >= 2 ? static_cast<unsigned>(parameter - 1) : 0;
}

// The key of a final letter shared by CSI and SS3 forms: arrows, Home, End and F1-F4.
std::optional<PcKey> letterKey(std::uint8_t final, unsigned modifiers) {
    switch (final) {
    case 'A':
        return KeyDecoder::editingKey(EditingKey::Up, modifiers);
    case 'B':
        return KeyDecoder::editingKey(EditingKey::Down, modifiers);
    case 'C':
        return KeyDecoder::editingKey(EditingKey::Right, modifiers);
    case 'D':
        return KeyDecoder::editingKey(EditingKey::Left, modifiers);
    case 'H':
        return KeyDecoder::editingKey(EditingKey::Home, modifiers);
    case 'F':
        return KeyDecoder::editingKey(EditingKey::End, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return KeyDecoder::functionKey(final - 'P' + 1, modifiers);
    default:
        return std::nullopt;
    }
}

// CSI n ~ (with an optional modifier): the editing keys of the six-key block and F1-F12.
std::optional<PcKey> tildeKey(int number, unsigned modifiers) {
    switch (number) {
    case 1:
    case 7:
        return KeyDecoder::editingKey(EditingKey::Home, modifiers);
    case 2:
        return KeyDecoder::editingKey(EditingKey::Insert, modifiers);
    case 3:
        return KeyDecoder::editingKey(EditingKey::Delete, modifiers);
    case 4:
    case 8:
        return KeyDecoder::editingKey(EditingKey::End, modifiers);
    case 5:
        return KeyDecoder::editingKey(EditingKey::PageUp, modifiers);
    case 6:
        return KeyDecoder::editingKey(EditingKey::PageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return KeyDecoder::functionKey(number - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return KeyDecoder::functionKey(number - 11, modifiers);
    case 23:
    case 24:
        return KeyDecoder::functionKey(number - 12, modifiers);
    default:
        return std::nullopt;
    }
}

// The key of a complete CSI sequence with these parameter bytes and final byte.
std::optional<PcKey> csiKey(std::string_view parameters, std::uint8_t final) {
    std::optional<std::array<int, 2>> p = numericParameters(parameters);
    if (!p) return std::nullopt;
    if (final == '~') return tildeKey((*p)[0], modifierBits((*p)[1]));
    if (final == 'Z') return extendedKey(Scan::SHIFT_TAB);
    if ((*p)[0] > 1) return std::nullopt; // letter forms carry 1 before the modifier
    return letterKey(final, modifierBits((*p)[1]));
}

// The key of a complete SS3 sequence: arrows, Home, End, F1-F4 and the keypad in application mode.
std::optional<PcKey> ss3Key(std::string_view parameters, std::uint8_t final) {
    static constexpr std::string_view KEYPAD_FINALS = "pqrstuvwxyjkmnoXl";
    static constexpr std::string_view KEYPAD_CHARACTERS = "0123456789*+-./=,";
    std::optional<std::array<int, 2>> p = numericParameters(parameters);
    if (!p) return std::nullopt;
    if (final == 'M') return characterKey(13); // keypad Enter
    if (std::size_t at = KEYPAD_FINALS.find(static_cast<char>(final)); at != std::string_view::npos)
        return characterKey(static_cast<std::uint8_t>(KEYPAD_CHARACTERS[at]));
    // Old forms put the modifier alone ("ESC O 5 A"), newer ones after a 1 ("ESC O 1 ; 5 A").
    const int modifier = (*p)[1] != 0 ? (*p)[1] : (*p)[0];
    return letterKey(final, modifierBits(modifier));
}

// A parse: its length in bytes (0: not complete yet) and its key, if it is one.
using Parsed = std::pair<std::size_t, std::optional<PcKey>>;
constexpr Parsed NEED_MORE{0, std::nullopt};

// The Linux console's function keys: ESC [ [ A to ESC [ [ E are F1 to F5.
Parsed parseLinuxFunctionKey(std::string_view s, bool timedOut) {
    if (s.size() < 4) return timedOut ? Parsed{s.size(), std::nullopt} : NEED_MORE;
    const auto final = static_cast<std::uint8_t>(s[3]);
    if (final >= 'A' && final <= 'E') return {4, KeyDecoder::functionKey(final - 'A' + 1, 0)};
    return {final >= 0x40 && final <= 0x7E ? 4 : 3, std::nullopt};
}

// ESC [ parameters intermediates final. A byte outside the sequence's range breaks it off: what came
// so far is dropped and the byte is decoded anew.
Parsed parseCsi(std::string_view s, bool timedOut) {
    if (s.size() >= 3 && s[2] == '[') return parseLinuxFunctionKey(s, timedOut);
    for (std::size_t i = 2; i < s.size(); ++i) {
        const auto x = static_cast<std::uint8_t>(s[i]);
        if (x >= 0x40 && x <= 0x7E) return {i + 1, csiKey(s.substr(2, i - 2), x)};
        if (x < 0x20 || x > 0x7E || i >= MAX_SEQUENCE) return {i, std::nullopt};
    }
    return timedOut ? Parsed{s.size(), std::nullopt} : NEED_MORE;
}

// ESC O with optional numeric parameters and a final byte; ESC O followed by no sequence is Alt+O.
Parsed parseSs3(std::string_view s, bool timedOut) {
    std::size_t i = 2;
    while (i < s.size() && i < MAX_SEQUENCE && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'))
        ++i;
    if (i == s.size()) {
        if (!timedOut) return NEED_MORE;
        return i == 2 ? Parsed{2, altKey('O')} : Parsed{i, std::nullopt};
    }
    const auto x = static_cast<std::uint8_t>(s[i]);
    if (x >= 0x40 && x <= 0x7E) return {i + 1, ss3Key(s.substr(2, i - 2), x)};
    return i == 2 ? Parsed{2, altKey('O')} : Parsed{i, std::nullopt};
}

// An escape sequence by the grammar alone.
Parsed parseEscape(std::string_view s, bool timedOut) {
    if (s.size() < 2) return timedOut ? Parsed{1, characterKey(ESC)} : NEED_MORE;
    const auto second = static_cast<std::uint8_t>(s[1]);
    if (second == '[') {
        // ESC [ alone is Alt with '[', which the PC keyboard does not report: no key.
        if (s.size() == 2) return timedOut ? Parsed{2, std::nullopt} : NEED_MORE;
        return parseCsi(s, timedOut);
    }
    if (second == 'O') return parseSs3(s, timedOut);
    if (second == ESC) return {1, characterKey(ESC)}; // Esc pressed twice: the first is a lone Esc
    // Esc with a letter, a digit, '-' or '=' is Alt with it; with any other byte it is Esc, then that
    // byte's own key (Esc and Enter typed together, say).
    if (std::optional<PcKey> alt = altKey(second)) return {2, alt};
    return {1, characterKey(ESC)};
}
} // namespace

KeyDecoder::KeyDecoder(const std::vector<Binding> &table, bool utf8, int escapeTimeoutMs)
    : utf8_(utf8), escapeTimeoutMs_(std::max(escapeTimeoutMs, 0)) {
    for (const Binding &binding : table)
        if (binding.sequence.size() >= 2 && binding.sequence[0] == static_cast<char>(ESC))
            table_.emplace_back(binding.sequence, binding.key);
}

// Of two sequences alike, the first in the table counts.
KeyDecoder::Match KeyDecoder::matchTable(std::string_view bytes) const {
    Match match;
    for (const auto &[sequence, key] : table_) {
        if (bytes.starts_with(sequence) && sequence.size() > match.length) {
            match.length = sequence.size();
            match.key = key;
        } else if (sequence.size() > bytes.size() && std::string_view(sequence).starts_with(bytes)) {
            match.longerPossible = true;
        }
    }
    return match;
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs, std::vector<PcKey> &out) {
    if (bytes.empty()) return;
    flushTimeouts(nowMs, out);
    pending_.append(bytes);
    lastByteMs_ = nowMs;
    decodePending(false, out);
}

void KeyDecoder::flushTimeouts(std::int64_t nowMs, std::vector<PcKey> &out) {
    if (!pending_.empty() && nowMs - lastByteMs_ >= escapeTimeoutMs_) decodePending(true, out);
}

int KeyDecoder::msUntilTimeout(std::int64_t nowMs) const {
    if (pending_.empty()) return -1;
    return static_cast<int>(
        std::clamp<std::int64_t>(lastByteMs_ + escapeTimeoutMs_ - nowMs, 0, escapeTimeoutMs_));
}

PcKey KeyDecoder::editingKey(EditingKey key, unsigned modifiers) {
    const EditingScans &scans = EDITING_SCANS[static_cast<std::size_t>(key)];
    if (modifiers & (ALT | META)) return extendedKey(scans.alt);
    if (modifiers & CTRL) return extendedKey(scans.ctrl);
    return extendedKey(scans.plain);
}

PcKey KeyDecoder::functionKey(int number, unsigned modifiers) {
    // F1-F10 and F11-F12 lie in separate runs of scan codes, each run by modifier.
    const bool low = number <= 10;
    const int offset = low ? number - 1 : number - 11;
    int base = low ? Scan::F1 : Scan::F11;
    if (modifiers & (ALT | META))
        base = low ? Scan::ALT_F1 : Scan::ALT_F11;
    else if (modifiers & CTRL)
        base = low ? Scan::CTRL_F1 : Scan::CTRL_F11;
    else if (modifiers & SHIFT)
        base = low ? Scan::SHIFT_F1 : Scan::SHIFT_F11;
    return extendedKey(static_cast<std::uint8_t>(base + offset));
}

// Decodes as much of the pending bytes as is complete; with `timedOut` everything left is resolved.
void KeyDecoder::decodePending(bool timedOut, std::vector<PcKey> &out) {
    std::size_t done = 0;
    while (done < pending_.size()) {
        Decoded front = decodeFront(std::string_view(pending_).substr(done), timedOut);
        if (front.length == 0) break;
        if (front.key) out.push_back(*front.key);
        done += front.length;
    }
    pending_.erase(0, done);
}

KeyDecoder::Decoded KeyDecoder::decodeFront(std::string_view bytes, bool timedOut) const {
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == ESC) return decodeEscape(bytes, timedOut);
    if (first < 128) return {1, singleByteKey(first)};
    if (utf8_) return decodeUtf8(bytes, timedOut);
    return {1, typedCharacter(first)}; // ISO-8859-1: the byte is the Unicode character
}

namespace {
// The key with Alt held, for a key sequence that came with an Esc before it; no key where the PC
// keyboard has no such combination.
std::optional<PcKey> withAlt(std::optional<PcKey> key) {
    if (!key || !key->extended()) return std::nullopt;
    for (const EditingScans &scans : EDITING_SCANS)
        if (scans.plain == key->scan) return extendedKey(scans.alt);
    if (key->scan >= Scan::F1 && key->scan <= Scan::F10)
        return extendedKey(key->scan - Scan::F1 + Scan::ALT_F1);
    if (key->scan == Scan::F11 || key->scan == Scan::F12)
        return extendedKey(key->scan - Scan::F11 + Scan::ALT_F11);
    return std::nullopt;
}
} // namespace

// The table's longest sequence at the front wins unless the grammar sees a longer sequence there.
KeyDecoder::Decoded KeyDecoder::decodeEscape(std::string_view bytes, bool timedOut) const {
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[1]) == ESC) {
        // Esc twice, or Esc before a key's sequence (Alt with that key, as some terminals send it).
        if (bytes.size() == 2) return timedOut ? Decoded{1, characterKey(ESC)} : Decoded{};
        if (bytes[2] != '[' && bytes[2] != 'O') return {1, characterKey(ESC)};
        Decoded inner = decodeEscape(bytes.substr(1), timedOut);
        if (inner.length == 0) return {};
        return {inner.length + 1, withAlt(inner.key)};
    }
    const Match best = matchTable(bytes);
    if (best.longerPossible && !timedOut) return {};
    auto [length, key] = parseEscape(bytes, timedOut);
    if (best.length != 0 && (length == 0 || best.length >= length)) return {best.length, best.key};
    return {length, key};
}

// One UTF-8 character; invalid bytes are dropped one by one, a broken character up to the byte that
// broke it.
KeyDecoder::Decoded KeyDecoder::decodeUtf8(std::string_view bytes, bool timedOut) const {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0) return {1, std::nullopt};
    const std::size_t present = std::min(length, bytes.size());
    for (std::size_t i = 1; i < present; ++i)
        if ((static_cast<std::uint8_t>(bytes[i]) & 0xC0) != 0x80) return {i, std::nullopt};
    if (present < length) return timedOut ? Decoded{present, std::nullopt} : Decoded{};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {length, std::nullopt};
    return {length, typedCharacter(c)};
}
