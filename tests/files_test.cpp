// The file layer: the error numbers of the operating system's failures, and on an in-memory disk the
// replace-on-close paths with their failures, writing in place where no new file can stand, file
// systems that cannot store owners or modes or reserve space, the file-size limit, locks of other
// processes, temporary names taken by others, owners and permission bits, what is not a regular file,
// links and shared folders, and what killed runs left. A few cases run on the real disk: permission
// bits, links, refused files and a full disk.
#include "FakeFileSystem.h"
#include "TestKit.h"
#include "errors/RuntimeError.h"
#include "system/Files.h"
#include "system/Replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using Fault = FakeFileSystem::Op;
using Kind = FakeFileSystem::Kind;
using Files::Completion;

// The same errno gives different numbers by operation, so the operation must be passed on from
// where the call failed. ENOSPC is 53 when opening to read, 67 when opening to replace, 75 when
// opening to append and 61 when writing. The tests on the disks below expect numbers that follow
// from these rows.
TEST(ErrorNumbers, FollowTheTableByOperation) {
    struct Case {
        FileOp op;
        int errnoValue;
        int number;
    };
    const Case cases[] = {
        // Opening to read: 70, 75 and 76 by their reasons, 53 for anything else.
        {FileOp::OpenRead, ENOENT, 53},
        {FileOp::OpenRead, EMFILE, 53},
        {FileOp::OpenRead, ENFILE, 53},
        {FileOp::OpenRead, ENOSPC, 53},
        {FileOp::OpenRead, ENXIO, 53},
        {FileOp::OpenRead, ENOMEM, 53},
        {FileOp::OpenRead, EIO, 53},
        {FileOp::OpenRead, ELOOP, 53},
        {FileOp::OpenRead, EACCES, 75},
        {FileOp::OpenRead, EPERM, 75},
        {FileOp::OpenRead, EISDIR, 75},
        {FileOp::OpenRead, EROFS, 70},
        {FileOp::OpenRead, ETXTBSY, 70},
        {FileOp::OpenRead, EAGAIN, 70},
        {FileOp::OpenRead, ENOTDIR, 76},
        // Opening a file to be replaced: 67 for anything but those reasons.
        {FileOp::OpenReplace, EMFILE, 67},
        {FileOp::OpenReplace, ENFILE, 67},
        {FileOp::OpenReplace, ENOSPC, 67},
        {FileOp::OpenReplace, ENXIO, 67},
        {FileOp::OpenReplace, ENOMEM, 67},
        {FileOp::OpenReplace, EIO, 67},
        {FileOp::OpenReplace, EACCES, 75},
        {FileOp::OpenReplace, EPERM, 75},
        {FileOp::OpenReplace, EISDIR, 75},
        {FileOp::OpenReplace, EROFS, 70},
        {FileOp::OpenReplace, EBUSY, 70},
        {FileOp::OpenReplace, ENOENT, 76},
        {FileOp::OpenReplace, ENOTDIR, 76},
        // Opening to append: 75 for anything else.
        {FileOp::OpenAppend, EMFILE, 67},
        {FileOp::OpenAppend, ENFILE, 67},
        {FileOp::OpenAppend, ENOSPC, 75},
        {FileOp::OpenAppend, ENXIO, 75},
        {FileOp::OpenAppend, ENOMEM, 75},
        {FileOp::OpenAppend, EIO, 75},
        {FileOp::OpenAppend, EACCES, 75},
        {FileOp::OpenAppend, EROFS, 70},
        {FileOp::OpenAppend, ENOENT, 76},
        {FileOp::OpenAppend, ENOTDIR, 76},
        // Moving bytes: a full disk, a write fault, the drive's states, 57 for the rest.
        {FileOp::Write, ENOSPC, 61},
        {FileOp::Write, EDQUOT, 61},
        {FileOp::Write, EFBIG, 61},
        {FileOp::Write, EIO, 25},
        {FileOp::Write, EROFS, 70},
        {FileOp::Write, ENXIO, 68},
        {FileOp::Write, ENOMEDIUM, 71},
        {FileOp::Write, EMEDIUMTYPE, 72},
        {FileOp::Write, EINVAL, 57},
        {FileOp::Close, ENOSPC, 61},
        {FileOp::Close, EIO, 25},
        {FileOp::Close, EBADF, 57},
        {FileOp::Read, EIO, 57},
        {FileOp::Read, ENOMEM, 57},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorNumberFor(c.errnoValue, c.op), c.number)
            << "errno " << c.errnoValue << " in operation " << static_cast<int>(c.op);
}

// The layer on the in-memory disk, acting as root in "/" unless a test says otherwise.
class FakeDisk : public ::testing::Test {
protected:
    void TearDown() override {
        closeFilesLeftOpen();
        EXPECT_EQ(fs.openDescriptors(), 0u) << "every descriptor is closed";
    }
    // Replaces the file's content through the layer.
    void save(const std::string &name, const std::string &bytes,
              Completion completion = Completion::AtAnyClose) {
        Files::openForReplacing(name, completion);
        Files::write(name, bytes);
        Files::close(name);
    }
    int saveError(const std::string &name, const std::string &bytes) {
        return errorOf([&] { save(name, bytes); });
    }
    std::string load(const std::string &name) {
        ByteSource &source = Files::openForReading(name);
        std::string bytes;
        for (int c = source.next(); c >= 0; c = source.next())
            bytes += static_cast<char>(c);
        Files::close(name);
        return bytes;
    }
    // The names in the folder apart from those given.
    std::vector<std::string> othersIn(const std::string &folder, std::vector<std::string> expected) {
        std::vector<std::string> names = fs.names(folder);
        std::erase_if(names, [&](const std::string &n) {
            return std::find(expected.begin(), expected.end(), n) != expected.end();
        });
        return names;
    }
    FakeFileSystem fs;
    const System::UsingFileSystem inUse{fs};
};

using Names = std::vector<std::string>;

TEST_F(FakeDisk, ReplacementLandsWholeAtCloseAndKeepsThePermissionBits) {
    fs.writeFile("tlfdata", "old", 0640);
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", "new ");
    Files::write("tlfdata", "list");
    EXPECT_EQ(fs.readFile("tlfdata"), "old") << "nothing changes before the close";
    EXPECT_EQ(othersIn("/", {"tlfdata"}), Names{}) << "the new content has no name yet";
    // The file was opened with the default completion, under which closing everything also puts
    // the new content in place. Until this call the old content is the only one with a name.
    Files::closeAll();
    EXPECT_EQ(fs.readFile("tlfdata"), "new list");
    EXPECT_EQ(fs.node("tlfdata").mode, 0640u);
    EXPECT_EQ(othersIn("/", {"tlfdata"}), Names{});
    EXPECT_EQ(fs.calls(Fault::Rename), 1);
    // The new content has to reach the disk before the rename and the folder after it. Without the
    // first, a crash could leave the name on an incomplete file; without the second, the rename
    // itself could be lost.
    EXPECT_GE(fs.calls(Fault::Sync), 2) << "the file and its folder";
}

// There is no old file to take permission bits from, so the new one gets 0644. The record
// completes only at its own close, which is the one save() makes.
TEST_F(FakeDisk, NewFileGetsTheUsualBitsAndTheLoadReadsIt) {
    save("tlfd0000", "record", Completion::AtOwnClose);
    EXPECT_EQ(fs.node("tlfd0000").mode, 0644u);
    EXPECT_EQ(load("tlfd0000"), "record");
}

TEST_F(FakeDisk, OnlyTheListCompletesAtAnyCloseTheRecordOnlyAtItsOwn) {
    fs.writeFile("tlfdata", "old list");
    fs.writeFile("tlfd0000", "old record");
    Files::openForReplacing("tlfdata", Completion::AtAnyClose);
    Files::write("tlfdata", "new list");
    Files::openForReplacing("tlfd0000", Completion::AtOwnClose);
    Files::write("tlfd0000", "new record");
    // Closing everything treats the two open files differently: the list was opened to complete at
    // any close and is replaced, while the record was not closed by its own name, so its new
    // content is dropped.
    Files::closeAll();
    EXPECT_EQ(fs.readFile("tlfdata"), "new list");
    EXPECT_EQ(fs.readFile("tlfd0000"), "old record") << "an abandoned launch leaves the old record";
    EXPECT_EQ(othersIn("/", {"tlfdata", "tlfd0000"}), Names{});
}

// Each failure on the way leaves the old file whole and nothing beside it, with the table's number.
TEST_F(FakeDisk, FailuresOfTheReplacementLeaveTheOldFile) {
    // Here nth says which call of the operation is to fail, counted from the moment the fault is
    // set. With Write and 2, the piece "new " is taken and "content" is refused.
    struct Case {
        const char *name;
        Fault op;
        int errnoValue;
        int nth;
        int number;
    };
    // The number shows which step met the fault. EIO while setting the permission bits gives 67,
    // as for a failed opening, whereas EIO from a write, a sync or the rename gives 25, as for
    // moving bytes.
    const Case cases[] = {
        {"no descriptor for the new file", Fault::OpenUnnamed, EMFILE, 1, 67},
        {"write fault", Fault::Write, EIO, 1, 25},
        {"second write refused by a full quota", Fault::Write, EDQUOT, 2, 61},
        {"file sync fails", Fault::Sync, EIO, 1, 25},
        {"naming the new file finds no room", Fault::LinkUnnamed, ENOSPC, 1, 61},
        {"rename fails", Fault::Rename, EIO, 1, 25},
        {"permission bits cannot be set", Fault::ChangeMode, EIO, 1, 67},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.writeFile("tlfdata", "old content", 0600);
        fs.fail(c.op, c.errnoValue, c.nth);
        // All four calls stand in one lambda because the rows fail at different steps. The first
        // error ends the sequence, so for the first row nothing is ever written.
        const int number = errorOf([&] {
            Files::openForReplacing("tlfdata");
            Files::write("tlfdata", "new ");
            Files::write("tlfdata", "content");
            Files::closeAll();
        });
        EXPECT_EQ(number, c.number);
        // A failed replacement is dropped at once. Closing again must neither try it a second time
        // nor report the same error twice.
        EXPECT_NO_THROW(Files::closeAll());
        EXPECT_EQ(fs.readFile("tlfdata"), "old content");
        EXPECT_EQ(othersIn("/", {"tlfdata"}), Names{});
        EXPECT_FALSE(Files::isOpen("tlfdata"));
        fs.clearFaults();
    }
}

TEST_F(FakeDisk, FullDiskFailsAtTheWriteAndTheOldFileStays) {
    fs.writeFile("tlfdata", "old content");
    // The old content takes 11 bytes, which leaves 100 free. The 500 bytes written next cannot
    // fit, and the old file still needs its own room, because both exist until the rename.
    fs.capacity = 11 + 100;
    Files::openForReplacing("tlfdata");
    EXPECT_EQ(errorOf([] { Files::write("tlfdata", std::string(500, 'x')); }), 61);
    EXPECT_FALSE(Files::isOpen("tlfdata")) << "the failed save is dropped";
    EXPECT_NO_THROW(Files::closeAll());
    EXPECT_EQ(fs.readFile("tlfdata"), "old content");
    EXPECT_EQ(fs.names("/"), Names{"tlfdata"});
}

TEST_F(FakeDisk, WithoutUnnamedFilesATemporaryNameIsUsedAndNeverLeftBehind) {
    // This disk cannot make a file without a name, so the new content stands beside the old one
    // under a temporary name from the opening on. Every way out, be it success, a failed rename or
    // an abandoned record, then has to take that name away again.
    fs.unnamedFiles = false;
    fs.writeFile("tlfdata", "old");
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", "new");
    // The number is written with sixteen digits: abc0 is padded with twelve zeros. The leading dot
    // and the file's own name come first.
    EXPECT_EQ(othersIn("/", {"tlfdata"}), Names{".tlfdata.phonesel-000000000000abc0"});
    Files::closeAll();
    EXPECT_EQ(fs.readFile("tlfdata"), "new");
    EXPECT_EQ(fs.names("/"), Names{"tlfdata"});

    // With the rename refused, the complete new content still lies under its temporary name. The
    // save must remove it and report 25, the number for a write fault.
    fs.fail(Fault::Rename, EIO);
    EXPECT_EQ(saveError("tlfdata", "newer"), 25);
    EXPECT_EQ(fs.readFile("tlfdata"), "new");
    EXPECT_EQ(fs.names("/"), Names{"tlfdata"});

    Files::openForReplacing("tlfd0000", Completion::AtOwnClose);
    Files::write("tlfd0000", "abandoned");
    Files::closeAll();
    EXPECT_EQ(fs.names("/"), Names{"tlfdata"}) << "an abandoned record leaves nothing";
}

// In a shared folder another user has made the names the next saves would take: they are passed over,
// for a new file under a name as for an unnamed one when it is named, and left as they are.
TEST_F(FakeDisk, TemporaryNamesTakenByOthersArePassedOver) {
    // Mode 01777 is that of a folder like /tmp: everybody may add files, but only the owner of a
    // file, the owner of the folder or root may remove or rename one.
    fs.makeFolder("/shared", 01777, 0);
    fs.changeDirectory("/shared");
    fs.uid = fs.gid = 1000;
    fs.writeFile("tlfdata", "old", 0644, 1000, 1000);
    for (bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "new file under a name");
        fs.unnamedFiles = unnamed;
        // The disk tells which number it will hand out next, so the test can occupy the names of
        // the first two tries. The save has to get through with a later number, in both rounds.
        const std::uint64_t first = fs.nextNumber, second = first + 1;
        for (std::uint64_t number : {first, second})
            fs.writeFile(temporaryName("tlfdata", number), "squatter", 0644, 1001, 1001);
        EXPECT_EQ(saveError("tlfdata", unnamed ? "second" : "first"), 0);
        EXPECT_EQ(fs.readFile("tlfdata"), unnamed ? "second" : "first");
        EXPECT_EQ(othersIn(".", {"tlfdata"}),
                  (Names{temporaryName("tlfdata", first), temporaryName("tlfdata", second)}));
        // The owner proves that the two files are still the squatter's own: a save that had opened
        // or replaced one of them would have changed what stands under the name.
        for (const std::string &name : othersIn(".", {"tlfdata"}))
            EXPECT_EQ(fs.node(name).uid, 1001u);
        // User 1000 owns neither these files nor the folder, so the sticky bit would keep him from
        // removing them. The test acts as root for the clean-up and goes back to 1000 for the next
        // round.
        fs.uid = 0; // the squatter takes them away again
        fs.unlinkAt(AT_FDCWD, temporaryName("tlfdata", first));
        fs.unlinkAt(AT_FDCWD, temporaryName("tlfdata", second));
        fs.uid = 1000;
    }
}

TEST(TemporaryNames, AreTheFilesOwnNamesWithSixteenHexadecimalDigits) {
    // The leading zero is kept and the letters are in lower case. The check below accepts exactly
    // this form, so a change to one of the two functions needs the same change in the other.
    EXPECT_EQ(temporaryName("tlfdata", 0x0123456789abcdefu), ".tlfdata.phonesel-0123456789abcdef");
    struct Case {
        const char *candidate;
        bool temporary;
    };
    // The match is strict because the sweep at the end of a run deletes by name. One digit too few
    // or too many, a capital letter, a missing dot or another file's name is enough to leave a
    // file alone.
    const Case cases[] = {
        {".tlfdata.phonesel-0123456789abcdef", true},
        {".tlfd0000.phonesel-ffffffffffffffff", false}, // another file's
        {".tlfdata.phonesel-0123456789abcde", false},   // 15 digits
        {".tlfdata.phonesel-0123456789abcdef0", false}, // 17 digits
        {".tlfdata.phonesel-0123456789ABCDEF", false},
        {".tlfdata.phonesel-999997", false}, // a process id, as older names had
        {"tlfdata.phonesel-0123456789abcdef", false},
        {".mydata.phonesel-0123456789abcdef", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isTemporaryNameOf(c.candidate, "tlfdata"), c.temporary) << c.candidate;
}

TEST_F(FakeDisk, OpeningFailuresGiveTheOperationsNumbers) {
    fs.writeFile("tlfdata", "list");
    // With no descriptor to be had, even the folder cannot be opened. The number must still be
    // that of the operation asked for: 53 for the load, 67 for the replacement and for the append.
    fs.maxOpen = 0; // no descriptor left at all
    EXPECT_EQ(errorOf([] { Files::openForReading("tlfdata"); }), 53);
    EXPECT_EQ(errorOf([] { Files::openForReplacing("tlfdata"); }), 67);
    EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 67);
    fs.maxOpen = 64;

    struct Case {
        const char *name;
        std::function<void()> op;
        int errnoValue;
        int number;
    };
    const Case cases[] = {
        {"read-only disk at the load", [] { Files::openForReading("tlfdata"); }, EROFS, 70},
        {"out of memory at the load", [] { Files::openForReading("tlfdata"); }, ENOMEM, 53},
        {"read-only disk at the save", [] { Files::openForReplacing("tlfdata"); }, EROFS, 70},
        {"no device at the save", [] { Files::openForReplacing("tlfdata"); }, ENXIO, 67},
        {"read-only disk at the append", [] { Files::touch("tlfdata"); }, EROFS, 70},
        {"full disk at the append", [] { Files::touch("tlfdata"); }, ENOSPC, 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is set on the second open so that it meets the file itself. EROFS then gives
        // 70 in all three operations, while ENOSPC at the append gives 75 and ENXIO at the save
        // gives 67.
        fs.fail(Fault::Open, c.errnoValue, 2); // the first open is the folder's
        EXPECT_EQ(errorOf(c.op), c.number);
        fs.clearFaults();
        Files::closeAll();
    }
    // The opening succeeds and the fault comes with the first read, so the number is 57 and not
    // the 53 of a failed opening.
    fs.fail(Fault::Read, EIO);
    EXPECT_EQ(errorOf([&] { load("tlfdata"); }), 57);
    // An error from a close is reported as well, by the rows for closing, where EIO gives 25. The
    // content is unchanged because touch adds no bytes to the file.
    fs.fail(Fault::Close, EIO, 2);
    EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 25);
    EXPECT_EQ(fs.readFile("tlfdata"), "list");
}

// A name can be open only once, whichever way the second opening is meant. The refusal with 55
// comes from the layer's own record of open files, and a write to a name not in that record gives
// 57.
TEST_F(FakeDisk, SecondOpenOfAnOpenFileIsRefused) {
    Files::openForReplacing("tlfdata");
    EXPECT_EQ(errorOf([] { Files::openForReplacing("tlfdata"); }), 55);
    EXPECT_EQ(errorOf([] { Files::openForReading("tlfdata"); }), 55);
    EXPECT_EQ(errorOf([] { Files::write("tlfd0000", "x"); }), 57) << "writing a file that is not open";
}

// A folder the user may not add files to: the list and the record are written in place.
class UserFolder : public FakeDisk {
protected:
    // The base call attaches the disk and has to come first. The folder belongs to root with mode
    // 0555, so user 1000 can enter and list it but can neither create nor rename anything in it.
    // The relative names in the tests below then refer to this folder.
    void SetUp() override {
        FakeDisk::SetUp();
        fs.makeFolder("/home", 0555, 0);
        fs.uid = fs.gid = 1000;
        fs.changeDirectory("/home");
    }
};

TEST_F(UserFolder, FilesOfTheUserAreWrittenInPlace) {
    fs.writeFile("tlfdata", std::string(300, 'o'), 0644, 1000, 1000);
    fs.writeFile("tlfd0000", "old record", 0644, 1000, 1000);
    const auto list = fs.node("tlfdata").data.size();
    // The new list has 12 bytes and the old one 300. Overwriting alone would leave 288 old bytes
    // behind the new ones, so the file must also be cut to its new length.
    save("tlfdata", "shorter list");
    save("tlfd0000", "new record", Completion::AtOwnClose);
    EXPECT_EQ(fs.readFile("tlfdata"), "shorter list") << "cut to the new length, from " << list;
    EXPECT_EQ(fs.readFile("tlfd0000"), "new record");
    EXPECT_EQ(fs.names("."), (Names{"tlfd0000", "tlfdata"}));
    EXPECT_GE(fs.calls(Fault::Lock), 2) << "each overwrite locks out other instances";
}

// No second file can stand in this folder, so the layer has to hold the written bytes back and
// touch the file only at the close. For the record, closeAll means it is dropped, and its file is
// never overwritten.
TEST_F(UserFolder, InPlaceWritesKeepTheOldFileUntilTheClose) {
    fs.writeFile("tlfdata", "old list", 0644, 1000, 1000);
    fs.writeFile("tlfd0000", "old record", 0644, 1000, 1000);
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", "new list");
    EXPECT_EQ(fs.readFile("tlfdata"), "old list");
    Files::openForReplacing("tlfd0000", Completion::AtOwnClose);
    Files::write("tlfd0000", "new record");
    Files::closeAll();
    EXPECT_EQ(fs.readFile("tlfdata"), "new list");
    EXPECT_EQ(fs.readFile("tlfd0000"), "old record");
}

TEST_F(UserFolder, FullDiskFailsTheInPlaceWriteBeforeAByteIsOverwritten) {
    fs.writeFile("tlfdata", "old content", 0644, 1000, 1000);
    // The first 80 bytes fit on a disk of 100, but together with the next 80 they make 160. The
    // lack of room is found at the write, when the old content has not been touched yet.
    fs.capacity = 100;
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", std::string(80, 'x'));
    EXPECT_EQ(errorOf([] { Files::write("tlfdata", std::string(80, 'y')); }), 61);
    EXPECT_NO_THROW(Files::closeAll());
    EXPECT_EQ(fs.readFile("tlfdata"), "old content");
}

TEST_F(UserFolder, FailuresOfTheOverwriteAreReportedAtTheClose) {
    struct Case {
        Fault op;
        int errnoValue;
        int number;
    };
    for (const Case &c : {Case{Fault::Write, EIO, 25}, Case{Fault::Truncate, EIO, 25},
                          Case{Fault::Sync, EIO, 25}, Case{Fault::Write, ENOSPC, 61}}) {
        fs.writeFile("tlfdata", "old", 0644, 1000, 1000);
        Files::openForReplacing("tlfdata");
        Files::write("tlfdata", "new");
        // The fault is set after the write has been accepted, so it can only meet the overwriting
        // that the close does. The caller therefore learns of these failures from closeAll, and a
        // close that returns normally is the only sign of a finished save.
        fs.fail(c.op, c.errnoValue);
        EXPECT_EQ(errorOf([] { Files::closeAll(); }), c.number) << static_cast<int>(c.op);
        fs.clearFaults();
    }
}

// Without an old file there is nothing to write in place, and the folder takes no new one. Both
// the save and the append report 75, the number for a refused access, and leave no trace in the
// folder.
TEST_F(UserFolder, MissingFileCannotBeCreated) {
    EXPECT_EQ(saveError("tlfdata", "list"), 75);
    EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 75);
    EXPECT_EQ(fs.names("."), Names{});
}

// The owner could change the mode of his own file, but the layer does not do so for him: a file
// without write permission is treated as one that must not be saved over.
TEST_F(UserFolder, ReadOnlyFileIsRefused) {
    fs.writeFile("tlfdata", "old", 0444, 1000, 1000);
    EXPECT_EQ(saveError("tlfdata", "new"), 75);
    EXPECT_EQ(fs.readFile("tlfdata"), "old");
}

TEST_F(FakeDisk, ASaveKeepsOwnerGroupAndModeAndDropsSetIdBits) {
    // Mode 06750 is 0750 with the set-user-ID and set-group-ID bits on top. Root may give the new
    // file to user 1000 and group 100, so it can be put in the old one's place with its ownership
    // intact and only those two bits missing.
    fs.writeFile("tlfdata", "user's list", 06750, 1000, 100);
    save("tlfdata", "edited by root");
    FakeFileSystem::Node &n = fs.node("tlfdata");
    EXPECT_EQ(n.data, "edited by root");
    EXPECT_EQ(n.uid, 1000u);
    EXPECT_EQ(n.gid, 100u);
    EXPECT_EQ(n.mode, 0750u) << "no set-user-ID or set-group-ID bit on the new file";
}

// Here a new file could well stand beside the old one, since all may write to the folder. It would
// belong to user 1001, though, who cannot give it to 1000, so the old file is overwritten instead,
// which its mode 0666 allows.
TEST_F(FakeDisk, AnotherUsersFileIsWrittenInPlaceWhereItsOwnerCannotBeKept) {
    fs.makeFolder("/team", 0777, 0);
    fs.changeDirectory("/team");
    fs.writeFile("tlfdata", "owner's list", 0666, 1000, 1000);
    fs.uid = fs.gid = 1001;
    save("tlfdata", "colleague's list");
    FakeFileSystem::Node &n = fs.node("tlfdata");
    EXPECT_EQ(n.data, "colleague's list");
    EXPECT_EQ(n.uid, 1000u);
    EXPECT_EQ(n.mode, 0666u);
    EXPECT_EQ(fs.names("."), Names{"tlfdata"});
}

// Putting a new file in place by a rename would change only the one name and leave the other on
// the old content. The file is therefore overwritten, so both names go on showing the same list.
TEST_F(FakeDisk, HardLinksStayLinked) {
    fs.writeFile("tlfdata", "shared list");
    fs.hardLink("tlfdata", "other-name");
    save("tlfdata", "new list");
    EXPECT_EQ(fs.readFile("other-name"), "new list");
    EXPECT_EQ(fs.node("tlfdata").links, 2u);
}

// File systems that cannot store owners or modes, reserve space or sync (FAT, exFAT, SMB, NFS with
// root squashing, some FUSE file systems) answer with one of these numbers: every save still lands
// whole. Root saves a user's file, so that the owner is to be kept too; for the reservation, the user
// saves in a folder of root's, so that the file is written in place.
TEST_F(FakeDisk, FileSystemsThatCannotStoreOwnersModesOrSyncStillTakeEverySave) {
    // The two Sync rows differ only in nth: the first sync of a save is that of the new file, the
    // second that of its folder. The last field picks a folder where the user can only write in
    // place, as the reservation is tested on that path.
    struct Call {
        const char *name;
        Fault op;
        int nth;
        bool inPlaceFolder;
    };
    const Call calls[] = {
        {"fchmod", Fault::ChangeMode, 1, false},      {"fchown", Fault::ChangeOwner, 1, false},
        {"fsync of the file", Fault::Sync, 1, false}, {"fsync of the folder", Fault::Sync, 2, false},
        {"fallocate", Fault::Reserve, 1, true},
    };
    for (const Call &call : calls)
        for (int errnoValue : {ENOSYS, EPERM, EOPNOTSUPP, EINVAL}) {
            SCOPED_TRACE(std::string(call.name) + " fails with " + std::strerror(errnoValue));
            // Each pair of call and errno gets a folder of its own, fchmod with EPERM for example
            // "/fchmod1". The listing at the end of a round can then hold only what that round
            // left.
            const std::string folder = std::string("/") + call.name + std::to_string(errnoValue);
            fs.uid = fs.gid = 0;
            fs.makeFolder(folder, call.inPlaceFolder ? 0755 : 0777, 0);
            fs.changeDirectory(folder);
            fs.writeFile("tlfdata", "a user's old list", 0640, 1000, 1000);
            // The switch to the user comes after root has made the folder and the file. With mode
            // 0755 on root's folder the user cannot add a file, while the file itself is his to
            // write.
            if (call.inPlaceFolder) fs.uid = fs.gid = 1000;
            fs.fail(call.op, errnoValue, call.nth, true);
            EXPECT_EQ(saveError("tlfdata", "new list"), 0);
            fs.clearFaults();
            EXPECT_EQ(fs.readFile("tlfdata"), "new list");
            EXPECT_EQ(fs.names("."), Names{"tlfdata"});
            // Where the owner could be kept but the user may not set it, the file is written in place.
            if (call.op == Fault::ChangeOwner && errnoValue == EPERM) {
                EXPECT_EQ(fs.node("tlfdata").uid, 1000u);
            }
        }
}

// Where the disk cannot reserve space, the old file is grown to the new length before a byte of it is
// overwritten: a full disk then cuts it back to its old content instead of cutting the new one short.
TEST_F(UserFolder, WithoutReservationsAFullDiskStillLeavesTheOldFileWhole) {
    fs.reserves = false;
    // The sizes are set around the capacity of 8192: the old list of 8000 bytes leaves 192 free,
    // but the longer one needs 196 more. Growing the file thus fails just before its end, and the
    // part already added must be cut off again.
    const std::string old(8000, 'o'), longer(8196, 'n'), shorter(100, 's');
    fs.writeFile("tlfdata", old, 0644, 1000, 1000);
    fs.capacity = 8192;
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", longer);
    // Without reservations the write cannot tell that room will be short, so it takes the bytes
    // and the error comes only at the close. On a disk that reserves space, the same lack shows at
    // the write.
    EXPECT_EQ(errorOf([] { Files::closeAll(); }), 61);
    EXPECT_EQ(fs.readFile("tlfdata"), old) << "not " << fs.readFile("tlfdata").size() << " bytes";
    EXPECT_EQ(saveError("tlfdata", shorter), 0) << "a shorter list needs no room";
    EXPECT_EQ(fs.readFile("tlfdata"), shorter);
    fs.capacity = SIZE_MAX;
    EXPECT_EQ(saveError("tlfdata", longer), 0);
    EXPECT_EQ(fs.readFile("tlfdata"), longer);
    EXPECT_EQ(fs.names("."), Names{"tlfdata"});
}

// The file-size limit (ulimit -f) fails a save like a full disk, beside the old file and in place.
TEST_F(FakeDisk, FileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
    struct Case {
        const char *name;
        bool inPlace;
        bool reserves;
    };
    for (const Case &c : {Case{"new file beside", false, true}, Case{"in place, reserved", true, true},
                          Case{"in place, grown first", true, false}}) {
        SCOPED_TRACE(c.name);
        fs.uid = fs.gid = 0;
        const std::string folder = std::string("/") + c.name;
        fs.makeFolder(folder, c.inPlace ? 0755 : 0777, 0);
        fs.changeDirectory(folder);
        // The old file has 120 bytes and is made before the limit of 100 is set, so it is itself
        // above the limit. The new list of 150 bytes cannot be written on any of the three paths,
        // and what is left must be the full 120 bytes.
        fs.writeFile("tlfdata", std::string(120, 'o'), 0644, 1000, 1000);
        fs.uid = fs.gid = 1000;
        fs.reserves = c.reserves;
        fs.fileSizeLimit = 100;
        EXPECT_EQ(saveError("tlfdata", std::string(150, 'n')), 61);
        // The limit is lifted again before the next round, which makes its own file of 120 bytes.
        fs.fileSizeLimit = SIZE_MAX;
        EXPECT_EQ(fs.readFile("tlfdata"), std::string(120, 'o'));
        EXPECT_EQ(fs.names("."), Names{"tlfdata"});
    }
}

// A lock another process keeps on the list never holds the program up for long: the load and a save
// wait for one that is let go soon, and give up with 70 on one that is kept, the old file as it was. A
// save is kept out by a reader's lock too: no new file takes the place of a file another holds locked.
TEST_F(FakeDisk, LocksOfOtherProcessesAreWaitedForThenFail) {
    struct Case {
        const char *name;
        int lockedElsewhere;
        bool releasedSoon;
        int loadError, saveError;
    };
    const Case cases[] = {
        {"another reader", 1, false, 0, 70},
        {"another writer", 2, false, 70, 70},
        {"another reader, soon done", 1, true, 0, 0},
        {"another writer, soon done (an instance writing in place)", 2, true, 0, 0},
    };
    for (bool inPlace : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", beside"));
            fs.uid = fs.gid = 0;
            const std::string folder =
                std::string("/") + (inPlace ? "home" : "tmp") + std::to_string(&c - cases);
            fs.makeFolder(folder, inPlace ? 0755 : 0777, 0);
            fs.changeDirectory(folder);
            fs.writeFile("tlfdata", "old list", 0644, 1000, 1000);
            fs.uid = fs.gid = 1000;
            fs.node("tlfdata").lockedElsewhere = c.lockedElsewhere;
            fs.node("tlfdata").releasedSoon = c.releasedSoon;
            const int loadError = errorOf([&] { EXPECT_EQ(load("tlfdata"), "old list"); });
            EXPECT_EQ(loadError, c.loadError);
            fs.node("tlfdata").lockedElsewhere = c.lockedElsewhere;
            EXPECT_EQ(saveError("tlfdata", "new list"), c.saveError);
            EXPECT_EQ(fs.readFile("tlfdata"), c.saveError == 0 ? "new list" : "old list");
            EXPECT_EQ(fs.names("."), Names{"tlfdata"});
        }
    }
}

// An update reads, under its lock, the file that has the name once the lock is held: another
// instance may have put its new file there while this one opened the old one, and an update of the
// old one would lose that instance's save. Beside the old file and in place alike.
TEST_F(FakeDisk, UpdateReadsTheFileThatHasTheNameOnceTheLockIsHeld) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "beside");
        const std::string folder = inPlace ? "/shared" : "/own";
        fs.uid = fs.gid = 0;
        fs.makeFolder(folder, inPlace ? 0755 : 0777, 0); // root's folder: the user may not add files
        fs.changeDirectory(folder);
        fs.writeFile("tlfdata", "old", 0644, 1000, 1000);
        fs.uid = fs.gid = 1000;
        fs.beforeNextLock = [&] {
            fs.writeFile("other", "another instance's", 0644, 1000, 1000);
            fs.rename("other", "tlfdata");
        };
        Files::openForUpdating("tlfdata", [](ByteSource &current) {
            std::string bytes;
            for (int c = current.next(); c >= 0; c = current.next())
                bytes += static_cast<char>(c);
            return bytes + " and this one's";
        });
        Files::closeAll();
        EXPECT_EQ(fs.readFile("tlfdata"), "another instance's and this one's");
        EXPECT_EQ(fs.names("."), Names{"tlfdata"});
    }
}

// Each step of the way to the file, a folder as well as the file itself, is followed by the rule of
// shared folders: root's own link to a file in a shared folder must not pass through a folder link
// another user has planted there.
TEST_F(FakeDisk, FolderLinksOnTheWayFollowTheSameRule) {
    struct Case {
        const char *name;
        mode_t sharedMode;
        uid_t folderLinkOwner;
        bool followed;
    };
    // Only the first row is refused. It takes all three conditions together: a sticky folder that
    // all may write to, and a link there that belongs neither to the acting user nor to the owner
    // of the folder.
    const Case cases[] = {
        {"another user's folder link in a shared folder", 01777, 1000, false},
        {"root's own folder link there", 01777, 0, true},
        {"another user's folder link in a folder without the sticky bit", 0777, 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.makeFolder("/shared", c.sharedMode, 0); // a fresh one each time
        fs.makeFolder("/etc");
        fs.writeFile("/etc/list", "system file");
        fs.makeLink("/shared/dir", "/etc", c.folderLinkOwner);
        fs.makeFolder("/root");
        fs.changeDirectory("/root");
        // The last link is root's own, in root's own folder, and would pass the rule by itself.
        // What decides is the folder link in the middle of its target, so checking only the final
        // name would let the first row through.
        fs.makeLink("tlfdata", "/shared/dir/list", 0);
        const int expected = c.followed ? 0 : 75;
        // Load, save and append are tried in turn because each opens the file in its own way, and
        // all three must come to the same decision about the link.
        EXPECT_EQ(errorOf([&] { load("tlfdata"); }), expected);
        EXPECT_EQ(saveError("tlfdata", "list"), expected);
        EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), expected);
        Files::closeAll();
        EXPECT_EQ(fs.readFile("/etc/list"), c.followed ? "list" : "system file");
        fs.makeFolder("/next"); // the old folders go out of the way
        // The row's index keeps the names apart: the first round moves the folder to
        // "/next/shared0", the second to "/next/shared1". The files were closed before, so no open
        // file is moved along.
        fs.rename("/shared", "/next/shared" + std::to_string(&c - cases));
        fs.rename("/etc", "/next/etc" + std::to_string(&c - cases));
        fs.rename("/root", "/next/root" + std::to_string(&c - cases));
    }
}

TEST_F(FakeDisk, OnlyRegularFilesAreOpenedReplacedOrCreated) {
    fs.makeFolder("/dev");
    fs.makeSpecial("/dev/null", Kind::Device);
    struct Case {
        const char *name;
        std::function<void()> make;
        int readNumber;
    };
    // The makers are run later, inside the loop, once the fresh folder is the current one, so
    // their relative name lands there. The numbers differ by operation: a device or pipe gives 53
    // at the load like a missing file, but each kind gives 75 at a save.
    const Case cases[] = {
        {"device", [&] { fs.makeSpecial("tlfdata", Kind::Device); }, 53},
        {"pipe", [&] { fs.makeSpecial("tlfdata", Kind::Fifo); }, 53},
        {"folder", [&] { fs.makeFolder("tlfdata"); }, 75},
        {"link to a device", [&] { fs.makeLink("tlfdata", "/dev/null"); }, 53},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.makeFolder("/place"); // a fresh one each time
        fs.changeDirectory("/place");
        c.make();
        EXPECT_EQ(errorOf([&] { load("tlfdata"); }), c.readNumber);
        EXPECT_EQ(saveError("tlfdata", "list"), 75);
        EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 75);
        Files::closeAll();
        // The kind has to be known before the opening, since opening can have effects of its own:
        // a pipe opened for reading, for example, waits until somebody writes to it.
        EXPECT_EQ(fs.devicesOpened, 0) << "never opened";
        EXPECT_EQ(fs.names("."), Names{"tlfdata"});
        EXPECT_NE(fs.node("tlfdata").kind, Kind::File);
        EXPECT_EQ(fs.node("/dev/null").kind, Kind::Device);
        // For the link to a device, the folder of the target is the one where a new file would
        // stand, so it too must show no trace of the attempts.
        EXPECT_EQ(fs.names("/dev"), Names{"null"});
    }
}

TEST_F(FakeDisk, SomethingElsePutInTheFilesPlaceMeanwhileIsNotReplaced) {
    fs.writeFile("tlfdata", "old");
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", "new");
    // At the opening the name still stood for a regular file. A rename at the close would simply
    // put the new file over the device, so the kind has to be looked at again just before it; the
    // refusal gives 75 and also discards the new content.
    fs.makeSpecial("tlfdata", Kind::Device); // takes the name
    EXPECT_EQ(errorOf([] { Files::closeAll(); }), 75);
    EXPECT_EQ(fs.node("tlfdata").kind, Kind::Device);
    EXPECT_EQ(fs.names("/"), Names{"tlfdata"});
}

TEST_F(FakeDisk, LinkIsFollowedOnceWhenTheFileIsOpened) {
    fs.makeFolder("/real");
    fs.makeFolder("/elsewhere");
    fs.writeFile("/real/list", "old");
    fs.writeFile("/elsewhere/list", "untouched");
    fs.makeLink("tlfdata", "real/list");
    // The link is resolved here, once. Folder and name of the target are kept for the close, so
    // the later change of the link has no effect on where the list goes.
    Files::openForReplacing("tlfdata");
    Files::write("tlfdata", "new");
    // The link is pointed elsewhere before the close.
    fs.makeLink("tlfdata", "/elsewhere/list"); // takes the name
    Files::closeAll();
    EXPECT_EQ(fs.readFile("/real/list"), "new");
    EXPECT_EQ(fs.readFile("/elsewhere/list"), "untouched");
    EXPECT_EQ(fs.node("tlfdata").kind, Kind::Link) << "the link itself stays";
    EXPECT_EQ(fs.names("/real"), Names{"list"});
}

TEST_F(FakeDisk, FolderSwappedAfterTheOpenDoesNotRedirectTheSave) {
    fs.makeFolder("/data");
    fs.writeFile("/data/tlfdata", "old");
    Files::openForReplacing("/data/tlfdata");
    Files::write("/data/tlfdata", "new");
    // The close must work on the folder that was opened and not on its path: the path now leads to
    // "/other", while the opened folder lives on as "/moved". Looking the path up again would put
    // the list in the wrong folder.
    fs.rename("/data", "/moved");
    fs.makeLink("/data", "/other");
    fs.makeFolder("/other");
    Files::closeAll();
    EXPECT_EQ(fs.readFile("/moved/tlfdata"), "new");
    EXPECT_EQ(fs.names("/other"), Names{});
}

// The rule on links in shared folders (sticky, writable by all), for root working in one.
TEST_F(FakeDisk, LinksInSharedFoldersAreFollowedOnlyForTheUserOrTheFolderOwner) {
    struct Case {
        const char *name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    // In the third row the link's owner is not the acting user but does own the folder, which is
    // enough. In the last row the folder is sticky, but with 01755 not writable by all, so nobody
    // could have planted the link and the rule does not apply.
    const Case cases[] = {
        {"another user's link in a shared folder", 01777, 0, 1000, false},
        {"the user's own link", 01777, 0, 0, true},
        {"a link of the shared folder's owner", 01777, 1000, 1000, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, 1000, true},
        {"another user's link in a sticky folder only its owner writes", 01755, 0, 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs.makeFolder("/shared", c.folderMode, c.folderOwner);
        fs.makeFolder("/etc");
        fs.writeFile("/etc/passwd", "system file");
        fs.makeLink("/shared/tlfdata", "/etc/passwd", c.linkOwner);
        fs.changeDirectory("/shared"); // a fresh one each time
        const int expected = c.followed ? 0 : 75;
        EXPECT_EQ(errorOf([&] { load("tlfdata"); }), expected);
        EXPECT_EQ(saveError("tlfdata", "list"), expected);
        EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), expected);
        Files::closeAll();
        EXPECT_EQ(fs.readFile("/etc/passwd"), c.followed ? "list" : "system file");
        // A followed link is never replaced by the new file; the save goes to the file it names. A
        // refused link is left where it is too.
        EXPECT_EQ(fs.node("tlfdata").kind, Kind::Link);
    }
}

// What the sweep at the end of a run removes: leftovers of replacements of the two files, in the folder
// that holds each, and nothing else.
TEST_F(FakeDisk, LeftoversOfEndedRunsAreRemovedAtTheEndAndNothingElse) {
    fs.uid = fs.gid = 1000;
    fs.makeFolder("/home", 0777, 1000);
    fs.makeFolder("/real", 0777, 1000);
    fs.changeDirectory("/home");
    fs.writeFile("/real/list", "list", 0644, 1000, 1000);
    fs.makeLink("tlfdata", "/real/list", 1000);
    const std::string leftList = temporaryName("list", 1), leftRecord = temporaryName("tlfd0000", 2);
    const std::string inUse = temporaryName("list", 3), others = temporaryName("list", 4);
    const std::string linkName = temporaryName("list", 5), folderName = temporaryName("list", 6);
    const std::string ofTheLink = temporaryName("tlfdata", 7);
    fs.writeFile("/real/" + leftList, "partial copy of a killed run", 0644, 1000, 1000);
    fs.writeFile(leftRecord, "record of a killed run", 0644, 1000, 1000);
    fs.writeFile("/real/" + inUse, "save still running elsewhere", 0644, 1000, 1000);
    fs.node("/real/" + inUse).lockedElsewhere = 2;
    fs.writeFile("/real/" + others, "another user's file", 0644, 1001, 1001);
    fs.makeLink("/real/" + linkName, "list", 1000);
    fs.makeFolder("/real/" + folderName, 0755, 1000);
    fs.writeFile(ofTheLink, "not the name the list has in its folder", 0644, 1000, 1000);
    fs.writeFile("/real/.mydata.phonesel-999997", "the user's own file", 0644, 1000, 1000);
    fs.writeFile("/real/.list.phonesel-999997", "a name of the old kind", 0644, 1000, 1000);
    const Names realBefore = fs.names("/real"), homeBefore = fs.names("/home");

    EXPECT_EQ(load("tlfdata"), "list");
    save("tlfdata", "new list");
    save("tlfd0000", "record", Completion::AtOwnClose);
    EXPECT_EQ(fs.calls(Fault::List), 0) << "neither the load nor a save lists a folder";
    EXPECT_EQ(fs.names("/real"), realBefore);

    Files::removeLeftovers({"tlfdata", "tlfd0000"});
    EXPECT_EQ(fs.calls(Fault::List), 2) << "the folder of each name";
    std::vector<std::string> expectedReal = realBefore, expectedHome = homeBefore;
    std::erase(expectedReal, leftList);
    std::erase(expectedHome, leftRecord);
    expectedHome.push_back("tlfd0000");
    std::sort(expectedHome.begin(), expectedHome.end());
    EXPECT_EQ(fs.names("/real"), expectedReal);
    EXPECT_EQ(fs.names("/home"), expectedHome);
    EXPECT_EQ(fs.readFile("/real/list"), "new list");
}

// The same paths on the real disk.
class RealDisk : public ::testing::Test {
protected:
    // The files are closed before the fixture's members are destroyed, so nothing is still open in
    // the temporary folder when it goes.
    void TearDown() override { closeFilesLeftOpen(); }
    void save(const std::string &bytes) {
        Files::openForReplacing("tlfdata");
        Files::write("tlfdata", bytes);
        Files::closeAll();
    }
    // Hidden names count as well, since the iterator leaves out only "." and "..". A forgotten
    // temporary file, whose name begins with a dot, would therefore raise the number.
    long entries() {
        return std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
    }
    TempDir dir;
};

TEST_F(RealDisk, SaveKeepsPermissionBitsAndLeavesNoTemporaryFile) {
    writeFile("tlfdata", "old");
    ::chmod("tlfdata", 0640);
    save("new");
    struct stat st {};
    ASSERT_EQ(::stat("tlfdata", &st), 0);
    // The mask keeps the permission, set-ID and sticky bits and takes off the file type, which
    // st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile("tlfdata"), "new");
    EXPECT_EQ(entries(), 1);
}

TEST_F(RealDisk, SaveThroughASymbolicLinkReplacesTheFileItNames) {
    writeFile("real-list", "old");
    std::filesystem::create_symlink("real-list", "tlfdata");
    save("new list");
    EXPECT_TRUE(std::filesystem::is_symlink("tlfdata"));
    EXPECT_EQ(readFile("real-list"), "new list");
    EXPECT_EQ(entries(), 2);
}

TEST_F(RealDisk, RefusedSavesLeaveTheOldFileUntouched) {
    // A directory of that name.
    std::filesystem::create_directory("tlfdata");
    // The directory must be refused and left in place, for which 75 is the number at the save and
    // at the append. It is removed afterwards to free the name for the next part.
    EXPECT_EQ(errorOf([&] { save("list"); }), 75);
    EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 75);
    std::filesystem::remove("tlfdata");

    // A read-only file, even in a writable folder.
    writeFile("tlfdata", "old content");
    REQUIRE_ROOT("make a file immutable");
    // Root passes over ordinary permission bits, so mode 0444 would stop nothing here; the
    // immutable attribute holds for root too. Not every file system has it, in which case the rest
    // is skipped.
    if (!shell("chattr +i tlfdata 2>/dev/null")) GTEST_SKIP() << "no immutable attribute here";
    EXPECT_EQ(errorOf([&] { save("list"); }), 75);
    EXPECT_EQ(errorOf([] { Files::touch("tlfdata"); }), 75);
    Files::closeAll();
    // The attribute has to come off again, because an immutable file cannot be deleted and would
    // keep the temporary folder from being removed.
    shell("chattr -i tlfdata");
    EXPECT_EQ(readFile("tlfdata"), "old content");
    EXPECT_EQ(entries(), 1);
}

TEST_F(RealDisk, FullDiskFailsTheSaveAndKeepsTheOldFile) {
    REQUIRE_ROOT("mount a small disk");
    std::filesystem::create_directory("small");
    if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small disk here";
    std::filesystem::current_path("small");
    writeFile("tlfdata", "old content");
    // This asks for 400 KB on a disk of 64 KB, so dd stops when the disk is full. Its failure is
    // intended, and the result is not looked at.
    shell("dd if=/dev/zero of=filler bs=4k count=100 2>/dev/null");
    Files::openForReplacing("tlfdata");
    // The checks from here on are of the kind that lets the test go on after a failure, so the
    // unmounting at the end is still reached.
    EXPECT_EQ(errorOf([] { Files::write("tlfdata", std::string(30000, 'A')); }), 61);
    EXPECT_NO_THROW(Files::closeAll());
    EXPECT_EQ(readFile("tlfdata"), "old content");
    // The two entries are the list and the filler; the new content that found no room has left
    // nothing behind.
    EXPECT_EQ(entries(), 2);
    // A disk that holds the current folder is busy and cannot be unmounted, so the test steps out
    // of it first.
    std::filesystem::current_path("..");
    ::umount("small");
}
} // namespace
