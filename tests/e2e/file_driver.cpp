// A small program that works the file layer directly, for the tests that kill it at random moments or
// run several at once in one folder:
//   file_driver save V [COUNT]   saves list version V and launch record V, COUNT times (else forever)
//   file_driver start            what a start does with the files: the load, then the recovery's append
//   file_driver read COUNT A B   loads the list COUNT times; prints how many loads were not version A or B
// With --named first, the file system offers no unnamed files, so replacements use temporary names.
#include "SaveVersions.h"
#include "errors/RuntimeError.h"
#include "system/FileSystem.h"
#include "system/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The operating system's file system without unnamed files.
class WithoutUnnamedFiles final : public FileSystem {
public:
    explicit WithoutUnnamedFiles(FileSystem &os) : os_(os) {}
    Result<int> openAt(int folder, const std::string &name, int flags, mode_t mode) override {
        return os_.openAt(folder, name, flags, mode);
    }
    Result<int> openUnnamed(int, mode_t) override { return failure<int>(EOPNOTSUPP); }
    int linkUnnamed(int fd, int folder, const std::string &name) override {
        return os_.linkUnnamed(fd, folder, name);
    }
    Result<std::size_t> read(int fd, char *buffer, std::size_t size) override {
        return os_.read(fd, buffer, size);
    }
    int writeAll(int fd, std::string_view bytes) override { return os_.writeAll(fd, bytes); }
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
    int lock(int fd, bool exclusive) override { return os_.lock(fd, exclusive); }
    Result<std::vector<std::string>> listFolder(int folder) override { return os_.listFolder(folder); }
    uid_t user() override { return os_.user(); }
    pid_t processId() override { return os_.processId(); }
    bool processRunning(pid_t pid) override { return os_.processRunning(pid); }

private:
    FileSystem &os_;
};

// Saves as the program does: the list line by line, completed at the closing of all files; the
// record in one write, completed at its own close.
void save(int version) {
    const std::string list = listVersion(version);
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
        for (long i = 0; count < 0 || i < count; ++i)
            save(version);
        return 0;
    }
    if (command == "start") {
        try {
            load();
        } catch (const RuntimeError &) {
            // As at the program's start: a failed load goes on to the recovery.
        }
        Files::closeAll();
        Files::touch("tlfdata");
        return 0;
    }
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
    std::fprintf(stderr, "usage: file_driver [--named] save V [COUNT] | start | read COUNT A B\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    static WithoutUnnamedFiles withoutUnnamed(System::fileSystem());
    if (argc > 1 && std::strcmp(argv[1], "--named") == 0) {
        System::useFileSystem(&withoutUnnamed);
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
