// The list file and the launch record on the real disk, in the places where a save used to go wrong:
// a folder the user may not add files to, another user's list, hard links, devices and pipes of those
// names, links planted in a shared folder (also on the way to the file), two instances in one folder,
// saves that fail, locks and temporary names of other processes, the removal of leftovers, a
// set-user-ID install, and the limits on file handles, file size and memory.
#include "Phonesel.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

constexpr uid_t NOBODY = 65534;
// Address space (KiB) in which the program starts with a list of 460 kB (it does in 2 MiB) but cannot
// also build the text of its save (it cannot in 4 MiB).
constexpr long MEMORY_LIMIT_KIB = 3 * 1024;

struct stat statusOf(const std::filesystem::path &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void own(const std::filesystem::path &path, uid_t user) {
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

void setMode(const std::filesystem::path &path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Runs the program as the user `nobody`, with no groups, from a copy that nobody can reach.
void runAsNobody(Phonesel &p) {
    p.options().program = "setpriv";
    p.options().args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                        runnableByAnyone(PHONESEL_BINARY)};
}

// A stand-in for the service's program, in a folder of its own that any user may run it from; it
// only says that it runs.
void useQuietStandIn(Phonesel &p) {
    std::filesystem::create_directory(p.file("bin"));
    p.writeFile("bin/prodigy", "#!/bin/sh\necho 'service program running'\n");
    setMode(p.file("bin"), 0755);
    setMode(p.file("bin/prodigy"), 0755);
    p.options().setEnv("PATH", p.file("bin").string() + ":/usr/bin:/bin");
    p.options().unsetEnv("COMSPEC");
}

const std::string OLD_LIST = listLine("ALBANY", "1") + emptyLines(7);
const std::string NEW_LIST = listLine("BOSTON", "555-1234") + emptyLines(7);
const std::string NEW_RECORD = "0T555-1234" + std::string(29, ' ') + "1" + std::string(30, ' ') + "\r\n";

// Edits entry 1 to BOSTON, 555-1234, tone, and waits for the menu to come back.
void editFirstEntry(Phonesel &p) {
    PtySession &s = p.session();
    s.sendFunctionKey(1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    for (const char *answer : {"boston", "555-1234", "t", ""})
        p.answer(answer);
    p.waitForMenu();
}

// Presses Enter and waits for the stand-in to have run and the program to end.
void launch(Phonesel &p) {
    p.session().sendKey(VTERM_KEY_ENTER);
    ExitStatus status = p.session().waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(p.session().screenContains("service program running")) << p.session().screenDump();
}

std::vector<std::string> namesIn(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

TEST(ListSafety, FolderTheUserCannotAddFilesToStillTakesEditsAndLaunches) {
    REQUIRE_ROOT("give the files to another user and run the program as that user");
    Phonesel p;
    useQuietStandIn(p);
    p.writeFile("tlfdata", OLD_LIST);
    p.writeFile("tlfd0000", std::string(500, 'x'));
    own(p.file("tlfdata"), NOBODY);
    own(p.file("tlfd0000"), NOBODY);
    setMode(p.dir().path(), 0755); // root's folder: nobody may not add files
    const ino_t listInode = statusOf(p.file("tlfdata")).st_ino;
    runAsNobody(p);
    p.start();
    editFirstEntry(p);
    EXPECT_EQ(p.readFile("tlfdata"), NEW_LIST);
    launch(p);
    EXPECT_EQ(p.readFile("tlfd0000"), NEW_RECORD) << "the older 500 bytes are cut";
    EXPECT_EQ(statusOf(p.file("tlfdata")).st_ino, listInode) << "written in place";
    EXPECT_EQ(statusOf(p.file("tlfdata")).st_uid, NOBODY);
    EXPECT_EQ(namesIn(p.dir().path()), (Names{"bin", "tlfd0000", "tlfdata"}));
}

TEST(ListSafety, RootEditingAUsersFilesKeepsTheirOwnerGroupAndMode) {
    REQUIRE_ROOT("give the files to another user");
    Phonesel p;
    useQuietStandIn(p);
    p.writeFile("tlfdata", OLD_LIST);
    p.writeFile("tlfd0000", "old record");
    own(p.file("tlfdata"), NOBODY);
    own(p.file("tlfd0000"), NOBODY);
    setMode(p.file("tlfdata"), 06640);
    setMode(p.file("tlfd0000"), 0600);
    p.start();
    editFirstEntry(p);
    launch(p);
    EXPECT_EQ(p.readFile("tlfdata"), NEW_LIST);
    EXPECT_EQ(p.readFile("tlfd0000"), NEW_RECORD);
    struct stat list = statusOf(p.file("tlfdata"));
    EXPECT_EQ(list.st_uid, NOBODY);
    EXPECT_EQ(list.st_gid, NOBODY);
    EXPECT_EQ(list.st_mode & 07777, 0640u) << "set-user-ID and set-group-ID are not carried over";
    struct stat record = statusOf(p.file("tlfd0000"));
    EXPECT_EQ(record.st_uid, NOBODY);
    EXPECT_EQ(record.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(p.dir().path()), (Names{"bin", "tlfd0000", "tlfdata"}));
}

TEST(ListSafety, AnotherUsersWritableListIsWrittenInPlaceAndKeepsItsOwner) {
    REQUIRE_ROOT("run the program as another user");
    Phonesel p;
    p.writeFile("tlfdata", OLD_LIST);
    setMode(p.file("tlfdata"), 0666);
    setMode(p.dir().path(), 0777);
    const ino_t inode = statusOf(p.file("tlfdata")).st_ino;
    runAsNobody(p);
    p.start();
    editFirstEntry(p);
    EXPECT_EQ(p.readFile("tlfdata"), NEW_LIST);
    struct stat st = statusOf(p.file("tlfdata"));
    EXPECT_EQ(st.st_uid, 0u) << "still root's file";
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(namesIn(p.dir().path()), Names{"tlfdata"});
}

TEST(ListSafety, HardLinkedListStaysLinked) {
    Phonesel p;
    p.writeFile("tlfdata", OLD_LIST);
    std::filesystem::create_hard_link(p.file("tlfdata"), p.file("list-backup"));
    p.start();
    editFirstEntry(p);
    EXPECT_EQ(p.readFile("list-backup"), NEW_LIST);
    EXPECT_EQ(statusOf(p.file("tlfdata")).st_nlink, 2u);
}

// What stands in the list file's place, made in the folder.
struct Stand {
    const char *name;
    std::function<void(Phonesel &, const std::string &)> make;
    mode_t type;
};

const std::vector<Stand> NOT_REGULAR = {
    {"device",
     [](Phonesel &p, const std::string &n) { ::mknod(p.file(n).c_str(), S_IFCHR | 0666, makedev(1, 3)); },
     S_IFCHR},
    {"pipe", [](Phonesel &p, const std::string &n) { ::mkfifo(p.file(n).c_str(), 0666); }, S_IFIFO},
    {"link to a device",
     [](Phonesel &p, const std::string &n) {
         std::filesystem::create_directory(p.file("devices"));
         ::mknod(p.file("devices/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         std::filesystem::create_symlink("devices/null", p.file(n));
     },
     S_IFLNK},
};

// The device a link leads to, or the thing itself.
mode_t typeAfter(Phonesel &p, const std::string &name) {
    struct stat st = statusOf(p.file(name));
    if (S_ISLNK(st.st_mode)) {
        EXPECT_TRUE(S_ISCHR(statusOf(p.file("devices/null")).st_mode));
    }
    return st.st_mode & S_IFMT;
}

TEST(ListSafety, ListThatIsNotARegularFileEndsTheStartWithTheReportAndStays) {
    REQUIRE_ROOT("make a device file");
    for (const Stand &stand : NOT_REGULAR) {
        SCOPED_TRACE(stand.name);
        Phonesel p;
        stand.make(p, "tlfdata");
        p.options().stdoutFile = p.file("report.txt");
        p.launch();
        ExitStatus status = p.session().waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        EXPECT_EQ(p.readFile("report.txt").substr(0, 24), "\r\nPath/File access error");
        EXPECT_EQ(typeAfter(p, "tlfdata"), stand.type);
    }
}

// Root works in a shared folder (sticky, writable by all) where the list file is a link to a file
// elsewhere; it is followed only when root or the folder's owner made it.
TEST(ListSafety, LinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
    REQUIRE_ROOT("plant a link that another user owns");
    struct Case {
        const char *name;
        uid_t linkOwner;
        bool followed;
    };
    for (const Case &c : {Case{"planted by another user", NOBODY, false}, Case{"root's own link", 0, true}}) {
        SCOPED_TRACE(c.name);
        Phonesel p;
        std::filesystem::create_directory(p.file("private"));
        p.writeFile("private/secret", OLD_LIST);
        std::filesystem::create_symlink(p.file("private/secret"), p.file("tlfdata"));
        own(p.file("tlfdata"), c.linkOwner);
        setMode(p.dir().path(), 01777);
        p.options().stdoutFile = p.file("report.txt");
        if (c.followed) {
            p.start();
            editFirstEntry(p);
            EXPECT_EQ(p.readFile("private/secret"), NEW_LIST);
        } else {
            p.launch();
            EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
            EXPECT_EQ(p.readFile("report.txt").substr(0, 24), "\r\nPath/File access error");
            EXPECT_EQ(p.readFile("private/secret"), OLD_LIST);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(p.file("tlfdata")));
    }
}

TEST(ListSafety, TwoInstancesInOneFolderTheLastSaveWinsWhole) {
    Phonesel first;
    Phonesel second;
    second.options().workDir = first.dir().path();
    first.writeFile("tlfdata", OLD_LIST);
    first.start();
    second.start();
    for (Phonesel *p : {&first, &second}) {
        p->session().sendFunctionKey(1);
        ASSERT_TRUE(p->session().waitForText(1, "Location? ")) << p->session().screenDump();
    }
    const std::string longer(30, 'L');
    for (const char *answer : {"boston", "555-1234", "t"})
        first.answer(answer);
    for (const std::string &answer : {longer, std::string("7"), std::string("p")})
        second.answer(answer);
    first.answer("");
    first.waitForMenu();
    EXPECT_EQ(first.readFile("tlfdata"), NEW_LIST);
    second.answer("");
    second.waitForMenu();
    EXPECT_EQ(first.readFile("tlfdata"), listLine(longer, "7", "P") + emptyLines(7));
    EXPECT_EQ(namesIn(first.dir().path()), Names{"tlfdata"});
}

// With the descriptors nearly all taken, the terminal cannot be set up, or the load fails as any
// failure to read does (53, silent) and the recovery's append fails for want of a handle, which the
// fatal report names.
TEST(ListSafety, TooFewFileHandlesAreNamedAsSuch) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' run-time needs more descriptors than the limit leaves";
#endif
    struct Case {
        int limit;
        const char *shown; // on the terminal, or in the report when it starts with CR LF
    };
    for (const Case &c : {Case{4, "phonesel: cannot read the terminal description: Too many open files"},
                          Case{6, "\r\nToo many files in line "}, Case{7, "\r\nToo many files in line "}}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit));
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        p.options().program = "/bin/sh";
        p.options().args = {"-c", "ulimit -n " + std::to_string(c.limit) + "; exec " + PHONESEL_BINARY};
        const bool report = c.shown[0] == '\r';
        if (report) p.options().stdoutFile = p.file("report.txt");
        p.launch();
        ExitStatus status = p.session().waitForExit();
        EXPECT_TRUE(status.exitedWith(report ? 0 : 1)) << status.describe();
        if (report)
            EXPECT_EQ(p.readFile("report.txt").substr(0, std::strlen(c.shown)), c.shown)
                << p.readFile("report.txt");
        else
            EXPECT_TRUE(p.session().screenContains(c.shown)) << p.session().screenDump();
        EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
    }
}

// Whether the terminal is back in line mode with echo, as the program found it.
bool terminalRestored(const PtySession &s) {
    std::optional<termios> modes = s.terminalModes();
    return modes && (modes->c_lflag & ICANON) != 0 && (modes->c_lflag & ECHO) != 0;
}

// Edits entry 1 and waits for the fatal report that names `error`; a key then ends the program with
// status 0 and the terminal as it was.
void expectSaveToEndInTheReport(Phonesel &p, const std::string &error) {
    PtySession &s = p.session();
    s.sendFunctionKey(1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    for (const char *answer : {"boston", "555-1234", "t", ""})
        p.answer(answer);
    ASSERT_TRUE(s.waitForScreenText("Hit any key to return to system")) << s.screenDump();
    EXPECT_TRUE(s.screenContains(error + " in line ")) << s.screenDump();
    // Keys typed before the report's short pause are dropped: one more goes until the program ends.
    for (int keys = 0; keys < 50 && s.exitStatus().running(); ++keys) {
        s.sendText(" ");
        s.pump(100);
    }
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(terminalRestored(s));
}

// A save that fails ends with the report naming its error, never with the menu showing the old entry
// while Enter would dial the new number; the list stays as it was.
TEST(ListSafety, FailedSaveEndsWithTheReportNamingItsErrorAndKeepsTheList) {
    REQUIRE_ROOT("make a file append-only and mount a small disk");
    {
        SCOPED_TRACE("append-only list (chattr +a)");
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        if (!shell("chattr +a '" + p.file("tlfdata").string() + "' 2>/dev/null"))
            GTEST_SKIP() << "this file system has no append-only attribute";
        p.start();
        expectSaveToEndInTheReport(p, "Path/File access error");
        shell("chattr -a '" + p.file("tlfdata").string() + "'");
        EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
    }
    {
        SCOPED_TRACE("full disk");
        Phonesel p;
        std::filesystem::create_directory(p.file("small"));
        ASSERT_EQ(::mount("tmpfs", p.file("small").c_str(), "tmpfs", 0, "size=64k"), 0);
        p.options().workDir = p.file("small");
        p.writeFile("small/tlfdata", OLD_LIST);
        shell("dd if=/dev/zero of='" + p.file("small/filler").string() + "' bs=4k count=100 2>/dev/null");
        p.start();
        expectSaveToEndInTheReport(p, "Disk full");
        EXPECT_EQ(p.readFile("small/tlfdata"), OLD_LIST);
        EXPECT_EQ(namesIn(p.file("small")), (Names{"filler", "tlfdata"}));
        ::umount(p.file("small").c_str());
    }
}

// A process of the test's own, ended by its id when the test is done: a command, or, with no command,
// one that holds a lock on a file (itself, so that nothing it starts outlives it).
class Helper {
public:
    explicit Helper(std::vector<std::string> args) {
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    Helper(const std::filesystem::path &file, bool exclusive) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) ::_exit(1);
            for (;;)
                ::pause();
        }
    }
    ~Helper() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

private:
    pid_t pid_;
};

// Waits until another process holds a lock on the file that keeps out one of this kind.
bool lockedByAnother(const std::filesystem::path &file, bool exclusive) {
    for (int tries = 0; tries < 500; ++tries) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0;
        ::close(fd);
        if (held) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A lock that another process keeps on the list never hangs the program: the start goes on to the
// menu (the load fails, silently, as a refused read does), and an overwrite in place ends in the
// report naming the lock violation, with the list whole.
TEST(ListSafety, LocksOfAnotherProcessNeverHangTheProgram) {
    {
        SCOPED_TRACE("exclusive lock at the start");
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        Helper holder(p.file("tlfdata"), true);
        ASSERT_TRUE(lockedByAnother(p.file("tlfdata"), false));
        p.start();
        EXPECT_FALSE(p.session().screenContains("ALBANY")) << "the list was not read";
        p.session().sendKey(VTERM_KEY_ESCAPE);
        EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
        EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
    }
    {
        // The entries the locked start could not read are still in the file: an edit of entry 1 must
        // not write the other seven back empty.
        SCOPED_TRACE("exclusive lock at the start, then an edit");
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        Helper holder(p.file("tlfdata"), true);
        ASSERT_TRUE(lockedByAnother(p.file("tlfdata"), false));
        p.start();
        expectSaveToEndInTheReport(p, "Permission denied");
        EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
    }
    REQUIRE_ROOT("give the list to another user, so that the save writes in place");
    {
        SCOPED_TRACE("shared lock at an overwrite in place");
        Phonesel p;
        p.writeFile("tlfdata", OLD_LIST);
        own(p.file("tlfdata"), NOBODY);
        setMode(p.dir().path(), 0755); // root's folder: nobody may not add files
        runAsNobody(p);
        p.start();
        Helper holder(p.file("tlfdata"), false);
        ASSERT_TRUE(lockedByAnother(p.file("tlfdata"), true));
        expectSaveToEndInTheReport(p, "Permission denied");
        EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
    }
}

// In a shared folder another user makes, for the running instance, the temporary names its saves
// took when they were named after the process: saves and launches go on, and those files stay.
TEST(ListSafety, NamesAnotherUserPutsInASharedFolderDoNotStopSaves) {
    REQUIRE_ROOT("make files that another user owns");
    Phonesel p;
    useQuietStandIn(p);
    p.writeFile("tlfdata", OLD_LIST);
    setMode(p.dir().path(), 01777);
    p.start();
    const std::string pid = std::to_string(p.session().pid());
    const Names squatted = {".tlfd0000.phonesel-" + pid, ".tlfdata.phonesel-" + pid};
    for (const std::string &name : squatted) {
        p.writeFile(name, "another user's");
        own(p.file(name), NOBODY);
    }
    editFirstEntry(p);
    EXPECT_EQ(p.readFile("tlfdata"), NEW_LIST);
    launch(p);
    EXPECT_EQ(p.readFile("tlfd0000"), NEW_RECORD);
    for (const std::string &name : squatted)
        EXPECT_EQ(p.readFile(name), "another user's");
}

// At the end of a run, what ended runs left goes: only the temporary names of the two files, only
// regular files of the user's own, only where each file is, and never a file that a writer still
// holds, even from another PID namespace (a container sharing the folder).
TEST(ListSafety, TheEndOfARunRemovesOnlyItsOwnLeftovers) {
    REQUIRE_ROOT("act as another user and start a process in another PID namespace");
    Phonesel p;
    std::filesystem::create_directory(p.file("sub"));
    p.writeFile("sub/list", OLD_LIST);
    std::filesystem::create_symlink("sub/list", p.file("tlfdata"));
    const std::string hex = "0123456789abcdef";
    const std::string ownList = "sub/.list.phonesel-" + hex, ownRecord = ".tlfd0000.phonesel-" + hex;
    const std::string held = "sub/.list.phonesel-fedcba9876543210",
                      others = "sub/.list.phonesel-00000000000000aa";
    const Names kept = {".mydata.phonesel-999997",
                        ".tlfdata.phonesel-999997",
                        ".tlfdata.phonesel-" + hex,
                        "sub/.other.phonesel-" + hex,
                        held,
                        others};
    for (const std::string &name : kept)
        p.writeFile(name, "not a leftover to remove");
    own(p.file(others), NOBODY);
    for (const std::string &name : {ownList, ownRecord})
        p.writeFile(name, "left by a killed run");
    Helper writer(
        {"unshare", "--pid", "--fork", "--kill-child", "flock", "-x", p.file(held).string(), "sleep", "60"});
    ASSERT_TRUE(lockedByAnother(p.file(held), false));
    p.start();
    EXPECT_TRUE(std::filesystem::exists(p.file(ownList))) << "nothing goes before the end";
    p.session().sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
    EXPECT_FALSE(std::filesystem::exists(p.file(ownList)));
    EXPECT_FALSE(std::filesystem::exists(p.file(ownRecord)));
    for (const std::string &name : kept)
        EXPECT_EQ(p.readFile(name), "not a leftover to remove") << name;
}

// Installed set-user-ID or set-group-ID, the program ends before it touches anything: "tlfdata"
// linked to a file only root may change stays as it was, and nothing is made in the folder.
TEST(ListSafety, SetUserIdOrSetGroupIdInstallEndsBeforeTouchingAnything) {
    REQUIRE_ROOT("install a set-user-ID copy of the program");
    for (mode_t bits : {04755, 02755}) {
        SCOPED_TRACE(bits == 04755 ? "set-user-ID" : "set-group-ID");
        Phonesel p;
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(p.dir().path().c_str(), &fs), 0);
        if ((fs.f_flag & ST_NOSUID) != 0)
            GTEST_SKIP() << "the scratch folder's file system ignores set-user-ID";
        std::filesystem::create_directory(p.file("bin"));
        std::filesystem::copy_file(PHONESEL_BINARY, p.file("bin/phonesel"));
        setMode(p.file("bin"), 0755);
        setMode(p.file("bin/phonesel"), bits);
        std::filesystem::create_directory(p.file("private"));
        setMode(p.file("private"), 0700);
        p.writeFile("private/secret", OLD_LIST);
        std::filesystem::create_symlink(p.file("private/secret"), p.file("tlfdata"));
        setMode(p.dir().path(), 0777);
        const Names before = namesIn(p.dir().path());
        p.options().program = "setpriv";
        p.options().args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                            p.file("bin/phonesel").string()};
        p.launch();
        ExitStatus status = p.session().waitForExit();
        EXPECT_TRUE(status.exitedWith(1)) << status.describe();
        EXPECT_TRUE(p.session().screenContains("phonesel: will not run set-user-ID or set-group-ID"))
            << p.session().screenDump();
        EXPECT_EQ(p.readFile("private/secret"), OLD_LIST);
        EXPECT_EQ(namesIn(p.dir().path()), before);
    }
}

// Root's own link leads through a shared folder where another user has planted a folder link: it is
// not followed there, though the kernel would (fs.protected_symlinks 0), and the file it leads to
// stays as it was.
TEST(ListSafety, FolderLinkPlantedOnTheWayIsNotFollowed) {
    REQUIRE_ROOT("plant a folder link that another user owns");
    Phonesel p;
    std::filesystem::create_directory(p.file("private"));
    p.writeFile("private/secret", OLD_LIST);
    std::filesystem::create_directory(p.file("shared"));
    setMode(p.file("shared"), 01777);
    std::filesystem::create_directory_symlink(p.file("private"), p.file("shared/dir"));
    own(p.file("shared/dir"), NOBODY);
    std::filesystem::create_symlink(p.file("shared/dir/secret"), p.file("tlfdata"));
    p.options().stdoutFile = p.file("report.txt");
    p.launch();
    EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
    EXPECT_EQ(p.readFile("report.txt").substr(0, 24), "\r\nPath/File access error");
    EXPECT_EQ(p.readFile("private/secret"), OLD_LIST);
}

// A list longer than the file-size limit (ulimit -f, here 1 KiB): the save fails as a full disk does,
// beside the old file and in place, instead of the program being killed by SIGXFSZ with the terminal
// left raw; the list stays whole.
TEST(ListSafety, FileSizeLimitFailsTheSaveWithTheReportAndKeepsTheList) {
    const std::string longList =
        listLine("ALBANY", "1") + listLine("BIG", "2", "T", std::string(1500, 'x')) + emptyLines(6);
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "new file beside");
        if (inPlace) REQUIRE_ROOT("give the list to another user, so that the save writes in place");
        Phonesel p;
        p.writeFile("tlfdata", longList);
        const std::string command = std::string("ulimit -f 1; exec ") +
                                    (inPlace ? runnableByAnyone(PHONESEL_BINARY) : PHONESEL_BINARY);
        if (inPlace) {
            own(p.file("tlfdata"), NOBODY);
            setMode(p.dir().path(), 0755);
            p.options().program = "setpriv";
            p.options().args = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", "-c",
                                command};
        } else {
            p.options().program = "/bin/bash";
            p.options().args = {"-c", command};
        }
        p.start();
        expectSaveToEndInTheReport(p, "Disk full");
        EXPECT_EQ(p.readFile("tlfdata"), longList);
        EXPECT_EQ(namesIn(p.dir().path()), Names{"tlfdata"});
    }
}

// With too little memory for a large list's save (ulimit -v), the save ends in the report naming
// "Out of memory" instead of an abort, and the list stays whole.
TEST(ListSafety, OutOfMemoryAtTheSaveIsErrorSeven) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' run-time reserves far more address space than the limit leaves";
#endif
    std::string largeList = listLine("ALBANY", "1");
    for (int k = 2; k <= 8; ++k)
        largeList += listLine(std::string(30, 'L'), std::to_string(k), std::string(32767, 'M'),
                              std::string(32767, 'P'));
    Phonesel p;
    p.writeFile("tlfdata", largeList);
    p.options().program = "/bin/bash";
    p.options().args = {"-c", "ulimit -v " + std::to_string(MEMORY_LIMIT_KIB) + "; exec " + PHONESEL_BINARY};
    p.start();
    expectSaveToEndInTheReport(p, "Out of memory");
    const std::string now = p.readFile("tlfdata");
    EXPECT_TRUE(now == largeList) << "the list changed: " << now.size() << " bytes, not " << largeList.size();
}
} // namespace
} // namespace e2e
