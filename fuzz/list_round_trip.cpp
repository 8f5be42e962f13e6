// The round trip of any list the reader accepts: the save writes every value so that the next load
// reads exactly the same eight entries, without an error, and saving what that load read gives the
// same bytes again.
#include "FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    PhoneList first;
    readListFrom(std::string(reinterpret_cast<const char *>(bytes), size), first);

    std::string saved;
    try {
        saved = listText(first);
    } catch (const RuntimeError &) {
        FUZZ_CHECK(!"a loaded list can always be saved");
    }
    FUZZ_CHECK(saved.size() <= LIST_READ_LIMIT);

    PhoneList second;
    FUZZ_CHECK(readListFrom(saved, second) == 0);
    FUZZ_CHECK(sameEntries(first, second));
    FUZZ_CHECK(listText(second) == saved);
    return 0;
}
