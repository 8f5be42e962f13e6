// The list in a folder of 100,000 other files: a start and a save take no longer there than in an
// empty folder (neither lists the folder), and the removal of leftovers at the end of a run, which
// does, still finds the one leftover among them and leaves the rest. The figures are printed; speed
// is not asserted.
#include "FileDriver.h"
#include "SaveVersions.h"
#include "TestKit.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace e2e {
namespace {

constexpr int OTHER_FILES = 100000;
constexpr int RUNS = 31;

// How long one driver run with these arguments takes, in microseconds.
int oneRun(const std::filesystem::path &folder, const std::vector<std::string> &args) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitFor(startDriver(folder, args)), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

// The middle of RUNS runs in each folder, taken in turns, so that a busy moment of the machine weighs
// on both alike.
std::pair<int, int> interleaved(const std::filesystem::path &a, const std::filesystem::path &b,
                                const std::vector<std::string> &args) {
    std::vector<int> inA, inB;
    for (int i = 0; i < RUNS; ++i) {
        inA.push_back(oneRun(a, args));
        inB.push_back(oneRun(b, args));
    }
    std::sort(inA.begin(), inA.end());
    std::sort(inB.begin(), inB.end());
    return {inA[RUNS / 2], inB[RUNS / 2]};
}

std::string percent(int crowded, int empty) {
    return std::to_string((crowded - empty) * 100 / std::max(empty, 1)) + "%";
}

TEST(CrowdedFolder, StartAndSaveDoNotGrowWithTheFolderAndTheEndStillRemovesLeftovers) {
    ScratchDir empty, crowded;
    for (const ScratchDir *dir : {&empty, &crowded}) {
        writeFile(*dir / "tlfdata", listVersion(0));
        writeFile(*dir / "tlfd0000", recordVersion(0));
    }
    for (int i = 0; i < OTHER_FILES; ++i) {
        const std::string name = (crowded / ("other-" + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const auto [startEmpty, startCrowded] = interleaved(empty.path(), crowded.path(), {"load"});
    const auto [saveEmpty, saveCrowded] = interleaved(empty.path(), crowded.path(), {"save", "1", "1"});
    const auto [sweepEmpty, sweepCrowded] = interleaved(empty.path(), crowded.path(), {"sweep"});
    std::printf(
        "[ figures  ] middle of %d runs in turns, empty folder / folder of %d other files: start %d / %d "
        "us (%s), save %d / %d us (%s), removal of leftovers at the end %d / %d us\n",
        RUNS, OTHER_FILES, startEmpty, startCrowded, percent(startCrowded, startEmpty).c_str(), saveEmpty,
        saveCrowded, percent(saveCrowded, saveEmpty).c_str(), sweepEmpty, sweepCrowded);

    const std::filesystem::path leftover = crowded / ".tlfdata.phonesel-0123456789abcdef";
    writeFile(leftover, "left by a killed run");
    ASSERT_EQ(waitFor(startDriver(crowded.path(), {"load"})), 0);
    EXPECT_TRUE(std::filesystem::exists(leftover)) << "a start does not look for leftovers";
    ASSERT_EQ(waitFor(startDriver(crowded.path(), {"sweep"})), 0);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(crowded / "other-99999"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(crowded.path()),
                            std::filesystem::directory_iterator()),
              OTHER_FILES + 2);
}
} // namespace
} // namespace e2e
