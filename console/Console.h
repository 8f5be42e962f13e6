// The console operations: the only code that changes the text screen model, the key queue and the F1
// trap. Rows and columns count from 1. Every operation first makes the F1 trap check, so each one is a
// step boundary at which a captured F1 press can interrupt the program.
#pragma once

#include "console/ConsoleDevice.h"
#include "console/Keys.h"
#include "console/TextScreen.h"
#include "errors/Transfers.h"

#include <optional>
#include <string>

namespace Console {

using Handler = void (*)();

// Connects the console to a terminal and resets the model, the key queue and the trap to their start.
void attach(ConsoleDevice &terminal);
const TextScreen &screen();

void setTextMode();
void clearScreen();
void setColor(int foreground, int background, std::optional<int> border = std::nullopt);
void locate(std::optional<int> row, std::optional<int> column = std::nullopt,
            std::optional<int> visibility = std::nullopt);
void print(const std::string &text, bool lineEnd = false);
void tab(int column);
std::string pollKey();
// Whether the key polled last was typed while the terminal did not show the screen (a notice stood in
// its place): the caller decides whether such a key may act.
bool lastKeyUnseen();
// The program has acted on the key it polled last: an F1 press typed after that key may fire from the
// next trap check on, before the next poll (the menu's Enter, whose launch such a press replaces).
void keyHandled();

void armF1Trap(Handler handler);
void checkF1Trap();
void resumeF1Trap();
// The handler the trap runs when it fires (null before the first arming).
Handler f1Handler();

// Shows the model and rests until a key or an F1 press arrives.
void waitForKey();
// Shows the model on the terminal (before the program waits, hands over or ends), a hidden cursor at
// its resting place; nothing while the terminal is handed over to another program.
void flush();
// Shows the model with the terminal's cursor where the model's cursor stands, hidden or not: before the
// program writes to the terminal outside the model (the fatal report).
void flushBeforeOutput();
// Where the terminal's cursor rests while it is hidden, until the next console operation (which puts
// it back at the model's cursor): a screen reader follows it. The model's cursor does not move.
void restHiddenCursor(int row, int column);
// Waits for one key press after a short pause, dropping keys typed ahead, without showing the model
// again: the fatal report's "Hit any key".
void waitAnyKey();
// Gives the terminal back for good at the end of the program, the model shown one last time (nothing
// when no console operation has been made: the screen stays as the program found it).
void handBack();
// Gives the terminal back for good as it stands, without showing the model again (a report written
// below it stays).
void handBackAsShown();
// Shows the model one last time (a cleared screen in the terminal's own colours) and gives the
// terminal to another program in its normal state; keys typed ahead and not yet taken are dropped.
void handOver();
// Takes the terminal back after handOver(), with the model shown in full again.
void takeBack();
void bell();

// Text value input with a prompt (line editing; asks again on a line of several values).
std::string readLine(const std::string &prompt, bool addQuestionMark);
// The one value a typed line gives, or nothing when it holds more than one.
std::optional<std::string> lineValue(const std::string &line);
} // namespace Console
