// The menu's state: the item texts as copied from the menu lines, the box, the highlighted item and the
// last key read; the colour settings and item positions it draws with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct MenuView {
    static constexpr int ITEMS = 8;
    static constexpr int BOX_LINES = 12;

    std::array<std::string, ITEMS + 1> itemTexts{}; // items 1 to 8
    int boxWidth = 6;
    int boxLeft = 36;
    std::array<std::string, BOX_LINES + 1> boxLines{}; // lines 1 to 12
    int choice = 1;
    std::string lastKey;
    int keyCode = 0;
    bool noteShown = false; // the note below the help lines stands on the screen
};

// The menu's colours, set by every start of the screen.
struct ColorSettings {
    int frameColor = 7;
    int titleColor = 7;
    int itemColor = 7;
    int highlightColor = 15;
};

// Where each item stands: indexes 1 to 8 are filled by every drawing of the menu; 0 and 9 stay unused.
struct ItemPositions {
    std::array<std::int16_t, 10> itemRow{};
    std::array<std::int16_t, 10> itemColumn{};
};
