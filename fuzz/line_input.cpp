// The line input and the setup's answers. The input is taken twice: as a typed line, whose value
// Console::lineValue must give by its rules, and as keys for the line editor asking the setup's four
// questions. Every answer the setup takes, from either, must come back the same after a save and a
// load of the list.
//
// As keys, a 0 byte and the byte after it are an extended key with that scan code (scan 0: the program
// rests and the keys after it arrive in a new batch); every other byte is a typed character.
#include "FuzzCheck.h"

#include "ScriptedTerminal.h"
#include "console/Console.h"
#include "editor/EntryEditor.h"

#include <cstdint>
#include <optional>

namespace {

using EntryEditor::Question;

constexpr Question QUESTIONS[] = {Question::Location, Question::PhoneNumber, Question::DialMode,
                                  Question::Prefix800};
constexpr const char *PROMPTS[] = {"Location", "Phone number ", "Tone or Pulse Dialing [T/P]",
                                   "800 number prefix"};

// The value rules, checked against what the line holds.
void checkLineValue(const std::string &line) {
    const std::optional<std::string> value = Console::lineValue(line);
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        FUZZ_CHECK(value && value->empty());
        return;
    }
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        const bool endsAfterClose =
            close == std::string::npos || line.find_first_not_of(' ', close + 1) == std::string::npos;
        FUZZ_CHECK(value.has_value() == endsAfterClose);
        if (value)
            FUZZ_CHECK(*value == line.substr(start + 1, close == std::string::npos ? std::string::npos
                                                                                   : close - start - 1));
        return;
    }
    FUZZ_CHECK(value.has_value() == (line.find(',') == std::string::npos));
    if (!value) return;
    FUZZ_CHECK(!value->empty() && value->front() != ' ' && value->back() != ' ');
    FUZZ_CHECK(line.compare(start, value->size(), *value) == 0);
    FUZZ_CHECK(line.find_first_not_of(' ', start + value->size()) == std::string::npos);
}

// An entry whose taken answers must read back the same from a saved list.
void checkStoredEntry(const PhoneEntry &entry) {
    PhoneList list;
    list.entry(3) = entry;
    std::string saved;
    try {
        saved = listText(list);
    } catch (const RuntimeError &) {
        FUZZ_CHECK(!"a taken answer can always be saved");
    }
    PhoneList back;
    FUZZ_CHECK(readListFrom(saved, back) == 0);
    FUZZ_CHECK(sameEntries(list, back));
}

// The typed line as the answer to each question, each taken answer stored as the setup stores it.
void checkAnswersOfLine(const std::string &line) {
    const std::optional<std::string> value = Console::lineValue(line);
    if (!value) return;
    PhoneEntry entry;
    for (Question q : QUESTIONS) {
        const EntryEditor::AnswerCheck check = EntryEditor::checkAnswer(q, entry, *value);
        if (q == Question::DialMode) FUZZ_CHECK(check.message == nullptr);
        if (check.taken) EntryEditor::fieldOf(entry, q) = EntryEditor::storedValue(q, *value);
    }
    checkStoredEntry(entry);
}

std::vector<PcKey> keysOf(const std::string &data, ScriptedTerminal &terminal) {
    std::vector<PcKey> batch;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (b != 0) {
            batch.push_back(characterKey(b));
        } else if (i + 1 < data.size() && data[++i] != 0) {
            batch.push_back(extendedKey(static_cast<std::uint8_t>(data[i])));
        } else {
            terminal.batches.push_back(batch);
            batch.clear();
        }
    }
    return batch;
}

// The four questions asked through the line editor as the setup asks them, until the keys run out.
void checkTypedAnswers(const std::string &data) {
    ScriptedTerminal terminal;
    std::vector<PcKey> last = keysOf(data, terminal);
    terminal.batches.push_back(last);
    Console::attach(terminal);
    PhoneEntry entry;
    try {
        for (std::size_t i = 0; i < 4; ++i) {
            for (;;) {
                const std::string answer =
                    Console::readLine(PROMPTS[i], QUESTIONS[i] != Question::PhoneNumber);
                FUZZ_CHECK(answer.size() <= 255);
                if (EntryEditor::checkAnswer(QUESTIONS[i], entry, answer).taken) {
                    EntryEditor::fieldOf(entry, QUESTIONS[i]) =
                        EntryEditor::storedValue(QUESTIONS[i], answer);
                    break;
                }
            }
        }
    } catch (const ScriptEnded &) {
    } catch (const BreakPressed &) {
    }
    checkStoredEntry(entry);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const std::string data(reinterpret_cast<const char *>(bytes), size);
    checkLineValue(data);
    checkAnswersOfLine(data);
    checkTypedAnswers(data);
    return 0;
}
