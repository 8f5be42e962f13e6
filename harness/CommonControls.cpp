// The common set of controls and a reader that cuts bytes into controls as ECMA-48 does. The set is
// the painter's own (see terminal/TerminalCaps.h for why each is safe) and the few mode controls the
// program sends besides: keypad mode, the cursor's visibility and shape, the bell.
#include "CommonControls.h"

#include <algorithm>
#include <array>

namespace {

// The bytes of a control as text for a message: ESC and other C0 bytes by name, the rest as they are.
std::string shown(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        if (byte == 0x1b)
            out += "ESC";
        else if (byte < 0x20 || byte == 0x7f)
            out += "0x" + std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 15];
        else
            out += c;
    }
    return out;
}

Control control(std::size_t length, bool common, std::string name, std::string_view bytes) {
    return Control{length, false, common, name + " (" + shown(bytes.substr(0, length)) + ")"};
}

// C0 controls: name, and whether the set has it. NUL is the padding of descriptions with delays.
Control c0(std::string_view bytes) {
    struct Known {
        unsigned char byte;
        const char *name;
    };
    static constexpr std::array<Known, 7> COMMON = {
        {{0x00, "NUL"}, {0x07, "BEL"}, {0x08, "BS"}, {0x0a, "LF"}, {0x0d, "CR"}, {0x0e, "SO"}, {0x0f, "SI"}}};
    const auto byte = static_cast<unsigned char>(bytes[0]);
    for (const Known &known : COMMON)
        if (known.byte == byte) return control(1, true, known.name, bytes);
    return control(1, false, "C0 control", bytes);
}

// Whether every parameter of a CSI sequence (digits and semicolons) is one of `allowed`.
bool parametersAmong(std::string_view parameters, std::initializer_list<int> allowed) {
    std::size_t at = 0;
    while (at <= parameters.size()) {
        std::size_t end = parameters.find(';', at);
        if (end == std::string_view::npos) end = parameters.size();
        int value = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (parameters[i] < '0' || parameters[i] > '9') return false;
            value = value * 10 + (parameters[i] - '0');
        }
        if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) return false;
        at = end + 1;
    }
    return true;
}

// A CSI sequence: its private marker (one of <=>? first), parameters, intermediates and final byte.
Control csi(std::string_view bytes) {
    std::size_t end = 2;
    while (end < bytes.size() &&
           (static_cast<unsigned char>(bytes[end]) < 0x40 || static_cast<unsigned char>(bytes[end]) > 0x7e))
        ++end;
    if (end == bytes.size()) return control(bytes.size(), false, "unterminated CSI", bytes);
    const std::size_t length = end + 1;
    const char final = bytes[end];
    std::string_view inner = bytes.substr(2, end - 2);
    const char marker = !inner.empty() && inner[0] >= '<' && inner[0] <= '?' ? inner[0] : '\0';
    if (marker != '\0') inner.remove_prefix(1);
    const std::size_t intermediates = inner.find_first_of(" !\"#$%&'()*+,-./");
    const std::string_view between =
        intermediates == std::string_view::npos ? "" : inner.substr(intermediates);
    const std::string_view parameters = inner.substr(0, std::min(intermediates, inner.size()));
    const auto plain = [&](const char *name) { return control(length, true, name, bytes); };
    if (marker == '\0' && between.empty()) {
        switch (final) {
        case 'A':
            return plain("CUU");
        case 'B':
            return plain("CUD");
        case 'C':
            return plain("CUF");
        case 'D':
            return plain("CUB");
        case 'H':
            return plain("CUP");
        case 'G':
            return plain("CHA");
        case '`':
            return plain("HPA");
        case 'd':
            return plain("VPA");
        case 'J':
            return plain("ED");
        case 'K':
            return plain("EL");
        case 'X':
            return plain("ECH");
        case '@':
            return plain("ICH");
        case 'm':
            return plain("SGR");
        case 'h':
        case 'l':
            if (parametersAmong(parameters, {4})) return plain("IRM");
            // GNU screen's own cursor visibility mode, in its own description's cnorm and cvvis.
            if (parametersAmong(parameters, {34})) return plain("cursor visibility mode 34");
            break;
        case 'b':
            return control(length, false, "REP", bytes);
        default:
            break;
        }
    }
    // The DEC private modes: cursor keys (1), automatic margins (7), cursor blinking (12), cursor shown (25).
    if (marker == '?' && between.empty() && (final == 'h' || final == 'l') &&
        parametersAmong(parameters, {1, 7, 12, 25}))
        return plain("DECSET/DECRST");
    // The cursor's shape: DECSCUSR, and the Linux console's and syscons' own forms (only in their own
    // descriptions); a terminal that does not know them leaves its cursor as it is.
    if (marker == '\0' && between == " " && final == 'q') return plain("DECSCUSR");
    if (marker == '?' && between.empty() && final == 'c') return plain("Linux cursor shape");
    if (marker == '=' && between.empty() && final == 'C') return plain("syscons cursor shape");
    return control(length, false, "CSI sequence", bytes);
}

// A control string (DCS, OSC, SOS, PM, APC) up to its string terminator or, for OSC, BEL.
Control controlString(std::string_view bytes, const char *name) {
    for (std::size_t at = 2; at < bytes.size(); ++at) {
        if (bytes[at] == '\x07') return control(at + 1, false, name, bytes);
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '\\')
            return control(at + 2, false, name, bytes);
    }
    return control(bytes.size(), false, name, bytes);
}

// An ESC sequence: ESC, intermediates (0x20-0x2f), a final byte.
Control escape(std::string_view bytes) {
    if (bytes.size() < 2) return control(1, false, "lone ESC", bytes);
    switch (bytes[1]) {
    case '[':
        return csi(bytes);
    case 'P':
        return controlString(bytes, "DCS");
    case ']':
        return controlString(bytes, "OSC");
    case 'X':
    case '^':
    case '_':
        return controlString(bytes, "SOS/PM/APC");
    default:
        break;
    }
    std::size_t end = 1;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2f)
        ++end;
    if (end == bytes.size()) return control(bytes.size(), false, "unterminated ESC sequence", bytes);
    const std::string_view sequence = bytes.substr(0, end + 1);
    const auto plain = [&](const char *name) { return control(end + 1, true, name, bytes); };
    // The line-drawing set into G0 or G1, and ASCII back.
    if (sequence == "\x1b(0" || sequence == "\x1b)0") return plain("SCS DEC line drawing");
    if (sequence == "\x1b(B" || sequence == "\x1b)B") return plain("SCS ASCII");
    if (sequence == "\x1bM") return plain("RI");
    if (sequence == "\x1b=") return plain("DECKPAM");
    if (sequence == "\x1b>") return plain("DECKPNM");
    return control(end + 1, false, "ESC sequence", bytes);
}

} // namespace

Control readControl(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x1b) return escape(bytes);
    if (first < 0x20 || first == 0x7f) return c0(bytes);
    std::size_t length = 1;
    if (first >= 0xc0 && first < 0xf8)
        while (length < bytes.size() && (static_cast<unsigned char>(bytes[length]) & 0xc0) == 0x80)
            ++length;
    return Control{length, true, true, {}};
}

std::string firstUncommonControl(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Control next = readControl(bytes.substr(at));
        if (!next.common) return next.name + " at byte " + std::to_string(at);
        at += next.length;
    }
    return "";
}
