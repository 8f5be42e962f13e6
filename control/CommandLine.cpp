// The usage text, the version line and the messages for a command line the program does not take.
#include "control/CommandLine.h"

#include <cstdio>
#include <string>

#ifndef PHONESEL_VERSION
#error "PHONESEL_VERSION must name the program's version"
#endif

namespace {

// Kept apart from the body because a refusal prints this line alone, while the help prints both;
// its own line feed ends the output in either case.
constexpr const char *USAGE_LINE = "Usage: phonesel [-h | --help] [-V | --version]\n";

constexpr const char *USAGE_BODY =
    "\n"
    "Shows the dial-up access numbers kept in the file \"tlfdata\" in the current\n"
    "folder as a full-screen menu; the terminal must have at least 80 columns and\n"
    "25 rows.\n"
    "\n"
    "Keys in the menu:\n"
    "  Space, Down arrow  highlight the next entry (Up arrow: the previous one)\n"
    "  a letter, digit or other character\n"
    "                     highlight the last entry whose line begins with it\n"
    "  F1                 edit the highlighted entry\n"
    "  Enter              write the launch record \"tlfd0000\" and start \"prodigy\"\n"
    "  Esc                end without starting anything\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "The manual page phonesel(1) tells the keys, the files and the terminals.\n";

// Gives back the exit status so that `handle` can report and return in one statement.
int refuse(const std::string &problem) {
    std::fprintf(stderr, "phonesel: %s\n%s", problem.c_str(), USAGE_LINE);
    return CommandLine::BAD_USAGE;
}

// The size test comes first, so an empty argument is no option, and neither is a lone "-"; both
// end up refused as unexpected. "--" does pass, so the caller has to pick it out itself.
bool isOption(const std::string &argument) {
    return argument.size() > 1 && argument[0] == '-';
}
} // namespace

namespace CommandLine {

std::optional<int> handle(int argc, char **argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Tested before the comparison with "--", so after one "--" even a second one or "-h" is
        // refused: "-- -h" gives "unexpected argument '-h'".
        if (optionsEnded || !isOption(argument)) return refuse("unexpected argument '" + argument + "'");
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s%s", USAGE_LINE, USAGE_BODY);
            return 0;
        } else if (argument == "-V" || argument == "--version") {
            std::printf("phonesel %s\n", PHONESEL_VERSION);
            return 0;
        } else {
            // Options are compared whole, so joined letters such as "-hV" land here.
            return refuse("unknown option '" + argument + "'");
        }
    }
    // Reached only with no arguments or a single "--".
    return std::nullopt;
}
} // namespace CommandLine
