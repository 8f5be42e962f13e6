// One list shared: two instances of the program in one folder, and locks that other programs hold on
// the list. A save puts in only the entry edited, read under the lock from the file as it is then, so
// neither instance's edit is lost, and each menu shows the list as written; a lock of either kind
// (flock or a record lock) holds the start and a save off for up to two seconds. Also a link to a
// list that does not exist yet.
#include "Phonesel.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

const std::string OLD_LIST = listLine("ALBANY", "1") + listLine("BERLIN", "2") + emptyLines(6);

using Locations = std::vector<std::string>;

// The location each of the eight items of the menu shows, "" for an empty item.
Locations shownLocations(const PtySession &s) {
    Locations locations;
    for (int k = 1; k <= 8; ++k) {
        const std::string row = s.rowText(6 + k);
        const std::size_t bar = row.find(VERTICAL);
        const std::string item = bar == std::string::npos ? "" : row.substr(bar + VERTICAL.size());
        const std::size_t colon = item.find(':');
        const std::size_t start = item.find_first_not_of(' ');
        locations.push_back(colon == std::string::npos ? "" : item.substr(start, colon - start));
    }
    return locations;
}

Locations with(std::vector<std::string> first) {
    first.resize(8);
    return first;
}

struct Answers {
    std::string location, number, mode;
};

// Highlights item `entry`, opens its setup and gives the first three answers; the fourth saves.
void beginSetup(Phonesel &p, int entry, const Answers &answers) {
    for (int k = 1; k < entry; ++k)
        p.press(VTERM_KEY_DOWN);
    p.session().sendFunctionKey(1);
    ASSERT_TRUE(p.session().waitForText(1, "Location? ")) << p.session().screenDump();
    for (const std::string &answer : {answers.location, answers.number, answers.mode})
        p.answer(answer);
}

// The last answer: the save, then the menu.
void finishSetup(Phonesel &p) {
    p.answer("");
    p.waitForMenu();
}

// A stand-in for the service's program that runs until a file "go" appears in the folder.
void useWaitingStandIn(Phonesel &p) {
    std::filesystem::create_directory(p.file("bin"));
    p.writeFile("bin/prodigy",
                "#!/bin/sh\necho 'service program running'\nwhile [ ! -e go ]; do sleep 0.05; done\n");
    std::filesystem::permissions(p.file("bin/prodigy"), std::filesystem::perms::owner_all);
    p.options().setEnv("PATH", p.file("bin").string() + ":/usr/bin:/bin").unsetEnv("COMSPEC");
}

const Answers BOSTON = {"boston", "555-1234", "t"}, CHICAGO = {"chicago", "555-2000", "p"},
              DENVER = {"denver", "3", "t"};
const std::string BOSTON_LINE = listLine("BOSTON", "555-1234", "T"),
                  CHICAGO_LINE = listLine("CHICAGO", "555-2000", "P");

TEST(SharedList, TwoInstancesKeepEachOthersEditsAndShowTheListAsWritten) {
    struct Case {
        const char *name;
        std::function<void(Phonesel &a, Phonesel &b)> steps;
        std::string list;             // the file's bytes at the end
        Locations shownByA, shownByB; // the menus at the end; none for an instance that has ended
        std::string record;           // the launch record, when one is written
    };
    const std::vector<Case> cases = {
        {"different entries, saves interleaved; the first instance's next save shows the other's",
         [](Phonesel &a, Phonesel &b) {
             beginSetup(a, 1, BOSTON);
             beginSetup(b, 2, CHICAGO);
             finishSetup(a);
             EXPECT_EQ(shownLocations(a.session()), with({"BOSTON", "BERLIN"}));
             finishSetup(b);
             EXPECT_EQ(shownLocations(a.session()), with({"BOSTON", "BERLIN"})) << "until its next save";
             beginSetup(a, 3, DENVER);
             finishSetup(a);
         },
         BOSTON_LINE + CHICAGO_LINE + listLine("DENVER", "3") + emptyLines(5),
         with({"BOSTON", "CHICAGO", "DENVER"}), with({"BOSTON", "CHICAGO"}), ""},
        {"the same entry: the last answers given win",
         [](Phonesel &a, Phonesel &b) {
             beginSetup(a, 1, BOSTON);
             beginSetup(b, 1, CHICAGO);
             finishSetup(a);
             finishSetup(b);
         },
         CHICAGO_LINE + listLine("BERLIN", "2") + emptyLines(6), with({"BOSTON", "BERLIN"}),
         with({"CHICAGO", "BERLIN"}), ""},
        {"one launches while the other saves",
         [](Phonesel &a, Phonesel &b) {
             a.session().sendKey(VTERM_KEY_ENTER);
             ASSERT_TRUE(a.session().waitForScreenText("service program running"))
                 << a.session().screenDump();
             beginSetup(b, 2, CHICAGO);
             finishSetup(b);
             writeFile(a.file("go"), "");
             EXPECT_TRUE(a.session().waitForExit().exitedWith(0));
         },
         listLine("ALBANY", "1") + CHICAGO_LINE + emptyLines(6),
         {},
         with({"ALBANY", "CHICAGO"}),
         "0T1" + std::string(36, ' ') + "1" + std::string(30, ' ') + "\r\n"},
        {"a launch that cannot start brings the menu back with the other's edit",
         [](Phonesel &a, Phonesel &b) {
             std::filesystem::create_directory(a.file("tlfd0000")); // the record cannot be written
             beginSetup(b, 2, CHICAGO);
             finishSetup(b);
             a.press(VTERM_KEY_ENTER);
             a.waitForMenu();
         },
         listLine("ALBANY", "1") + CHICAGO_LINE + emptyLines(6), with({"ALBANY", "CHICAGO"}),
         with({"ALBANY", "CHICAGO"}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Phonesel a, b;
        b.options().workDir = a.dir().path();
        useWaitingStandIn(a);
        a.writeFile("tlfdata", OLD_LIST);
        a.start();
        b.start();
        c.steps(a, b);
        EXPECT_EQ(a.readFile("tlfdata"), c.list);
        if (!c.shownByA.empty()) {
            EXPECT_EQ(shownLocations(a.session()), c.shownByA) << a.session().screenDump();
        }
        EXPECT_EQ(shownLocations(b.session()), c.shownByB) << b.session().screenDump();
        if (!c.record.empty()) {
            EXPECT_EQ(a.readFile("tlfd0000"), c.record);
        }
    }
}

enum class LockKind { Flock, Record };

// Another program's exclusive lock on the list, of one kind, in a process of the test's own: taken at
// once, then, after `holdMs` (never, when negative), the list written over in place with `written`
// (when not empty), as a program that updates the list does, and the lock let go as the process ends.
class LockHolder {
public:
    LockHolder(const std::filesystem::path &file, LockKind kind, int holdMs, const std::string &written) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(file.c_str(), O_RDWR);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && (kind == LockKind::Flock ? ::flock(fd, LOCK_EX)
                                                                    : ::fcntl(fd, F_SETLKW, &range)) == 0;
            if (!locked || ::write(ready[1], "L", 1) != 1) ::_exit(1);
            if (holdMs < 0)
                for (;;)
                    ::pause();
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            if (!written.empty() &&
                (::pwrite(fd, written.data(), written.size(), 0) != static_cast<ssize_t>(written.size()) ||
                 ::ftruncate(fd, static_cast<off_t>(written.size())) != 0))
                ::_exit(1);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        locked_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// The fatal report naming `error` is on the screen; a key then ends the program with status 0.
void expectReportNaming(Phonesel &p, const std::string &error) {
    PtySession &s = p.session();
    ASSERT_TRUE(s.waitForScreenText("Hit any key to return to system")) << s.screenDump();
    EXPECT_TRUE(s.screenContains(error + " in line ")) << s.screenDump();
    for (int keys = 0; keys < 50 && s.exitStatus().running(); ++keys) {
        s.sendText(" ");
        s.pump(100);
    }
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// A lock of either kind that another program holds on the list: the start and a save wait for it up
// to two seconds, then go on with what that program wrote meanwhile; one held longer makes the start
// show no entries and a save end in the report naming the lock, the list as the holder left it.
TEST(SharedList, LocksOfEitherKindHoldTheStartAndASaveOffForUpToTwoSeconds) {
    struct Case {
        const char *name;
        LockKind kind;
        bool atSave; // the lock is taken during the setup's questions, else before the start
        int holdMs;  // negative: held to the end of the test
        std::string list;
        Locations shown; // the menu at the end; none when the save ends in the report
    };
    const std::string held =
        OLD_LIST.substr(0, OLD_LIST.size() - emptyLines(1).size()) + listLine("ZURICH", "8");
    const std::vector<Case> cases = {
        {"flock at the start, let go soon", LockKind::Flock, false, 600, held,
         with({"ALBANY", "BERLIN", "", "", "", "", "", "ZURICH"})},
        {"record lock at the start, let go soon", LockKind::Record, false, 600, held,
         with({"ALBANY", "BERLIN", "", "", "", "", "", "ZURICH"})},
        {"flock at the start, kept", LockKind::Flock, false, -1, OLD_LIST, with({})},
        {"record lock at the start, kept", LockKind::Record, false, -1, OLD_LIST, with({})},
        {"flock at a save, let go soon", LockKind::Flock, true, 600,
         BOSTON_LINE + listLine("BERLIN", "2") + emptyLines(5) + listLine("ZURICH", "8"),
         with({"BOSTON", "BERLIN", "", "", "", "", "", "ZURICH"})},
        {"record lock at a save, let go soon", LockKind::Record, true, 600,
         BOSTON_LINE + listLine("BERLIN", "2") + emptyLines(5) + listLine("ZURICH", "8"),
         with({"BOSTON", "BERLIN", "", "", "", "", "", "ZURICH"})},
        {"flock at a save, kept", LockKind::Flock, true, -1, OLD_LIST, {}},
        {"record lock at a save, kept", LockKind::Record, true, -1, OLD_LIST, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        std::optional<LockHolder> holder;
        if (c.atSave) {
            p.start();
            beginSetup(p, 1, BOSTON);
        }
        holder.emplace(p.file("tlfdata"), c.kind, c.holdMs, held);
        ASSERT_TRUE(holder->locked());
        if (!c.atSave) p.start();
        if (c.atSave && c.shown.empty()) {
            p.session().sendText("\r"); // the last answer: the save
            expectReportNaming(p, "Permission denied");
        }
        if (c.atSave && !c.shown.empty()) finishSetup(p);
        EXPECT_EQ(p.readFile("tlfdata"), c.list);
        if (!c.shown.empty()) {
            EXPECT_EQ(shownLocations(p.session()), c.shown) << p.session().screenDump();
        }
    }
}

// A list file that is a link to a file not there yet: the start makes the file the link names, empty,
// and the first save writes into it through the link; a link into a folder that does not exist is
// refused at the start with the report naming it.
TEST(SharedList, LinkToAListNotThereYetIsFollowedFromTheStart) {
    {
        SCOPED_TRACE("the link's folder exists");
        Phonesel p;
        std::filesystem::create_directory(p.file("lists"));
        std::filesystem::create_symlink("lists/mine", p.file("tlfdata"));
        p.start();
        EXPECT_EQ(p.readFile("lists/mine"), "");
        beginSetup(p, 1, BOSTON);
        finishSetup(p);
        EXPECT_EQ(p.readFile("lists/mine"), BOSTON_LINE + emptyLines(7));
        EXPECT_TRUE(std::filesystem::is_symlink(p.file("tlfdata")));
        EXPECT_EQ(shownLocations(p.session()), with({"BOSTON"}));
    }
    {
        SCOPED_TRACE("the link's folder is missing");
        Phonesel p;
        std::filesystem::create_symlink("nowhere/mine", p.file("tlfdata"));
        p.launch();
        expectReportNaming(p, "Path not found");
        EXPECT_FALSE(std::filesystem::exists(p.file("nowhere")));
    }
}
} // namespace
} // namespace e2e
