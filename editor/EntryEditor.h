// The F1 setup of the highlighted entry: four questions, the save of the list, and the hand-over to the
// recovery step.
#pragma once

#include "phonelist/PhoneList.h"

namespace EntryEditor {
// Asks the four questions for entry `selectedEntry` (1 to 8; 0 before the menu's first redraw counts
// as 1), stores the answers and saves the list. Returns when the save is done; the program-control
// loop then runs the recovery step.
void runSetup(PhoneList &list, int selectedEntry);
} // namespace EntryEditor
