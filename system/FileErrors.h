// The mapping of the operating system's failures to the program's error numbers, by the operation
// that failed: the reasons the error table names (a refused access, a write-protected disk or a lock,
// a missing folder, a full disk, no file handle left for a file to be written) keep their numbers, and
// every other failure takes the number the table gives that operation for any other failure.
#pragma once

#include "errors/FailingStep.h"

// The operation an operating-system failure happened in.
enum class FileOp { OpenRead, OpenReplace, OpenAppend, Read, Write, Close };

int errorNumberFor(int errnoValue, FileOp op);

// Raises the RuntimeError for an errno value of `op`.
[[noreturn]] void raiseFileError(int errnoValue, FileOp op, FailingStep step);
