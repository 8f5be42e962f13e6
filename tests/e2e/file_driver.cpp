// A small program that works the file layer directly, for the tests that kill it at random moments or
// run several at once in one folder:
//   file_driver save V [COUNT [BYTES]]
//                                saves list version V and launch record V, COUNT times (else, or with
//                                a negative COUNT, forever); with BYTES, the lists of that size
//   file_driver load             what a start does with the files: the load, then the recovery's append
//   file_driver sweep            what the end of a run does with them: the removal of leftovers
//   file_driver start            a run that edits nothing: the load, the append and the removal
//   file_driver read COUNT A B   loads the list COUNT times; prints how many loads were not version A or B
// With --named first, the file system offers no unnamed files, so replacements use temporary names;
// with --in-place, no new file can be made in the folder, so replacements write over the old files.
#include "SaveVersions.h"
#include "errors/RuntimeError.h"
#include "system/FileSystem.h"
#include "system/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>

namespace {

// The operating system's file system without unnamed files, or where no new file may be made.
class RestrictedFiles final : public FileSystem {
public:
    RestrictedFiles(FileSystem &os, bool inPlace) : os_(os), inPlace_(inPlace) {}
    Result<int> openAt(int folder, const std::string &name, int flags, mode_t mode) override {
        if (inPlace_ && (flags & O_CREAT) != 0) return failure<int>(EACCES);
        return os_.openAt(folder, name, flags, mode);
    }
    Result<int> openUnnamed(int, mode_t) override { return failure<int>(inPlace_ ? EACCES : EOPNOTSUPP); }
    int linkUnnamed(int fd, int folder, const std::string &name) override {
        return os_.linkUnnamed(fd, folder, name);
    }
    Result<std::size_t> read(int fd, char *buffer, std::size_t size) override {
        return os_.read(fd, buffer, size);
    }
    int writeAt(int fd, off_t offset, std::string_view bytes) override {
        return os_.writeAt(fd, offset, bytes);
    }
    int sync(int fd) override { return os_.sync(fd); }
    int close(int fd) override { return os_.close(fd); }
    Result<struct stat> statOf(int fd) override { return os_.statOf(fd); }
    Result<struct stat> statAt(int folder, const std::string &name) override {
        return os_.statAt(folder, name);
    }
    Result<std::string> readLinkAt(int folder, const std::string &name) override {
        return os_.readLinkAt(folder, name);
    }
    int renameAt(int folder, const std::string &from, const std::string &to) override {
        return os_.renameAt(folder, from, to);
    }
    int unlinkAt(int folder, const std::string &name) override { return os_.unlinkAt(folder, name); }
    int changeMode(int fd, mode_t mode) override { return os_.changeMode(fd, mode); }
    int changeOwner(int fd, uid_t owner, gid_t group) override { return os_.changeOwner(fd, owner, group); }
    int reserve(int fd, off_t length) override { return os_.reserve(fd, length); }
    int truncate(int fd, off_t length) override { return os_.truncate(fd, length); }
    int lock(int fd, bool exclusive, bool patient) override { return os_.lock(fd, exclusive, patient); }
    Result<std::vector<std::string>> listFolder(int folder) override { return os_.listFolder(folder); }
    uid_t user() override { return os_.user(); }
    std::uint64_t unpredictableNumber() override { return os_.unpredictableNumber(); }

private:
    FileSystem &os_;
    bool inPlace_;
};

// Saves as the program does: the list line by line, completed at the closing of all files; the
// record in one write, completed at its own close.
void save(int version, std::size_t bytes) {
    const std::string list = bytes == 0 ? listVersion(version) : sizedListVersion(version, bytes);
    Files::openForReplacing("tlfdata");
    for (std::size_t line = 0; line < list.size(); line = list.find('\n', line) + 1)
        Files::write("tlfdata", list.substr(line, list.find('\n', line) + 1 - line));
    Files::closeAll();
    Files::openForReplacing("tlfd0000", Files::Completion::AtOwnClose);
    Files::write("tlfd0000", recordVersion(version));
    Files::close("tlfd0000");
}

std::string load() {
    ByteSource &source = Files::openForReading("tlfdata");
    std::string bytes;
    for (int c = source.next(); c >= 0; c = source.next())
        bytes += static_cast<char>(c);
    Files::closeAll();
    return bytes;
}

int run(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "save" && argc >= 3) {
        const int version = std::atoi(argv[2]);
        const long count = argc > 3 ? std::atol(argv[3]) : -1;
        const std::size_t bytes = argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : 0;
        for (long i = 0; count < 0 || i < count; ++i)
            save(version, bytes);
        return 0;
    }
    if (command == "load" || command == "start") {
        try {
            load();
        } catch (const RuntimeError &) {
            // As at the program's start: a failed load goes on to the recovery.
        }
        Files::closeAll();
        Files::touch("tlfdata");
    }
    if (command == "sweep" || command == "start") Files::removeLeftovers({"tlfdata", "tlfd0000"});
    if (command == "load" || command == "sweep" || command == "start") return 0;
    if (command == "read" && argc == 5) {
        const long count = std::atol(argv[2]);
        const std::string a = listVersion(std::atoi(argv[3])), b = listVersion(std::atoi(argv[4]));
        long other = 0;
        for (long i = 0; i < count; ++i) {
            const std::string bytes = load();
            if (bytes != a && bytes != b) ++other;
        }
        std::printf("loads %ld other %ld\n", count, other);
        return 0;
    }
    std::fprintf(stderr, "usage: file_driver [--named | --in-place] save V [COUNT [BYTES]] | load | sweep | "
                         "start | read COUNT A B\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    static RestrictedFiles withoutUnnamed(System::fileSystem(), false);
    static RestrictedFiles withoutNewFiles(System::fileSystem(), true);
    std::optional<System::UsingFileSystem> restricted;
    if (argc > 1 && (std::strcmp(argv[1], "--named") == 0 || std::strcmp(argv[1], "--in-place") == 0)) {
        restricted.emplace(std::strcmp(argv[1], "--named") == 0 ? withoutUnnamed : withoutNewFiles);
        --argc;
        ++argv;
    }
    try {
        return run(argc, argv);
    } catch (const RuntimeError &e) {
        std::fprintf(stderr, "error %d\n", e.number);
        return 1;
    }
}
