// The check of a parameterised capability, as a terminal description or a TERMINFO folder of the user's
// may hold it, lets through only what terminfo's own routine fills in safely with numbers: a template
// it accepts is filled in by the routine without a read past its end (the text ends at the end of a
// page whose next page cannot be read, so such a read stops the run every time) and without taking a
// number for a text. A refused template fills in as nothing. The input's first eight bytes are the two
// numbers; the rest, up to its first NUL, is the template.
#include "FuzzCheck.h"

#include "terminal/TerminalCaps.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <term.h>
#include <unistd.h>

namespace {

// A readable page followed by one that cannot be read.
char *guardedPage(std::size_t pageSize) {
    void *pages = ::mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(pages != MAP_FAILED);
    char *first = static_cast<char *>(pages);
    FUZZ_CHECK(::mprotect(first + pageSize, pageSize, PROT_NONE) == 0);
    return first;
}

// Numbers near the screen's (most of the inputs) and any others.
int numberFrom(const std::uint8_t *bytes) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return (value & 0x40000000) != 0 ? value : value % 300;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool loaded = loadTerminfo("vt100", STDERR_FILENO); // padding, and xon
    static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    static char *const page = guardedPage(pageSize);
    FUZZ_CHECK(loaded);
    if (size < 8) return 0;
    const int first = numberFrom(data), second = numberFrom(data + 4);
    const char *text = reinterpret_cast<const char *>(data + 8);
    const std::string capability(text, ::strnlen(text, std::min(size - 8, pageSize - 1)));

    const bool refused = unfillable(capability) != nullptr;
    if (!refused) {
        char *guarded = page + pageSize - capability.size() - 1; // its NUL the page's last byte
        std::memcpy(guarded, capability.c_str(), capability.size() + 1);
        ::tiparm(guarded, first, second, 0, 0, 0, 0, 0, 0, 0);
    }
    FUZZ_CHECK(!refused || TerminalCaps::format(capability, first, second).empty());
    return 0;
}
