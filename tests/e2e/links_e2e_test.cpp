// The menu over the links users reach it through: mosh (its server and client both on the loopback
// address) and GNU screen (with its own TERM, and with TERM=xterm-256color inside it). Each run goes
// through the first frame, three moves, F1 with its first question and an answer typed, the rest of the
// questions, and Esc; at every step the screen read back through the link is compared cell by cell
// with the same step of a run straight in the terminal, and the list saved is the same.
#include "Phonesel.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace e2e {
namespace {

// Whether a program of that name is on the search path.
bool installed(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string eightEntries() {
    std::string list;
    for (int i = 1; i <= 8; ++i)
        list += listLine("PLACE " + std::to_string(i), "555-01" + std::to_string(40 + i));
    return list;
}

// What a cell shows: its character and colours, a bright foreground as 8 to 15 whether it came as a
// bright colour or as bold (a terminal kind of 8 colours gives it as bold), the terminal's default
// colours as the light grey on black it shows them in; a blank shows no foreground.
struct Look {
    std::string text;
    int fg = 7;
    int bg = 0;
    bool operator==(const Look &) const = default;
};

Look lookAt(const PtySession &s, int row, int col) {
    Look look{s.cellText(row, col), s.cellFg(row, col), s.cellBg(row, col)};
    if (look.text.empty()) look.text = " ";
    if (look.fg < 0) look.fg = 7;
    if (look.bg < 0) look.bg = 0;
    if (look.fg < 8 && s.cellBold(row, col)) look.fg += 8;
    look.bg &= 7;
    if (look.text == " ") look.fg = 0;
    return look;
}

using Screen = std::vector<Look>; // 25 rows of 80 cells, row by row

Screen screenOf(const PtySession &s) {
    Screen screen;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            screen.push_back(lookAt(s, row, col));
    return screen;
}

std::string rowOf(const Screen &screen, int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col)
        text += screen[static_cast<std::size_t>((row - 1) * 80 + col - 1)].text;
    return text;
}

// The screen through the link against the one shown straight: the rows that differ, with the first
// cell that differs in each.
::testing::AssertionResult sameScreen(const Screen &expected, const PtySession &link) {
    const Screen shown = screenOf(link);
    std::ostringstream differences;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + col - 1);
            if (shown[i] == expected[i]) continue;
            differences << "row " << row << " from column " << col << ": expected \"" << expected[i].text
                        << "\" " << expected[i].fg << " on " << expected[i].bg << ", shown \""
                        << shown[i].text << "\" " << shown[i].fg << " on " << shown[i].bg
                        << "\n  expected: " << rowOf(expected, row) << "\n  shown:    " << rowOf(shown, row)
                        << "\n";
            break;
        }
    }
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str() << link.screenDump();
}

// One step of the run: what is typed, and whether the program then waits at a question.
struct Step {
    const char *name;
    std::function<void(PtySession &)> type;
};

const std::vector<Step> &steps() {
    static const std::vector<Step> all = {
        {"first frame", [](PtySession &) {}},
        {"down", [](PtySession &s) { s.sendKey(VTERM_KEY_DOWN); }},
        {"down again", [](PtySession &s) { s.sendKey(VTERM_KEY_DOWN); }},
        {"up", [](PtySession &s) { s.sendKey(VTERM_KEY_UP); }},
        {"F1: the first question", [](PtySession &s) { s.sendFunctionKey(1); }},
        {"an answer typed", [](PtySession &s) { s.sendText("NORTH"); }},
        {"the other answers, the menu again", [](PtySession &s) { s.sendText("\r555-0199\rt\r\r"); }},
    };
    return all;
}

// The screens of every step, shown straight in the terminal, and the list saved at the end.
struct Expected {
    std::vector<Screen> screens;
    std::string list;
};

const Expected &expected() {
    static const Expected run = [] {
        Expected e;
        Phonesel p;
        p.writeFile("tlfdata", eightEntries());
        PtySession &s = p.start();
        for (const Step &step : steps()) {
            const PtySession::Mark before = s.mark();
            step.type(s);
            if (e.screens.empty() || s.waitForRedrawAfter(before)) s.waitForQuiet(150);
            e.screens.push_back(screenOf(s));
        }
        s.sendKey(VTERM_KEY_ESCAPE);
        EXPECT_TRUE(s.waitForExit().exitedWith(0));
        e.list = p.readFile("tlfdata");
        return e;
    }();
    return run;
}

// Runs every step through the link in `link`, the program's folder being `folder`: each screen must
// come to equal the one shown straight; then Esc ends the program and the link.
void runThrough(PtySession &link, const std::filesystem::path &folder) {
    const Expected &straight = expected();
    ASSERT_EQ(straight.screens.size(), steps().size());
    for (std::size_t i = 0; i < steps().size(); ++i) {
        SCOPED_TRACE(steps()[i].name);
        steps()[i].type(link);
        const Screen &want = straight.screens[i];
        link.waitFor([&want](const PtySession &x) { return screenOf(x) == want; }, 10000);
        ASSERT_TRUE(sameScreen(want, link));
    }
    link.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(link.waitForExit(10000).exitedWith(0)) << link.screenDump();
    EXPECT_EQ(readFileBytes(folder / "tlfdata"), straight.list);
}

// The command that starts the program in its folder, for a link to run.
std::vector<std::string> programIn(const std::filesystem::path &folder) {
    return {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", folder.string(), PHONESEL_BINARY};
}

// A mosh server started for one run, ended with the run if it is still there (and by itself 30 s after
// its client last spoke).
class MoshServer {
public:
    // Starts it on a free port of the loopback address with the program in `folder`; false and the
    // server's words when it did not start.
    bool start(const std::filesystem::path &folder, const std::filesystem::path &scratch, std::string &said) {
        const std::filesystem::path out = scratch / "mosh-server.txt";
        std::string command = "env LANG=C.UTF-8 LC_ALL= MOSH_SERVER_NETWORK_TMOUT=30 mosh-server new -i "
                              "127.0.0.1 -p 60001:60999 --";
        for (const std::string &word : programIn(folder))
            command += " '" + word + "'";
        command += " >'" + out.string() + "' 2>&1 </dev/null";
        const int status = std::system(command.c_str());
        said = readFileBytes(out);
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first, second;
            words >> first >> second;
            if (first == "MOSH" && second == "CONNECT") words >> port_ >> key_;
            if (const std::size_t at = line.find("detached, pid = "); at != std::string::npos)
                pid_ = std::atoi(line.c_str() + at + 16);
        }
        return status == 0 && !port_.empty() && !key_.empty();
    }
    const std::string &port() const { return port_; }
    const std::string &key() const { return key_; }
    ~MoshServer() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }

private:
    std::string port_, key_;
    pid_t pid_ = 0;
};

TEST(Links, TheMenuThroughMoshIsTheMenuShownStraight) {
    if (!installed("mosh-server") || !installed("mosh-client"))
        GTEST_SKIP() << "mosh is not installed (Debian package mosh)";
    ScratchDir folder;
    writeFile(folder.path() / "tlfdata", eightEntries());
    ScratchDir scratch;
    MoshServer server;
    std::string said;
    ASSERT_TRUE(server.start(folder.path(), scratch.path(), said)) << said;
    PtyOptions options{
        .program = "mosh-client", .args = {"127.0.0.1", server.port()}, .workDir = scratch.path()};
    options.setEnv("MOSH_KEY", server.key()).setEnv("MOSH_PREDICTION_DISPLAY", "never");
    PtySession link(options);
    runThrough(link, folder.path());
}

// Ends the screen session whose sockets are in `sockets` when the run is over, however it ends: a
// client that is killed leaves its session running, detached, with the program in it.
struct ScreenSessionEnd {
    std::filesystem::path sockets;
    ~ScreenSessionEnd() {
        shell("SCREENDIR='" + sockets.string() + "' screen -S phonesel-test -X quit >/dev/null 2>&1");
    }
};

// GNU screen with a configuration of its own (none of the user's), its sockets in a scratch folder,
// and the TERM it gives the program: its own, or the one `term` names.
void runThroughScreen(const std::string &term) {
    if (!installed("screen")) GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    ScratchDir folder;
    writeFile(folder.path() / "tlfdata", eightEntries());
    ScratchDir scratch;
    const std::filesystem::path sockets = scratch.path() / "sockets";
    std::filesystem::create_directory(sockets);
    ::chmod(sockets.c_str(), 0700);
    writeFile(scratch.path() / "screenrc",
              "startup_message off\n" + (term.empty() ? "" : "term " + term + "\n"));
    PtyOptions options{.program = "screen", .workDir = scratch.path()};
    options.args = {"-c", (scratch.path() / "screenrc").string(), "-S", "phonesel-test"};
    for (const std::string &word : programIn(folder.path()))
        options.args.push_back(word);
    options.setEnv("SCREENDIR", sockets.string()).unsetEnv("STY").setEnv("HOME", scratch.path().string());
    const ScreenSessionEnd end{sockets}; // after the client below is gone
    PtySession link(options);
    runThrough(link, folder.path());
}

TEST(Links, TheMenuThroughScreenWithItsOwnTermIsTheMenuShownStraight) {
    runThroughScreen("");
}

TEST(Links, TheMenuThroughScreenWithAnXtermTermIsTheMenuShownStraight) {
    runThroughScreen("xterm-256color");
}
} // namespace
} // namespace e2e
