// The program's flow as a small state machine: load, start screen and menu, entry setup, recovery.
// A RuntimeError or a fired F1 trap abandons the work in progress; only the loop in runStages catches
// them and decides what runs next.
#include "control/Program.h"

#include "console/Console.h"
#include "control/Files.h"
#include "control/ProgramState.h"
#include "handoff/ServiceHandoff.h"
#include "menu/Menu.h"

#include <cstdio>
#include <unistd.h>

ProgramState &programState() {
    static ProgramState state;
    return state;
}

namespace {

enum class Stage { Load, StartScreen, Setup, Recovery };

constexpr const char *MODULE_NAME = "QUINDAL8";

void writeStandardOutput(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// Shows the last screen and gives the terminal back in its normal state.
void handBackConsole() {
    Console::handBack();
}

void loadStage() {
    ProgramState &s = programState();
    s.itemRow.fill(0);
    s.itemColumn.fill(0);
    loadPhoneList(s.phoneList);
}

// Runs the F1 trap's handler; when it has finished, a press remembered meanwhile fires at the check.
void setupStage() {
    Console::Handler handler = Console::f1Handler();
    if (handler != nullptr) handler();
}

// One stage after the other until the program ends by throwing ProgramEnd.
[[noreturn]] void runStages() {
    Stage stage = Stage::Load;
    for (;;) {
        try {
            switch (stage) {
            case Stage::Load:
                loadStage();
                stage = Stage::StartScreen;
                break;
            case Stage::StartScreen:
                startScreen();
                break;
            case Stage::Setup:
                setupStage();
                stage = Stage::Recovery;
                break;
            case Stage::Recovery:
                recoveryStep();
                stage = Stage::StartScreen;
                break;
            }
        } catch (const RuntimeError &error) {
            if (stage == Stage::Recovery) reportFatalError(error);
            stage = Stage::Recovery;
        } catch (const F1TrapFired &) {
            stage = Stage::Setup;
        }
    }
}
} // namespace

int runProgram() {
    try {
        runStages();
    } catch (const ProgramEnd &end) {
        return end.status;
    }
}

void startScreen() {
    Console::clearScreen();
    Console::setTextMode();
    Console::setColor(7, 0);
    Console::checkF1Trap();
    programState().colors = ColorSettings{};
    mainLoop();
}

void mainLoop() {
    for (;;) {
        int choice = runMenu();
        Console::checkF1Trap();
        if (choice >= 1 && choice <= 8) ServiceHandoff::launch();
    }
}

void recoveryStep() {
    Console::holdTrapChecks(true);
    Files::closeAll();
    Files::touch(LIST_FILE);
    Console::holdTrapChecks(false);
}

void quitProgram() {
    Files::closeAll();
    Console::clearScreen();
    endProgram();
}

void endProgram() {
    try {
        Files::closeAll();
    } catch (const RuntimeError &) {
        // The program ends all the same; a replacement that could not be completed leaves the old file.
    }
    handBackConsole();
    throw ProgramEnd{0};
}

void reportFatalError(const RuntimeError &error) {
    Console::flush();
    writeStandardOutput("\r\n" + runtimeErrorMessage(error.number) + " in line " +
                        std::to_string(error.line) + " of module " + MODULE_NAME + " at address " +
                        hex4(static_cast<unsigned>(error.number)) + ":" +
                        hex4(static_cast<unsigned>(error.line)) + "\r\n");
    try {
        Files::closeAll();
    } catch (const RuntimeError &) {
        // Already reporting; the old content of a file that could not be completed stays.
    }
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        writeStandardOutput("\r\nHit any key to return to system");
        Console::terminal().waitAnyKey();
        writeStandardOutput("\r\n");
    }
    Console::handBackAsShown();
    throw ProgramEnd{0};
}
