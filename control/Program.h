// Program control: start-up, the start-screen step, the main loop, the recovery step that every
// run-time error leads to, the quit and end of the program, and the fatal report.
#pragma once

#include "errors/RuntimeError.h"
#include "errors/Transfers.h"

// Runs the program from start-up to its end on the attached console; returns the exit status.
int runProgram();

void startScreen();
[[noreturn]] void mainLoop();
void recoveryStep();
[[noreturn]] void quitProgram();
[[noreturn]] void endProgram();
[[noreturn]] void reportFatalError(const RuntimeError &error);
