// The program's entry: refuses borrowed privileges, answers the command line, connects the console to
// the controlling terminal and runs the program.
#include "console/Console.h"
#include "control/CommandLine.h"
#include "control/Program.h"
#include "terminal/TerminalBackend.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Installed set-user-ID or set-group-ID, the program would write, for whoever runs it, wherever the
// file's owner may: "tlfdata" linked to a file only the owner may change would be overwritten. It is
// not made for that, so it ends before it touches anything.
bool runsWithBorrowedIds() {
    return ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}
} // namespace

int main(int argc, char **argv) {
    if (runsWithBorrowedIds()) {
        std::fputs("phonesel: will not run set-user-ID or set-group-ID (the real and effective user or "
                   "group differ)\n",
                   stderr);
        return 1;
    }
    if (std::optional<int> status = CommandLine::handle(argc, argv)) return *status;
    std::string error;
    std::unique_ptr<TerminalBackend> terminal = TerminalBackend::open(error);
    if (!terminal) {
        std::fprintf(stderr, "phonesel: %s\n", error.c_str());
        return 1;
    }
    Console::attach(*terminal);
    return runProgram();
}
