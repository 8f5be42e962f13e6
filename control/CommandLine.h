// The command line. The program's work takes no options; a user may only ask for its usage or its
// version. The answer is decided before the terminal is opened and touches no file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CommandLine {

// Exit status for a command line the program does not take.
constexpr int BAD_USAGE = 2;

// What to do for a command line: run the program, or end at once with `status` after writing the
// two texts to standard output and standard error.
struct Answer {
    bool run = true;
    int status = 0;
    std::string standardOutput;
    std::string standardError;
};

// The answer for the arguments after the program's name. The first argument that means something
// decides: -h/--help, -V/--version, or an unknown option or stray argument; a lone "--" ends the
// options, and anything after it is a stray argument.
Answer answer(const std::vector<std::string> &arguments);

// Answers the process's command line: writes the texts and gives the exit status when the program is
// to end at once, nothing when it is to run.
std::optional<int> handle(int argc, char **argv);

// The version the program reports, "phonesel" and its number.
std::string versionText();
} // namespace CommandLine
