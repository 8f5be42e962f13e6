// The open-file table, the buffered reader, the replace-on-close writer and the mapping of
// operating-system failures to the program's error numbers.
#include "system/Files.h"

#include "errors/RuntimeError.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace ErrorNumber;

int errorNumberFor(int errnoValue, FileOp op) {
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DISK_FULL;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
        return PERMISSION_DENIED;
    case EACCES:
    case EPERM:
    case EISDIR:
        return PATH_FILE_ACCESS_ERROR;
    case ENOTDIR:
        return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return TOO_MANY_FILES;
    case ENXIO:
    case ENODEV:
        return DEVICE_UNAVAILABLE;
    case ENOMEDIUM:
        return DISK_NOT_READY;
    case EMEDIUMTYPE:
        return DISK_MEDIA_ERROR;
    case ENOMEM:
        return OUT_OF_MEMORY;
    default:
        break;
    }
    switch (op) {
    case FileOp::OpenRead:
        return FILE_NOT_FOUND;
    case FileOp::OpenReplace:
        return errnoValue == ENOENT ? PATH_NOT_FOUND : TOO_MANY_FILES;
    case FileOp::OpenAppend:
        return errnoValue == ENOENT ? PATH_NOT_FOUND : PATH_FILE_ACCESS_ERROR;
    case FileOp::Write:
    case FileOp::Close:
        return errnoValue == EIO ? DEVICE_FAULT : DEVICE_IO_ERROR;
    case FileOp::Read:
        return DEVICE_IO_ERROR;
    }
    return DEVICE_IO_ERROR;
}

namespace {

[[noreturn]] void raiseErrno(FileOp op, int line = __builtin_LINE()) {
    raiseError(errorNumberFor(errno, op), line);
}

// An owned file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(other.release()) {}
    Fd &operator=(Fd &&other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Reads a file through a buffer.
class FileReader final : public ByteSource {
public:
    explicit FileReader(Fd fd) : fd_(std::move(fd)) {}
    int next() override {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }

private:
    bool refill() {
        ssize_t n;
        do
            n = ::read(fd_.get(), buffer_.data(), buffer_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) raiseErrno(FileOp::Read);
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return n > 0;
    }

    Fd fd_;
    std::array<char, 65536> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// A file being replaced: its new content goes to a temporary file in the same directory.
struct Replacement {
    std::string target; // the path the temporary file is renamed to
    std::string temp;
    Fd fd;
    Files::Completion completion;
};

struct OpenFiles {
    std::map<std::string, FileReader> readers;
    std::map<std::string, Replacement> replacements;
};

OpenFiles &openFiles() {
    static OpenFiles files;
    return files;
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Where a replacement is renamed to: the file itself, or the file a symbolic link of that name points to.
std::string replacementTarget(const std::string &name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(name.c_str(), resolved.data()) != nullptr) return resolved.data();
    }
    return name;
}

std::string directoryOf(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Refuses a replacement the existing file would not allow: a directory, a read-only or locked file.
// Returns the permission bits the new file is to keep.
mode_t checkReplaceable(const std::string &target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return newFileMode();
        raiseErrno(FileOp::OpenReplace);
    }
    if (S_ISDIR(st.st_mode)) raiseError(PATH_FILE_ACCESS_ERROR);
    Fd probe(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (probe.get() < 0) raiseErrno(FileOp::OpenReplace);
    return st.st_mode & 07777;
}

void writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseErrno(FileOp::Write);
        if (n == 0) raiseError(DISK_FULL);
        done += static_cast<std::size_t>(n);
    }
}

// Makes the replacement durable and puts it in the file's place.
void completeReplacement(Replacement &r) {
    if (::fsync(r.fd.get()) != 0 && errno != EINVAL) raiseErrno(FileOp::Close);
    if (::close(r.fd.release()) != 0 && errno != EINTR) raiseErrno(FileOp::Close);
    if (::rename(r.temp.c_str(), r.target.c_str()) != 0) raiseErrno(FileOp::Close);
    Fd dir(::open(directoryOf(r.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Removes a replacement from the table; an unfinished temporary file is deleted, the old file stays.
void closeReplacement(std::map<std::string, Replacement>::iterator it, bool complete) {
    Replacement r = std::move(it->second);
    openFiles().replacements.erase(it);
    try {
        if (complete) completeReplacement(r);
    } catch (const RuntimeError &) {
        ::unlink(r.temp.c_str());
        throw;
    }
    if (!complete) ::unlink(r.temp.c_str());
}
} // namespace

namespace Files {

ByteSource &openForReading(const std::string &name) {
    OpenFiles &files = openFiles();
    if (files.readers.count(name) != 0 || files.replacements.count(name) != 0) raiseError(FILE_ALREADY_OPEN);
    Fd fd(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) raiseErrno(FileOp::OpenRead);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) raiseErrno(FileOp::OpenRead);
    if (S_ISDIR(st.st_mode)) raiseError(PATH_FILE_ACCESS_ERROR);
    // Only a plain file is read: a device or pipe of that name could supply data without end.
    if (!S_ISREG(st.st_mode)) raiseError(FILE_NOT_FOUND);
    ::fcntl(fd.get(), F_SETFL, 0); // blocking reads from here on
    return files.readers.try_emplace(name, std::move(fd)).first->second;
}

void openForReplacing(const std::string &name, Completion completion) {
    OpenFiles &files = openFiles();
    if (files.readers.count(name) != 0 || files.replacements.count(name) != 0) raiseError(FILE_ALREADY_OPEN);
    std::string target = replacementTarget(name);
    mode_t mode = checkReplaceable(target);
    std::string temp = directoryOf(target) + "/." + baseNameOf(target) + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) raiseErrno(FileOp::OpenReplace);
    if (::fchmod(fd.get(), mode) != 0) {
        ::unlink(temp.c_str());
        raiseErrno(FileOp::OpenReplace);
    }
    files.replacements.try_emplace(name, Replacement{target, temp, std::move(fd), completion});
}

void write(const std::string &name, const std::string &bytes) {
    auto &replacements = openFiles().replacements;
    auto it = replacements.find(name);
    if (it == replacements.end()) raiseError(DEVICE_IO_ERROR);
    try {
        writeAll(it->second.fd.get(), bytes);
    } catch (const RuntimeError &) {
        closeReplacement(it, false);
        throw;
    }
}

bool isOpen(const std::string &name) {
    const OpenFiles &files = openFiles();
    return files.readers.count(name) != 0 || files.replacements.count(name) != 0;
}

void close(const std::string &name) {
    OpenFiles &files = openFiles();
    files.readers.erase(name);
    auto it = files.replacements.find(name);
    if (it != files.replacements.end()) closeReplacement(it, true);
}

void closeAll() {
    OpenFiles &files = openFiles();
    files.readers.clear();
    std::optional<RuntimeError> first;
    while (!files.replacements.empty()) {
        try {
            auto it = files.replacements.begin();
            closeReplacement(it, it->second.completion == Completion::AtAnyClose);
        } catch (const RuntimeError &e) {
            if (!first) first = e;
        }
    }
    if (first) throw *first;
}

void touch(const std::string &name) {
    Fd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0) raiseErrno(FileOp::OpenAppend);
    if (::close(fd.release()) != 0 && errno != EINTR) raiseErrno(FileOp::Close);
}
} // namespace Files
