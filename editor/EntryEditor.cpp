// The F1 setup: four questions on a cleared screen, each answer stored in the highlighted entry as soon
// as it is accepted, then the save of the list. An answer the list file could not store faithfully, or
// that would not fit the menu line, is refused with a short message and the question is asked again.
#include "editor/EntryEditor.h"

#include "console/Console.h"

#include <algorithm>
#include <functional>

namespace {

constexpr const char *QUOTE_REFUSED = "Double quotes cannot be stored.";
constexpr const char *NUMBER_REFUSED = "Location and phone number may have 37 characters together.";
constexpr const char *PREFIX_REFUSED = "The prefix may have 8 characters at most.";

// Uppercases the letters a to z only.
std::string upperCase(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

using Check = std::function<const char *(const std::string &)>;

// Asks until the answer passes the check; a refused answer is followed by the check's message.
std::string ask(const std::string &prompt, bool addQuestionMark, const Check &check) {
    for (;;) {
        std::string answer = Console::readLine(prompt, addQuestionMark);
        const char *problem = answer.find('"') != std::string::npos ? QUOTE_REFUSED : check(answer);
        if (problem == nullptr) return answer;
        Console::print(problem, true);
    }
}

const char *fitsWith(const std::string &other, const std::string &answer) {
    return other.size() + answer.size() > MENU_LINE_FIELD_ROOM ? NUMBER_REFUSED : nullptr;
}

bool isDialMode(const std::string &mode) {
    return mode == "T" || mode == "P";
}
} // namespace

namespace EntryEditor {

void runSetup(PhoneList &list, int selectedEntry) {
    const int edited = std::clamp(selectedEntry, 1, ENTRY_COUNT);
    PhoneEntry &entry = list.entry(edited);
    Console::clearScreen();
    entry.location = upperCase(ask("Location", true, [](const std::string &a) { return fitsWith("", a); }));
    Console::checkF1Trap();
    entry.phoneNumber =
        ask("Phone number ", false, [&entry](const std::string &a) { return fitsWith(entry.location, a); });
    do {
        Console::checkF1Trap();
        entry.dialMode = upperCase(Console::readLine("Tone or Pulse Dialing [T/P]", true));
    } while (!isDialMode(entry.dialMode));
    Console::checkF1Trap();
    entry.prefix800 = ask("800 number prefix", true, [&entry](const std::string &a) {
        PhoneEntry candidate = entry;
        candidate.prefix800 = a;
        return menuLineLength(candidate) > MAX_ITEM_TEXT ? PREFIX_REFUSED : nullptr;
    });
    savePhoneList(list, edited);
    Console::resumeF1Trap();
    // A press remembered during the questions runs the setup again from here.
    Console::checkF1Trap();
}
} // namespace EntryEditor
