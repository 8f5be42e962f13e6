// The stand-in service program in examples/: a whole round through the real program (Enter starts the
// stand-in, which shows the launch record field by field and waits for a key), and its verdicts on
// launch records of the wrong layout.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path EXAMPLES = SOURCE_DIR "/examples";

TEST(StandIn, WholeRoundShowsTheRecordOfTheHighlightedEntry) {
    e2e::Phonesel run;
    run.writeFile("tlfdata", readFileBytes(EXAMPLES / "tlfdata"));
    // The examples folder comes first in PATH, so a program there is found before one of the same
    // name in the system folders.
    run.options().setEnv("PATH", EXAMPLES.string() + ":/usr/bin:/bin").unsetEnv("COMSPEC");
    run.start();
    run.press(VTERM_KEY_DOWN);
    PtySession &session = run.session();
    session.sendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(session.waitForScreenText("Press any key")) << session.screenDump();
    // The parts add up to the whole: 2 + 8 + 29 + 1 + 30 + 2 = 72 bytes.
    for (const char *line : {"\"0T\"", "phone number \"555-0178\", then 29 blanks", "\"1\"", "30 blanks",
                             "CR LF", "72 bytes", "would now dial 555-0178."})
        EXPECT_TRUE(session.screenContains(line)) << line << "\n" << session.screenDump();
    EXPECT_FALSE(session.screenContains("WRONG")) << session.screenDump();
    EXPECT_TRUE(session.exitStatus().running()) << "the stand-in did not wait for a key";
    session.sendText("x");
    EXPECT_TRUE(session.waitForExit().exitedWith(0)) << session.screenDump();
}

TEST(StandIn, SaysWhatIsWrongWithARecord) {
    struct Case {
        const char *name;
        std::optional<std::string> record; // nothing: no file
        std::vector<std::string> shown;
    };
    // 2 + 8 + 29 characters put the "1" in column 40 (index 39), and CR LF starts at index 70,
    // where the cases below cut.
    const std::string good = "0T555-0142" + std::string(29, ' ') + "1" + std::string(30, ' ') + "\r\n";
    const std::vector<Case> cases = {
        {"no record file", std::nullopt, {"There is no file tlfd0000"}},
        {"500 bytes", std::string(500, 'x'), {"\"xx\"", "500 bytes", "WRONG", "not a launch record"}},
        {"LF alone at the end", good.substr(0, 70) + "\n", {"CR LF belongs here", "71 bytes"}},
        {"no 1 in column 40", good.substr(0, 39) + " " + good.substr(40), {"\" \"", "WRONG"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no record is left over from the case before; declared
        // ahead of the session, it is destroyed after it.
        ScratchDir folder;
        if (c.record) writeFile(folder / "tlfd0000", *c.record);
        PtySession session(PtyOptions{.program = (EXAMPLES / "prodigy").string(), .workDir = folder.path()});
        ASSERT_TRUE(session.waitForScreenText("Press any key")) << session.screenDump();
        for (const std::string &text : c.shown)
            EXPECT_TRUE(session.screenContains(text)) << text << "\n" << session.screenDump();
        session.sendText("x");
        EXPECT_TRUE(session.waitForExit().exitedWith(1)) << session.screenDump();
    }
}
} // namespace
