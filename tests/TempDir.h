// A fresh empty working directory for a test, entered on creation and removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// Moves the whole process into the new directory, so relative names given to writeFile, readFile
// and shell resolve there while the object lives; nested objects must end in reverse order.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "phonesel-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        // With an error_code, filesystem failures are not thrown out of the destructor.
        std::error_code ignored;
        // Steps out first, so the process isn't left in a deleted directory.
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void writeFile(const std::string &name, const std::string &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string &name) {
    // A file that can't be opened gives "", just like an empty one.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command; true when it succeeded.
inline bool shell(const std::string &command) {
    return std::system(command.c_str()) == 0;
}
