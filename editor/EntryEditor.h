// The F1 setup of the highlighted entry: four questions, the save of the list, and the hand-over to the
// recovery step.
#pragma once

namespace EntryEditor {
// The F1 trap's handler. Returns when the save is done; the program-control loop then runs the
// recovery step.
void runSetup();
} // namespace EntryEditor
