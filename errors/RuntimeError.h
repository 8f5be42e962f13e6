// Run-time errors: a failing step throws a RuntimeError with its number; only the program-control loop
// catches it and runs the recovery step.
#pragma once

#include "errors/FailingStep.h"

#include <string>

namespace ErrorNumber {
constexpr int ILLEGAL_FUNCTION_CALL = 5;
constexpr int OUT_OF_MEMORY = 7;
constexpr int DEVICE_FAULT = 25;
constexpr int FILE_NOT_FOUND = 53;
constexpr int FILE_ALREADY_OPEN = 55;
constexpr int DEVICE_IO_ERROR = 57;
constexpr int DISK_FULL = 61;
constexpr int INPUT_PAST_END = 62;
constexpr int TOO_MANY_FILES = 67;
constexpr int DEVICE_UNAVAILABLE = 68;
constexpr int PERMISSION_DENIED = 70;
constexpr int DISK_NOT_READY = 71;
constexpr int DISK_MEDIA_ERROR = 72;
constexpr int PATH_FILE_ACCESS_ERROR = 75;
constexpr int PATH_NOT_FOUND = 76;
} // namespace ErrorNumber

struct RuntimeError {
    int number;
    // The step that failed, as the fatal report's line number.
    int line = 0;
};

// The error's text, or "Unprintable error" for a number without one.
std::string runtimeErrorMessage(int number);

[[noreturn]] void raiseError(int number, FailingStep step);
