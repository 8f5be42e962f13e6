// The command line, end to end: the built program run without a terminal (a new session, standard input
// from /dev/null) in an empty folder. Options are answered before the terminal is opened and leave no
// file behind; anything else the program does not take ends it with status 2.
#include "PtySession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1; // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> filesLeft; // what the program left in its folder
};

// Runs the program with these arguments in a fresh empty folder, with no controlling terminal.
Outcome runWithoutTerminal(const std::vector<std::string> &arguments) {
    ScratchDir folder;
    ScratchDir capture;
    const std::string outPath = capture / "stdout", errPath = capture / "stderr";
    std::vector<std::string> argvText = {PHONESEL_BINARY};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no controlling terminal, as under a service manager or in CI
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.path().c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Outcome run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = readFileBytes(outPath);
    run.err = readFileBytes(errPath);
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        run.filesLeft.push_back(entry.path().filename().string());
    return run;
}

const std::string USAGE_LINE = "Usage: phonesel [-h | --help] [-V | --version]\n";
const std::string VERSION_LINE = "phonesel " PHONESEL_VERSION "\n";

std::string describe(const std::vector<std::string> &arguments) {
    std::string text = "phonesel";
    for (const std::string &a : arguments)
        text += " '" + a + "'";
    return text;
}

void expectNoFileLeft(const Outcome &run) {
    EXPECT_TRUE(run.filesLeft.empty()) << "left behind: " << run.filesLeft.front();
}

TEST(CommandLine, VersionIsOneLineOnStandardOutput) {
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"-V"}, {"-V", "stray"} /* the first argument other than -- decides */}) {
        SCOPED_TRACE(describe(arguments));
        const Outcome run = runWithoutTerminal(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, VERSION_LINE);
        EXPECT_EQ(run.err, "");
        expectNoFileLeft(run);
    }
}

TEST(CommandLine, HelpShowsTheUsageOnStandardOutput) {
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--help", "--bogus"}}) {
        SCOPED_TRACE(describe(arguments));
        const Outcome run = runWithoutTerminal(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.substr(0, USAGE_LINE.size()), USAGE_LINE) << run.out;
        for (const char *named : {"--help", "--version", "tlfdata", "tlfd0000", "prodigy", "phonesel(1)"})
            EXPECT_NE(run.out.find(named), std::string::npos) << named << " missing from:\n" << run.out;
        EXPECT_EQ(run.err, "");
        expectNoFileLeft(run);
    }
}

// Any character searches, not only letters and digits: ":" highlights an entry without a location.
TEST(CommandLine, HelpSaysEveryCharacterHighlightsAnEntry) {
    const Outcome run = runWithoutTerminal({"--help"});
    EXPECT_NE(run.out.find("a letter, digit or other character\n"), std::string::npos) << run.out;
}

TEST(CommandLine, HelpLinesFitAnEightyColumnTerminal) {
    const Outcome run = runWithoutTerminal({"--help"});
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << run.out.substr(start, end - start);
    EXPECT_EQ(start, run.out.size()) << "the usage does not end with a line end";
}

TEST(CommandLine, AnythingElseIsRefusedWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message; // the first line on standard error
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "phonesel: unknown option '--bogus'\n"},
        {{"-x", "--help"}, "phonesel: unknown option '-x'\n"},
        {{"-hV"}, "phonesel: unknown option '-hV'\n"},
        {{"--help=all"}, "phonesel: unknown option '--help=all'\n"},
        {{"tlfdata"}, "phonesel: unexpected argument 'tlfdata'\n"},
        {{"-"}, "phonesel: unexpected argument '-'\n"},
        {{""}, "phonesel: unexpected argument ''\n"},
        {{"--", "x"}, "phonesel: unexpected argument 'x'\n"},
        {{"--", "--help"}, "phonesel: unexpected argument '--help'\n"},
        {{"--", "--"}, "phonesel: unexpected argument '--'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        const Outcome run = runWithoutTerminal(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message + USAGE_LINE);
        expectNoFileLeft(run);
    }
}

TEST(CommandLine, NoArgumentsOrALoneDoubleDashRunTheProgram) {
    // Without a terminal the program can only say so; it gets that far only when it means to run.
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{{}, {"--"}}) {
        SCOPED_TRACE(describe(arguments));
        const Outcome run = runWithoutTerminal(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("phonesel: cannot open the controlling terminal", 0), 0u) << run.err;
        expectNoFileLeft(run);
    }
}
} // namespace
