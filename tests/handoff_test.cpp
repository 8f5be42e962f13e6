// The launch record built from a phone number.
#include "errors/RuntimeError.h"
#include "handoff/ServiceHandoff.h"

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
} // namespace
