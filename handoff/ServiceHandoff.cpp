// The launch record ("0T", the phone number, blanks to column 39, "1", 30 blanks) and the launch steps.
#include "handoff/ServiceHandoff.h"

#include "console/Console.h"
#include "errors/RuntimeError.h"
#include "handoff/Launcher.h"
#include "system/Files.h"

namespace {
constexpr std::size_t NUMBER_END_COLUMN = 39;
constexpr const char *SERVICE_COMMAND = "prodigy";

// A step boundary of the launch: a captured F1 press may take over here.
void step() {
    Console::checkF1Trap();
}
} // namespace

namespace ServiceHandoff {

namespace {
// Writes the record for a phone number into `record`, whose storage it reuses (the menu rebuilds the
// record for every item it draws). Raises 5, leaving `record` as it was, when the number is longer
// than 37 characters.
void writeLaunchRecord(std::string &record, const std::string &phoneNumber) {
    if (phoneNumber.size() + 2 > NUMBER_END_COLUMN)
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::RECORD_NUMBER);
    record.assign(LAUNCH_RECORD_LENGTH, ' ');
    record[0] = '0';
    record[1] = 'T';
    record.replace(2, phoneNumber.size(), phoneNumber);
    record[NUMBER_END_COLUMN] = '1';
}
} // namespace

std::string launchRecordFor(const std::string &phoneNumber) {
    std::string record;
    writeLaunchRecord(record, phoneNumber);
    return record;
}

void buildLaunchRecord(const PhoneList &list, LaunchState &launch) {
    const std::string &number = list.entry(launch.selectedEntry).phoneNumber;
    // Entry 1 is highlighted after every restart of the menu: a number too long for the record there
    // leaves no record (Enter then only rings the bell) instead of restarting the menu without end.
    if (launch.selectedEntry == 1 && number.size() + 2 > NUMBER_END_COLUMN) {
        launch.launchRecord.clear();
        return;
    }
    writeLaunchRecord(launch.launchRecord, number);
}

bool recordReady(const LaunchState &launch) {
    return launch.launchRecord.size() == LAUNCH_RECORD_LENGTH;
}

void launch(const LaunchState &launch) {
    step();
    // The service's software reads the record right after: it is complete or the old one stays.
    Files::openForReplacing(LAUNCH_FILE, Files::Completion::AtOwnClose);
    step();
    Files::write(LAUNCH_FILE, launch.launchRecord + "\r\n");
    step();
    Files::close(LAUNCH_FILE); // the only open file
    Console::clearScreen();
    step();
    Console::handOver();
    try {
        Launcher::runCommand(SERVICE_COMMAND);
    } catch (const RuntimeError &) {
        Console::takeBack();
        throw;
    }
}
} // namespace ServiceHandoff
