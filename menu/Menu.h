// The menu: the screen with the box of entries, title, hint, help text and credit line, and the
// selection loop that moves the highlight and returns what the user chose.
#pragma once

#include "console/Console.h"
#include "handoff/ServiceHandoff.h"
#include "menu/MenuView.h"
#include "phonelist/PhoneList.h"

// The parts of the program-wide state the menu works on, handed in by program control.
struct MenuContext {
    const PhoneList &phoneList;
    MenuView &view;
    const ColorSettings &colors;
    ItemPositions &positions;
    LaunchState &launch;
    // What the F1 trap runs once the menu has armed it.
    Console::Handler setupHandler;
};

enum class MenuChoice { Dial, Quit };

// Draws the menu and runs the selection loop until Enter (Dial: the highlighted entry is the menu
// view's choice) or Esc (Quit). An F1 press leaves through the F1 trap.
MenuChoice runMenu(MenuContext &menu);
