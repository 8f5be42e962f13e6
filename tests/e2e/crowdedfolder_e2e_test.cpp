// The list in a folder of 100,000 other files: a start and a save take no longer there than in an
// empty folder (neither lists the folder), and the removal of leftovers at the end of a run, which
// does, still finds the one leftover among them and leaves the rest. The figures are printed; speed
// is not asserted.
#include "FileDriver.h"
#include "SaveVersions.h"
#include "TestKit.h"

#include <fcntl.h>
#include <unistd.h>

namespace e2e {
namespace {

constexpr int OTHER_FILES = 100000;
constexpr int RUNS = 21;

struct Figures {
    int start, save, sweep; // microseconds, the middle of RUNS runs
};

Figures measure(const std::filesystem::path &folder) {
    return {runTime(folder, {"load"}, RUNS), runTime(folder, {"save", "1", "1"}, RUNS),
            runTime(folder, {"sweep"}, RUNS)};
}

std::string percent(int crowded, int empty) {
    return std::to_string((crowded - empty) * 100 / std::max(empty, 1)) + "%";
}

TEST(CrowdedFolder, StartAndSaveDoNotGrowWithTheFolderAndTheEndStillRemovesLeftovers) {
    ScratchDir empty, crowded;
    for (const ScratchDir *dir : {&empty, &crowded}) {
        writeFileBytes(*dir / "tlfdata", listVersion(0));
        writeFileBytes(*dir / "tlfd0000", recordVersion(0));
    }
    for (int i = 0; i < OTHER_FILES; ++i) {
        const std::string name = (crowded / ("other-" + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const Figures inEmpty = measure(empty.path()), inCrowded = measure(crowded.path());
    std::printf("[ figures  ] middle of %d runs, empty folder / folder of %d other files: start %d / %d us "
                "(%s), save %d / %d us (%s), removal of leftovers at the end %d / %d us\n",
                RUNS, OTHER_FILES, inEmpty.start, inCrowded.start,
                percent(inCrowded.start, inEmpty.start).c_str(), inEmpty.save, inCrowded.save,
                percent(inCrowded.save, inEmpty.save).c_str(), inEmpty.sweep, inCrowded.sweep);

    const std::filesystem::path leftover = crowded / ".tlfdata.phonesel-0123456789abcdef";
    writeFileBytes(leftover, "left by a killed run");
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
