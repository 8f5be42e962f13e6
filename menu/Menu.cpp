// Drawing the menu screen and the highlight loop. Rows and columns count from 1. Every assignment and
// test of the loop is a step boundary at which a captured F1 press may take over (stepBoundary()).
#include "menu/Menu.h"

#include <algorithm>
#include <string_view>

namespace {
constexpr const char *HELP_LINE_1 = "Highlight an entry using <SPACEBAR> OR <ARROW KEYS>. Use F1 to change ";
constexpr const char *HELP_LINE_2 =
    "menu content. Use <ENT> to dial selected number and start PRODIGY (sm). ";
constexpr const char *CREDIT_LINE = "Access Number Selector v1.0";
constexpr const char *TITLE = "PRODIGY PHONE NUMBERS";
constexpr const char *HINT = "F1 = Setup";

// The layout: the title is centred on the 80 columns, the box on the 78 columns it may span, and the
// items stand 4 columns inside the box's left frame ((86 - width) / 2 = (78 - width) / 2 + 4).
constexpr int SCREEN_COLUMNS = 80;
constexpr int TITLE_LENGTH = 21;
constexpr int BOX_SPAN = 78;
constexpr int ITEM_SPAN = 86;
constexpr int BOX_MARGIN = 6; // blank columns inside the frame beside the longest item, both sides
constexpr int TITLE_ROW = 4;
constexpr int BOX_TOP_ROW = 5;
constexpr int FIRST_ITEM_ROW = 7;
constexpr int HELP_ROW = 19;
constexpr int HELP_COLUMN = 5;
constexpr int CREDIT_ROW = 25;
constexpr int CREDIT_COLUMN = 2;
constexpr int AFTER_REDRAW_COLOR = 14; // yellow on black, current after every redraw
// The note that says why Enter dials nothing, below the help lines until the next key.
constexpr int NOTE_ROW = 22;
constexpr int NOTE_COLUMN = 5;
constexpr std::string_view TOO_LONG_NOTE =
    "This number is too long to dial (over 37 characters): F1 changes it.";

constexpr std::uint8_t KEY_ENTER = 13;
constexpr std::string_view KEY_ESC = "\x1b"; // the key text Esc polls as
constexpr std::uint8_t KEY_SPACE = 32;

// A step boundary of the menu's own work (its assignments and tests).
void stepBoundary() {
    Console::checkF1Trap();
}

// The three kinds of box line: the frame's characters at either end and the one between them.
struct BoxLineKind {
    char left;
    char fill;
    char right;
};
constexpr BoxLineKind TOP_FRAME{'\xC9', '\xCD', '\xBB'};
constexpr BoxLineKind SIDE_ROW{'\xBA', ' ', '\xBA'};
constexpr BoxLineKind BOTTOM_FRAME{'\xC8', '\xCD', '\xBC'};

// Makes `line` line k of the box: top frame, side rows or bottom frame, each boxWidth + 2 characters
// (its storage is reused).
void setBoxLine(std::string &line, int k, int width) {
    const BoxLineKind &kind = k == 1 ? TOP_FRAME : k == MenuView::BOX_LINES ? BOTTOM_FRAME : SIDE_ROW;
    line.assign(static_cast<std::size_t>(width) + 2, kind.fill);
    line.front() = kind.left;
    line.back() = kind.right;
}

void drawHelpText() {
    Console::locate(HELP_ROW, HELP_COLUMN);
    Console::print(HELP_LINE_1);
    Console::tab(HELP_COLUMN);
    Console::print(HELP_LINE_2);
    Console::locate(CREDIT_ROW, CREDIT_COLUMN);
    Console::print(CREDIT_LINE);
}

// Item texts, box size and box lines from the menu lines as they stand now.
void layOutBox(const PhoneList &list, MenuView &view) {
    std::size_t longest = 0;
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        stepBoundary();
        view.itemTexts[i].assign(list.menuLine(i), 0, MAX_ITEM_TEXT);
        longest = std::max(longest, view.itemTexts[i].size());
    }
    stepBoundary();
    view.boxWidth = static_cast<int>(longest) + BOX_MARGIN;
    view.boxLeft = (BOX_SPAN - view.boxWidth) / 2;
    for (int k = 1; k <= MenuView::BOX_LINES; ++k) {
        stepBoundary();
        setBoxLine(view.boxLines[k], k, view.boxWidth);
    }
    stepBoundary();
    view.choice = 1;
    view.lastKey.clear();
    view.noteShown = false;
}

void drawTitleAndBox(const MenuView &view, const ColorSettings &colors) {
    Console::setColor(colors.titleColor, 0);
    Console::locate(TITLE_ROW, (SCREEN_COLUMNS - TITLE_LENGTH) / 2, 0);
    Console::print(TITLE);
    Console::locate(1, 3);
    Console::print(HINT);
    Console::setColor(colors.frameColor, 0);
    for (int k = 1; k <= MenuView::BOX_LINES; ++k) {
        Console::locate(k + BOX_TOP_ROW - 1, view.boxLeft);
        Console::print(view.boxLines[k]);
    }
}

void setItemPositions(const MenuView &view, ItemPositions &positions) {
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        stepBoundary();
        positions.itemRow[i] = static_cast<std::int16_t>(i + FIRST_ITEM_ROW - 1);
        positions.itemColumn[i] = static_cast<std::int16_t>((ITEM_SPAN - view.boxWidth) / 2);
    }
}

// Everything of the menu screen but the items.
void drawScreen(MenuContext &m) {
    drawHelpText();
    layOutBox(m.phoneList, m.view);
    drawTitleAndBox(m.view, m.colors);
    setItemPositions(m.view, m.positions);
}

// The eight items, the highlighted one in 0 on the highlight colour; each item rebuilds the launch
// record for the highlighted entry.
void redrawItems(MenuContext &m) {
    const MenuView &view = m.view;
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        Console::locate(m.positions.itemRow[i], m.positions.itemColumn[i]);
        Console::setColor(m.colors.itemColor, 0);
        stepBoundary();
        if (i == view.choice) Console::setColor(0, m.colors.highlightColor);
        stepBoundary();
        m.launch.selectedEntry = view.choice;
        ServiceHandoff::buildLaunchRecord(m.phoneList, m.launch);
        Console::print(view.itemTexts[i], true);
        Console::setColor(m.colors.itemColor, 0);
    }
    Console::setColor(AFTER_REDRAW_COLOR, 0);
    // The hidden cursor rests on the highlighted item, where a screen reader looks for the choice.
    Console::restHiddenCursor(m.positions.itemRow[view.choice], m.positions.itemColumn[view.choice]);
}

// The key's handlers: each returns true when the key confirms the choice, false for a redraw.

// The highlight goes to the last item whose text begins with the key's character; letters count as
// capitals.
bool searchFirstCharacter(MenuContext &m) {
    MenuView &view = m.view;
    stepBoundary();
    if (view.keyCode >= 'a' && view.keyCode <= 'z')
        view.lastKey = std::string(1, static_cast<char>(view.keyCode - 32));
    for (int i = 1; i <= MenuView::ITEMS; ++i) {
        stepBoundary();
        const std::string &text = view.itemTexts[i];
        if (!text.empty() && text[0] == view.lastKey[0]) view.choice = i;
    }
    return false;
}

// Shows the note, or with an empty text takes it away, in the colour current after a redraw.
void showNote(MenuView &view, std::string_view text) {
    Console::locate(NOTE_ROW, NOTE_COLUMN);
    Console::setColor(AFTER_REDRAW_COLOR, 0);
    Console::print(text.empty() ? std::string(TOO_LONG_NOTE.size(), ' ') : std::string(text));
    view.noteShown = !text.empty();
}

// Enter: confirms, with the cursor shown and the title colour on a black border. With no launch record
// for the entry (its number is too long for one) there is nothing to dial: the bell rings and the note
// says why.
bool confirm(MenuContext &m) {
    if (!ServiceHandoff::recordReady(m.launch)) {
        Console::bell();
        showNote(m.view, TOO_LONG_NOTE);
        return false;
    }
    Console::locate(std::nullopt, std::nullopt, 1);
    Console::setColor(m.colors.titleColor, 0, 0);
    return true;
}

// Space: the next item; unless it wraps to item 1, the search for a blank follows.
bool nextBySpace(MenuContext &m) {
    MenuView &view = m.view;
    ++view.choice;
    stepBoundary();
    if (view.choice == MenuView::ITEMS + 1) {
        view.choice = 1;
        return false;
    }
    return searchFirstCharacter(m);
}

// An extended key is remembered by its scan code alone.
void takeScanCode(MenuView &view) {
    stepBoundary();
    view.lastKey.erase(0, 1);
    view.keyCode = static_cast<unsigned char>(view.lastKey[0]);
}

bool previousItem(MenuContext &m) {
    takeScanCode(m.view);
    m.view.choice = m.view.choice == 1 ? MenuView::ITEMS : m.view.choice - 1;
    return false;
}

bool nextItem(MenuContext &m) {
    takeScanCode(m.view);
    m.view.choice = m.view.choice == MenuView::ITEMS ? 1 : m.view.choice + 1;
    return false;
}

bool otherExtendedKey(MenuContext &m) {
    takeScanCode(m.view);
    return false;
}

struct MenuKey {
    PcKey key;
    bool (*act)(MenuContext &);
};

// The keys with a meaning of their own; any other character searches, any other extended key only
// redraws.
constexpr MenuKey MENU_KEYS[] = {
    {characterKey(KEY_ENTER), confirm},
    {characterKey(KEY_SPACE), nextBySpace},
    {extendedKey(Scan::UP), previousItem},
    {extendedKey(Scan::DOWN), nextItem},
};

// The key a polled key text stands for.
PcKey decodedKey(const std::string &text) {
    if (text.size() == 2) return extendedKey(static_cast<std::uint8_t>(text[1]));
    return characterKey(static_cast<std::uint8_t>(text[0]));
}

// Acts on the key in lastKey: true when Enter confirmed the choice.
bool actOnKey(MenuContext &m) {
    stepBoundary();
    if (m.view.noteShown) showNote(m.view, "");
    const PcKey key = decodedKey(m.view.lastKey);
    m.view.keyCode = key.code;
    for (const MenuKey &entry : MENU_KEYS)
        if (entry.key == key) return entry.act(m);
    return key.extended() ? otherExtendedKey(m) : searchFirstCharacter(m);
}

// Polls until a key arrives, resting on the terminal between polls. A key typed while the terminal
// could not show the menu (a notice stood in its place) does nothing, except Esc, the way out.
std::string nextKey() {
    for (;;) {
        std::string key = Console::pollKey();
        if (key.empty())
            Console::waitForKey();
        else if (!Console::lastKeyUnseen() || key == KEY_ESC)
            return key;
    }
}
} // namespace

MenuChoice runMenu(MenuContext &m) {
    MenuView &view = m.view;
    drawScreen(m);
    for (;;) {
        redrawItems(m);
        stepBoundary();
        if (view.lastKey == KEY_ESC) return MenuChoice::Quit;
        Console::armF1Trap(m.setupHandler);
        view.lastKey = nextKey();
        if (actOnKey(m)) {
            // Enter has been acted on: an F1 press typed after it replaces the launch.
            Console::keyHandled();
            return MenuChoice::Dial;
        }
    }
}
