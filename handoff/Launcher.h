// Starting another program in this one's place: the command interpreter runs one command line with
// this program's environment and terminal, and the program waits until it has finished.
#pragma once

#include <string>
#include <vector>

namespace Launcher {
// The interpreter and its arguments: the program named by COMSPEC with "/C" and the command, or the
// standard shell with "-c" and the command when COMSPEC is not set.
std::vector<std::string> interpreterArguments(const std::string &command);
// Runs the command through the command interpreter and waits for it. Raises 7 when there are not
// enough resources to start the interpreter and 5 when it cannot be started for another reason; its
// outcome is not looked at. The caller hands the terminal over first.
void runCommand(const std::string &command);
} // namespace Launcher
