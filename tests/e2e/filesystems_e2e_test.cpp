// The list on real file systems of each kind the program meets: tmpfs, ext2 (which reserves no space
// ahead), ext4, xfs and btrfs through loop mounts, and FAT through FUSE (which stores no owners or
// modes and has no unnamed files). On each: a save, a launch and a reload by the next start; and a
// save on a full disk, in place where the file system has owners, which must leave the list whole.
// Mounting needs root and the file system's tools; each kind that cannot be tried here is skipped,
// saying why.
#include "Phonesel.h"

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

constexpr uid_t NOBODY = 65534;

struct FileSystemKind {
    const char *name;
    std::vector<std::string> tools; // commands it needs, with the Debian package that has them
    std::string make;               // makes the image IMAGE (empty: none, as for tmpfs)
    std::string mount;              // mounts IMAGE (or nothing) on FOLDER
    std::string unmount;
    bool owners;           // stores owners and modes, so the in-place path can be tried
    const char *fullError; // how a full disk is reported: as the file system answers a write there
};

const FileSystemKind KINDS[] = {
    {"tmpfs", {}, "", "mount -t tmpfs -o size=4m tmpfs FOLDER", "umount FOLDER", true, "Disk full"},
    {"ext2",
     {"mkfs.ext2 (e2fsprogs)"},
     "truncate -s 8M IMAGE && mkfs.ext2 -q -m 0 IMAGE",
     "mount -o loop IMAGE FOLDER",
     "umount FOLDER",
     true,
     "Disk full"},
    {"ext4",
     {"mkfs.ext4 (e2fsprogs)"},
     "truncate -s 8M IMAGE && mkfs.ext4 -q -m 0 IMAGE",
     "mount -o loop IMAGE FOLDER",
     "umount FOLDER",
     true,
     "Disk full"},
    // mkfs.xfs makes one this small only for tests.
    {"xfs",
     {"mkfs.xfs (xfsprogs)"},
     "truncate -s 16M IMAGE && TEST_DIR=1 TEST_DEV=1 QA_CHECK_FS=1 mkfs.xfs -q -f IMAGE",
     "mount -o loop IMAGE FOLDER",
     "umount FOLDER",
     true,
     "Disk full"},
    {"btrfs",
     {"mkfs.btrfs (btrfs-progs)"},
     "truncate -s 16M IMAGE && mkfs.btrfs -q --mixed -f IMAGE",
     "mount -o loop IMAGE FOLDER",
     "umount FOLDER",
     true,
     "Disk full"},
    {"FAT16 through FUSE",
     {"mkfs.fat (dosfstools)", "fusefat (fusefat)", "fusermount (fuse)"},
     "truncate -s 16M IMAGE && mkfs.fat -F 16 IMAGE",
     "fusefat -o rw+ IMAGE FOLDER",
     "fusermount -u FOLDER",
     false,
     "Path/File access error"}, // fusefat refuses a write to a full disk with EPERM
};

void PrintTo(const FileSystemKind &kind, std::ostream *out) {
    *out << kind.name;
}

std::string replaced(std::string command, const std::filesystem::path &image,
                     const std::filesystem::path &folder) {
    for (const auto &[word, path] : {std::pair{"IMAGE", image}, std::pair{"FOLDER", folder}})
        for (std::size_t at; (at = command.find(word)) != std::string::npos;)
            command.replace(at, std::strlen(word), "'" + path.string() + "'");
    return command + " >/dev/null 2>&1";
}

// One file system of a kind, made and mounted in a scratch folder for one test; `skipped` says why
// that was not possible here.
class MountedFileSystem {
public:
    explicit MountedFileSystem(const FileSystemKind &kind) : kind_(kind), folder_(dir_ / "mount") {
        if (::geteuid() != 0) {
            skipped = "needs root to mount a file system";
            return;
        }
        for (const std::string &tool : kind.tools)
            if (!shell("command -v " + tool.substr(0, tool.find(' ')) + " >/dev/null")) {
                skipped =
                    tool.substr(0, tool.find(' ')) + " is not installed " + tool.substr(tool.find(' ') + 1);
                return;
            }
        if (!kind.owners && !std::filesystem::exists("/dev/fuse")) {
            skipped = "no /dev/fuse here";
            return;
        }
        std::filesystem::create_directory(folder_);
        if (!kind.make.empty() && !shell(replaced(kind.make, dir_ / "image", folder_))) {
            skipped = "making the file system failed: " + kind.make;
            return;
        }
        if (!shell(replaced(kind.mount, dir_ / "image", folder_))) {
            skipped = "mounting failed (no loop devices or no support in this kernel?): " + kind.mount;
            return;
        }
        mounted_ = true;
    }
    ~MountedFileSystem() {
        if (mounted_ && !shell(replaced(kind_.unmount, dir_ / "image", folder_)))
            shell("umount -l '" + folder_.string() + "' >/dev/null 2>&1");
    }
    MountedFileSystem(const MountedFileSystem &) = delete;
    MountedFileSystem &operator=(const MountedFileSystem &) = delete;

    const std::filesystem::path &folder() const { return folder_; }
    const std::filesystem::path &scratch() const { return dir_.path(); }
    // The names in the mounted folder, without the file system's own.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename() != "lost+found") out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Fills the disk with one file, as far as it takes bytes.
    void fill() const {
        shell("dd if=/dev/zero of='" + (folder_ / "filler").string() + "' bs=1k >/dev/null 2>&1; sync");
    }

    std::string skipped;

private:
    const FileSystemKind &kind_;
    ScratchDir dir_;
    std::filesystem::path folder_;
    bool mounted_ = false;
};

class OnFileSystem : public ::testing::TestWithParam<FileSystemKind> {};

const std::string OLD_LIST = listLine("ALBANY", "1") + emptyLines(7);
const std::string NEW_LIST = listLine("BOSTON", "555-1234") + emptyLines(7);
const std::string NEW_RECORD = "0T555-1234" + std::string(29, ' ') + "1" + std::string(30, ' ') + "\r\n";

// Answers the setup of entry 1 with these values and waits until the menu or the report is back.
void setUpFirstEntry(Phonesel &p, const std::string &location, const std::string &number) {
    PtySession &s = p.session();
    s.sendFunctionKey(1);
    ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
    for (const std::string &answer : {location, number, std::string("t"), std::string()})
        p.answer(answer);
}

TEST_P(OnFileSystem, SaveLaunchAndReload) {
    MountedFileSystem fs(GetParam());
    if (!fs.skipped.empty()) GTEST_SKIP() << GetParam().name << ": " << fs.skipped;
    std::filesystem::create_directory(fs.scratch() / "bin");
    writeFile(fs.scratch() / "bin/prodigy", "#!/bin/sh\necho 'service program running'\n");
    std::filesystem::permissions(fs.scratch() / "bin/prodigy", std::filesystem::perms::owner_all);
    writeFile(fs.folder() / "tlfdata", OLD_LIST);
    {
        Phonesel p;
        p.options().workDir = fs.folder();
        p.options().setEnv("PATH", (fs.scratch() / "bin").string() + ":/usr/bin:/bin").unsetEnv("COMSPEC");
        p.start();
        setUpFirstEntry(p, "boston", "555-1234");
        p.waitForMenu();
        EXPECT_EQ(readFileBytes(fs.folder() / "tlfdata"), NEW_LIST);
        p.session().sendKey(VTERM_KEY_ENTER);
        EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
        EXPECT_TRUE(p.session().screenContains("service program running")) << p.session().screenDump();
        EXPECT_EQ(readFileBytes(fs.folder() / "tlfd0000"), NEW_RECORD);
    }
    Phonesel again; // the reload
    again.options().workDir = fs.folder();
    again.start();
    EXPECT_NE(again.session().rowTextTrimmed(7).find("BOSTON:"), std::string::npos)
        << again.session().screenDump();
    again.session().sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(again.session().waitForExit().exitedWith(0));
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"tlfd0000", "tlfdata"}));
}

// A list of 8,192 bytes to which a save adds 4, on a full disk: the save ends in the report naming
// the file system's answer ("Disk full") and the list keeps every byte. Where the file system has owners, the
// user may add no file to the folder, so the list is written in place (on ext2 without a reservation of the
// space).
TEST_P(OnFileSystem, FullDiskLeavesTheListWhole) {
    MountedFileSystem fs(GetParam());
    if (!fs.skipped.empty()) GTEST_SKIP() << GetParam().name << ": " << fs.skipped;
    const std::string head = listLine("ALBANY", "1") + emptyLines(6);
    const std::string big = listLine("BIG", "2", "T", "");
    const std::string old =
        head + listLine("BIG", "2", "T", std::string(8192 - head.size() - big.size(), 'x'));
    ASSERT_EQ(old.size(), 8192u);
    writeFile(fs.folder() / "tlfdata", old);
    Phonesel p;
    p.options().workDir = fs.folder();
    if (GetParam().owners) {
        ASSERT_EQ(::chown((fs.folder() / "tlfdata").c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(::chmod(fs.folder().c_str(), 0755), 0);
        p.options().program = "setpriv";
        p.options().args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                            runnableByAnyone(PHONESEL_BINARY)};
    }
    fs.fill();
    p.start();
    setUpFirstEntry(p, "albany", "12345");
    PtySession &s = p.session();
    ASSERT_TRUE(s.waitForScreenText("Hit any key to return to system")) << s.screenDump();
    EXPECT_TRUE(s.screenContains(GetParam().fullError + std::string(" in line "))) << s.screenDump();
    for (int keys = 0; keys < 50 && s.exitStatus().running(); ++keys) {
        s.sendText(" ");
        s.pump(100);
    }
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    const std::string now = readFileBytes(fs.folder() / "tlfdata");
    EXPECT_TRUE(now == old) << "the list is now " << now.size() << " bytes, beginning " << now.substr(0, 40);
    EXPECT_EQ(fs.names(), (std::vector<std::string>{"filler", "tlfdata"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnFileSystem, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<FileSystemKind> &info) {
                             std::string name = info.param.name;
                             name = name.substr(0, name.find(' '));
                             return name;
                         });
} // namespace
} // namespace e2e
