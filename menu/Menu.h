// The menu: the screen with the box of entries, title, hint, help text and credit line, and the
// selection loop that moves the highlight and returns the confirmed entry.
#pragma once

#include <string>

// The longest item text shown; a longer menu line is shown cut so that the box fits on the screen.
constexpr std::size_t MAX_ITEM_TEXT = 70;

// Draws the menu and runs the selection loop; returns the highlighted entry's number on Enter.
// Esc ends the program; an F1 press leaves through the F1 trap.
int runMenu();
