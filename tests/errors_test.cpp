// The texts of the run-time errors.
#include "errors/RuntimeError.h"

#include <gtest/gtest.h>

namespace {

// The last four rows have no text of their own: 0 and 1 lie below the smallest listed number, 54
// falls in the gap between 53 and 55, and 255 lies above the largest. Each must get the fixed
// fallback, so a lookup that took a neighbouring row would fail here.
TEST(RuntimeErrorMessage, GivesTheTextOfEachNumberAndUnprintableForTheRest) {
    struct Case {
        int number;
        const char *text;
    };
    const Case cases[] = {
        {5, "Illegal function call"},
        {7, "Out of memory"},
        {25, "Device fault"},
        {53, "File not found"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {0, "Unprintable error"},
        {1, "Unprintable error"},
        {54, "Unprintable error"},
        {255, "Unprintable error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runtimeErrorMessage(c.number), c.text) << c.number;
}
} // namespace
