// PictureScene: drives the program to each of the README's screens.
#include "PictureScene.h"

#include "PtySession.h"

#include <stdexcept>

namespace picture {

namespace {

// Waits for a condition of the screen; a screen that never gets there is no picture.
void expect(PtySession &s, const std::function<bool(const PtySession &)> &shown, const std::string &what) {
    // Waits up to 10 seconds; on failure the exception carries a dump of the screen as it then
    // stood.
    if (!s.waitFor(shown, 10000))
        throw std::runtime_error("the program never showed " + what + ":\n" + s.screenDump());
}

// Needs text on rows 16 and 25 together, so it suits only scenes of at least 25 rows; the 24-row
// scene has its own wait.
void waitForMenu(PtySession &s) {
    expect(
        s, [](const PtySession &t) { return !t.rowTextTrimmed(16).empty() && !t.rowTextTrimmed(25).empty(); },
        "the menu");
    // Text on both rows does not prove that drawing has finished, so output must also pause.
    s.waitForQuiet(300);
}

// Returns only once the next prompt is on its row, so successive calls never type ahead of a
// question.
void answer(PtySession &s, const std::string &text, int nextRow, const std::string &nextPrompt) {
    s.sendText(text + "\r");
    expect(
        s, [&](const PtySession &t) { return t.rowText(nextRow).find(nextPrompt) != std::string::npos; },
        "\"" + nextPrompt + "\" on row " + std::to_string(nextRow));
}

} // namespace

const std::vector<Scene> &scenes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Scene> all = {
        {"menu.svg", "phonesel: the menu with the sample list", 25, 80, waitForMenu},
        {"setup.svg", "phonesel: the questions of F1, with an answer of two values", 25, 80,
         [](PtySession &s) {
             waitForMenu(s);
             s.sendKey(VTERM_KEY_DOWN);
             s.waitForQuiet(200);
             s.sendFunctionKey(1);
             expect(
                 s, [](const PtySession &t) { return t.rowText(1).starts_with("Location? "); },
                 "the first question");
             answer(s, "riverton", 2, "Phone number ");
             answer(s, "555-0178", 3, "Tone or Pulse Dialing [T/P]? ");
             // Row 3 already holds this same prompt, so only the row number 6 shows that the
             // question was asked again.
             answer(s, "T,P", 6, "Tone or Pulse Dialing [T/P]? ");
             s.waitForQuiet(300);
         }},
        {"small-terminal.svg", "phonesel: the notice on an 80x24 terminal", 24, 80,
         [](PtySession &s) {
             expect(
                 s, [](const PtySession &t) { return !t.rowTextTrimmed(1).empty(); }, "the size notice");
             s.waitForQuiet(300);
         }},
    };
    return all;
}

ScreenCells showScene(const Scene &scene, const std::filesystem::path &program,
                      const std::filesystem::path &sampleList) {
    ScratchDir folder;
    writeFile(folder / "tlfdata", readFileBytes(sampleList));
    // The run's working directory is the scratch folder, where a relative program path would no
    // longer resolve.
    PtyOptions options{.program = std::filesystem::absolute(program).string(),
                       .workDir = folder.path(),
                       .rows = scene.rows,
                       .cols = scene.cols};
    options.unsetEnv("COMSPEC").setEnv("PATH", "/usr/bin:/bin");
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    PtySession session(options);
    scene.drive(session);
    return readScreen(session);
}

} // namespace picture
