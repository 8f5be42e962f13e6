// The program's entry: connects the console to the controlling terminal and runs the program.
#include "console/Console.h"
#include "console/TerminalBackend.h"
#include "control/Program.h"

#include <cstdio>

int main() {
    std::string error;
    std::unique_ptr<TerminalBackend> terminal = TerminalBackend::open(error);
    if (!terminal) {
        std::fprintf(stderr, "phonesel: %s\n", error.c_str());
        return 1;
    }
    Console::attach(*terminal);
    return runProgram();
}
