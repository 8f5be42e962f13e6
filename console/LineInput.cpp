// Prompted line input: the prompt, the editing keys of the edit line (up to MAX_INPUT_LENGTH
// characters), its redisplay on the screen model, and the turning of the line into one text value.
// The line occupies the cells from the end of the prompt onward and runs on over the following rows,
// scrolling rows 1 to 24 when it reaches the bottom.
#include "console/Console.h"

#include "console/ConsoleState.h"
#include "errors/Transfers.h"

#include <algorithm>
#include <map>

namespace Console {
namespace {

constexpr std::size_t MAX_INPUT_LENGTH = 255;
constexpr std::size_t TYPE_AHEAD_CHUNK = 16;
constexpr int COLUMNS = TextScreen::COLUMNS;

// Where each index of the edit line stands on the screen: counted on from the cell after the prompt.
struct LinePlace {
    int startOffset = 0; // (row - 1) * 80 + (column - 1) of index 0; may be a row's end (80k)

    int rowOf(std::size_t index) const { return (startOffset + static_cast<int>(index)) / COLUMNS + 1; }
    int columnOf(std::size_t index) const { return (startOffset + static_cast<int>(index)) % COLUMNS + 1; }
};

struct LineEditor {
    TextScreen &screen;
    LinePlace place;
    std::string line;
    std::size_t cursor = 0;
    std::size_t shownLength = 0; // characters of the line currently on the screen
    bool insertMode = false;
    bool done = false;

    // Scrolls the screen until the cell of `index` lies within rows 1 to 24.
    void bringIntoView(std::size_t index) {
        while (place.rowOf(index) > TextScreen::SCROLL_BOTTOM) {
            screen.scrollUp();
            place.startOffset -= COLUMNS;
        }
    }

    void writeAt(std::size_t index, std::uint8_t code) {
        bringIntoView(index);
        screen.writeCell(place.rowOf(index), place.columnOf(index), code);
    }

    // Puts the model's cursor on the cell of the cursor index; at the end of a line that fills its last
    // row the cursor stays in column 80 waiting to wrap, as after printing.
    void placeCursor() {
        std::size_t index = cursor;
        bool wrapAfter =
            index > 0 && index == line.size() && (place.startOffset + static_cast<int>(index)) % COLUMNS == 0;
        if (wrapAfter) --index;
        bringIntoView(index);
        screen.moveCursor(place.rowOf(index), place.columnOf(index), wrapAfter);
    }

    // Writes the line again from `from` to its end and blanks what a shorter line has left.
    void redisplay(std::size_t from) {
        for (std::size_t i = from; i < line.size(); ++i)
            writeAt(i, static_cast<std::uint8_t>(line[i]));
        for (std::size_t i = std::max(from, line.size()); i < shownLength; ++i)
            writeAt(i, 32);
        shownLength = line.size();
    }

    // Enters characters at the cursor, or refuses them whole with the bell when the line would grow past
    // its limit.
    void enter(const std::string &chars) {
        std::size_t newLength =
            insertMode ? line.size() + chars.size() : std::max(line.size(), cursor + chars.size());
        if (newLength > MAX_INPUT_LENGTH) {
            Console::bell();
            return;
        }
        std::size_t from = cursor;
        if (insertMode)
            line.insert(cursor, chars);
        else
            line.replace(cursor, std::min(chars.size(), line.size() - cursor), chars);
        cursor += chars.size();
        redisplay(from);
    }

    void erase(std::size_t at, std::size_t count) {
        line.erase(at, count);
        redisplay(at);
    }
};

bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Keys that enter themselves as characters: codes 32-255 and a few control characters.
bool isTypedCharacter(PcKey key) {
    if (key.extended()) return false;
    switch (key.code) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
        return true;
    default:
        return key.code >= 32;
    }
}

void backspace(LineEditor &e) {
    if (e.cursor > 0) {
        --e.cursor;
        e.erase(e.cursor, 1);
    } else if (!e.line.empty()) {
        e.erase(0, 1);
    }
}

void deleteAtCursor(LineEditor &e) {
    if (e.cursor < e.line.size()) e.erase(e.cursor, 1);
}

void cursorLeft(LineEditor &e) {
    if (e.cursor > 0) --e.cursor;
}

void cursorRight(LineEditor &e) {
    if (e.cursor < e.line.size())
        ++e.cursor;
    else
        e.enter(" ");
}

void wordLeft(LineEditor &e) {
    while (e.cursor > 0 && !isWordCharacter(e.line[e.cursor - 1]))
        --e.cursor;
    while (e.cursor > 0 && isWordCharacter(e.line[e.cursor - 1]))
        --e.cursor;
}

void wordRight(LineEditor &e) {
    while (e.cursor < e.line.size() && isWordCharacter(e.line[e.cursor]))
        ++e.cursor;
    while (e.cursor < e.line.size() && !isWordCharacter(e.line[e.cursor]))
        ++e.cursor;
}

void eraseToEnd(LineEditor &e) {
    e.erase(e.cursor, e.line.size() - e.cursor);
}

void eraseLine(LineEditor &e) {
    e.cursor = 0;
    e.erase(0, e.line.size());
}

void tabToNextStop(LineEditor &e) {
    e.enter(std::string(8 - e.cursor % 8, ' '));
}

// Ctrl-C: the cursor goes to the end of the text, typed-ahead keys are dropped, "*Break*" follows the
// text, and the program is to end.
[[noreturn]] void breakProgram(LineEditor &e) {
    e.cursor = e.line.size();
    e.placeCursor();
    detail::state().keys.clear();
    e.screen.putText("*Break*");
    throw BreakPressed{};
}

struct KeyAction {
    void (*act)(LineEditor &);
    bool endsInsertMode;
};

void nothing(LineEditor &) {}
void ringBell(LineEditor &) {
    Console::bell();
}
void finishLine(LineEditor &e) {
    e.done = true;
}
void toggleInsert(LineEditor &e) {
    e.insertMode = !e.insertMode;
}
void toggleLabels(LineEditor &) {
    detail::setKeyLabelLine(!detail::state().keyLabelLine);
}
void lineStart(LineEditor &e) {
    e.cursor = 0;
}
void lineEndKey(LineEditor &e) {
    e.cursor = e.line.size();
}

// The editing keys other than typed characters and Ctrl-C; keys not listed are ignored.
const std::map<std::pair<int, int>, KeyAction> &editingKeys() {
    static const std::map<std::pair<int, int>, KeyAction> KEYS = [] {
        std::map<std::pair<int, int>, KeyAction> keys;
        auto add = [&keys](PcKey key, void (*act)(LineEditor &), bool endsInsert) {
            keys[{key.code, key.scan}] = KeyAction{act, endsInsert};
        };
        add(characterKey(13), finishLine, true);
        add(characterKey(10), nothing, true);
        add(characterKey(8), backspace, false);
        add(extendedKey(Scan::DELETE), deleteAtCursor, false);
        for (PcKey k : {extendedKey(Scan::LEFT), characterKey(29)})
            add(k, cursorLeft, true);
        for (PcKey k : {extendedKey(Scan::RIGHT), characterKey(28)})
            add(k, cursorRight, true);
        for (PcKey k : {extendedKey(Scan::HOME), characterKey(11)})
            add(k, lineStart, true);
        for (PcKey k : {extendedKey(Scan::END), characterKey(14)})
            add(k, lineEndKey, true);
        for (PcKey k : {extendedKey(Scan::CTRL_LEFT), characterKey(2)})
            add(k, wordLeft, true);
        for (PcKey k : {extendedKey(Scan::CTRL_RIGHT), characterKey(6)})
            add(k, wordRight, true);
        for (PcKey k : {extendedKey(Scan::CTRL_END), characterKey(5)})
            add(k, eraseToEnd, true);
        for (PcKey k : {characterKey(27), characterKey(21)})
            add(k, eraseLine, true);
        for (PcKey k : {extendedKey(Scan::INSERT), characterKey(18)})
            add(k, toggleInsert, false);
        add(characterKey(9), tabToNextStop, false);
        add(characterKey(20), toggleLabels, false);
        for (PcKey k : {extendedKey(Scan::UP), extendedKey(Scan::DOWN), characterKey(7), characterKey(12),
                        extendedKey(Scan::CTRL_HOME), extendedKey(Scan::CTRL_PAGE_UP),
                        extendedKey(Scan::CTRL_PAGE_DOWN), extendedKey(Scan::CTRL_2), characterKey(30),
                        characterKey(31), extendedKey(Scan::ALT_EQUALS)})
            add(k, ringBell, false);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            add(extendedKey(altLetterScan(letter)), ringBell, false);
        for (int f = 1; f <= 9; ++f) // Shift, Ctrl and Alt with F2 to F10
            for (int base : {Scan::SHIFT_F1, Scan::CTRL_F1, Scan::ALT_F1})
                add(extendedKey(static_cast<std::uint8_t>(base + f)), ringBell, false);
        for (int scan = Scan::SHIFT_F11; scan <= Scan::ALT_F12; ++scan)
            add(extendedKey(static_cast<std::uint8_t>(scan)), ringBell, false);
        return keys;
    }();
    return KEYS;
}

void actOnKey(LineEditor &e, PcKey key) {
    if (!key.extended() && key.code == 3) breakProgram(e);
    const auto &keys = editingKeys();
    auto it = keys.find({key.code, key.scan});
    if (it == keys.end()) return;
    if (it->second.endsInsertMode) e.insertMode = false;
    it->second.act(e);
}

// The next key, resting on the terminal (with the cursor shown) while none is waiting. A key typed while
// the terminal did not show the line edits nothing: it is dropped.
PcKey nextKey(LineEditor &e) {
    detail::State &s = detail::state();
    for (;;) {
        detail::lookForKey();
        if (s.keys.empty()) {
            e.placeCursor();
            e.screen.setCursorVisible(true);
            e.screen.setCursorShape(e.insertMode ? CursorShape::HalfBlock : CursorShape::Underline);
            Console::flush();
            detail::gatherKeys(-1);
            continue;
        }
        const PcKey key = s.keys.front();
        if (!s.keys.take()) return key;
    }
}

// Whether the key at the front of the queue is a typed character the chunk may take.
bool typedCharacterWaiting() {
    const detail::KeyQueue &keys = detail::state().keys;
    return !keys.empty() && isTypedCharacter(keys.front());
}

// Takes the typed characters that directly follow `first` in the queue, up to a chunk of 16.
std::string typeAheadChunk(PcKey first) {
    detail::State &s = detail::state();
    std::string chunk(1, static_cast<char>(first.code));
    for (;;) {
        if (s.keys.empty()) detail::gatherKeys(0);
        if (chunk.size() >= TYPE_AHEAD_CHUNK || !typedCharacterWaiting()) break;
        const PcKey key = s.keys.front();
        if (!s.keys.take()) chunk.push_back(static_cast<char>(key.code));
    }
    return chunk;
}

// Edits one line until Enter and returns it; the line end is written from where the cursor stands.
std::string editLine(TextScreen &screen) {
    int startOffset =
        (screen.cursorRow() - 1) * COLUMNS + (screen.cursorColumn() - 1) + (screen.pendingWrap() ? 1 : 0);
    LineEditor e{screen, LinePlace{startOffset}, {}, 0, 0, false, false};
    while (!e.done) {
        PcKey key = nextKey(e);
        e.screen.setCursorVisible(false);
        if (isTypedCharacter(key))
            e.enter(typeAheadChunk(key));
        else
            actOnKey(e, key);
    }
    e.placeCursor();
    screen.lineEnd();
    return e.line;
}

} // namespace

// The value of a typed line, or nothing when the line holds more than one value.
std::optional<std::string> lineValue(const std::string &line) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    if (line[start] == '"') {
        std::size_t close = line.find('"', start + 1);
        if (close == std::string::npos) return line.substr(start + 1);
        if (line.find_first_not_of(' ', close + 1) != std::string::npos) return std::nullopt;
        return line.substr(start + 1, close - start - 1);
    }
    if (line.find(',', start) != std::string::npos) return std::nullopt;
    std::size_t end = line.find_last_not_of(' ');
    return line.substr(start, end + 1 - start);
}

std::string readLine(const std::string &prompt, bool addQuestionMark) {
    checkF1Trap();
    TextScreen &screen = detail::state().screen;
    const bool visible = screen.cursorVisible();
    for (;;) {
        screen.putText(addQuestionMark ? prompt + "? " : prompt);
        std::string line = editLine(screen);
        screen.setCursorVisible(visible);
        screen.setCursorShape(CursorShape::Underline);
        if (std::optional<std::string> value = lineValue(line)) {
            // Every key of the line has been acted on: an F1 press typed after its Enter may fire.
            detail::state().keys.done();
            return *value;
        }
        screen.lineEnd();
        screen.putText("Redo from start");
        screen.lineEnd();
    }
}
} // namespace Console
