// Program control: start-up, the start-screen step, the main loop, the recovery step that every
// run-time error leads to, the quit and end of the program, and the fatal report.
#pragma once

#include "control/RuntimeError.h"

// Thrown by endProgram: the run is over and the process is to exit with this status.
struct ProgramEnd {
    int status = 0;
};

// Runs the program from start-up to its end on the attached console; returns the exit status.
int runProgram();

void startScreen();
[[noreturn]] void mainLoop();
void recoveryStep();
[[noreturn]] void quitProgram();
[[noreturn]] void endProgram();
[[noreturn]] void reportFatalError(const RuntimeError &error);
