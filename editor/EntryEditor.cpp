// The F1 setup: four questions on a cleared screen, each answer stored in the highlighted entry as soon
// as it is accepted, then the save of the list. An answer the list file could not store and read back
// the same, or that would not fit the menu line, is refused with a short message and the question is
// asked again.
#include "editor/EntryEditor.h"

#include "console/Console.h"

#include <algorithm>
#include <array>

namespace {

using EntryEditor::AnswerCheck;
using EntryEditor::Question;

constexpr const char *QUOTE_REFUSED = "Double quotes cannot be stored.";
constexpr const char *CONTROL_REFUSED = "Ctrl-Z, NUL, CR and LF cannot be stored.";
constexpr const char *NUMBER_REFUSED = "Location and phone number may have 37 characters together.";
constexpr const char *PREFIX_REFUSED = "The prefix may have 8 characters at most.";

// Bytes an answer may not hold: NUL is dropped and Ctrl-Z ends the list file's data when it is read
// back; a CR or LF would break the one-line layouts of the list and of the launch record.
constexpr char CONTROL_BYTES[] = {'\0', '\x1a', '\r', '\n'};

struct Prompt {
    const char *text;
    bool addQuestionMark;
};
constexpr std::array<Prompt, 4> PROMPTS = {{
    {"Location", true},
    {"Phone number ", false},
    {"Tone or Pulse Dialing [T/P]", true},
    {"800 number prefix", true},
}};

// Uppercases the letters a to z only.
std::string upperCase(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

AnswerCheck refused(const char *message) {
    return AnswerCheck{false, message};
}

// The refusal of an answer the list file cannot store and read back as it is, if any.
const char *storageProblem(const std::string &answer) {
    if (answer.find('"') != std::string::npos) return QUOTE_REFUSED;
    if (answer.find_first_of(std::string(CONTROL_BYTES, sizeof CONTROL_BYTES)) != std::string::npos ||
        !listCanHold(answer))
        return CONTROL_REFUSED;
    return nullptr;
}

// The refusal of an answer that would not leave the entry's menu line whole, if any. At the location
// the phone number is still to come, so the location alone must leave room.
const char *menuLineProblem(Question question, const PhoneEntry &entry, const std::string &value) {
    switch (question) {
    case Question::Location:
        return value.size() > MENU_LINE_FIELD_ROOM ? NUMBER_REFUSED : nullptr;
    case Question::PhoneNumber:
        return entry.location.size() + value.size() > MENU_LINE_FIELD_ROOM ? NUMBER_REFUSED : nullptr;
    case Question::Prefix800: {
        PhoneEntry candidate = entry;
        candidate.prefix800 = value;
        return menuLineLength(candidate) > MAX_ITEM_TEXT ? PREFIX_REFUSED : nullptr;
    }
    case Question::DialMode:
        break;
    }
    return nullptr;
}

// Asks until the answer is taken, showing the message of each refusal; returns the value to store.
std::string ask(Question question, const PhoneEntry &entry) {
    const Prompt &prompt = PROMPTS[static_cast<std::size_t>(question)];
    for (;;) {
        Console::checkF1Trap();
        std::string answer = Console::readLine(prompt.text, prompt.addQuestionMark);
        AnswerCheck check = EntryEditor::checkAnswer(question, entry, answer);
        if (check.taken) return EntryEditor::storedValue(question, answer);
        if (check.message != nullptr) Console::print(check.message, true);
    }
}
} // namespace

namespace EntryEditor {

std::string &fieldOf(PhoneEntry &entry, Question question) {
    switch (question) {
    case Question::Location:
        return entry.location;
    case Question::PhoneNumber:
        return entry.phoneNumber;
    case Question::DialMode:
        return entry.dialMode;
    case Question::Prefix800:
        break;
    }
    return entry.prefix800;
}

AnswerCheck checkAnswer(Question question, const PhoneEntry &entry, const std::string &answer) {
    const std::string value = storedValue(question, answer);
    if (question == Question::DialMode) return AnswerCheck{value == "T" || value == "P", nullptr};
    if (const char *problem = storageProblem(answer)) return refused(problem);
    if (const char *problem = menuLineProblem(question, entry, value)) return refused(problem);
    return AnswerCheck{};
}

std::string storedValue(Question question, const std::string &answer) {
    return question == Question::Location || question == Question::DialMode ? upperCase(answer) : answer;
}

void runSetup(PhoneList &list, int selectedEntry) {
    const int edited = std::clamp(selectedEntry, 1, ENTRY_COUNT);
    PhoneEntry &entry = list.entry(edited);
    Console::clearScreen();
    for (Question question :
         {Question::Location, Question::PhoneNumber, Question::DialMode, Question::Prefix800})
        fieldOf(entry, question) = ask(question, entry);
    savePhoneList(list, edited);
    Console::resumeF1Trap();
    // A press remembered during the questions runs the setup again from here.
    Console::checkF1Trap();
}
} // namespace EntryEditor
