// What every kind of test shares: a scratch folder (entered or not), whole-file reads and writes, bytes
// read from memory, the error number a step raises, and a shell command.
#pragma once

#include "errors/RuntimeError.h"
#include "system/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

// A fresh empty folder under $TMPDIR (or /tmp), removed with its contents on destruction.
class ScratchDir {
public:
    ScratchDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/phonesel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A scratch folder that is the current folder while it lives.
class TempDir {
public:
    TempDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    std::filesystem::path previous_;
};

// The whole file as bytes; throws std::runtime_error when it cannot be read.
inline std::string readFileBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes the bytes, replacing the file; throws std::runtime_error on failure.
inline void writeFile(const std::filesystem::path &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The file's bytes, or "" when there is no such file (for tests that check a file was not made).
inline std::string readFile(const std::filesystem::path &path) {
    return std::filesystem::exists(path) ? readFileBytes(path) : std::string();
}

// The bytes of a file held in memory, for a reader that takes a ByteSource.
class BytesSource : public ByteSource {
public:
    explicit BytesSource(std::string data) : data_(std::move(data)) {}
    int next() override { return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_++]) : -1; }
    // Bytes taken so far.
    std::size_t position() const { return pos_; }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

// The number of the RuntimeError that `step` raises, 0 when it raises none.
inline int errorOf(const std::function<void()> &step) {
    try {
        step();
    } catch (const RuntimeError &e) {
        return e.number;
    }
    return 0;
}

// A copy of `program` that every user may run, in a scratch folder of its own (mode 0755) that lives
// as long as the test program. A test that runs something as another user runs the copy: the build
// may lie in a folder that user cannot enter, such as a private home.
inline std::string runnableByAnyone(const std::filesystem::path &program) {
    static const ScratchDir folder;
    const std::filesystem::path copy = folder / program.filename();
    if (!std::filesystem::exists(copy)) {
        using std::filesystem::perms;
        const perms everyoneRuns = perms::owner_all | perms::group_read | perms::group_exec |
                                   perms::others_read | perms::others_exec;
        std::filesystem::permissions(folder.path(), everyoneRuns);
        std::filesystem::copy_file(program, copy);
        std::filesystem::permissions(copy, everyoneRuns);
    }
    return copy.string();
}

// Closes every file a test left open, at its end: a replacement that cannot be completed then is no
// concern of the test, which checked what it meant to check before.
inline void closeFilesLeftOpen() {
    try {
        Files::closeAll();
    } catch (const RuntimeError &) {
    }
}

// Runs a shell command; true when it succeeded.
inline bool shell(const std::string &command) {
    return std::system(command.c_str()) == 0;
}

// Skips the calling test, saying why, unless it runs as root: the caller needs what only root may
// do (mount a small disk, make a file immutable, act as another user).
#define REQUIRE_ROOT(why)                                                                                    \
    do {                                                                                                     \
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to " << (why);                                     \
    } while (false)
