// The menu's state: the item texts as copied from the menu lines, the box, the highlighted item and the
// last key read.
#pragma once

#include <array>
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
};
