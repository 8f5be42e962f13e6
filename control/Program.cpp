// The program's flow as a small state machine: load, start screen and menu, entry setup, recovery.
// A RuntimeError or a fired F1 trap abandons the work in progress; only the loop in runStages catches
// them and decides what runs next. Ctrl-C at a question and the end of the terminal's input end the
// program from the same loop. The menu's way out (Esc, or the service's program having run) returns
// the exit status up through the stages; the fatal report ends the program with ProgramEnd.
#include "control/Program.h"

#include "console/Console.h"
#include "control/ProgramState.h"
#include "editor/EntryEditor.h"
#include "handoff/ServiceHandoff.h"
#include "menu/Menu.h"
#include "system/Files.h"
#include "system/Process.h"

#include <cstdio>
#include <new>
#include <utility>

ProgramState &programState() {
    static ProgramState state;
    return state;
}

namespace {

enum class Stage { Load, StartScreen, Setup, Recovery };

constexpr const char *MODULE_NAME = "QUINDAL8";

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// The F1 trap's handler: the setup of the entry the menu last selected.
void setupSelectedEntry() {
    ProgramState &s = programState();
    EntryEditor::runSetup(s.phoneList, s.launch.selectedEntry);
}

// At every end, once the terminal is back: what killed runs left beside the files goes. A folder of
// many files makes that take a while, which here delays nobody.
void removeLeftovers() {
    try {
        Files::removeLeftovers({LIST_FILE, LAUNCH_FILE});
    } catch (const std::bad_alloc &) {
        // Left for the next run to remove.
    }
}

// Ends the program: all files closed, the console handed back; gives the exit status, 0.
int endProgram() {
    try {
        Files::closeAll();
    } catch (const RuntimeError &) {
        // The program ends all the same; a replacement that could not be completed leaves the old file.
    }
    Console::handBack(); // the last screen shown, the terminal in its normal state
    removeLeftovers();
    return 0;
}

// Esc in the menu: the screen cleared, then the end; gives the exit status.
int quitProgram() {
    Files::closeAll();
    Console::clearScreen();
    return endProgram();
}

// The one error the program shows: one raised inside the recovery step. It ends the program.
[[noreturn]] void reportFatalError(const RuntimeError &error) {
    Process &process = System::process();
    Console::flushBeforeOutput(); // the report starts at the console's cursor
    process.writeStandardOutput("\r\n" + runtimeErrorMessage(error.number) + " in line " +
                                std::to_string(error.line) + " of module " + MODULE_NAME + " at address " +
                                hex4(static_cast<unsigned>(error.number)) + ":" +
                                hex4(static_cast<unsigned>(error.line)) + "\r\n");
    try {
        Files::closeAll();
    } catch (const RuntimeError &) {
        // Already reporting; the old content of a file that could not be completed stays.
    }
    if (process.standardStreamsAreTerminals()) {
        process.writeStandardOutput("\r\nHit any key to return to system");
        try {
            Console::waitAnyKey();
        } catch (const InputEnded &) {
            // No key can come any more: the report has been shown.
        }
        process.writeStandardOutput("\r\n");
    }
    Console::handBackAsShown();
    removeLeftovers();
    throw ProgramEnd{0};
}

void loadStage() {
    ProgramState &s = programState();
    s.positions = ItemPositions{};
    loadPhoneList(s.phoneList);
}

// Shows the menu until the user dials or quits; dialling runs the service's program, then the end.
// Gives the exit status.
int mainLoop() {
    ProgramState &s = programState();
    if (std::exchange(s.listRecheckDue, false)) refreshPhoneList(s.phoneList);
    MenuContext menu{s.phoneList, s.menuView, s.colors, s.positions, s.launch, setupSelectedEntry};
    if (runMenu(menu) == MenuChoice::Quit) return quitProgram();
    Console::checkF1Trap();
    s.listRecheckDue = true; // looked at if the launch fails and the menu comes back
    ServiceHandoff::launch(s.launch);
    return endProgram();
}

// Clears the screen, makes sure of the 80 by 25 colour text screen and the colours, and runs the menu
// to the end of the program; gives the exit status.
int startScreen() {
    Console::clearScreen();
    Console::setTextMode();
    Console::setColor(7, 0);
    Console::checkF1Trap();
    programState().colors = ColorSettings{};
    return mainLoop();
}

// A save still open from the setup before (a press remembered during its questions runs the setup
// again) is completed before the next round asks anything: the first round's answers are on disk
// whatever becomes of the next one. This is the recovery step's close come early, and like it a
// failure here is fatal.
void completeEarlierSave() {
    if (!Files::isOpen(LIST_FILE)) return;
    try {
        Files::close(LIST_FILE);
    } catch (const RuntimeError &error) {
        reportFatalError(error);
    }
}

// Runs the F1 trap's handler; when it has finished, a press remembered meanwhile fires at the check.
void setupStage() {
    programState().listRecheckDue = true;
    completeEarlierSave();
    Console::Handler handler = Console::f1Handler();
    if (handler != nullptr) handler();
}

// Closes all files and makes sure the list file exists; an error here is fatal.
void recoveryStep() {
    // Only file calls: no trap check is made here, so an F1 press waits for the start-screen step.
    Files::closeAll();
    Files::touch(LIST_FILE);
}

// What a run-time error ends in: the recovery step, or the fatal report for one raised in the recovery
// step or during an entry's setup and save. A save that fails has stored the answers in memory but
// not in the file nor in the entry's menu line, so the screen would show one entry while Enter dials
// another; as with a save the recovery step cannot complete, the report names the error, and the list
// file keeps its old content.
Stage afterError(Stage stage, const RuntimeError &error) {
    if (stage == Stage::Recovery || stage == Stage::Setup) reportFatalError(error);
    return Stage::Recovery;
}

// One stage after the other until the program ends; gives the exit status.
int runStages() {
    Stage stage = Stage::Load;
    for (;;) {
        try {
            switch (stage) {
            case Stage::Load:
                loadStage();
                stage = Stage::StartScreen;
                break;
            case Stage::StartScreen:
                return startScreen();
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
            stage = afterError(stage, error);
        } catch (const std::bad_alloc &) {
            stage = afterError(
                stage, RuntimeError{ErrorNumber::OUT_OF_MEMORY, static_cast<int>(FailingStep::MEMORY)});
        } catch (const F1TrapFired &) {
            stage = Stage::Setup;
        } catch (const BreakPressed &) {
            return endProgram();
        } catch (const InputEnded &) {
            return endProgram();
        }
    }
}
} // namespace

int runProgram() {
    programState() = ProgramState{}; // every run starts from the state a new process has
    try {
        return runStages();
    } catch (const ProgramEnd &end) {
        return end.status;
    }
}
