// What the fuzz targets share: a check that stops the run with a message (the fuzzer then keeps the
// input), list data read from bytes in memory (the test kit's byte source), and the comparison of two lists'
// entries.
#pragma once

#include "TestKit.h"
#include "errors/RuntimeError.h"
#include "phonelist/PhoneList.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run when the condition does not hold.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) fuzzFailure(#condition, __FILE__, __LINE__);                                       \
    } while (false)

[[noreturn]] inline void fuzzFailure(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// Reads a list from bytes in memory; the error number of a load that stopped early, 0 when none.
inline int readListFrom(const std::string &data, PhoneList &list) {
    BytesSource source(data);
    try {
        readPhoneList(list, source);
    } catch (const RuntimeError &e) {
        return e.number;
    }
    return 0;
}

inline bool sameEntry(const PhoneEntry &a, const PhoneEntry &b) {
    return a.location == b.location && a.phoneNumber == b.phoneNumber && a.dialMode == b.dialMode &&
           a.prefix800 == b.prefix800;
}

inline bool sameEntries(const PhoneList &a, const PhoneList &b) {
    for (int k = 1; k <= ENTRY_COUNT; ++k)
        if (!sameEntry(a.entry(k), b.entry(k))) return false;
    return true;
}
