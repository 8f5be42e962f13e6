// The launch record for the highlighted entry, the file "tlfd0000" and the start of the service's
// program.
#pragma once

#include <string>

constexpr const char *LAUNCH_FILE = "tlfd0000";
constexpr std::size_t LAUNCH_RECORD_LENGTH = 70;

namespace ServiceHandoff {
// The record for a phone number; raises 5 when the number is longer than 37 characters.
std::string launchRecordFor(const std::string &phoneNumber);
// Rebuilds the launch record for the selected entry.
void buildLaunchRecord();
// Whether a record could be built for the highlighted entry.
bool recordReady();
// Writes the record, clears the screen, runs the service's program and ends the program.
[[noreturn]] void launch();
} // namespace ServiceHandoff
