// Program control: start-up, the start-screen step, the main loop, the recovery step that every
// run-time error leads to, the quit and end of the program, and the fatal report. The only code that
// catches the program's transfers and the only code that ends the program.
#pragma once

#include "errors/RuntimeError.h"
#include "errors/Transfers.h"

// Runs the program from start-up to its end on the attached console; returns the exit status.
int runProgram();
