// The launch record built from a phone number, and the start of the command interpreter with its
// failures.
#include "FakeProcess.h"
#include "errors/RuntimeError.h"
#include "handoff/Launcher.h"
#include "handoff/ServiceHandoff.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Each expected record is "0T", the number padded with blanks on the right to 37 characters, then
// the tail. For "555-1234" that is 8 characters and 29 blanks. Leading blanks belong to the
// number, so "  12" keeps them and takes 33 more.
TEST(LaunchRecord, LaysOutNumberBlanksAndTheOne) {
    // The tail is 31 characters, so a record comes to 2 + 37 + 31 = 70 whatever the number's
    // length.
    const std::string tail = "1" + std::string(30, ' ');
    struct Case {
        std::string number;
        std::string record;
    };
    const Case cases[] = {
        {"", "0T" + std::string(37, ' ') + tail},
        {"555-1234", "0T555-1234" + std::string(29, ' ') + tail},
        {std::string(37, '9'), "0T" + std::string(37, '9') + tail},
        {"  12", "0T  12" + std::string(33, ' ') + tail},
    };
    for (const Case &c : cases) {
        std::string record = ServiceHandoff::launchRecordFor(c.number);
        EXPECT_EQ(record, c.record) << c.number;
        EXPECT_EQ(record.size(), LAUNCH_RECORD_LENGTH);
    }
}

// 37 characters fill the number field exactly, as the last case above shows, so 38 is the shortest
// length that must raise.
TEST(LaunchRecord, NumberOf38CharactersCannotBeRecorded) {
    try {
        ServiceHandoff::launchRecordFor(std::string(38, '9'));
        FAIL();
    } catch (const RuntimeError &e) {
        EXPECT_EQ(e.number, 5);
    }
}

// The record is kept while the number it was built from stays; every change of the number or of the
// entry rebuilds it, and a number too long for a record raises at every build.
TEST(LaunchRecord, FollowsTheNumberOfTheSelectedEntryAtEveryBuild) {
    // Both objects live through the whole test, because each build's result depends on what the
    // build before left in them. The steps can't be reordered.
    PhoneList list;
    LaunchState launch;
    auto buildFor = [&](int entry) {
        launch.selectedEntry = entry;
        ServiceHandoff::buildLaunchRecord(list, launch);
        // Twelve characters cover "0T", an eight-character number and two blanks of padding. An
        // empty record gives an empty string here.
        return launch.launchRecord.substr(0, 12);
    };
    list.entry(2).phoneNumber = "555-1234";
    list.entry(3).phoneNumber = "555-9999";
    list.entry(4).phoneNumber = std::string(38, '9');
    EXPECT_EQ(buildFor(2), "0T555-1234  ");
    EXPECT_EQ(buildFor(2), "0T555-1234  ");
    list.entry(2).phoneNumber = "555-1235"; // changed in place, same length
    EXPECT_EQ(buildFor(2), "0T555-1235  ");
    EXPECT_EQ(buildFor(3), "0T555-9999  ");
    // The second attempt shows that a failed build isn't remembered as done: the same entry and
    // number must raise again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            buildFor(4);
            ADD_FAILURE() << "attempt " << attempt << ": no error for a number of 38 characters";
        } catch (const RuntimeError &e) {
            EXPECT_EQ(e.number, 5) << "attempt " << attempt;
        }
        EXPECT_EQ(launch.launchRecord.substr(0, 12), "0T555-9999  ") << "the record before stays";
    }
    // The same 38 characters that raise for entry 4 raise nothing for entry 1; the record is
    // emptied instead.
    list.entry(1).phoneNumber = std::string(38, '9');
    EXPECT_EQ(buildFor(1), "") << "entry 1 leaves no record";
    EXPECT_FALSE(ServiceHandoff::recordReady(launch));
    // A build that compared only numbers would take the record as current and leave it empty.
    list.entry(1).phoneNumber = "555-9999"; // the number the record was last built from
    EXPECT_EQ(buildFor(1), "0T555-9999  ");
    EXPECT_TRUE(ServiceHandoff::recordReady(launch));
}

TEST(Launcher, RunsTheCommandThroughTheInterpreter) {
    struct Case {
        const char *comspec;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {nullptr, {"/bin/sh", "-c", "prodigy"}},
        {"", {"/bin/sh", "-c", "prodigy"}},
        {"/usr/local/bin/interp", {"/usr/local/bin/interp", "/C", "prodigy"}},
    };
    for (const Case &c : cases) {
        // A new fake for each case keeps one case's COMSPEC and runs out of the next.
        FakeProcess process;
        if (c.comspec != nullptr) process.variables["COMSPEC"] = c.comspec;
        Launcher::runCommand("prodigy");
        ASSERT_EQ(process.runs.size(), 1u);
        EXPECT_EQ(process.runs[0], c.arguments) << (c.comspec ? c.comspec : "(unset)");
    }
}

TEST(Launcher, AFailedStartRaisesOutOfMemoryOrIllegalFunctionCall) {
    struct Case {
        int err;
        int number;
    };
    // Lack of memory or of processes gives 7; a missing, forbidden or unrunnable interpreter gives
    // 5.
    const Case cases[] = {{ENOMEM, 7}, {EAGAIN, 7}, {ENOENT, 5}, {EACCES, 5}, {ENOEXEC, 5}};
    for (const Case &c : cases) {
        FakeProcess process;
        process.startError = c.err;
        try {
            Launcher::runCommand("prodigy");
            // Unlike FAIL, this doesn't leave the test, so the remaining errno values are still
            // tried.
            ADD_FAILURE() << "errno " << c.err << " raised nothing";
        } catch (const RuntimeError &e) {
            EXPECT_EQ(e.number, c.number) << "errno " << c.err;
        }
    }
}
} // namespace
