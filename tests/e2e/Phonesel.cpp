// Expected screen blocks, and immutable files for the read-only tests (permission bits do not stop
// root, the immutable attribute does).
#include "Phonesel.h"

#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {
// Returns what std::system gives, which is 0 only when chattr ran and succeeded. The quotes keep a
// path with spaces in one argument.
int chattr(const std::string &flag, const std::filesystem::path &file) {
    std::string command = "chattr " + flag + " '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str());
}
} // namespace

::testing::AssertionResult screenMatches(const PtySession &session, const std::string &name) {
    const std::filesystem::path file = std::filesystem::path(E2E_SCREENS_DIR) / (name + ".txt");
    std::istringstream expected(readFileBytes(file));
    std::string shown, wanted, differences;
    for (int row = 1; row <= session.rows(); ++row) {
        // A new string for each row: once the expected text has run out it stays empty, so the
        // remaining rows must be blank on the screen.
        std::string line;
        std::getline(expected, line);
        const std::string actual = session.rowTextTrimmed(row);
        shown += actual + "\n";
        wanted += line + "\n";
        if (actual != line) differences += "  row " + std::to_string(row) + ": \"" + actual + "\"\n";
    }
    // A differing row always adds its number here, even when it is blank, so no text means that
    // every row matched.
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen differs from " << name << ".txt in\n"
                                         << differences << "expected:\n"
                                         << wanted << "shown:\n"
                                         << shown;
}

// Finds out by setting the attribute and clearing it again, so the file must exist already and is
// left changeable.
bool canMakeImmutable(const std::filesystem::path &file) {
    if (chattr("+i", file) != 0) return false;
    chattr("-i", file);
    return true;
}

// The result is dropped, so ask canMakeImmutable first. Switch the attribute off before the folder
// is cleaned up, as not even root can delete an immutable file.
void setImmutable(const std::filesystem::path &file, bool on) {
    chattr(on ? "+i" : "-i", file);
}
} // namespace e2e
