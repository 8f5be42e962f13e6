// Enter on the menu: the launch record file, the start of the service's program through the command
// interpreter with the terminal in its normal state, and the failures that bring the menu back.
#include "Phonesel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

namespace e2e {
namespace {

constexpr uid_t NOBODY = 65534;

// The end of every expected record: after "0T" and a number field padded with blanks to 37
// characters come the 1, 30 blanks and CR LF. That makes 2 + 37 + 1 + 30 = 70 characters, 72 bytes
// with the line end.
const std::string BLANK_RECORD_TAIL = "1" + std::string(30, ' ') + "\r\n";

// The script writes to relative names, so its files turn up in the run's folder only if it is
// started there. It copies the record first thing, which proves that the record was complete
// before the start, and stty reports the terminal as the script got it.
const std::string RECORDING_PROGRAM = "#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > args.txt\n"
                                      "cp tlfd0000 record-at-start.bin\n"
                                      "printf '%s' \"$PHONESEL_TEST_MARK\" > mark.txt\n"
                                      "stty -a > stty.txt\n"
                                      "echo 'service program running'\n";

void writeScript(Phonesel &run, const std::string &name, const std::string &text) {
    run.writeFile(name, text);
    // Replaces the permissions with read, write and execute for the owner; without the execute bit
    // the shell would find the script but could not run it.
    std::filesystem::permissions(run.file(name), std::filesystem::perms::owner_all);
}

// Puts a stand-in for the service's program, which records how it was started, first on the path.
void useStandInProgram(Phonesel &run) {
    std::filesystem::create_directory(run.file("bin"));
    writeScript(run, "bin/prodigy", RECORDING_PROGRAM);
    run.options().setEnv("PATH", run.file("bin").string() + ":/usr/bin:/bin");
    run.options().setEnv("PHONESEL_TEST_MARK", "inherited");
    // A COMSPEC inherited from whoever runs the tests would choose another interpreter; a test
    // that wants one sets it afterwards.
    run.options().unsetEnv("COMSPEC");
}

// A folder with the stand-in program.
class Launch : public ::testing::Test {
protected:
    // Runs before each test body, so the environment is set before the body calls start().
    void SetUp() override { useStandInProgram(p); }
    // Hides the free function of the same name inside the fixture, hence the e2e:: in the call.
    void writeScript(const std::string &name, const std::string &text) { e2e::writeScript(p, name, text); }
    // Presses Enter and waits for the program to end.
    ExitStatus enter() {
        // Needs a session, so p.start() must come first.
        p.session().sendKey(VTERM_KEY_ENTER);
        return p.session().waitForExit();
    }
    Phonesel p;
};

TEST_F(Launch, RecordIsSeventyCharactersAndCrLf) {
    struct Case {
        const char *name;
        std::string number;
        std::string record;
    };
    // The number field is filled up on the right: "  555" has 5 characters and gets 32 blanks, the
    // empty number gets 37, and a number of 37 gets none, so the 1 follows it directly.
    const std::vector<Case> cases = {
        {"empty number", "", "0T" + std::string(37, ' ') + BLANK_RECORD_TAIL},
        {"37 characters leave no blank before the 1", std::string(37, '7'),
         "0T" + std::string(37, '7') + BLANK_RECORD_TAIL},
        {"leading blanks are kept", "  555", "0T  555" + std::string(32, ' ') + BLANK_RECORD_TAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a run and folder of its own, so no record or script output of the case
        // before can satisfy the checks; the fixture's p is not started here.
        Phonesel run;
        useStandInProgram(run);
        run.writeFile("tlfdata", listLine("", c.number, "P", "1"));
        run.start();
        run.session().sendKey(VTERM_KEY_ENTER);
        EXPECT_TRUE(run.session().waitForExit().exitedWith(0));
        EXPECT_EQ(run.readFile("record-at-start.bin"), c.record);
        EXPECT_EQ(run.readFile("tlfd0000").size(), 72u);
    }
}

TEST_F(Launch, StartsTheProgramWithANormalTerminalAndTheEnvironment) {
    p.writeFile("tlfdata", listLine("BOSTON", "555-1234"));
    // Longer than the 72 bytes of a record, so that an overwrite that left the old end in place
    // would show in the size.
    p.writeFile("tlfd0000", std::string(500, 'x'));
    p.start();
    ExitStatus status = enter();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // With no arguments printf still applies its format once, to an empty string, so a lone
    // newline means none were passed.
    EXPECT_EQ(p.readFile("args.txt"), "\n") << "run as a command line of its own, with no arguments";
    EXPECT_EQ(p.readFile("mark.txt"), "inherited");
    EXPECT_EQ(p.readFile("record-at-start.bin"), "0T555-1234" + std::string(29, ' ') + BLANK_RECORD_TAIL);
    EXPECT_EQ(p.readFile("tlfd0000").size(), 72u) << "the older 500 bytes are replaced";
    std::string stty = p.readFile("stty.txt");
    // Line ends become blanks and one blank goes in front, so that each mode can be looked for as
    // a whole word: " echo " does not match "-echo", which is how stty shows a mode that is off.
    std::replace(stty.begin(), stty.end(), '\n', ' ');
    stty = " " + stty;
    for (const char *mode : {" icanon ", " echo ", " isig ", " icrnl ", " opost "})
        EXPECT_NE(stty.find(mode), std::string::npos) << mode << " in\n" << stty;
    PtySession &s = p.session();
    EXPECT_TRUE(s.screenContains("service program running"));
    EXPECT_EQ(s.rowTextTrimmed(1), "service program running") << "the screen was cleared first\n"
                                                              << s.screenDump();
    EXPECT_TRUE(s.cursorVisible());
    // The script's one line of output fills row 1 and its newline moves the cursor to row 2,
    // column 1; any other place means that something was written or moved after it.
    EXPECT_EQ(s.cursorRow(), 2) << "the cursor stays where the service program left it";
    EXPECT_EQ(s.cursorCol(), 1);
}

TEST_F(Launch, InterruptKeysReachOnlyTheServiceProgram) {
    // The trap is set before "ready" is printed, so waiting for that word ensures that the
    // interrupt cannot arrive too early. The sleeps are short because a shell runs a trap only
    // between commands.
    writeScript("bin/prodigy", "#!/bin/sh\n"
                               "trap 'echo interrupted > int.txt; exit 3' INT\n"
                               "echo ready\n"
                               "while :; do sleep 0.05; done\n");
    p.start();
    p.session().sendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(p.session().waitForScreenText("ready")) << p.session().screenDump();
    // Ctrl-C, which the terminal turns into SIGINT for the foreground processes.
    p.session().sendText("\x03");
    ExitStatus status = p.session().waitForExit();
    // The script leaves with status 3 and the menu program still ends with 0: the service
    // program's status is not passed on.
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(p.readFile("int.txt"), "interrupted\n");
}

TEST_F(Launch, WithoutTheProgramTheShellSaysSoAndTheRunEnds) {
    // The shell itself still starts, so this counts as a launch: the record is written and the run
    // ends with 0, unlike the case of an interpreter that cannot be started.
    std::filesystem::remove(p.file("bin/prodigy"));
    p.start();
    EXPECT_TRUE(enter().exitedWith(0));
    EXPECT_TRUE(p.session().screenContains("prodigy")) << p.session().screenDump();
    EXPECT_EQ(p.readFile("tlfd0000").size(), 72u);
}

TEST_F(Launch, ComspecNamesTheInterpreter) {
    writeScript("interpreter", "#!/bin/sh\nprintf '%s\\n' \"$@\" > interpreter-args.txt\n");
    p.options().setEnv("COMSPEC", p.file("interpreter").string());
    p.start();
    EXPECT_TRUE(enter().exitedWith(0));
    EXPECT_EQ(p.readFile("interpreter-args.txt"), "/C\nprodigy\n");
    EXPECT_FALSE(std::filesystem::exists(p.file("args.txt")));
}

// The obstacles that stop a launch: the run makes one in the folder before the start and checks
// afterwards that the program left it as it was.
struct Obstacle {
    const char *name;
    bool needsRoot; // to make a file immutable, a device, or a link of another user's
    std::function<void(Phonesel &)> make;
    // Called while the program is still running, before Esc; it also undoes what would hinder the
    // removal of the folder.
    std::function<void(Phonesel &)> checkAfter;
};

void makeNode(Phonesel &p, const std::string &name, mode_t type) {
    // The device number counts only for a character device, where 1, 3 is Linux's null device; for
    // a pipe it is ignored. A failed ASSERT leaves only this function, so the caller has to look
    // for the failure.
    ASSERT_EQ(::mknod(p.file(name).c_str(), type | 0666, type == S_IFCHR ? makedev(1, 3) : 0), 0) << name;
}

mode_t typeOf(Phonesel &p, const std::string &name) {
    struct stat st {};
    // lstat does not follow links, so a link to a device is reported as a link and not as the
    // device.
    EXPECT_EQ(::lstat(p.file(name).c_str(), &st), 0) << name;
    return st.st_mode & S_IFMT;
}

const std::vector<Obstacle> OBSTACLES = {
    {"an interpreter that cannot be started", false,
     [](Phonesel &p) { p.options().setEnv("COMSPEC", p.file("no-such-interpreter").string()); },
     [](Phonesel &p) {
         // Entry 2, the one highlighted at Enter, has the number 2.
         EXPECT_EQ(::readFile(p.file("tlfd0000")).substr(0, 3), "0T2")
             << "the record was written before the start failed";
     }},
    {"a record file that cannot be replaced", true,
     [](Phonesel &p) {
         p.writeFile("tlfd0000", "old record");
         ASSERT_TRUE(canMakeImmutable(p.file("tlfd0000"))) << "chattr +i does not work in this folder";
         setImmutable(p.file("tlfd0000"), true);
     },
     [](Phonesel &p) {
         // Has to come off here: an immutable file cannot be deleted, even by root.
         setImmutable(p.file("tlfd0000"), false);
         EXPECT_EQ(p.readFile("tlfd0000"), "old record");
     }},
    {"a folder named like the record file", false,
     [](Phonesel &p) { std::filesystem::create_directory(p.file("tlfd0000")); },
     [](Phonesel &p) { EXPECT_TRUE(std::filesystem::is_directory(p.file("tlfd0000"))); }},
    {"a device named like the record file", true, [](Phonesel &p) { makeNode(p, "tlfd0000", S_IFCHR); },
     [](Phonesel &p) { EXPECT_EQ(typeOf(p, "tlfd0000"), S_IFCHR); }},
    {"a pipe named like the record file", false, [](Phonesel &p) { makeNode(p, "tlfd0000", S_IFIFO); },
     [](Phonesel &p) { EXPECT_EQ(typeOf(p, "tlfd0000"), S_IFIFO); }},
    {"a record link to a device", true,
     [](Phonesel &p) {
         // Both the link and its target are checked later, since a write could replace either one.
         makeNode(p, "null", S_IFCHR);
         std::filesystem::create_symlink("null", p.file("tlfd0000"));
     },
     [](Phonesel &p) {
         EXPECT_EQ(typeOf(p, "tlfd0000"), S_IFLNK);
         EXPECT_EQ(typeOf(p, "null"), S_IFCHR);
     }},
    // Root works in a shared folder (sticky, writable by all) where another user has put a link.
    {"a record link planted by another user in a shared folder", true,
     [](Phonesel &p) {
         std::filesystem::create_directory(p.file("private"));
         p.writeFile("private/secret", "precious");
         std::filesystem::create_symlink(p.file("private/secret"), p.file("tlfd0000"));
         // lchown changes the owner of the link itself; chown would follow it and give away the
         // file it points to.
         ASSERT_EQ(::lchown(p.file("tlfd0000").c_str(), NOBODY, NOBODY), 0);
         std::filesystem::permissions(p.dir().path(), static_cast<std::filesystem::perms>(01777));
     },
     [](Phonesel &p) {
         EXPECT_EQ(p.readFile("private/secret"), "precious");
         EXPECT_TRUE(std::filesystem::is_symlink(p.file("tlfd0000")));
     }},
};

// Enter on entry 2 meets the obstacle: the menu is drawn again with the highlight back on entry 1, the
// service program has not run, the obstacle is as it was, and the program goes on taking keys.
TEST(LaunchObstacle, StopsTheLaunchAndTheMenuComesBackOnEntryOne) {
    std::vector<std::string> skipped;
    for (const Obstacle &obstacle : OBSTACLES) {
        SCOPED_TRACE(obstacle.name);
        if (obstacle.needsRoot && ::geteuid() != 0) {
            skipped.emplace_back(obstacle.name);
            continue;
        }
        Phonesel p;
        useStandInProgram(p);
        p.writeFile("tlfdata", listLine("A", "1") + listLine("B", "2"));
        obstacle.make(p);
        // A failed ASSERT in make() ends only that function; without this line the run would go on
        // with no obstacle in place.
        if (::testing::Test::HasFatalFailure()) return;
        PtySession &s = p.start();
        p.press(VTERM_KEY_DOWN);
        EXPECT_TRUE(p.highlighted(8, 9)) << "entry 2 highlighted before Enter\n" << s.screenDump();
        // Title and highlight are already on the screen before Enter, so only what is drawn after
        // this mark can show that the menu came back.
        const PtySession::Mark beforeEnter = s.mark();
        s.sendKey(VTERM_KEY_ENTER);
        const bool menuBack = s.waitForRedrawAfter(beforeEnter, [&p](const PtySession &x) {
            return x.rowText(25).find("Access Number Selector v1.0") != std::string::npos &&
                   p.highlighted(7, 9) && !p.highlighted(8, 9);
        });
        EXPECT_TRUE(menuBack) << "the menu on entry 1 again\n" << s.screenDump();
        EXPECT_TRUE(s.exitStatus().running()) << s.exitStatus().describe();
        EXPECT_FALSE(std::filesystem::exists(p.file("args.txt"))) << "the service program never ran";
        obstacle.checkAfter(p);
        s.sendKey(VTERM_KEY_ESCAPE);
        EXPECT_TRUE(s.waitForExit().exitedWith(0));
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string &name : skipped)
            names += "\n  " + name;
        // Comes after the loop because GTEST_SKIP leaves the test at once: the obstacles that need
        // no root have been tried by then, and a failure among them still counts as a failure.
        GTEST_SKIP() << "needs root to make these obstacles:" << names;
    }
}

TEST_F(Launch, NumberTooLongForTheRecordCannotBeHighlightedOnALaterEntry) {
    // 38 digits are one more than the record's number field holds.
    p.writeFile("tlfdata", listLine("A", "1") + listLine("B", "2") + listLine("", std::string(38, '9')));
    p.start();
    p.press(VTERM_KEY_DOWN);
    p.press(VTERM_KEY_DOWN); // onto entry 3: the menu starts again on entry 1
    EXPECT_TRUE(p.highlighted(7, 9)) << p.session().screenDump();
    EXPECT_TRUE(enter().exitedWith(0));
    // The blank after the 1 shows that the whole number is "1", entry 1's, and not the start of a
    // longer one.
    EXPECT_EQ(p.readFile("record-at-start.bin").substr(0, 4), "0T1 ");
}

// Enter on a number too long to dial rings the bell and says why below the help lines, until the
// next key; nothing is written or started.
TEST_F(Launch, NumberTooLongOnEntryOneRingsTheBellAndSaysWhy) {
    const std::string NOTE = "This number is too long to dial (over 37 characters): F1 changes it.";
    p.writeFile("tlfdata", listLine("", std::string(38, '9')) + listLine("B", "2"));
    PtySession &s = p.start();
    s.sendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitFor([](const PtySession &x) { return x.bellCount() > 0; })) << s.screenDump();
    ASSERT_TRUE(s.waitForText(22, NOTE)) << s.screenDump();
    EXPECT_EQ(s.rowTextTrimmed(22), "    " + NOTE);
    // The note is indented by four blanks, so column 5 holds its first letter.
    EXPECT_EQ(s.cellFg(22, 5), terminalForeground(14));
    EXPECT_TRUE(p.highlighted(7, 9)) << "the entry stays highlighted\n" << s.screenDump();
    EXPECT_TRUE(s.exitStatus().running());
    EXPECT_FALSE(std::filesystem::exists(p.file("tlfd0000")));
    // Entry 2 has a number that fits, so the Enter that follows also shows that the refusal does
    // not block a later launch.
    p.press(VTERM_KEY_DOWN);
    EXPECT_EQ(s.rowTextTrimmed(22), "") << "the note goes with the next key\n" << s.screenDump();
    EXPECT_TRUE(enter().exitedWith(0));
    EXPECT_EQ(p.readFile("record-at-start.bin").substr(0, 4), "0T2 ");
}
} // namespace
} // namespace e2e
