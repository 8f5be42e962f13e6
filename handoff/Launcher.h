// Starting another program in this one's place: the command interpreter runs one command line with
// this program's environment and terminal, and the program waits until it has finished.
#pragma once

#include <string>

namespace Launcher {
// Runs the command through the command interpreter named by COMSPEC ("/C" and the command), or through
// the standard shell ("-c" and the command) when COMSPEC is not set, and waits for it. The terminal is
// handed over in its normal state first. Raises 7 when there are not enough resources to start the
// interpreter and 5 when it cannot be started for another reason; its outcome is not looked at.
void runCommand(const std::string &command);
} // namespace Launcher
