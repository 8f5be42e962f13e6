// The console operations over the text screen model: text mode, clearing, colours, positioning,
// printing with its room check, wrapping and control codes, moving to a column, key polling and the F1
// trap. Rows and columns count from 1.
#include "console/Console.h"

#include "console/ConsoleState.h"
#include "errors/RuntimeError.h"

#include <cassert>
#include <vector>

namespace Console {
namespace detail {

State &state() {
    static State s;
    return s;
}

void gatherKeys(int waitMs) {
    State &s = state();
    if (s.terminal == nullptr) return;
    std::vector<PcKey> arrived;
    s.terminal->readKeys(arrived, waitMs);
    const bool unseen = !s.terminal->showsScreen();
    for (PcKey key : arrived) {
        const bool captured = s.trap.on && isF1(key);
        if (captured && unseen) continue; // no setup starts on a screen the user cannot see
        s.keys.arrive(key, captured, unseen);
    }
}

void lookForKey() {
    KeyQueue &keys = state().keys;
    keys.done();
    keys.takeCapturedPress();
}

// Row 25 shows 1 to 10 at the start of 8-column fields while the label line is on.
void setKeyLabelLine(bool on) {
    State &s = state();
    s.keyLabelLine = on;
    TextScreen &screen = s.screen;
    screen.clearRow(TextScreen::ROWS);
    if (!on) return;
    for (int key = 1; key <= 10; ++key) {
        std::string label = std::to_string(key);
        for (std::size_t i = 0; i < label.size(); ++i)
            screen.writeCell(TextScreen::ROWS, 1 + (key - 1) * 8 + static_cast<int>(i),
                             static_cast<std::uint8_t>(label[i]));
    }
}
} // namespace detail

using detail::state;

namespace {
// The terminal in use: only the console operations reach it.
Terminal &terminal() {
    assert(state().terminal != nullptr);
    return *state().terminal;
}
} // namespace

void attach(Terminal &terminal) {
    detail::State &s = state();
    s = detail::State{};
    s.terminal = &terminal;
}

const TextScreen &screen() {
    return state().screen;
}

namespace {
// Every operation that changes the model starts here: the trap check, and from the first one on the
// terminal shows the model (before it, the screen stays as the program found it). The hidden cursor
// rests at the cursor again.
TextScreen &takeScreen() {
    checkF1Trap();
    detail::State &s = state();
    s.screenTaken = true;
    s.restRow = s.restColumn = 0;
    return s.screen;
}
} // namespace

void setTextMode() {
    takeScreen();
    // The screen is always the 80 by 25 colour text screen; only a label line needs taking away.
    if (state().keyLabelLine) detail::setKeyLabelLine(false);
}

void clearScreen() {
    TextScreen &screen = takeScreen();
    screen.clearRows(1, TextScreen::ROWS);
    screen.moveCursor(1, 1);
}

void setColor(int foreground, int background, std::optional<int> border) {
    checkF1Trap();
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL);
    if (border && (*border < 0 || *border > 15)) raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL);
    TextScreen &screen = takeScreen();
    screen.setColors(foreground, background);
    if (border) screen.setBorder(*border);
}

void locate(std::optional<int> row, std::optional<int> column, std::optional<int> visibility) {
    checkF1Trap();
    if (row && (*row < 1 || *row > TextScreen::ROWS)) raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL);
    if (column && (*column < 1 || *column > TextScreen::COLUMNS))
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL);
    if (visibility && *visibility != 0 && *visibility != 1) raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL);
    TextScreen &screen = takeScreen();
    screen.moveCursor(row.value_or(screen.cursorRow()), column.value_or(screen.cursorColumn()));
    if (visibility) screen.setCursorVisible(*visibility == 1);
}

namespace {
// One byte of printed text: the ten control codes act, every other byte is shown.
void printByte(TextScreen &screen, std::uint8_t code) {
    switch (code) {
    case 7:
        Console::bell();
        break;
    case 9:
        do
            screen.putChar(32);
        while (!screen.pendingWrap() && (screen.cursorColumn() - 1) % 8 != 0);
        break;
    case 10:
    case 13:
        screen.lineEnd();
        break;
    case 11:
        screen.moveCursor(1, 1);
        break;
    case 12:
        screen.clearRows(1, TextScreen::SCROLL_BOTTOM);
        screen.moveCursor(1, 1);
        break;
    case 28:
        screen.cursorRight();
        break;
    case 29:
        screen.cursorLeft();
        break;
    case 30:
        screen.cursorUp();
        break;
    case 31:
        screen.cursorDown();
        break;
    default:
        screen.putChar(code);
    }
}
} // namespace

void print(const std::string &text, bool lineEnd) {
    TextScreen &screen = takeScreen();
    const int room = screen.pendingWrap() ? 0 : TextScreen::COLUMNS + 1 - screen.cursorColumn();
    if (screen.cursorColumn() != 1 && !text.empty() && static_cast<int>(text.size()) > room) screen.lineEnd();
    for (char c : text)
        printByte(screen, static_cast<std::uint8_t>(c));
    if (lineEnd) screen.lineEnd();
}

void tab(int column) {
    assert(column >= 1 && column <= TextScreen::COLUMNS);
    TextScreen &screen = takeScreen();
    if (screen.pendingWrap() || screen.cursorColumn() > column) {
        screen.lineEnd();
        for (int i = 1; i < column; ++i)
            screen.putChar(32);
    } else {
        while (screen.cursorColumn() < column)
            screen.putChar(32);
    }
}

std::string pollKey() {
    detail::State &s = state();
    // Looking for a key finishes with the one polled before: an F1 press typed after it fires here,
    // before the keys typed after the press.
    detail::lookForKey();
    checkF1Trap();
    if (s.keys.empty()) return "";
    const PcKey key = s.keys.front();
    s.lastKeyUnseen = s.keys.take();
    return key.text();
}

bool lastKeyUnseen() {
    return state().lastKeyUnseen;
}

void keyHandled() {
    state().keys.done();
}

void armF1Trap(Handler handler) {
    checkF1Trap();
    detail::F1Trap &trap = state().trap;
    trap.handler = handler;
    trap.on = true;
    trap.suspended = false;
}

void checkF1Trap() {
    detail::State &s = state();
    detail::gatherKeys(0);
    s.keys.takeCapturedPress();
    if (s.checksHeld || !s.trap.on || s.trap.suspended || !s.keys.pending()) return;
    s.keys.clearPending();
    s.keys.done(); // the work on the key in hand is abandoned
    s.trap.suspended = true;
    throw F1TrapFired{};
}

void resumeF1Trap() {
    state().trap.suspended = false;
}

Handler f1Handler() {
    return state().trap.handler;
}

void holdTrapChecks(bool held) {
    state().checksHeld = held;
}

void waitForKey() {
    flush();
    detail::gatherKeys(-1);
}

void flush() {
    detail::State &s = state();
    if (s.terminal == nullptr || s.handedOver || !s.screenTaken) return;
    if (s.restRow == 0 || s.screen.cursorVisible()) {
        s.terminal->present(s.screen);
        return;
    }
    TextScreen shown = s.screen;
    shown.moveCursor(s.restRow, s.restColumn);
    s.terminal->present(shown);
}

void flushBeforeOutput() {
    detail::State &s = state();
    s.restRow = s.restColumn = 0;
    flush();
}

void restHiddenCursor(int row, int column) {
    assert(row >= 1 && row <= TextScreen::ROWS && column >= 1 && column <= TextScreen::COLUMNS);
    detail::State &s = state();
    s.restRow = row;
    s.restColumn = column;
}

void handBack() {
    detail::State &s = state();
    if (s.terminal != nullptr) s.terminal->handBack(!s.handedOver && s.screenTaken ? &s.screen : nullptr);
}

void handBackAsShown() {
    detail::State &s = state();
    if (s.terminal != nullptr) s.terminal->handBack(nullptr);
}

void handOver() {
    detail::State &s = state();
    const std::vector<PcKey> typedAhead = s.keys.waiting();
    s.keys.clear();
    terminal().handOver(s.screenTaken ? &s.screen : nullptr, typedAhead);
    s.handedOver = true;
}

void takeBack() {
    state().handedOver = false;
    terminal().resume();
}

void bell() {
    detail::State &s = state();
    if (s.terminal != nullptr) s.terminal->bell();
}

void waitAnyKey() {
    terminal().waitAnyKey();
}
} // namespace Console
