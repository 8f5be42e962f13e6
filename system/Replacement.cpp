// The replacement's two ways into place, and the removal of what killed runs left behind.
#include "system/Replacement.h"

#include "errors/RuntimeError.h"
#include "system/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>

using namespace ErrorNumber;

namespace {

// Temporary names are ".<name>", this marker and HEX_DIGITS hexadecimal digits.
const std::string TEMPORARY_MARK = ".phonesel-";
constexpr std::size_t HEX_DIGITS = 16;
// Names tried before giving up when others hold every one: with names nobody can foresee, a second
// try is already a rarity.
constexpr int NAME_TRIES = 16;

void check(int error, FileOp op, FailingStep step) {
    if (error != 0) raiseFileError(error, op, step);
}

// Where the file system cannot store a file's owner or mode, reserve room or sync a file (FAT, exFAT,
// SMB and some FUSE file systems, NFS with root squashing), it says so in one of these ways. Keeping the
// owner and the mode is then as far as it goes, and never a reason to lose the save.
bool fileSystemCannot(int error) {
    return error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EPERM;
}

// fsync of a file; a file system that cannot sync has nothing to sync.
void syncFile(int fd) {
    const int error = System::fileSystem().sync(fd);
    if (!fileSystemCannot(error)) check(error, FileOp::Close, FailingStep::SAVE_SYNC);
}

// Why a new file cannot stand beside the old one, where writing in place still can work.
bool refusesNewFile(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// A file system without unnamed files says so in one of these ways.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The writer's mark that its new file is in use. A file system without locks keeps no mark, and then
// no sweep can take the file for a leftover either.
int markInUse(int fd) {
    const int error = System::fileSystem().lock(fd, true, false);
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS ? 0 : error;
}

struct NewFile {
    Fd fd;
    std::string name; // empty while unnamed
};

// Whether `name` in `folder` is the file open on `fd`.
bool namesFile(int folder, const std::string &name, int fd) {
    FileSystem &fs = System::fileSystem();
    Result<struct stat> named = fs.statAt(folder, name);
    Result<struct stat> open = fs.statOf(fd);
    return named.ok() && open.ok() && named.value.st_ino == open.value.st_ino &&
           named.value.st_dev == open.value.st_dev;
}

// A new, empty file under a temporary name, marked in use. A name that stands already, or whose file a
// sweep took meanwhile, is passed over for another.
Result<NewFile> createNamed(const FileLocation &location, mode_t mode) {
    FileSystem &fs = System::fileSystem();
    const int folder = location.folder.get();
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        std::string name = temporaryName(location.name, fs.unpredictableNumber());
        Result<int> fd = fs.openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode);
        if (fd.error == EEXIST) continue;
        if (!fd.ok()) return failure<NewFile>(fd.error);
        Fd file(fd.value);
        if (markInUse(file.get()) == 0 && namesFile(folder, name, file.get()))
            return {NewFile{std::move(file), std::move(name)}};
    }
    return failure<NewFile>(EEXIST);
}

// A new, empty file in the folder, marked in use: unnamed where the file system can, else named.
Result<NewFile> createBeside(const FileLocation &location, mode_t mode) {
    Result<int> fd = System::fileSystem().openUnnamed(location.folder.get(), mode);
    if (!fd.ok() && noUnnamedFiles(fd.error)) return createNamed(location, mode);
    if (!fd.ok()) return failure<NewFile>(fd.error);
    Fd file(fd.value);
    if (const int error = markInUse(file.get())) return failure<NewFile>(error);
    return {NewFile{std::move(file), ""}};
}

// Drops a new file that will not be used: its name goes before the mark that keeps it.
void discard(NewFile &file, const FileLocation &location) {
    if (!file.name.empty()) System::fileSystem().unlinkAt(location.folder.get(), file.name);
    file.fd.reset();
}

// Gives the new file the old one's owner and group; false when the user may not (EPERM), so that the
// old file is written in place and keeps them. Where the file system stores no owners there is
// nothing to keep.
bool keepOwner(int fd, const struct stat &old) {
    FileSystem &fs = System::fileSystem();
    Result<struct stat> st = fs.statOf(fd);
    if (!st.ok()) return false;
    if (st.value.st_uid == old.st_uid && st.value.st_gid == old.st_gid) return true;
    const int error = fs.changeOwner(fd, old.st_uid, old.st_gid);
    return error == 0 || (error != EPERM && fileSystemCannot(error));
}

// Gives the new file the old one's permission bits, as far as the file system stores them (it was
// made with them, so it is never open to more users than the old one).
void keepMode(int fd, mode_t mode) {
    const int error = System::fileSystem().changeMode(fd, mode);
    if (!fileSystemCannot(error)) check(error, FileOp::OpenReplace, FailingStep::SAVE_KEEP_MODE);
}

// Opens the existing file for reading and writing, locks it against every other writer (waiting up
// to LOCK_PATIENCE_MS for another program's lock, then 70) and gives what it is now. It must still be
// a regular file. Another instance may have put a new file in its place since it was located, or while
// this one waited for the lock: the file that then has the name is opened and locked instead, so that
// the content read under the lock is the one that is replaced.
Fd openExistingLocked(const FileLocation &location, struct stat &status) {
    FileSystem &fs = System::fileSystem();
    if (!S_ISREG(location.existing->st_mode))
        raiseError(PATH_FILE_ACCESS_ERROR, FailingStep::FILE_NOT_REGULAR);
    for (int tries = 0;; ++tries) {
        Result<int> fd =
            fs.openAt(location.folder.get(), location.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (!fd.ok()) raiseFileError(fd.error, FileOp::OpenReplace, FailingStep::SAVE_OPEN_OLD);
        Fd file(fd.value);
        Result<struct stat> st = fs.statOf(file.get());
        if (!st.ok()) raiseFileError(st.error, FileOp::OpenReplace, FailingStep::SAVE_OPEN_OLD);
        if (!S_ISREG(st.value.st_mode)) raiseError(PATH_FILE_ACCESS_ERROR, FailingStep::FILE_NOT_REGULAR);
        check(fs.lock(file.get(), true, true), FileOp::OpenReplace, FailingStep::SAVE_LOCK);
        if (namesFile(location.folder.get(), location.name, file.get())) {
            status = st.value;
            return file;
        }
        if (tries + 1 >= NAME_TRIES) raiseError(PERMISSION_DENIED, FailingStep::SAVE_LOCK);
    }
}

// While the old file is overwritten, the signals that end the program wait until it is whole. Not
// held: those of faults (they cannot wait), SIGKILL and SIGSTOP (they cannot be held), and SIGXFSZ
// (the file layer ignores it so that a write past the file-size limit fails with EFBIG).
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ})
            sigdelset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;

private:
    sigset_t previous_{};
};

// A leftover under a temporary name: a regular file of the user's own that no writer holds. It is
// opened, checked to be what the name shows, taken from any writer by its lock, and removed.
void removeIfLeftOver(int folder, const std::string &name) {
    FileSystem &fs = System::fileSystem();
    Result<struct stat> st = fs.statAt(folder, name);
    if (!st.ok() || !S_ISREG(st.value.st_mode) || st.value.st_uid != fs.user()) return;
    // Open for writing where it may be, as an exclusive record lock (and NFS's flock) needs.
    Result<int> fd = fs.openAt(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!fd.ok()) fd = fs.openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!fd.ok()) fd = fs.openAt(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!fd.ok()) return;
    Fd file(fd.value);
    if (fs.lock(file.get(), true, false) != 0 || !namesFile(folder, name, file.get())) return;
    fs.unlinkAt(folder, name);
}
} // namespace

std::string temporaryName(const std::string &name, std::uint64_t number) {
    char digits[HEX_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return "." + name + TEMPORARY_MARK + digits;
}

bool isTemporaryNameOf(const std::string &candidate, const std::string &name) {
    const std::string head = "." + name + TEMPORARY_MARK;
    if (candidate.size() != head.size() + HEX_DIGITS || !candidate.starts_with(head)) return false;
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(head.size()), candidate.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void removeLeftovers(int folder, const std::string &name) {
    Result<std::vector<std::string>> entries = System::fileSystem().listFolder(folder);
    for (const std::string &entry : entries.value)
        if (isTemporaryNameOf(entry, name)) removeIfLeftOver(folder, entry);
}

Replacement::Replacement(FileLocation location, Fd fd, bool inPlace, std::string temporary, Fd old)
    : location_(std::move(location)), fd_(std::move(fd)), old_(std::move(old)), inPlace_(inPlace),
      temporary_(std::move(temporary)) {}

Replacement::Replacement(Replacement &&other) noexcept
    : location_(std::move(other.location_)), fd_(std::move(other.fd_)), old_(std::move(other.old_)),
      inPlace_(other.inPlace_), temporary_(std::move(other.temporary_)), written_(other.written_),
      pending_(std::move(other.pending_)), reserved_(other.reserved_) {
    other.temporary_.clear();
}

Replacement::~Replacement() {
    if (!temporary_.empty()) System::fileSystem().unlinkAt(location_.folder.get(), temporary_);
    fd_.reset();
}

Replacement Replacement::start(FileLocation location) {
    if (!location.existing) {
        Result<NewFile> fresh = createBeside(location, 0666);
        if (!fresh.ok()) raiseFileError(fresh.error, FileOp::OpenReplace, FailingStep::SAVE_NEW_FILE);
        return Replacement(std::move(location), std::move(fresh.value.fd), false,
                           std::move(fresh.value.name));
    }
    struct stat oldStatus {};
    Fd old = openExistingLocked(location, oldStatus);
    const mode_t mode = oldStatus.st_mode & 0777;
    if (oldStatus.st_nlink > 1) return Replacement(std::move(location), std::move(old), true, "");
    // Made with the old file's bits, so that the new one is never open to more users meanwhile.
    Result<NewFile> fresh = createBeside(location, mode);
    if (!fresh.ok() && refusesNewFile(fresh.error))
        return Replacement(std::move(location), std::move(old), true, "");
    if (!fresh.ok()) raiseFileError(fresh.error, FileOp::OpenReplace, FailingStep::SAVE_NEW_FILE);
    NewFile &file = fresh.value;
    if (!keepOwner(file.fd.get(), oldStatus)) {
        discard(file, location);
        return Replacement(std::move(location), std::move(old), true, "");
    }
    try {
        keepMode(file.fd.get(), mode);
    } catch (const RuntimeError &) {
        discard(file, location);
        throw;
    }
    return Replacement(std::move(location), std::move(file.fd), false, std::move(file.name), std::move(old));
}

void Replacement::write(const std::string &bytes) {
    FileSystem &fs = System::fileSystem();
    if (!inPlace_) {
        check(fs.writeAt(fd_.get(), written_, bytes), FileOp::Write, FailingStep::SAVE_WRITE);
        written_ += static_cast<off_t>(bytes.size());
        return;
    }
    pending_ += bytes;
    const int error = fs.reserve(fd_.get(), static_cast<off_t>(pending_.size()));
    if (fileSystemCannot(error))
        reserved_ = false;
    else
        check(error, FileOp::Write, FailingStep::SAVE_WRITE);
}

std::optional<struct stat> Replacement::complete() {
    FileSystem &fs = System::fileSystem();
    if (inPlace_)
        overwrite();
    else
        moveIntoPlace();
    Result<struct stat> now = fs.statOf(fd_.get());
    // In place a failing close can be the disk's word on the write; beside the old file the sync has
    // made the content durable, and a failing close tells nothing more. The closes release the locks.
    const int closed = fs.close(fd_.release());
    old_.reset();
    if (inPlace_) check(closed, FileOp::Close, FailingStep::SAVE_CLOSE);
    if (!now.ok()) return std::nullopt;
    return now.value;
}

// Where the file system reserves nothing, the old file is first grown to the new length with blanks:
// a failure then (a full disk, the file-size limit) cuts it back to its old length. Blanks after the
// last field are nothing to the list's reader.
void Replacement::growWithBlanks() {
    FileSystem &fs = System::fileSystem();
    Result<struct stat> st = fs.statOf(fd_.get());
    if (!st.ok()) raiseFileError(st.error, FileOp::Close, FailingStep::SAVE_GROW);
    const off_t oldSize = st.value.st_size;
    const off_t newSize = static_cast<off_t>(pending_.size());
    if (newSize <= oldSize) return;
    const int error =
        fs.writeAt(fd_.get(), oldSize, std::string(static_cast<std::size_t>(newSize - oldSize), ' '));
    if (error == 0) return;
    fs.truncate(fd_.get(), oldSize);
    raiseFileError(error, FileOp::Close, FailingStep::SAVE_GROW);
}

// Writes the held content over the old file, in one write, under the lock taken at the start.
void Replacement::overwrite() {
    FileSystem &fs = System::fileSystem();
    {
        EndingSignalsHeld held;
        if (!reserved_) growWithBlanks();
        check(fs.writeAt(fd_.get(), 0, pending_), FileOp::Close, FailingStep::SAVE_OVERWRITE);
        check(fs.truncate(fd_.get(), static_cast<off_t>(pending_.size())), FileOp::Close,
              FailingStep::SAVE_OVERWRITE);
    }
    syncFile(fd_.get());
}

// Names the complete new file, then renames it over the old one in one step. The new file stays open,
// and so marked in use, until it has taken the old one's place.
void Replacement::moveIntoPlace() {
    FileSystem &fs = System::fileSystem();
    const int folder = location_.folder.get();
    syncFile(fd_.get());
    for (int tries = 0; temporary_.empty(); ++tries) {
        std::string name = temporaryName(location_.name, fs.unpredictableNumber());
        const int error = fs.linkUnnamed(fd_.get(), folder, name);
        if (error == 0) temporary_ = std::move(name);
        if (error != 0 && (error != EEXIST || tries + 1 >= NAME_TRIES))
            raiseFileError(error, FileOp::Close, FailingStep::SAVE_NAME);
    }
    // Only a regular file is ever replaced, also when something else was put there meanwhile.
    Result<struct stat> now = fs.statAt(folder, location_.name);
    if (now.ok() && !S_ISREG(now.value.st_mode))
        raiseError(PATH_FILE_ACCESS_ERROR, FailingStep::FILE_NOT_REGULAR);
    check(fs.renameAt(folder, temporary_, location_.name), FileOp::Close, FailingStep::SAVE_REPLACE);
    temporary_.clear();
    // The folder's sync makes the new name durable as well.
    fs.sync(folder);
}
