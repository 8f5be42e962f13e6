// The program's entry: answers the command line, connects the console to the controlling terminal and runs
// the program.
#include "console/Console.h"
#include "control/CommandLine.h"
#include "control/Program.h"
#include "terminal/TerminalBackend.h"

#include <cstdio>

int main(int argc, char **argv) {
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
