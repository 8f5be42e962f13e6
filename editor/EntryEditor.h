// The F1 setup of the highlighted entry: four questions, the save of the list, and the hand-over to the
// recovery step.
#pragma once

#include "phonelist/PhoneList.h"

namespace EntryEditor {

// The setup's four questions, in the order it asks them.
enum class Question { Location, PhoneNumber, DialMode, Prefix800 };

// What the setup does with one answer: takes it, or asks the question again, after a message when
// `message` is set (a repeated dial-mode question comes without one).
struct AnswerCheck {
    bool taken = true;
    const char *message = nullptr;
};

// The check of an answer to `question` for an entry that already holds the answers taken before it.
AnswerCheck checkAnswer(Question question, const PhoneEntry &entry, const std::string &answer);
// The field of the entry that an answer to `question` goes into.
std::string &fieldOf(PhoneEntry &entry, Question question);
// The value the setup stores for a taken answer: the location and the dial mode in capitals.
std::string storedValue(Question question, const std::string &answer);

// Asks the four questions for entry `selectedEntry` (1 to 8; 0 before the menu's first redraw counts
// as 1), stores the answers and saves the list. Returns when the save is done; the program-control
// loop then runs the recovery step.
void runSetup(PhoneList &list, int selectedEntry);
} // namespace EntryEditor
