// The command interpreter's arguments and the error numbers of a failed start.
#include "handoff/Launcher.h"

#include "errors/RuntimeError.h"
#include "system/Process.h"

#include <cerrno>

namespace {
// Runs a command line through an interpreter chosen anew for each run, and turns a failed start
// into a raised error.
constexpr const char *STANDARD_SHELL = "/bin/sh";

int startErrorNumber(int err) {
    // ENOENT, for example, gives 5.
    return (err == ENOMEM || err == EAGAIN) ? ErrorNumber::OUT_OF_MEMORY : ErrorNumber::ILLEGAL_FUNCTION_CALL;
}
} // namespace

namespace Launcher {

std::vector<std::string> interpreterArguments(const std::string &command) {
    const std::string comspec = System::process().environment("COMSPEC");
    // An empty value falls through to the standard shell; the command stays one argument, which
    // the interpreter itself splits.
    if (!comspec.empty()) return {comspec, "/C", command};
    return {STANDARD_SHELL, "-c", command};
}

void runCommand(const std::string &command) {
    if (const int err = System::process().runAndWait(interpreterArguments(command)); err != 0)
        raiseError(startErrorNumber(err), FailingStep::LAUNCH);
}
} // namespace Launcher
