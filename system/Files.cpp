// The open-file table, the buffered reader, the replace-on-close writers and the file that is only
// made to exist.
#include "system/Files.h"

#include "errors/RuntimeError.h"
#include "system/FileLocation.h"
#include "system/Replacement.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <utility>

using namespace ErrorNumber;

namespace {

// Reads an open descriptor through a buffer from where it stands; no descriptor (-1) reads as empty.
class DescriptorReader : public ByteSource {
public:
    explicit DescriptorReader(int fd) : fd_(fd) {}
    int next() override {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }

private:
    bool refill() {
        if (fd_ < 0) return false;
        Result<std::size_t> n = System::fileSystem().read(fd_, buffer_.data(), buffer_.size());
        if (!n.ok()) raiseFileError(n.error, FileOp::Read, FailingStep::FILE_READ);
        pos_ = 0;
        end_ = n.value;
        return n.value > 0;
    }

    int fd_;
    std::array<char, 4096> buffer_; // filled by each read, so never cleared first
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Reads a file it owns the descriptor of.
class FileReader final : public DescriptorReader {
public:
    explicit FileReader(Fd fd) : DescriptorReader(fd.get()), fd_(std::move(fd)) {}

private:
    Fd fd_;
};

// A file being replaced, and when its replacement is to take its place.
struct OpenReplacement {
    Replacement replacement;
    Files::Completion completion;
};

struct OpenFiles {
    std::map<std::string, FileReader> readers;
    std::map<std::string, OpenReplacement> replacements;
    // The status of each file as the process last read it or put its new content in place.
    std::map<std::string, struct stat> known;
};

// Whether two statuses are of the same file with the same content, as far as its status tells.
bool sameState(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

OpenFiles &openFiles() {
    static OpenFiles files;
    return files;
}

// Where the name leads for the operation, raising the operation's error when it leads nowhere. The
// folder is not listed (a folder of many files would slow every open).
FileLocation locateForOp(const std::string &name, FileOp op) {
    Result<FileLocation> located = locateFile(name);
    if (!located.ok()) raiseFileError(located.error, op, FailingStep::FILE_LOCATE);
    return std::move(located.value);
}

// Opens the located regular file; `notRegular` is the error when something else stands there.
Fd openRegular(const FileLocation &location, int flags, FileOp op, int notRegular) {
    FileSystem &fs = System::fileSystem();
    if (location.existing && S_ISDIR(location.existing->st_mode))
        raiseError(PATH_FILE_ACCESS_ERROR, FailingStep::FILE_NOT_REGULAR);
    if (location.existing && !S_ISREG(location.existing->st_mode))
        raiseError(notRegular, FailingStep::FILE_NOT_REGULAR);
    Result<int> fd =
        fs.openAt(location.folder.get(), location.name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (!fd.ok()) raiseFileError(fd.error, op, FailingStep::FILE_OPEN);
    Fd file(fd.value);
    Result<struct stat> st = fs.statOf(file.get());
    if (!st.ok()) raiseFileError(st.error, op, FailingStep::FILE_STATUS);
    if (!S_ISREG(st.value.st_mode))
        raiseError(S_ISDIR(st.value.st_mode) ? PATH_FILE_ACCESS_ERROR : notRegular,
                   FailingStep::FILE_NOT_REGULAR);
    return file;
}

// Removes a replacement from the table, putting it in place first when `complete`; an unfinished one
// leaves the old file as it was.
void closeReplacement(std::map<std::string, OpenReplacement>::iterator it, bool complete) {
    OpenFiles &files = openFiles();
    const std::string name = it->first;
    Replacement replacement = std::move(it->second.replacement);
    files.replacements.erase(it);
    if (!complete) return;
    files.known.erase(name);
    if (const std::optional<struct stat> now = replacement.complete()) files.known[name] = *now;
}

// What stands at the name now, a link followed by the rule of system/FileLocation.h: one look at the
// status where the name is no link.
Result<struct stat> statusNow(const std::string &name) {
    Result<struct stat> st = System::fileSystem().statAt(AT_FDCWD, name);
    if (!st.ok() || !S_ISLNK(st.value.st_mode)) return st;
    Result<FileLocation> located = locateFile(name);
    if (!located.ok()) return failure<struct stat>(located.error);
    if (!located.value.existing) return failure<struct stat>(ENOENT);
    return {*located.value.existing};
}
} // namespace

namespace Files {

ByteSource &openForReading(const std::string &name) {
    if (isOpen(name)) raiseError(FILE_ALREADY_OPEN, FailingStep::FILE_ALREADY_OPEN);
    // Only a regular file is read: a device or pipe of that name could supply data without end.
    Fd fd = openRegular(locateForOp(name, FileOp::OpenRead), O_RDONLY, FileOp::OpenRead, FILE_NOT_FOUND);
    // A file being written in place by another instance is read before or after, never during; a lock
    // that another process keeps fails the load instead of holding up the start.
    FileSystem &fs = System::fileSystem();
    if (const int error = fs.lock(fd.get(), false, true))
        raiseFileError(error, FileOp::OpenRead, FailingStep::FILE_READ_LOCK);
    OpenFiles &files = openFiles();
    files.known.erase(name);
    // Taken under the lock: what is read is the file of this status.
    if (Result<struct stat> st = fs.statOf(fd.get()); st.ok()) files.known[name] = st.value;
    return files.readers.try_emplace(name, std::move(fd)).first->second;
}

void openForReplacing(const std::string &name, Completion completion) {
    if (isOpen(name)) raiseError(FILE_ALREADY_OPEN, FailingStep::FILE_ALREADY_OPEN);
    openFiles().replacements.try_emplace(
        name, OpenReplacement{Replacement::start(locateForOp(name, FileOp::OpenReplace)), completion});
}

void openForUpdating(const std::string &name, const std::function<std::string(ByteSource &)> &update) {
    openForReplacing(name);
    auto it = openFiles().replacements.find(name);
    try {
        DescriptorReader current(it->second.replacement.oldFile());
        it->second.replacement.write(update(current));
    } catch (...) {
        // Whatever stopped the update (also a lack of memory), the file keeps its old content.
        closeReplacement(it, false);
        throw;
    }
}

void write(const std::string &name, const std::string &bytes) {
    auto &replacements = openFiles().replacements;
    auto it = replacements.find(name);
    if (it == replacements.end()) raiseError(DEVICE_IO_ERROR, FailingStep::SAVE_NOT_STARTED);
    try {
        it->second.replacement.write(bytes);
    } catch (...) {
        // Whatever stopped the write (also a lack of memory), the file keeps its old content.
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

void removeLeftovers(const std::vector<std::string> &names) {
    for (const std::string &name : names)
        if (Result<FileLocation> located = locateFile(name); located.ok())
            ::removeLeftovers(located.value.folder.get(), located.value.name);
}

bool changedSinceKnown(const std::string &name) {
    const OpenFiles &files = openFiles();
    const auto known = files.known.find(name);
    if (known == files.known.end()) return true;
    const Result<struct stat> now = statusNow(name);
    return !now.ok() || !sameState(now.value, known->second);
}

void touch(const std::string &name) {
    Fd fd = openRegular(locateForOp(name, FileOp::OpenAppend), O_WRONLY | O_APPEND | O_CREAT,
                        FileOp::OpenAppend, PATH_FILE_ACCESS_ERROR);
    if (int error = System::fileSystem().close(fd.release()))
        raiseFileError(error, FileOp::Close, FailingStep::FILE_CREATE_CLOSE);
}
} // namespace Files
