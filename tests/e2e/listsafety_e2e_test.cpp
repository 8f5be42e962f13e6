// The list file and the launch record on the real disk, in the places where a save used to go wrong:
// a folder the user may not add files to, another user's list, hard links, devices and pipes of those
// names, links planted in a shared folder, two instances in one folder, and too few file handles.
#include "Phonesel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace e2e {
namespace {

constexpr uid_t NOBODY = 65534;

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

// With the descriptors nearly all taken, the load fails as any failure to read does (53, silent) and
// the recovery's append fails with the append's own number, which the fatal report names.
TEST(ListSafety, TooFewFileHandlesGiveTheAppendsNumberInTheReport) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' run-time needs more descriptors than the limit leaves";
#endif
    Phonesel p;
    p.writeFile("tlfdata", OLD_LIST);
    p.options().program = "/bin/sh";
    p.options().args = {"-c", std::string("ulimit -n 6; exec ") + PHONESEL_BINARY};
    p.options().stdoutFile = p.file("report.txt");
    p.launch();
    EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
    EXPECT_EQ(p.readFile("report.txt").substr(0, 24), "\r\nPath/File access error")
        << p.readFile("report.txt");
    EXPECT_EQ(p.readFile("tlfdata"), OLD_LIST);
}
} // namespace
} // namespace e2e
