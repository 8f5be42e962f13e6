// Shared pieces of the end-to-end tests: starting the real program in a fresh folder inside a
// pseudo-terminal, the colours the terminal shows for the program's colours, list-file fixtures and
// the expected menu texts.
#pragma once

#include "PtySession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// The terminal's palette index for a PC text colour on a 16-colour terminal (backgrounds show their
// low three bits).
inline int terminalForeground(int pc) {
    static constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ANSI[pc & 7] + (pc & 8);
}
inline int terminalBackground(int pc) {
    return terminalForeground(pc & 7);
}

inline const std::string TOP_LEFT = "\u2554", TOP_RIGHT = "\u2557", BOTTOM_LEFT = "\u255a",
                         BOTTOM_RIGHT = "\u255d", HORIZONTAL = "\u2550", VERTICAL = "\u2551";

inline std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// One line of the list file.
inline std::string listLine(const std::string &location, const std::string &number,
                            const std::string &mode = "T", const std::string &prefix = "") {
    return "\"" + location + "\",\"" + number + "\",\"" + mode + "\",\"" + prefix + "\"\r\n";
}

inline std::string emptyLines(int n) {
    return repeat(listLine("", "", "", ""), n);
}

// A program run in its own scratch folder.
class Phonesel {
public:
    explicit Phonesel(PtyOptions options = {}) : options_(std::move(options)) {
        options_.program = PHONESEL_BINARY;
        options_.workDir = dir_.path();
    }

    ScratchDir &dir() { return dir_; }
    PtyOptions &options() { return options_; }
    std::filesystem::path file(const std::string &name) const { return dir_.path() / name; }
    void writeFile(const std::string &name, const std::string &bytes) { ::writeFile(file(name), bytes); }
    std::string readFile(const std::string &name) const { return readFileBytes(file(name)); }

    // Starts the program and waits until the menu is drawn.
    PtySession &start() {
        session_ = std::make_unique<PtySession>(options_);
        waitForMenu();
        return *session_;
    }
    // Starts the program without waiting for anything.
    PtySession &launch() {
        session_ = std::make_unique<PtySession>(options_);
        return *session_;
    }
    PtySession &session() { return *session_; }
    // Waits until the menu is on the screen, its items drawn and the program resting.
    void waitForMenu() {
        ASSERT_TRUE(session_->waitFor([](const PtySession &s) {
            return s.rowText(25).find("Access Number Selector v1.0") != std::string::npos &&
                   !s.rowTextTrimmed(16).empty();
        })) << session_->screenDump();
        session_->waitForQuiet(100);
    }
    // Whether the item on the given row (7 to 14) is drawn highlighted at the item column.
    bool highlighted(int itemRow, int column) const {
        return session_->cellBg(itemRow, column) == terminalBackground(15) &&
               session_->cellFg(itemRow, column) == terminalForeground(0);
    }
    // Presses a key and waits until the program has drawn its answer. Every key these tests press
    // changes the screen (a bell counts), so a key that is not answered fails the test.
    void press(VTermKey key) {
        const PtySession::Mark before = session_->mark();
        session_->sendKey(key);
        expectRedrawAfter(before);
    }
    void type(const std::string &text) {
        const PtySession::Mark before = session_->mark();
        session_->sendText(text);
        expectRedrawAfter(before);
    }
    void expectRedrawAfter(PtySession::Mark before) {
        EXPECT_TRUE(session_->waitForRedrawAfter(before)) << "no answer on the screen\n"
                                                          << session_->screenDump();
    }
    void answer(const std::string &text) { type(text + "\r"); }

private:
    ScratchDir dir_;
    PtyOptions options_;
    std::unique_ptr<PtySession> session_;
};

// Compares the screen's text with the expected block in tests/e2e/screens/<name>.txt: 25 rows, each
// the row's text without trailing blanks; the failure shows both screens and the rows that differ.
::testing::AssertionResult screenMatches(const PtySession &session, const std::string &name);

// Whether chattr can make files immutable here (needs root and a file system that supports it).
bool canMakeImmutable(const std::filesystem::path &file);
void setImmutable(const std::filesystem::path &file, bool on);
} // namespace e2e
