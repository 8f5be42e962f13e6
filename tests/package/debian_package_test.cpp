// The Debian package as a user gets it: built by the set-up test with the README's commands and
// unpacked with dpkg -x into a scratch root. Its fields, its files, lintian's verdict, the unpacked
// program run once in a pseudo-terminal, and, as root, in a root of the test's own, the README's
// install, a round with the installed examples and the purge, which leaves nothing behind.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// The text in single quotes for the shell.
std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A root of the test's own (own-root.sh): the machine's /usr, /etc and /var seen through overlays
// whose changes stay in a scratch folder, and an empty /usr/local. What apt and dpkg do in it never
// reaches the machine's files or package database, and nothing the user installed under /usr/local is
// found in it.
class OwnRoot {
public:
    // Why the machine cannot give the test a root of its own, or "" when it can.
    std::string unavailable() const {
        if (!shell(command("true") + " >'" + (scratch_ / "why").string() + "' 2>&1"))
            return "no root of its own can be made here (mount namespace and overlays): " +
                   readFile(scratch_ / "why");
        return "";
    }
    // The shell command that runs `script` with bash in the root, in the current folder.
    std::string command(const std::string &script) const {
        return quoted(OWN_ROOT) + " " + quoted(state_.string()) + " bash -c " + quoted(script);
    }
    // The program and arguments that run `args` in the root, for a pseudo-terminal session.
    std::vector<std::string> argv(std::vector<std::string> args) const {
        args.insert(args.begin(), {OWN_ROOT, state_.string()});
        return args;
    }
    // Of `paths`, those that exist in the root (as links or anything else), one a line.
    std::string existing(const std::vector<std::string> &paths) const {
        std::string script = "for p in";
        for (const std::string &path : paths)
            script += " " + quoted(path);
        return outputOf(
            command(script + "; do if [ -e \"$p\" ] || [ -L \"$p\" ]; then echo \"$p\"; fi; done"));
    }

private:
    const std::string OWN_ROOT = SOURCE_DIR "/tests/package/own-root.sh";
    ScratchDir scratch_;
    std::filesystem::path state_ = scratch_ / "state";
};

// Runs the README's block under `heading` in the root with apt answering yes itself, as a reader would
// answer it; true when every command succeeded.
bool runAptBlock(const OwnRoot &root, const std::string &heading, int block, const std::filesystem::path &log,
                 const std::filesystem::path &aptConfig) {
    return shell(root.command("APT_CONFIG=" + quoted(aptConfig.string()) +
                              " DEBIAN_FRONTEND=noninteractive bash " + quoted(COMMANDS) + " --run " +
                              quoted(heading) + " " + std::to_string(block)) +
                 " >>'" + log.string() + "' 2>&1");
}

// The package's paths as they lie on a system, from the list of its contents.
std::vector<std::string> packagePaths() {
    std::vector<std::string> paths;
    std::istringstream contents(outputOf("dpkg-deb --fsys-tarfile '" + PACKAGE.string() + "' | tar -t"));
    for (std::string line; std::getline(contents, line);) {
        while (!line.empty() && line.back() == '/')
            line.pop_back();
        if (line.empty() || line == ".") continue;
        paths.push_back("/" + line.substr(line.find_first_not_of("./")));
    }
    return paths;
}

TEST(DebianPackage, AptInstallsItTheExamplesRunAndPurgeLeavesNothingBehind) {
    REQUIRE_ROOT("install a package in a root of the test's own");
    const OwnRoot root;
    if (const std::string why = root.unavailable(); !why.empty()) GTEST_SKIP() << why;
    // The README's commands run in a folder with the package in build-deb, as after its build.
    const TempDir work;
    std::filesystem::create_directory(work.path() / "build-deb");
    std::filesystem::copy_file(PACKAGE,
                               work.path() / "build-deb" /
                                   ("phonesel_" + field("Version") + "_" + field("Architecture") + ".deb"));
    const std::filesystem::path log = work.path() / "apt.log", aptConfig = work.path() / "apt.conf";
    writeFile(aptConfig, "APT::Get::Assume-Yes \"true\";\nDPkg::Lock::Timeout \"300\";\n");

    // A phonesel the machine has from a package is removed in the root first: the round starts
    // without it, whatever is installed.
    ASSERT_TRUE(shell(root.command("! dpkg -s phonesel >/dev/null 2>&1 || dpkg --purge phonesel") + " >>'" +
                      log.string() + "' 2>&1"))
        << readFile(log);
    // What of the package's paths is there before: afterwards, exactly that must be.
    const std::vector<std::string> paths = packagePaths();
    ASSERT_NE(std::find(paths.begin(), paths.end(), "/usr/bin/phonesel"), paths.end())
        << "the package holds no program";
    const std::string before = root.existing(paths);
    // The machine's own view: its package database's word on phonesel and its files, which the round
    // must leave as they were.
    const auto onTheMachine = [&] {
        std::string seen = outputOf("dpkg-query -W -f='${Status}' phonesel 2>&1");
        for (const std::string &path : paths)
            if (std::filesystem::exists(std::filesystem::symlink_status(path))) seen += "\n" + path;
        return seen;
    };
    const std::string machineBefore = onTheMachine();

    ASSERT_TRUE(runAptBlock(root, "As a Debian package", 2, log, aptConfig)) << readFile(log);
    EXPECT_EQ(outputOf(root.command("phonesel --version")), "phonesel " PHONESEL_VERSION "\n");
    EXPECT_EQ(outputOf(root.command("man -w phonesel")), "/usr/share/man/man1/phonesel.1.gz\n");
    {
        e2e::Phonesel p; // the README's round with the installed examples
        const std::vector<std::string> argv =
            root.argv({"bash", COMMANDS, "--run", "As a Debian package", "3"});
        p.options().program = argv.front();
        p.options().args.assign(argv.begin() + 1, argv.end());
        p.options().unsetEnv("COMSPEC");
        PtySession &s = p.start();
        s.sendKey(VTERM_KEY_ENTER);
        ASSERT_TRUE(s.waitForScreenText("Press any key")) << s.screenDump();
        EXPECT_TRUE(s.screenContains("would now dial 555-0142.")) << s.screenDump();
        s.sendText("x");
        EXPECT_TRUE(s.waitForExit().exitedWith(0)) << s.screenDump();
    }
    ASSERT_TRUE(runAptBlock(root, "As a Debian package", 4, log, aptConfig)) << readFile(log);

    EXPECT_FALSE(shell(root.command("dpkg -s phonesel >/dev/null 2>&1"))) << "dpkg still knows the package";
    EXPECT_EQ(root.existing(paths), before) << "the paths of the package there before, and after the purge";
    EXPECT_EQ(onTheMachine(), machineBefore) << "the round reached the machine's own files";
    EXPECT_EQ(outputOf(root.command("ls /var/lib/dpkg/info | grep '^phonesel' || true")), "")
        << "dpkg keeps files of the package";
}
} // namespace
