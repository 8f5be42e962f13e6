// Immutable files for the read-only tests: permission bits do not stop root, the immutable attribute does.
#include "Phonesel.h"

#include <cstdlib>

namespace e2e {

namespace {
int chattr(const std::string &flag, const std::filesystem::path &file) {
    std::string command = "chattr " + flag + " '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str());
}
} // namespace

bool canMakeImmutable(const std::filesystem::path &file) {
    if (chattr("+i", file) != 0) return false;
    chattr("-i", file);
    return true;
}

void setImmutable(const std::filesystem::path &file, bool on) {
    chattr(on ? "+i" : "-i", file);
}
} // namespace e2e
