// The menu: the screen with the box of entries, title, hint, help text and credit line, and the
// selection loop that moves the highlight and returns the confirmed entry.
#pragma once

#include <string>

// The longest item text shown; a longer menu line is shown cut so that the box fits on the screen.
constexpr std::size_t MAX_ITEM_TEXT = 70;

// Draws the menu and runs the selection loop; returns the highlighted entry's number on Enter.
// Esc ends the program; an F1 press leaves through the F1 trap.
int runMenu();

namespace Menu {
// The steps of the menu, for tests that drive them one by one.
void drawScreen();
void redrawItems();
// Acts on the key in lastKey: returns true when Enter confirmed the choice.
bool handleKey();
} // namespace Menu
