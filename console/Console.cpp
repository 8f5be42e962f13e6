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

State consoleState;

void gatherKeys(int waitMs) {
    State &s = state();
    if (s.terminal == nullptr) return;
    std::vector<PcKey> &arrived = s.arrived;
    arrived.clear();
    s.terminal->readKeys(arrived, waitMs);
    s.keys.setTerminalMayHaveKeys(s.terminal->mayHaveKeys());
    if (arrived.empty()) return;
    const bool unseen = !s.terminal->showsScreen();
    // An F1 typed before the menu was first shown is a key like any other: no trap was armed then.
    const bool trapOn = s.trap.on && !s.terminal->keysTypedBeforeFirstFrame();
    for (PcKey key : arrived) {
        const bool captured = trapOn && isF1(key);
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
ConsoleDevice &terminal() {
    assert(state().terminal != nullptr);
    return *state().terminal;
}
} // namespace

void attach(ConsoleDevice &terminal) {
    detail::State &s = state();
    // The console is used only while attached, so until the first attach it stands as the program
    // started; one attached before starts afresh.
    if (s.terminal != nullptr) s = detail::State{};
    s.terminal = &terminal;
    s.keys.setTerminalMayHaveKeys(terminal.mayHaveKeys());
}

const TextScreen &screen() {
    return state().screen;
}

namespace {
// Every operation that changes the model takes it here, after its trap check: from the first one on
// the terminal shows the model (before it, the screen stays as the program found it). The hidden
// cursor rests at the cursor again.
TextScreen &takeScreen() {
    detail::State &s = state();
    s.screenTaken = true;
    s.restRow = s.restColumn = 0;
    return s.screen;
}

// The operations themselves, once their trap check has been made.
void setColorChecked(int foreground, int background, std::optional<int> border) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::COLOR_ARGUMENTS);
    if (border && (*border < 0 || *border > 15))
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::COLOR_ARGUMENTS);
    TextScreen &screen = takeScreen();
    screen.setColors(foreground, background);
    if (border) screen.setBorder(*border);
}

void locateChecked(std::optional<int> row, std::optional<int> column, std::optional<int> visibility) {
    if (row && (*row < 1 || *row > TextScreen::ROWS))
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::LOCATE_ARGUMENTS);
    if (column && (*column < 1 || *column > TextScreen::COLUMNS))
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::LOCATE_ARGUMENTS);
    if (visibility && *visibility != 0 && *visibility != 1)
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::LOCATE_ARGUMENTS);
    TextScreen &screen = takeScreen();
    screen.moveCursor(row.value_or(screen.cursorRow()), column.value_or(screen.cursorColumn()));
    if (visibility) screen.setCursorVisible(*visibility == 1);
}
} // namespace

void setTextMode() {
    checkF1Trap();
    takeScreen();
    // The screen is always the 80 by 25 colour text screen; only a label line needs taking away.
    if (state().keyLabelLine) detail::setKeyLabelLine(false);
}

void clearScreen() {
    checkF1Trap();
    TextScreen &screen = takeScreen();
    screen.clearRows(1, TextScreen::ROWS);
    screen.moveCursor(1, 1);
}

void setColor(int foreground, int background, std::optional<int> border) {
    checkF1Trap();
    setColorChecked(foreground, background, border);
}

void locate(std::optional<int> row, std::optional<int> column, std::optional<int> visibility) {
    checkF1Trap();
    locateChecked(row, column, visibility);
}

namespace {
// The ten codes that act when printed instead of being shown: 7, 9 to 13 and 28 to 31.
constexpr std::uint32_t ACTING_CODES =
    1U << 7 | 1U << 9 | 1U << 10 | 1U << 11 | 1U << 12 | 1U << 13 | 1U << 28 | 1U << 29 | 1U << 30 | 1U << 31;

bool acts(char c) {
    const auto code = static_cast<std::uint8_t>(c);
    return code < 32 && (ACTING_CODES >> code & 1U) != 0;
}

// One acting code of printed text.
void actOnCode(TextScreen &screen, std::uint8_t code) {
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
        assert(false && "a shown code");
    }
}

// Printing once the trap check has been made: the text's runs of shown bytes go in a row's stretch at
// a time, and the acting codes between them act. The room check comes first: a text longer than the
// room left on the row starts the next one.
void printChecked(std::string_view text, bool lineEnd) {
    TextScreen &screen = takeScreen();
    const int room = screen.pendingWrap() ? 0 : TextScreen::COLUMNS + 1 - screen.cursorColumn();
    if (screen.cursorColumn() != 1 && !text.empty() && static_cast<int>(text.size()) > room) screen.lineEnd();
    while (!text.empty()) {
        if (acts(text.front())) {
            actOnCode(screen, static_cast<std::uint8_t>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        std::size_t length = 1;
        while (length < text.size() && !acts(text[length]))
            ++length;
        screen.putText(text.substr(0, length));
        text.remove_prefix(length);
    }
    if (lineEnd) screen.lineEnd();
}
} // namespace

void print(const std::string &text, bool lineEnd) {
    checkF1Trap();
    printChecked(text, lineEnd);
}

void tab(int column) {
    assert(column >= 1 && column <= TextScreen::COLUMNS);
    checkF1Trap();
    TextScreen &screen = takeScreen();
    const std::string_view blanks = TextScreen::BLANK_ROW;
    if (screen.pendingWrap() || screen.cursorColumn() > column) {
        screen.lineEnd();
        screen.putText(blanks.substr(0, static_cast<std::size_t>(column - 1)));
    } else {
        screen.putText(blanks.substr(0, static_cast<std::size_t>(column - screen.cursorColumn())));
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

// A trap check: it has work only for keys the terminal may have, or a captured press to take and
// perhaps fire.
void checkF1Trap() {
    detail::State &s = state();
    if (!s.keys.checkDue()) return;
    if (s.keys.terminalMayHaveKeys()) detail::gatherKeys(0);
    if (s.keys.quiet()) return;
    s.keys.takeCapturedPress();
    if (!s.trap.on || s.trap.suspended || !s.keys.pending()) return;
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
    // The terminal's hidden cursor rests elsewhere: the model's cursor stands there while it is shown.
    TextScreen &screen = s.screen;
    const int row = screen.cursorRow();
    const int column = screen.cursorColumn();
    const bool pendingWrap = screen.pendingWrap();
    screen.moveCursor(s.restRow, s.restColumn);
    s.terminal->present(screen);
    screen.moveCursor(row, column, pendingWrap);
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
    s.keys.clear();
    terminal().handOver(s.screenTaken ? &s.screen : nullptr);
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
