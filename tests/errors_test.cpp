// The table of the run-time errors' texts, as the fatal report uses it.
#include "errors/RuntimeError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace ErrorNumber;

TEST(RuntimeErrorMessage, EveryNumberTheProgramRaisesHasATextOfItsOwn) {
    const int raised[] = {ILLEGAL_FUNCTION_CALL, OUT_OF_MEMORY,          DEVICE_FAULT,      FILE_NOT_FOUND,
                          FILE_ALREADY_OPEN,     DEVICE_IO_ERROR,        DISK_FULL,         INPUT_PAST_END,
                          TOO_MANY_FILES,        DEVICE_UNAVAILABLE,     PERMISSION_DENIED, DISK_NOT_READY,
                          DISK_MEDIA_ERROR,      PATH_FILE_ACCESS_ERROR, PATH_NOT_FOUND};
    // Each text goes in once, so two numbers with the same text show up as a failed insert.
    std::set<std::string> texts;
    for (int number : raised) {
        const std::string text = runtimeErrorMessage(number);
        // Checked apart from the set, since a single number falling back to this text would still
        // be unique there.
        EXPECT_NE(text, "Unprintable error") << number;
        EXPECT_FALSE(text.empty()) << number;
        EXPECT_TRUE(texts.insert(text).second) << number << " shares its text: " << text;
    }
}

TEST(RuntimeErrorMessage, ANumberWithoutATextIsUnprintable) {
    // 54 lies between 53 and 55, which the file layer raises, so gaps inside the range count as
    // well as both ends.
    for (int number : {-1, 0, 1, 54, 255, 1000})
        EXPECT_EQ(runtimeErrorMessage(number), "Unprintable error") << number;
}

TEST(RaiseError, ThrowsTheNumberWithTheStepsFixedNumberAsItsLine) {
    try {
        raiseError(DISK_FULL, FailingStep::SAVE_WRITE);
        // Without this, a raiseError that simply returned would pass.
        FAIL() << "nothing thrown";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.number, DISK_FULL);
        // Written as a literal so that renumbering SAVE_WRITE fails here.
        EXPECT_EQ(error.line, 460);
    }
}
} // namespace
