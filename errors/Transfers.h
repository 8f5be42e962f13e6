// The program's transfers of control other than run-time errors. Each is thrown where the event
// happens and caught only by the program-control loop, which decides what runs next.
#pragma once

// A captured F1 press fired at a step boundary: the setup runs in place of the abandoned step.
struct F1TrapFired {};

// Ctrl-C or Ctrl-Break at a question: "*Break*" is on the screen and the program ends at once.
struct BreakPressed {};

// The terminal has gone (end of input or a read error): the program ends.
struct InputEnded {};

// The run is over and the process is to exit with this status; thrown only by program control.
struct ProgramEnd {
    int status = 0;
};
