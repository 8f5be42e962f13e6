// The launch record for the highlighted entry, the file "tlfd0000" and the start of the service's
// program.
#pragma once

#include "phonelist/PhoneList.h"

#include <string>

constexpr const char *LAUNCH_FILE = "tlfd0000";
constexpr std::size_t LAUNCH_RECORD_LENGTH = 70;

// What the launch acts on: the entry the menu's redraw last selected (0 before the first redraw) and
// the record built for it (empty until then).
struct LaunchState {
    int selectedEntry = 0;
    std::string launchRecord;
};

namespace ServiceHandoff {
// The record for a phone number; raises 5 when the number is longer than 37 characters.
std::string launchRecordFor(const std::string &phoneNumber);
// Rebuilds the launch record for the selected entry; raises 5, leaving the record as it was, when its
// number is too long for one (entry 1's leaves no record instead).
void buildLaunchRecord(const PhoneList &list, LaunchState &launch);
// Whether a record could be built for the highlighted entry.
bool recordReady(const LaunchState &launch);
// Writes the record, clears the screen, hands the terminal to the service's program and waits for it
// to end. The program is to end when this returns; a failure on the way raises a RuntimeError.
void launch(const LaunchState &launch);
} // namespace ServiceHandoff
