// Drawing the menu screen and the highlight loop. Rows and columns count from 1. Every assignment and
// test of the loop is a step boundary at which a captured F1 press may take over (step()).
#include "menu/Menu.h"

#include "console/Console.h"
#include "control/Program.h"
#include "control/ProgramState.h"
#include "editor/EntryEditor.h"
#include "handoff/ServiceHandoff.h"

#include <algorithm>

namespace {
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_SPACE = 32;
constexpr const char *HELP_LINE_1 = "Highlight an entry using <SPACEBAR> OR <ARROW KEYS>. Use F1 to change ";
constexpr const char *HELP_LINE_2 =
    "menu content. Use <ENT> to dial selected number and start PRODIGY (sm). ";
constexpr const char *CREDIT_LINE = "Access Number Selector v1.0";
constexpr const char *TITLE = "PRODIGY PHONE NUMBERS";
constexpr const char *HINT = "F1 = Setup";
constexpr int TITLE_ROW = 4;
constexpr int BOX_TOP_ROW = 5;
constexpr int FIRST_ITEM_ROW = 7;

// A step boundary of the menu's own work (assignments and tests).
void step() {
    Console::checkF1Trap();
}

// Line k of the box: top frame, side rows or bottom frame, each boxWidth + 2 characters.
std::string boxLine(int k, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (k == 1) return '\xC9' + std::string(w, '\xCD') + '\xBB';
    if (k == MenuView::BOX_LINES) return '\xC8' + std::string(w, '\xCD') + '\xBC';
    return '\xBA' + std::string(w, ' ') + '\xBA';
}

void drawHelpText() {
    Console::locate(19, 5);
    Console::print(HELP_LINE_1);
    Console::tab(5);
    Console::print(HELP_LINE_2);
    Console::locate(25, 2);
    Console::print(CREDIT_LINE);
}

// Item texts, box size and box lines from the menu lines as they stand now.
void layOutBox(ProgramState &s) {
    MenuView &view = s.menuView;
    std::size_t longest = 0;
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        step();
        view.itemTexts[i] = s.phoneList.menuLine(i).substr(0, MAX_ITEM_TEXT);
        longest = std::max(longest, view.itemTexts[i].size());
    }
    step();
    view.boxWidth = static_cast<int>(longest) + 6;
    view.boxLeft = (78 - view.boxWidth) / 2;
    for (int k = 1; k <= MenuView::BOX_LINES; ++k) {
        step();
        view.boxLines[k] = boxLine(k, view.boxWidth);
    }
    step();
    view.choice = 1;
    view.lastKey.clear();
}

void drawTitleAndBox(const ProgramState &s) {
    const MenuView &view = s.menuView;
    Console::setColor(s.colors.titleColor, 0);
    Console::locate(TITLE_ROW, (80 - 21) / 2, 0);
    Console::print(TITLE);
    Console::locate(1, 3);
    Console::print(HINT);
    Console::setColor(s.colors.frameColor, 0);
    for (int k = 1; k <= MenuView::BOX_LINES; ++k) {
        Console::locate(k + BOX_TOP_ROW - 1, view.boxLeft);
        Console::print(view.boxLines[k]);
    }
}

void setItemPositions(ProgramState &s) {
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        step();
        s.itemRow[i] = static_cast<std::int16_t>(i + FIRST_ITEM_ROW - 1);
        s.itemColumn[i] = static_cast<std::int16_t>((86 - s.menuView.boxWidth) / 2);
    }
}

// Moves the highlight for the arrow keys; every other extended key leaves it.
void moveByScanCode(MenuView &view) {
    step();
    if (view.keyCode == 72) view.choice = view.choice == 1 ? 8 : view.choice - 1;
    step();
    if (view.keyCode == 80) view.choice = view.choice == 8 ? 1 : view.choice + 1;
}

// The highlight goes to the last item whose text begins with the key's character.
void searchFirstCharacter(MenuView &view) {
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        step();
        const std::string &text = view.itemTexts[i];
        if (!text.empty() && text[0] == view.lastKey[0]) view.choice = i;
    }
}
// Everything of the menu screen but the items.
void drawScreen() {
    ProgramState &s = programState();
    drawHelpText();
    layOutBox(s);
    drawTitleAndBox(s);
    setItemPositions(s);
}

// The eight items, the highlighted one in 0 on the highlight colour; each item rebuilds the launch
// record for the highlighted entry.
void redrawItems() {
    ProgramState &s = programState();
    const MenuView &view = s.menuView;
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        Console::locate(s.itemRow[i], s.itemColumn[i]);
        Console::setColor(s.colors.itemColor, 0);
        step();
        if (i == view.choice) Console::setColor(0, s.colors.highlightColor);
        step();
        s.selectedEntry = view.choice;
        ServiceHandoff::buildLaunchRecord();
        Console::print(view.itemTexts[i], true);
        Console::setColor(s.colors.itemColor, 0);
    }
    Console::setColor(14, 0);
}

// Acts on the key in lastKey: returns true when Enter confirmed the choice.
bool handleKey() {
    ProgramState &s = programState();
    MenuView &view = s.menuView;
    step();
    view.keyCode = static_cast<unsigned char>(view.lastKey[0]);
    step();
    if (view.keyCode == KEY_ENTER && !ServiceHandoff::recordReady()) {
        // No launch record can be built for this entry: nothing to dial.
        Console::bell();
        return false;
    }
    if (view.keyCode == KEY_ENTER) {
        Console::locate(std::nullopt, std::nullopt, 1);
        Console::setColor(s.colors.titleColor, 0, 0);
        return true;
    }
    step();
    if (view.keyCode == KEY_SPACE) {
        ++view.choice;
        if (view.choice == 9) {
            view.choice = 1;
            return false;
        }
    }
    step();
    if (view.keyCode >= 'a' && view.keyCode <= 'z')
        view.lastKey = std::string(1, static_cast<char>(view.keyCode - 32));
    step();
    if (view.lastKey.size() == 1) {
        searchFirstCharacter(view);
        return false;
    }
    step();
    view.lastKey = view.lastKey.substr(1);
    view.keyCode = static_cast<unsigned char>(view.lastKey[0]);
    moveByScanCode(view);
    return false;
}
} // namespace

int runMenu() {
    MenuView &view = programState().menuView;
    drawScreen();
    for (;;) {
        redrawItems();
        step();
        if (view.lastKey == std::string(1, static_cast<char>(KEY_ESC))) quitProgram();
        Console::armF1Trap(EntryEditor::runSetup);
        for (view.lastKey = Console::pollKey(); view.lastKey.empty(); view.lastKey = Console::pollKey())
            Console::waitForKey();
        if (handleKey()) return view.choice;
    }
}
