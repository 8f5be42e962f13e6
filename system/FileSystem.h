// The file system as the file layer uses it: the few calls it makes, each giving the errno value of a
// failure (0 when it worked). Names are relative to a folder descriptor (AT_FDCWD for the current
// folder) and a name's last step is never followed when it is a symbolic link, unless the call says so.
// The product uses the operating system's; tests install an in-memory one that fails on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// A value, or the errno value of why there is none.
template <class T> struct Result {
    T value{};
    int error = 0;

    bool ok() const { return error == 0; }
};

template <class T> Result<T> failure(int error) {
    return Result<T>{T{}, error};
}

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // open(2) relative to `folder`: gives the new descriptor.
    virtual Result<int> openAt(int folder, const std::string &name, int flags, mode_t mode = 0) = 0;
    // An unnamed regular file in `folder`, open for writing, that vanishes when closed unless linked.
    virtual Result<int> openUnnamed(int folder, mode_t mode) = 0;
    // Gives the unnamed file open on `fd` the name `name` in `folder`.
    virtual int linkUnnamed(int fd, int folder, const std::string &name) = 0;
    // read(2) at the descriptor's position: the number of bytes moved.
    virtual Result<std::size_t> read(int fd, char *buffer, std::size_t size) = 0;
    // Writes all of `bytes` from byte `offset` of the file: 0, or the errno value of the failure (ENOSPC
    // when the disk took nothing more, EFBIG past the process's file-size limit, which never ends the
    // process); what was written before a failure stays written.
    virtual int writeAt(int fd, off_t offset, std::string_view bytes) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    // fstat(2), and fstatat(2) without following a link at the last step.
    virtual Result<struct stat> statOf(int fd) = 0;
    virtual Result<struct stat> statAt(int folder, const std::string &name) = 0;
    virtual Result<std::string> readLinkAt(int folder, const std::string &name) = 0;
    // Moves `from` onto `to` in the same folder, replacing it in one step.
    virtual int renameAt(int folder, const std::string &from, const std::string &to) = 0;
    virtual int unlinkAt(int folder, const std::string &name) = 0;
    virtual int changeMode(int fd, mode_t mode) = 0;
    virtual int changeOwner(int fd, uid_t owner, gid_t group) = 0;
    // Reserves disk space for the first `length` bytes without changing the file's size, so that
    // writing them later cannot run out of room: 0, EFBIG when `length` is past the process's file-size
    // limit, ENOSPC when there is no room, EOPNOTSUPP (or the like) where the file system cannot reserve.
    virtual int reserve(int fd, off_t length) = 0;
    virtual int truncate(int fd, off_t length) = 0;
    // An advisory lock on the whole file, shared or exclusive, of both kinds other programs take: a
    // flock(2) lock and a record lock (fcntl(2), lockf(3)) on all its bytes, the record lock only where
    // the descriptor's access allows it (an exclusive one needs it open for writing). Where flock is
    // itself a record lock (NFS), only the record lock is taken. Closing the descriptor releases them.
    // EWOULDBLOCK when another holds a lock of either kind in the way, and then neither is held: at once,
    // or when `patient`, after trying again for LOCK_PATIENCE_MS.
    virtual int lock(int fd, bool exclusive, bool patient) = 0;
    // The names in a folder, without "." and "..".
    virtual Result<std::vector<std::string>> listFolder(int folder) = 0;

    // The user the process acts as, for the rule on following links in shared folders.
    virtual uid_t user() = 0;
    // A number nobody else can foresee (for temporary names).
    virtual std::uint64_t unpredictableNumber() = 0;
};

// How long a patient lock tries again, at the start and at a save: far longer than the program itself
// ever holds one (the moment a save takes), far shorter than a user would wait at a blank screen.
constexpr int LOCK_PATIENCE_MS = 2000;

// An owned descriptor of the installed file system, closed when dropped.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(other.release()) {}
    Fd &operator=(Fd &&other) noexcept {
        reset(other.release());
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

namespace System {
// The file system in use: the operating system's unless a test has put another in its place.
FileSystem &fileSystem();
// For as long as it lives, `fileSystem` is the file system in use (tests); then the one before is
// again.
class UsingFileSystem {
public:
    explicit UsingFileSystem(FileSystem &fileSystem);
    ~UsingFileSystem();
    UsingFileSystem(const UsingFileSystem &) = delete;
    UsingFileSystem &operator=(const UsingFileSystem &) = delete;

private:
    FileSystem *before_;
};
} // namespace System
