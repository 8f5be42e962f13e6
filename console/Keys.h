// Keys as the program sees them: a character code, or code 0 with the key's PC scan code for keys that
// have no character (arrows, function keys, Alt combinations).
#pragma once

#include <cstdint>
#include <string>

struct PcKey {
    std::uint8_t code = 0; // character code 1-255; 0 for an extended key
    std::uint8_t scan = 0; // scan code of an extended key

    bool operator==(const PcKey &) const = default;

    bool extended() const { return code == 0; }
    // The two-character or one-character text the key polls as.
    std::string text() const {
        return extended() ? std::string{'\0', static_cast<char>(scan)}
                          : std::string(1, static_cast<char>(code));
    }
};

namespace Scan {
// Extended-key scan codes.
constexpr std::uint8_t CTRL_2 = 3;
constexpr std::uint8_t SHIFT_TAB = 15;
constexpr std::uint8_t F1 = 59; // F1..F10 are 59..68
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t HOME = 71;
constexpr std::uint8_t UP = 72;
constexpr std::uint8_t PAGE_UP = 73;
constexpr std::uint8_t LEFT = 75;
constexpr std::uint8_t RIGHT = 77;
constexpr std::uint8_t END = 79;
constexpr std::uint8_t DOWN = 80;
constexpr std::uint8_t PAGE_DOWN = 81;
constexpr std::uint8_t INSERT = 82;
constexpr std::uint8_t DELETE = 83;
constexpr std::uint8_t SHIFT_F1 = 84; // Shift+F1..F10: 84..93
constexpr std::uint8_t CTRL_F1 = 94;  // Ctrl+F1..F10: 94..103
constexpr std::uint8_t ALT_F1 = 104;  // Alt+F1..F10: 104..113
constexpr std::uint8_t CTRL_LEFT = 115;
constexpr std::uint8_t CTRL_RIGHT = 116;
constexpr std::uint8_t CTRL_END = 117;
constexpr std::uint8_t CTRL_PAGE_DOWN = 118;
constexpr std::uint8_t CTRL_HOME = 119;
constexpr std::uint8_t ALT_1 = 120; // Alt+1..9, 0: 120..129
constexpr std::uint8_t ALT_MINUS = 130;
constexpr std::uint8_t ALT_EQUALS = 131;
constexpr std::uint8_t CTRL_PAGE_UP = 132;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
constexpr std::uint8_t SHIFT_F11 = 135;
constexpr std::uint8_t SHIFT_F12 = 136;
constexpr std::uint8_t CTRL_F11 = 137;
constexpr std::uint8_t CTRL_F12 = 138;
constexpr std::uint8_t ALT_F11 = 139;
constexpr std::uint8_t ALT_F12 = 140;
} // namespace Scan

// A key with a character code, and an extended key with its scan code.
constexpr PcKey characterKey(std::uint8_t code) {
    return PcKey{code, 0};
}
constexpr PcKey extendedKey(std::uint8_t scan) {
    return PcKey{0, scan};
}

// F1 with or without Shift, Ctrl or Alt: the key the F1 trap captures.
inline bool isF1(PcKey key) {
    return key.extended() && (key.scan == Scan::F1 || key.scan == Scan::SHIFT_F1 ||
                              key.scan == Scan::CTRL_F1 || key.scan == Scan::ALT_F1);
}

// Scan code of Alt with a letter A-Z (either case), 0 when the character is no letter.
std::uint8_t altLetterScan(char letter);
