// The capabilities the painter may use: those of the terminal's description that every common
// terminal emulator carries out, whatever TERM name it runs under. The least painting the benchmark
// compares the painter with is found with the same set.
#pragma once

#include "terminal/TerminalCaps.h"

// The description's capabilities with those the painter may not use cleared.
TerminalCaps paintingCapabilities(TerminalCaps caps);
