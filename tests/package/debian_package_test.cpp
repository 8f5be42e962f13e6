// The Debian package as a user gets it: built by the set-up test (cpack -G DEB from the source tree,
// Release) and unpacked with dpkg -x into a scratch root. Its fields, its files, and the unpacked
// program run once in a pseudo-terminal.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path PACKAGE = PACKAGE_DIR "/phonesel.deb";
const std::filesystem::path ROOT = PACKAGE_DIR "/root";
const std::filesystem::path SOURCE = SOURCE_DIR;

// Standard output of a shell command.
std::string outputOf(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string field(const std::string &name) {
    std::string value = outputOf("dpkg-deb -f '" + PACKAGE.string() + "' " + name);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(DebianPackage, FieldsNameTheReleaseAndTheLibrariesTheProgramNeeds) {
    EXPECT_EQ(field("Package"), "phonesel");
    EXPECT_EQ(field("Version"), PHONESEL_VERSION);
    EXPECT_EQ(field("Section"), "comm");
    EXPECT_EQ(field("Architecture") + "\n", outputOf("dpkg --print-architecture"));
    // Found by dpkg-shlibdeps from the binary: the C library and the terminfo library at least.
    const std::string depends = field("Depends");
    for (const char *library : {"libc6 (>=", "libtinfo"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
    EXPECT_NE(field("Description").find("prodigy"), std::string::npos);
}

TEST(DebianPackage, HoldsTheProgramTheManualPageAndTheDocuments) {
    EXPECT_EQ(std::filesystem::status(ROOT / "usr/bin/phonesel").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    const std::filesystem::path doc = ROOT / "usr/share/doc/phonesel";
    EXPECT_EQ(readFileBytes(doc / "copyright"), readFileBytes(SOURCE / "LICENSE"));
    EXPECT_FALSE(std::filesystem::exists(doc / "LICENSE"))
        << "the licence belongs in the copyright file only";
    EXPECT_EQ(readFileBytes(doc / "README.md"), readFileBytes(SOURCE / "README.md"));
    EXPECT_EQ(readFileBytes(doc / "examples/prodigy"), readFileBytes(SOURCE / "examples/prodigy"));
    EXPECT_EQ(readFileBytes(doc / "examples/tlfdata"), readFileBytes(SOURCE / "examples/tlfdata"));
    const std::filesystem::path page = ROOT / "usr/share/man/man1/phonesel.1.gz";
    EXPECT_EQ(outputOf("gzip -dc '" + page.string() + "'"), readFileBytes(SOURCE / "doc/phonesel.1"));
}

TEST(DebianPackage, UnpackedProgramShowsTheMenuAndEndsOnEsc) {
    e2e::Phonesel run;
    run.options().program = (ROOT / "usr/bin/phonesel").string();
    run.writeFile("tlfdata", readFileBytes(SOURCE / "examples/tlfdata"));
    PtySession &session = run.start();
    EXPECT_TRUE(session.screenContains("SPRINGFIELD:")) << session.screenDump();
    session.sendKey(VTERM_KEY_ESCAPE);
    EXPECT_TRUE(session.waitForExit().exitedWith(0)) << session.screenDump();
    EXPECT_EQ(run.readFile("tlfdata"), readFileBytes(SOURCE / "examples/tlfdata"));
}
} // namespace
