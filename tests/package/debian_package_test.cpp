// The Debian package as a user gets it: built by the set-up test with the README's commands and
// unpacked with dpkg -x into a scratch root. Its fields, its files, lintian's verdict, the unpacked
// program run once in a pseudo-terminal, and, as root, the README's install, a round with the
// installed examples and the purge, which leaves nothing behind.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path PACKAGE = PACKAGE_DIR "/phonesel.deb";
const std::filesystem::path ROOT = PACKAGE_DIR "/root";
const std::filesystem::path SOURCE = SOURCE_DIR;
const std::string COMMANDS = (SOURCE / "tests/package/readme-commands.sh").string();

// Standard output of a shell command.
std::string outputOf(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string field(const std::string &name) {
    std::string value = outputOf("dpkg-deb -f '" + PACKAGE.string() + "' " + name);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(DebianPackage, FieldsNameTheReleaseAndTheLibrariesTheProgramNeeds) {
    EXPECT_EQ(field("Package"), "phonesel");
    EXPECT_EQ(field("Version"), PHONESEL_VERSION "-1") << "the first Debian revision";
    EXPECT_EQ(field("Section"), "comm");
    EXPECT_EQ(field("Architecture") + "\n", outputOf("dpkg --print-architecture"));
    // Found by dpkg-shlibdeps from the binary: the C library and the terminfo library at least.
    const std::string depends = field("Depends");
    for (const char *library : {"libc6 (>=", "libtinfo"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
    EXPECT_NE(field("Description").find("prodigy"), std::string::npos);
}

TEST(DebianPackage, HoldsTheProgramTheManualPageAndTheDocuments) {
    EXPECT_EQ(std::filesystem::status(ROOT / "usr/bin/phonesel").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    const std::filesystem::path doc = ROOT / "usr/share/doc/phonesel";
    EXPECT_EQ(readFileBytes(doc / "copyright"), readFileBytes(SOURCE / "LICENSE"));
    EXPECT_FALSE(std::filesystem::exists(doc / "LICENSE"))
        << "the licence belongs in the copyright file only";
    EXPECT_EQ(readFileBytes(doc / "README.md"), readFileBytes(SOURCE / "README.md"));
    EXPECT_EQ(readFileBytes(doc / "examples/prodigy"), readFileBytes(SOURCE / "examples/prodigy"));
    EXPECT_EQ(readFileBytes(doc / "examples/tlfdata"), readFileBytes(SOURCE / "examples/tlfdata"));
    const std::filesystem::path page = ROOT / "usr/share/man/man1/phonesel.1.gz";
    EXPECT_EQ(outputOf("gzip -dc '" + page.string() + "'"), readFileBytes(SOURCE / "doc/phonesel.1"));
    EXPECT_EQ(outputOf("gzip -dc '" + (doc / "changelog.Debian.gz").string() + "'"),
              readFileBytes(SOURCE / "cmake/debian/changelog"));
}

TEST(DebianPackage, LintianReportsNothing) {
    // Every tag at every level, pedantic ones included; only the overrides the package ships are
    // left out.
    EXPECT_EQ(outputOf("lintian --pedantic -I '" + PACKAGE.string() + "' 2>/dev/null"), "");
    EXPECT_TRUE(shell("lintian --pedantic -I '" + PACKAGE.string() + "' >/dev/null 2>&1"));
}

TEST(DebianPackage, UnpackedProgramShowsTheMenuAndEndsOnEsc) {
    e2e::Phonesel run;
    run.options().program = (ROOT / "usr/bin/phonesel").string();
    run.writeFile("tlfdata", readFileBytes(SOURCE / "examples/tlfdata"));
    PtySession &session = run.start();
    EXPECT_TRUE(session.screenContains("SPRINGFIELD:")) << session.screenDump();
    session.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(session.waitForExit().exitedWith(0)) << session.screenDump();
    EXPECT_EQ(run.readFile("tlfdata"), readFileBytes(SOURCE / "examples/tlfdata"));
}

// Whether the path exists, as a link or anything else.
bool present(const std::filesystem::path &path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Runs the README's block under `heading` in the source folder with apt answering yes itself, as a
// reader would answer it, and waiting for another apt to finish; true when every command succeeded.
bool runAptBlock(const std::string &heading, int block, const std::filesystem::path &log,
                 const std::filesystem::path &aptConfig) {
    return shell("cd '" + SOURCE.string() + "' && APT_CONFIG='" + aptConfig.string() +
                 "' DEBIAN_FRONTEND=noninteractive bash '" + COMMANDS + "' --run '" + heading + "' " +
                 std::to_string(block) + " >>'" + log.string() + "' 2>&1");
}

TEST(DebianPackage, AptInstallsItTheExamplesRunAndPurgeLeavesNothingBehind) {
    REQUIRE_ROOT("install a package");
    if (shell("dpkg -s phonesel >/dev/null 2>&1"))
        GTEST_SKIP() << "phonesel is installed on this machine already; this test would remove it";
    ScratchDir scratch;
    const std::filesystem::path log = scratch / "apt.log", aptConfig = scratch / "apt.conf";
    writeFile(aptConfig, "APT::Get::Assume-Yes \"true\";\nDPkg::Lock::Timeout \"300\";\n");

    // What of the package's paths is there before: afterwards, exactly that must be.
    std::map<std::filesystem::path, bool> before;
    std::istringstream contents(outputOf("dpkg-deb --fsys-tarfile '" + PACKAGE.string() + "' | tar -t"));
    for (std::string line; std::getline(contents, line);) {
        while (!line.empty() && line.back() == '/')
            line.pop_back();
        if (line.empty() || line == ".") continue;
        const std::filesystem::path path = "/" + line.substr(line.find_first_not_of("./"));
        before[path] = present(path);
    }
    ASSERT_TRUE(before.count("/usr/bin/phonesel")) << "the package holds no program";

    struct PurgeAtEnd {
        ~PurgeAtEnd() { shell("apt-get purge -y phonesel >/dev/null 2>&1"); }
    } purgeEvenOnFailure;
    ASSERT_TRUE(runAptBlock("As a Debian package", 2, log, aptConfig)) << readFile(log);
    EXPECT_EQ(outputOf("phonesel --version"), "phonesel " PHONESEL_VERSION "\n");
    EXPECT_EQ(outputOf("man -w phonesel"), "/usr/share/man/man1/phonesel.1.gz\n");
    {
        e2e::Phonesel p; // the README's round with the installed examples
        p.options().program = "bash";
        p.options().args = {COMMANDS, "--run", "As a Debian package", "3"};
        p.options().unsetEnv("COMSPEC");
        PtySession &s = p.start();
        s.sendKey(VTERM_KEY_ENTER);
        ASSERT_TRUE(s.waitForScreenText("Press any key")) << s.screenDump();
        EXPECT_TRUE(s.screenContains("would now dial 555-0142.")) << s.screenDump();
        s.sendText("x");
        EXPECT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    }
    ASSERT_TRUE(runAptBlock("As a Debian package", 4, log, aptConfig)) << readFile(log);

    EXPECT_FALSE(shell("dpkg -s phonesel >/dev/null 2>&1")) << "dpkg still knows the package";
    for (const auto &[path, existed] : before)
        EXPECT_EQ(present(path), existed) << path << (existed ? " is gone" : " is left behind");
    for (const auto &entry : std::filesystem::directory_iterator("/var/lib/dpkg/info"))
        EXPECT_NE(entry.path().filename().string().rfind("phonesel", 0), 0u) << entry.path() << " is left";
}
} // namespace
