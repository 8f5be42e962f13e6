// The table of error texts.
#include "errors/RuntimeError.h"

#include <map>

// Pairs error numbers with their texts and throws a failing step's number and line together as one
// RuntimeError.
std::string runtimeErrorMessage(int number) {
    static const std::map<int, std::string> TEXTS = {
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
    };
    // Uses find rather than an insert, so an unlisted number such as 6 gets the fallback text and
    // leaves the table unchanged.
    auto it = TEXTS.find(number);
    return it == TEXTS.end() ? "Unprintable error" : it->second;
}

void raiseError(int number, FailingStep step) {
    // The enumerator's value becomes the line: LAUNCH arrives as 620.
    throw RuntimeError{number, static_cast<int>(step)};
}
