// A parameterised capability, as a terminal description or a TERMINFO folder of the user's may hold it,
// is filled in by the program exactly as terminfo's own routine fills it in (then made ready to send as
// tputs sends it), and its prepared template gives the same bytes and knows their length. The input's
// first eight bytes are the two numbers; the rest, up to its first NUL, is the capability.
#include "FuzzCheck.h"
#include "TerminfoFill.h"

#include "terminal/TerminalCaps.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Whether terminfo's routine can be asked for the capability with two numbers: not when it takes a
// parameter past the second or a string (the routine would read arguments the call does not pass), a
// variable (static ones live between calls) or a printf width or flag. Every % is looked at, also the
// second of a %%, so that no reading of the text the routine may make slips through. Padding ($<...>)
// is left out as well: both sides hand it to tputs, which may wait for as long as it says.
bool takesTwoNumbers(const std::string &capability) {
    if (capability.find("$<") != std::string::npos) return false;
    for (std::size_t at = capability.find('%'); at != std::string::npos && at + 1 < capability.size();
         at = capability.find('%', at + 1)) {
        const char op = capability[at + 1];
        if (std::strchr("slPg0123456789.:# ", op) != nullptr) return false;
        if (op == 'p' &&
            (at + 2 >= capability.size() || capability[at + 2] < '1' || capability[at + 2] > '2'))
            return false;
    }
    return true;
}

// Numbers near the screen's (most of the inputs) and any others.
int numberFrom(const std::uint8_t *bytes) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return (value & 0x40000000) != 0 ? value : value % 300;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool loaded = loadTerminfo("xterm-256color", STDERR_FILENO);
    FUZZ_CHECK(loaded);
    if (size < 8) return 0;
    const int first = numberFrom(data), second = numberFrom(data + 4);
    const std::string capability(reinterpret_cast<const char *>(data + 8),
                                 ::strnlen(reinterpret_cast<const char *>(data + 8), size - 8));
    if (capability.empty() || !takesTwoNumbers(capability)) return 0;
    const std::string expected = filledInByTerminfo(capability, first, second);
    FUZZ_CHECK(TerminalCaps::format(capability, first, second) == expected);
    const CapabilityTemplate prepared(capability);
    std::string filled = "before";
    prepared.appendTo(filled, first, second);
    FUZZ_CHECK(filled == "before" + expected);
    FUZZ_CHECK(prepared.length(first, second) == expected.size());
    return 0;
}
