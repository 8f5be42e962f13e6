// The usage text, the version line and the messages for a command line the program does not take.
#include "control/CommandLine.h"

#include <cstdio>

#ifndef PHONESEL_VERSION
#error "PHONESEL_VERSION must name the program's version"
#endif

namespace {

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

CommandLine::Answer refuse(const std::string &problem) {
    return {false, CommandLine::BAD_USAGE, "", "phonesel: " + problem + "\n" + USAGE_LINE};
}

bool isOption(const std::string &argument) {
    return argument.size() > 1 && argument[0] == '-';
}
} // namespace

namespace CommandLine {

std::string versionText() {
    return std::string("phonesel ") + PHONESEL_VERSION;
}

Answer answer(const std::vector<std::string> &arguments) {
    bool optionsEnded = false;
    for (const std::string &argument : arguments) {
        if (optionsEnded || !isOption(argument)) return refuse("unexpected argument '" + argument + "'");
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            return {false, 0, std::string(USAGE_LINE) + USAGE_BODY, ""};
        } else if (argument == "-V" || argument == "--version") {
            return {false, 0, versionText() + "\n", ""};
        } else {
            return refuse("unknown option '" + argument + "'");
        }
    }
    return {};
}

std::optional<int> handle(int argc, char **argv) {
    const Answer reply = answer({argv + (argc > 0 ? 1 : 0), argv + argc});
    if (reply.run) return std::nullopt;
    std::fputs(reply.standardOutput.c_str(), stdout);
    std::fputs(reply.standardError.c_str(), stderr);
    return reply.status;
}
} // namespace CommandLine
