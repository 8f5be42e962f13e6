// What terminfo's own routines make of a capability, for comparing the program's capabilities with:
// the bytes tputs sends for it, and a parameterised one filled in by tiparm and then sent so.
#pragma once

#include <string>
#include <term.h>

namespace terminfo_fill_detail {
inline std::string *target = nullptr; // where tputs puts its bytes while sentByTputs runs
inline int append(int c) {
    target->push_back(static_cast<char>(c));
    return c;
}
} // namespace terminfo_fill_detail

// The bytes tputs sends for a capability ready to send (its padding as tputs sends it).
inline std::string sentByTputs(const char *capability) {
    std::string bytes;
    terminfo_fill_detail::target = &bytes;
    ::tputs(capability, 1, terminfo_fill_detail::append);
    terminfo_fill_detail::target = nullptr;
    return bytes;
}

// A parameterised capability filled in with two numbers by terminfo's routine, then sent by tputs
// ("" when the routine gives nothing).
inline std::string filledInByTerminfo(const std::string &capability, int first, int second) {
    const char *filled = ::tiparm(capability.c_str(), first, second);
    return filled != nullptr ? sentByTputs(filled) : std::string();
}
