// The operating system's file system, and the choice of the one in use.
#include "system/FileSystem.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace {

// The errno value of a call that reports failure as -1.
int outcome(int result) {
    return result == 0 ? 0 : errno;
}

// While a file grows, the file-size limit (ulimit -f) makes the call fail with EFBIG instead of ending
// the process with SIGXFSZ; whatever the program does with that signal otherwise comes back after.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction previous_ {};
};

// Whether a file may grow to `length` bytes under the process's file-size limit.
bool withinFileSizeLimit(off_t length) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           static_cast<rlim_t>(length) <= limit.rlim_cur;
}

// pwrite(2) until every byte is written; ENOSPC when a write takes nothing.
int writeAllAt(int fd, off_t offset, std::string_view bytes) {
    FileSizeSignalIgnored ignored;
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

// One flock(2) call without waiting.
int flockOnce(int fd, int operation) {
    int result;
    do
        result = ::flock(fd, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return outcome(result);
}

// One try at a record lock on every byte of the file, without waiting. An open file description's
// own lock, so that no other descriptor the process closes drops it; the process's lock where the
// kernel has none of those.
int recordLockOnce(int fd, bool exclusive) {
    struct flock range {};
    range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    range.l_whence = SEEK_SET;
    int result = ::fcntl(fd, F_OFD_SETLK, &range);
    if (result != 0 && errno == EINVAL) result = ::fcntl(fd, F_SETLK, &range);
    if (result == 0) return 0;
    return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
}

// Whether flock(2) is a lock of its own kind on this file: NFS emulates it with a record lock on the
// whole file, which a record lock of the same process would then wait for.
bool flockIsItsOwnKind(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) != 0 || fs.f_type != NFS_SUPER_MAGIC;
}

// Whether the descriptor's access allows the record lock (a write lock needs it open for writing).
bool recordLockAllowed(int fd, bool exclusive) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (!exclusive || (flags & O_ACCMODE) != O_RDONLY);
}

// A file system that keeps no locks of a kind says so in one of these ways: nobody else can hold one
// of that kind there either, so the other kind guards alone.
bool keepsNoLocks(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// Which kinds of lock a descriptor's file takes: found once for all the tries of one lock.
struct LockKinds {
    bool flock;  // flock(2) is a lock of its own kind there
    bool record; // the descriptor's access allows the record lock
};

// One try at the lock of both kinds that apply: all held, or none.
int tryLock(int fd, bool exclusive, LockKinds kinds) {
    bool withFlock = kinds.flock;
    if (withFlock) {
        const int error = flockOnce(fd, exclusive ? LOCK_EX : LOCK_SH);
        if (error != 0 && !keepsNoLocks(error)) return error;
        withFlock = error == 0;
    }
    int error = kinds.record ? recordLockOnce(fd, exclusive) : 0;
    if (keepsNoLocks(error) || error == EINVAL) error = 0;
    if (error != 0 && withFlock) flockOnce(fd, LOCK_UN);
    return error;
}

class OperatingSystemFiles final : public FileSystem {
public:
    Result<int> openAt(int folder, const std::string &name, int flags, mode_t mode) override {
        int fd;
        do
            fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        return fd >= 0 ? Result<int>{fd} : failure<int>(errno);
    }
    Result<int> openUnnamed(int folder, mode_t mode) override {
        return openAt(folder, ".", O_TMPFILE | O_WRONLY, mode);
    }
    // Through the descriptor's name under /proc (any user may); without /proc, by the descriptor
    // itself (which needs the right to search every folder).
    int linkUnnamed(int fd, int folder, const std::string &name) override {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, path.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != ENOENT) return errno;
        return outcome(::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH));
    }
    Result<std::size_t> read(int fd, char *buffer, std::size_t size) override {
        ssize_t n;
        do
            n = ::read(fd, buffer, size);
        while (n < 0 && errno == EINTR);
        return n >= 0 ? Result<std::size_t>{static_cast<std::size_t>(n)} : failure<std::size_t>(errno);
    }
    int writeAt(int fd, off_t offset, std::string_view bytes) override {
        return writeAllAt(fd, offset, bytes);
    }
    int sync(int fd) override { return outcome(::fsync(fd)); }
    // The descriptor is gone even when close reports an interruption.
    int close(int fd) override { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }
    Result<struct stat> statOf(int fd) override {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? Result<struct stat>{st} : failure<struct stat>(errno);
    }
    Result<struct stat> statAt(int folder, const std::string &name) override {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {st};
        return failure<struct stat>(errno);
    }
    Result<std::string> readLinkAt(int folder, const std::string &name) override {
        std::string target(4096, '\0');
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0) return failure<std::string>(errno);
        if (static_cast<std::size_t>(n) == target.size()) return failure<std::string>(ENAMETOOLONG);
        target.resize(static_cast<std::size_t>(n));
        return {target};
    }
    int renameAt(int folder, const std::string &from, const std::string &to) override {
        return outcome(::renameat(folder, from.c_str(), folder, to.c_str()));
    }
    int unlinkAt(int folder, const std::string &name) override {
        return outcome(::unlinkat(folder, name.c_str(), 0));
    }
    int changeMode(int fd, mode_t mode) override { return outcome(::fchmod(fd, mode)); }
    int changeOwner(int fd, uid_t owner, gid_t group) override { return outcome(::fchown(fd, owner, group)); }
    int reserve(int fd, off_t length) override {
        if (!withinFileSizeLimit(length)) return EFBIG;
        if (length == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
        return errno;
    }
    int truncate(int fd, off_t length) override {
        FileSizeSignalIgnored ignored;
        return outcome(::ftruncate(fd, length));
    }
    // Tries every few milliseconds while patient: a blocking lock would wait for ever, and holding one
    // kind while waiting for the other could hold up a program that takes them the other way round.
    int lock(int fd, bool exclusive, bool patient) override {
        using namespace std::chrono;
        const auto giveUp = steady_clock::now() + milliseconds(LOCK_PATIENCE_MS);
        const LockKinds kinds{flockIsItsOwnKind(fd), recordLockAllowed(fd, exclusive)};
        int error = tryLock(fd, exclusive, kinds);
        while (patient && error == EWOULDBLOCK && steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(milliseconds(10));
            error = tryLock(fd, exclusive, kinds);
        }
        return error;
    }
    Result<std::vector<std::string>> listFolder(int folder) override {
        const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failure<std::vector<std::string>>(errno);
        DIR *dir = ::fdopendir(fd);
        if (dir == nullptr) {
            const int error = errno;
            ::close(fd);
            return failure<std::vector<std::string>>(error);
        }
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return {names};
    }
    uid_t user() override { return ::geteuid(); }
    // From the kernel's random source; where that is not ready, from the clock and the process id.
    std::uint64_t unpredictableNumber() override {
        std::uint64_t number = 0;
        if (::getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number))
            return number;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return static_cast<std::uint64_t>(now) * 6364136223846793005u +
               static_cast<std::uint64_t>(::getpid());
    }
};

FileSystem *installed = nullptr;
} // namespace

void Fd::reset(int fd) {
    if (fd_ >= 0) System::fileSystem().close(fd_);
    fd_ = fd;
}

namespace System {

FileSystem &fileSystem() {
    static OperatingSystemFiles operatingSystem;
    return installed != nullptr ? *installed : operatingSystem;
}

UsingFileSystem::UsingFileSystem(FileSystem &fileSystem) : before_(std::exchange(installed, &fileSystem)) {}

UsingFileSystem::~UsingFileSystem() {
    installed = before_;
}
} // namespace System
