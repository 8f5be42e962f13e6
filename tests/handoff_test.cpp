// The launch record built from a phone number, and the start of the command interpreter with its
// failures.
#include "FakeProcess.h"
#include "errors/RuntimeError.h"
#include "handoff/Launcher.h"
#include "handoff/ServiceHandoff.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(LaunchRecord, LaysOutNumberBlanksAndTheOne) {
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

TEST(LaunchRecord, NumberOf38CharactersCannotBeRecorded) {
    try {
        ServiceHandoff::launchRecordFor(std::string(38, '9'));
        FAIL();
    } catch (const RuntimeError &e) {
        EXPECT_EQ(e.number, 5);
    }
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
    const Case cases[] = {{ENOMEM, 7}, {EAGAIN, 7}, {ENOENT, 5}, {EACCES, 5}, {ENOEXEC, 5}};
    for (const Case &c : cases) {
        FakeProcess process;
        process.startError = c.err;
        try {
            Launcher::runCommand("prodigy");
            ADD_FAILURE() << "errno " << c.err << " raised nothing";
        } catch (const RuntimeError &e) {
            EXPECT_EQ(e.number, c.number) << "errno " << c.err;
        }
    }
}
} // namespace
