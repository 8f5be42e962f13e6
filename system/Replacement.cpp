// The replacement's two ways into place, and the removal of what killed runs left behind.
#include "system/Replacement.h"

#include "errors/RuntimeError.h"
#include "system/FileErrors.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>

using namespace ErrorNumber;

namespace {

// Temporary names are ".<name>" and this marker followed by the process id.
const std::string TEMPORARY_MARK = ".phonesel-";

// The process id in a temporary name, or 0 for any other name.
pid_t debrisOwner(const std::string &name) {
    const auto mark = name.rfind(TEMPORARY_MARK);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return 0;
    const char *digits = name.data() + mark + TEMPORARY_MARK.size();
    const char *end = name.data() + name.size();
    pid_t pid = 0;
    auto [stop, error] = std::from_chars(digits, end, pid);
    return error == std::errc() && stop == end && digits != end && pid > 0 ? pid : 0;
}

void writeAll(int fd, const std::string &bytes, FileOp op) {
    if (const int error = System::fileSystem().writeAll(fd, bytes); error != 0) raiseFileError(error, op);
}

void check(int error, FileOp op, int line = __builtin_LINE()) {
    if (error != 0) raiseFileError(error, op, line);
}

// fsync of a file; a file system that cannot sync says so with EINVAL and has nothing to sync.
void syncFile(int fd) {
    const int error = System::fileSystem().sync(fd);
    if (error != EINVAL) check(error, FileOp::Close);
}

// Why a new file cannot stand beside the old one, where writing in place still can work.
bool refusesNewFile(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// A file system without unnamed files says so in one of these ways.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

struct NewFile {
    Fd fd;
    bool named = false;
};

// A new, empty file in the folder: unnamed where the file system can, else under the temporary name
// (a file of that name is from an ended run that had this process's id).
Result<NewFile> createBeside(const FileLocation &location) {
    FileSystem &fs = System::fileSystem();
    const int folder = location.folder.get();
    Result<int> fd = fs.openUnnamed(folder, 0666);
    if (fd.ok()) return {NewFile{Fd(fd.value), false}};
    if (!noUnnamedFiles(fd.error)) return failure<NewFile>(fd.error);
    const std::string temp = temporaryName(location.name);
    fs.unlinkAt(folder, temp);
    fd = fs.openAt(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    if (!fd.ok()) return failure<NewFile>(fd.error);
    return {NewFile{Fd(fd.value), true}};
}

// Drops a new file that will not be used.
void discard(NewFile &file, const FileLocation &location) {
    file.fd.reset();
    if (file.named) System::fileSystem().unlinkAt(location.folder.get(), temporaryName(location.name));
}

// Gives the new file the old one's owner and group; false when the user may not.
bool keepOwner(int fd, const struct stat &old) {
    FileSystem &fs = System::fileSystem();
    Result<struct stat> st = fs.statOf(fd);
    if (!st.ok()) return false;
    if (st.value.st_uid == old.st_uid && st.value.st_gid == old.st_gid) return true;
    return fs.changeOwner(fd, old.st_uid, old.st_gid) == 0;
}

// Opens the existing file for writing and gives what it is now: another instance may have replaced
// it since it was located, but it must still be a regular file.
Fd openExisting(const FileLocation &location, struct stat &status) {
    FileSystem &fs = System::fileSystem();
    if (!S_ISREG(location.existing->st_mode)) raiseError(PATH_FILE_ACCESS_ERROR);
    Result<int> fd =
        fs.openAt(location.folder.get(), location.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!fd.ok()) raiseFileError(fd.error, FileOp::OpenReplace);
    Fd file(fd.value);
    Result<struct stat> st = fs.statOf(file.get());
    if (!st.ok()) raiseFileError(st.error, FileOp::OpenReplace);
    if (!S_ISREG(st.value.st_mode)) raiseError(PATH_FILE_ACCESS_ERROR);
    status = st.value;
    return file;
}
} // namespace

std::string temporaryName(const std::string &name) {
    return "." + name + TEMPORARY_MARK + std::to_string(System::fileSystem().processId());
}

void removeDebris(int folder) {
    FileSystem &fs = System::fileSystem();
    Result<std::vector<std::string>> names = fs.listFolder(folder);
    for (const std::string &name : names.value) {
        const pid_t owner = debrisOwner(name);
        if (owner == 0 || owner == fs.processId() || fs.processRunning(owner)) continue;
        Result<struct stat> st = fs.statAt(folder, name);
        if (st.ok() && S_ISREG(st.value.st_mode)) fs.unlinkAt(folder, name);
    }
}

Replacement::Replacement(FileLocation location, Fd fd, bool inPlace, bool named)
    : location_(std::move(location)), fd_(std::move(fd)), inPlace_(inPlace), named_(named) {}

Replacement::Replacement(Replacement &&other) noexcept
    : location_(std::move(other.location_)), fd_(std::move(other.fd_)), inPlace_(other.inPlace_),
      named_(std::exchange(other.named_, false)), pending_(std::move(other.pending_)) {}

Replacement::~Replacement() {
    fd_.reset();
    if (named_) System::fileSystem().unlinkAt(location_.folder.get(), temporaryName(location_.name));
}

Replacement Replacement::writeInPlace(FileLocation location, Fd file) {
    return Replacement(std::move(location), std::move(file), true, false);
}

Replacement Replacement::start(FileLocation location) {
    FileSystem &fs = System::fileSystem();
    if (!location.existing) {
        Result<NewFile> fresh = createBeside(location);
        if (!fresh.ok()) raiseFileError(fresh.error, FileOp::OpenReplace);
        return Replacement(std::move(location), std::move(fresh.value.fd), false, fresh.value.named);
    }
    struct stat oldStatus {};
    Fd old = openExisting(location, oldStatus);
    if (oldStatus.st_nlink > 1) return writeInPlace(std::move(location), std::move(old));
    Result<NewFile> fresh = createBeside(location);
    if (!fresh.ok() && refusesNewFile(fresh.error)) return writeInPlace(std::move(location), std::move(old));
    if (!fresh.ok()) raiseFileError(fresh.error, FileOp::OpenReplace);
    NewFile &file = fresh.value;
    if (!keepOwner(file.fd.get(), oldStatus)) {
        discard(file, location);
        return writeInPlace(std::move(location), std::move(old));
    }
    if (int error = fs.changeMode(file.fd.get(), oldStatus.st_mode & 0777)) {
        discard(file, location);
        raiseFileError(error, FileOp::OpenReplace);
    }
    return Replacement(std::move(location), std::move(file.fd), false, file.named);
}

void Replacement::write(const std::string &bytes) {
    if (!inPlace_) {
        writeAll(fd_.get(), bytes, FileOp::Write);
        return;
    }
    pending_ += bytes;
    check(System::fileSystem().reserve(fd_.get(), static_cast<off_t>(pending_.size())), FileOp::Write);
}

void Replacement::complete() {
    if (inPlace_)
        overwrite();
    else
        moveIntoPlace();
}

// Writes the held content over the old file; another instance doing the same waits its turn.
void Replacement::overwrite() {
    FileSystem &fs = System::fileSystem();
    fs.lock(fd_.get(), true);
    writeAll(fd_.get(), pending_, FileOp::Close);
    check(fs.truncate(fd_.get(), static_cast<off_t>(pending_.size())), FileOp::Close);
    syncFile(fd_.get());
    check(fs.close(fd_.release()), FileOp::Close);
}

// Names the complete new file, then renames it over the old one in one step.
void Replacement::moveIntoPlace() {
    FileSystem &fs = System::fileSystem();
    const int folder = location_.folder.get();
    const std::string temp = temporaryName(location_.name);
    syncFile(fd_.get());
    if (!named_) {
        fs.unlinkAt(folder, temp);
        check(fs.linkUnnamed(fd_.get(), folder, temp), FileOp::Close);
        named_ = true;
    }
    check(fs.close(fd_.release()), FileOp::Close);
    // Only a regular file is ever replaced, also when something else was put there meanwhile.
    Result<struct stat> now = fs.statAt(folder, location_.name);
    if (now.ok() && !S_ISREG(now.value.st_mode)) raiseError(PATH_FILE_ACCESS_ERROR);
    check(fs.renameAt(folder, temp, location_.name), FileOp::Close);
    named_ = false;
    fs.sync(folder);
}
