// The command line. The program's work takes no options; a user may only ask for its usage or its
// version. The answer is decided before the terminal is opened and touches no file.
#pragma once

#include <optional>

namespace CommandLine {

// Exit status for a command line the program does not take.
constexpr int BAD_USAGE = 2;

// Answers the process's command line: the exit status when the program is to end at once, after the
// help or the version on standard output or the problem on standard error; nothing when it is to run.
// The first argument that means something decides: -h/--help, -V/--version, or an unknown option or
// stray argument; a lone "--" ends the options, and anything after it is a stray argument.
std::optional<int> handle(int argc, char **argv);
} // namespace CommandLine
