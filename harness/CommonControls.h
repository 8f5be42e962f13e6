// The controls that every common terminal emulator carries out (xterm, VTE terminals, konsole,
// rxvt-unicode, st, kitty, alacritty, foot, GNU screen, tmux, mosh, the Linux console, PuTTY), for a
// strict replay: a byte stream is cut into its controls as ECMA-48 reads them (C0 controls, ESC
// sequences, CSI sequences with their parameters, intermediates and final byte, control strings up to
// their terminator), each named, and each told apart as in that common set or not. What the program
// sends outside the set (the repeat REP, for one) is what some of those emulators ignore or garble.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Control {
    std::size_t length = 0; // its bytes, from the start of the text read
    bool text = false;      // a character (one UTF-8 sequence) or a byte of text, not a control
    bool common = true;     // in the common set (text always is)
    std::string name;       // its ECMA-48 or DEC name with its bytes, e.g. "REP (CSI 5 b)"
};

// The character or control at the start of `bytes` (not empty).
Control readControl(std::string_view bytes);

// The name of the first control in `bytes` outside the common set, "" when every one is in it.
std::string firstUncommonControl(std::string_view bytes);
