// The README's commands as a reader runs them: each test takes its block of commands from README.md
// itself (readme-commands.sh, with /path/to/phonesel standing for this repository), runs it in a
// pseudo-terminal or a shell, and looks at what a reader would see: the menu, the stand-in's verdict,
// the installed program, the list file's bytes. The set-up test of these tests has already built the
// program the way scripts/run.sh does, so the build is present.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::filesystem::path SOURCE = SOURCE_DIR;
const std::string COMMANDS = (SOURCE / "tests/package/readme-commands.sh").string();
constexpr int BUILD_TIMEOUT_MS = 300000; // run.sh builds first when the build is not up to date

// Has the program run the commands of the README's block under `heading` in a pseudo-terminal, in its
// own scratch folder.
void runBlock(e2e::Phonesel &p, const std::string &heading, int block = 1) {
    p.options().program = "bash";
    p.options().args = {COMMANDS, "--run", heading, std::to_string(block)};
}

// Runs the README's block under `heading` in `folder` with a shell, its output into `log`; true when
// every command succeeded.
bool runBlockIn(const std::filesystem::path &folder, const std::string &heading, int block,
                const std::filesystem::path &log, const std::string &environment = "") {
    return shell("cd '" + folder.string() + "' && " + environment + " bash '" + COMMANDS + "' --run '" +
                 heading + "' " + std::to_string(block) + " >'" + log.string() + "' 2>&1");
}

// Waits until the menu stands on the screen; the commands before it may build the program first.
void waitForTheMenu(e2e::Phonesel &p) {
    ASSERT_TRUE(p.session().waitForText(25, "Access Number Selector v1.0", BUILD_TIMEOUT_MS))
        << p.session().screenDump();
    p.waitForMenu();
}

TEST(Readme, RunScriptShowsTheEmptyMenuInAnEmptyFolderAndEscEndsItWithStatusZero) {
    e2e::Phonesel p;
    runBlock(p, "Set-up on a fresh machine");
    p.launch();
    waitForTheMenu(p);
    EXPECT_TRUE(e2e::screenMatches(p.session(), "first-run-menu"));
    p.session().sendKey(VTERM_KEY_ESCAPE);
    const ExitStatus status = p.session().waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(p.readFile("tlfdata"), "") << "the list is created empty";
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(p.dir().path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tlfdata"});
}

TEST(Readme, TryItRecipeShowsTheStandInCheckingTheRecordOfTheFirstEntry) {
    e2e::Phonesel p;
    runBlock(p, "Try it");
    // The recipe makes its folder with mktemp: inside this test's scratch folder, removed with it.
    p.options().setEnv("TMPDIR", p.dir().path().string()).unsetEnv("COMSPEC");
    p.launch();
    waitForTheMenu(p);
    PtySession &s = p.session();
    EXPECT_TRUE(s.screenContains("SPRINGFIELD:")) << s.screenDump();
    s.sendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitForScreenText("Press any key")) << s.screenDump();
    for (const char *line : {"phone number \"555-0142\"", "72 bytes", "would now dial 555-0142."})
        EXPECT_TRUE(s.screenContains(line)) << line << "\n" << s.screenDump();
    EXPECT_FALSE(s.screenContains("WRONG")) << s.screenDump();
    s.sendText("x");
    const ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// Runs `script` with bash in a mount namespace of its own in which /usr/local is an empty tmpfs, so that
// the README's install commands install there as they would on the machine, and nothing reaches the
// machine's own /usr/local. A normal user gets root's rights inside a user namespace. False when the
// namespace cannot be had.
bool inPrivateUsrLocal(const std::string &script, const std::filesystem::path &log) {
    const std::string user = ::geteuid() == 0 ? "" : " --map-root-user";
    return shell("unshare --mount" + user + " bash -e -c 'mount -t tmpfs phonesel-test /usr/local && " +
                 script + "' >'" + log.string() + "' 2>&1");
}

TEST(Readme, InstallCommandsPutARunningProgramInPlaceAndTheUninstallRemovesEveryFile) {
    ScratchDir scratch;
    const std::filesystem::path log = scratch / "log";
    if (!inPrivateUsrLocal("true", log))
        GTEST_SKIP() << "no mount namespace to install in: " << readFile(log);
    // The README's commands in the copy of the source, then what they installed, then what the
    // uninstall leaves, in the scratch folder; the manual page is copied out to compare.
    const std::string at = scratch.path().string();
    const std::string script = "cd " + SOURCE.string() + " && bash " + COMMANDS +
                               " --run \"From source\" 1 && " + "/usr/local/bin/phonesel --version >" + at +
                               "/version && " + "cp /usr/local/share/man/man1/phonesel.1 " + at +
                               "/manual && " + "find /usr/local -type f | sort >" + at + "/installed && " +
                               "bash " + COMMANDS + " --run \"From source\" 2 && find /usr/local -type f >" +
                               at + "/left";
    ASSERT_TRUE(inPrivateUsrLocal(script, log)) << readFile(log);
    EXPECT_EQ(readFile(scratch / "version"), "phonesel 1.0\n");
    EXPECT_EQ(readFile(scratch / "manual"), readFileBytes(SOURCE / "doc/phonesel.1"));
    EXPECT_EQ(readFile(scratch / "installed"), "/usr/local/bin/phonesel\n"
                                               "/usr/local/share/doc/phonesel/LICENSE\n"
                                               "/usr/local/share/doc/phonesel/README.md\n"
                                               "/usr/local/share/doc/phonesel/examples/prodigy\n"
                                               "/usr/local/share/doc/phonesel/examples/tlfdata\n"
                                               "/usr/local/share/man/man1/phonesel.1\n");
    EXPECT_EQ(readFile(scratch / "left"), "") << "the uninstall leaves files behind";
}

TEST(Readme, IconvCommandsReadTheListAndWriteOneTheProgramShows) {
    e2e::Phonesel p;
    const std::string zurichCp437 = "Z\x9aRICH", zurichUtf8 = "Z\u00dcRICH";
    p.writeFile("tlfdata", e2e::listLine(zurichCp437, "555-0100") + e2e::emptyLines(7));
    p.writeFile("list.txt",
                "\"" + zurichUtf8 + "\",\"555-0199\",\"P\",\"\"\n\"BERN\",\"555-0200\",\"T\",\"\"\n");
    // The first command shows the list as UTF-8; the second writes the list from list.txt.
    const std::filesystem::path log = p.dir() / "shown";
    ASSERT_TRUE(runBlockIn(p.dir().path(), "Files", 1, log)) << readFile(log);
    std::string utf8List = e2e::listLine(zurichUtf8, "555-0100") + e2e::emptyLines(7);
    EXPECT_EQ(readFile(log), utf8List);
    EXPECT_EQ(p.readFile("tlfdata"),
              e2e::listLine(zurichCp437, "555-0199", "P") + e2e::listLine("BERN", "555-0200"));
    PtySession &s = p.start();
    EXPECT_TRUE(s.screenContains(zurichUtf8 + ":")) << s.screenDump();
    EXPECT_TRUE(s.screenContains("BERN:")) << s.screenDump();
}
} // namespace
