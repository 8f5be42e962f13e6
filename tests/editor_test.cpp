// The entry setup's rules for answers: what the list file or the menu cannot hold is refused with its
// message, and a taken answer reads back from the list file as it was stored.
#include "TestKit.h"
#include "editor/EntryEditor.h"
#include "phonelist/PhoneList.h"

#include <gtest/gtest.h>

namespace {

TEST(SetupAnswers, AnswersTheListCannotHoldAreRefusedWithTheirMessage) {
    using EntryEditor::Question;
    const char *control = "Ctrl-Z, NUL, CR and LF cannot be stored.";
    const char *quote = "Double quotes cannot be stored.";
    struct Case {
        Question question;
        std::string answer;
        bool taken;
        const char *message;
    };
    const std::vector<Case> cases = {
        {Question::Location, "boston", true, nullptr},
        {Question::Location, "a\x1a", false, control},
        {Question::PhoneNumber,
         std::string("5\0"
                     "5",
                     3),
         false, control},
        {Question::PhoneNumber, "5\r", false, control},
        {Question::Prefix800, "\n", false, control},
        {Question::Prefix800, "1\"", false, quote},
        {Question::Location, " lead and trail ", true, nullptr}, // a quoted answer keeps its blanks
        {Question::PhoneNumber, "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19", true, nullptr},
        {Question::DialMode, "t", true, nullptr},
        {Question::DialMode, "T\x1a", false, nullptr},
        {Question::DialMode, "\"", false, nullptr},
    };
    for (const Case &c : cases) {
        EntryEditor::AnswerCheck check = EntryEditor::checkAnswer(c.question, PhoneEntry{}, c.answer);
        EXPECT_EQ(check.taken, c.taken) << "[" << c.answer << "]";
        EXPECT_EQ(check.message == nullptr ? "" : check.message, std::string(c.message ? c.message : ""))
            << "[" << c.answer << "]";
        if (!check.taken) continue;
        PhoneList list;
        list.entry(1).phoneNumber = EntryEditor::storedValue(c.question, c.answer);
        BytesSource source(listText(list));
        PhoneList back;
        readPhoneList(back, source);
        EXPECT_EQ(back.entry(1).phoneNumber, list.entry(1).phoneNumber)
            << "a taken answer reads back the same";
    }
}
} // namespace
