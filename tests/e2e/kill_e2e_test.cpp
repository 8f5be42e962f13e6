// Kills at random moments of saves and launches, hundreds of times from a fixed seed: the list file and
// the launch record are always the old or the new content whole, and once the next run has ended
// nothing of the killed run is left in the folder. Also kills of saves that write a list of one memory
// page in place, and saves of several instances at once in one folder, with new files beside the old
// ones and written in place. Each test prints its figures.
#include "FileDriver.h"
#include "Phonesel.h"
#include "SaveVersions.h"
#include "phonelist/PhoneList.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

constexpr unsigned SEED = 20240607;

// Names in the folder other than the two files.
std::vector<std::string> debrisIn(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "tlfdata" && name != "tlfd0000") names.push_back(name);
    }
    return names;
}

ino_t inodeOf(const std::filesystem::path &path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

std::string fileOrNothing(const std::filesystem::path &path) {
    return std::filesystem::exists(path) ? readFileBytes(path) : std::string("<missing>");
}

// Which of the two contents a file holds.
struct Outcomes {
    int old = 0, fresh = 0, other = 0;
    void count(const std::string &actual, const std::string &before, const std::string &after) {
        if (actual == after)
            ++fresh;
        else if (actual == before)
            ++old;
        else
            ++other;
    }
    std::string describe() const {
        return "old " + std::to_string(old) + ", new " + std::to_string(fresh) + ", other " +
               std::to_string(other);
    }
};

// The time within which the kills come: the driver's start and about eight saves, so that some kills
// land before the first save, some during one and some after, on a fast build and a slow one alike.
int killWindow(const std::filesystem::path &folder, const std::vector<std::string> &options) {
    std::vector<std::string> none = options, ten = options;
    none.insert(none.end(), {"save", "0", "0"});
    ten.insert(ten.end(), {"save", "0", "10"});
    const int start = runTime(folder, none);
    const int saves = std::max(0, runTime(folder, ten) - start);
    return start + saves * 8 / 10;
}

// Kills the driver `kills` times at random moments of its saves, in a folder of its own.
void killDuringSaves(bool named, int kills) {
    ScratchDir dir;
    std::mt19937 random(SEED + (named ? 1 : 0));
    const std::vector<std::string> options =
        named ? std::vector<std::string>{"--named"} : std::vector<std::string>{};
    const int window = killWindow(dir.path(), options);
    writeFile(dir / "tlfdata", listVersion(0));
    writeFile(dir / "tlfd0000", recordVersion(0));
    Outcomes list, record;
    int sigkills = 0, debrisBefore = 0, debrisAfter = 0, driverFailures = 0;
    for (int i = 1; i <= kills; ++i) {
        const std::string oldList = readFileBytes(dir / "tlfdata");
        const std::string oldRecord = readFileBytes(dir / "tlfd0000");
        std::vector<std::string> args = {"save", std::to_string(i)};
        if (named) args.insert(args.begin(), "--named");
        const pid_t pid = startDriver(dir.path(), args);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<>(0, window)(random)));
        const bool sigkill = std::uniform_int_distribution<>(0, 1)(random) == 1;
        sigkills += sigkill;
        ::kill(pid, sigkill ? SIGKILL : SIGTERM);
        const int status = waitFor(pid);
        if (!WIFSIGNALED(status)) ++driverFailures;
        const std::string nowList = fileOrNothing(dir / "tlfdata");
        const std::string nowRecord = fileOrNothing(dir / "tlfd0000");
        list.count(nowList, oldList, listVersion(i));
        record.count(nowRecord, oldRecord, recordVersion(i));
        EXPECT_TRUE(nowList == oldList || nowList == listVersion(i)) << "kill " << i << ": " << nowList;
        EXPECT_TRUE(nowRecord == oldRecord || nowRecord == recordVersion(i))
            << "kill " << i << ": " << nowRecord;
        debrisBefore += static_cast<int>(debrisIn(dir.path()).size());
        std::vector<std::string> start = options;
        start.push_back("start");
        EXPECT_EQ(waitFor(startDriver(dir.path(), start)), 0);
        const std::vector<std::string> left = debrisIn(dir.path());
        debrisAfter += static_cast<int>(left.size());
        EXPECT_TRUE(left.empty()) << "kill " << i << " left " << left.front();
    }
    std::printf("[ figures  ] %s replacements, seed %u, kills within %d us: kills tried %d (SIGKILL %d, "
                "SIGTERM %d); list %s; "
                "record %s; debris found after the kill %d, after the next run %d\n",
                named ? "named" : "unnamed", SEED, window, kills, sigkills, kills - sigkills,
                list.describe().c_str(), record.describe().c_str(), debrisBefore, debrisAfter);
    // Where the kills landed is luck, shown in the figures above; only what every kill must leave is
    // asserted.
    EXPECT_EQ(driverFailures, 0) << "every driver run ended by the kill";
}

TEST(Kill, DuringSavesTheFilesAreWholeAndTheNextRunLeavesNoDebris) {
    killDuringSaves(false, 300);
}

TEST(Kill, DuringSavesUnderTemporaryNamesTheNextRunRemovesWhatTheyLeft) {
    killDuringSaves(true, 300);
}

// What a kill can leave of a list written in place, beside the old and the new content whole: the old
// list followed by blanks (the room taken where the disk reserves none), the new list followed by the
// end of a longer old one (a SIGKILL between the write and the cut to the new length), or a mix.
struct InPlaceOutcomes {
    int old = 0, fresh = 0, oldThenBlanks = 0, newThenOldEnd = 0, mixed = 0;
    // Counts `actual`; false for a mix.
    bool count(const std::string &actual, const std::string &before, const std::string &after) {
        if (actual == before) {
            ++old;
        } else if (actual == after) {
            ++fresh;
        } else if (actual.size() == after.size() && actual.starts_with(before) &&
                   actual.find_first_not_of(' ', before.size()) == std::string::npos) {
            ++oldThenBlanks;
        } else if (actual.size() == before.size() && actual.starts_with(after) &&
                   actual.substr(after.size()) == before.substr(after.size())) {
            ++newThenOldEnd;
        } else {
            ++mixed;
            return false;
        }
        return true;
    }
    std::string describe() const {
        return "old " + std::to_string(old) + ", new " + std::to_string(fresh) + ", old then blanks " +
               std::to_string(oldThenBlanks) + ", new then the old one's end " +
               std::to_string(newThenOldEnd) + ", mixed " + std::to_string(mixed);
    }
};

// The entries the program loads from these bytes.
PhoneList loaded(const std::string &bytes) {
    struct Bytes final : ByteSource {
        explicit Bytes(const std::string &b) : bytes(b) {}
        int next() override { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; }
        const std::string &bytes;
        std::size_t at = 0;
    } source(bytes);
    PhoneList list;
    try {
        readPhoneList(list, source);
    } catch (const RuntimeError &) {
        // What was read stays, as at the start.
    }
    return list;
}

bool sameEntries(const PhoneList &a, const PhoneList &b) {
    for (int k = 1; k <= ENTRY_COUNT; ++k) {
        const PhoneEntry &x = a.entry(k), &y = b.entry(k);
        if (x.location != y.location || x.phoneNumber != y.phoneNumber || x.dialMode != y.dialMode ||
            x.prefix800 != y.prefix800)
            return false;
    }
    return true;
}

// Kills the driver with `signal` `kills` times while it saves lists of `bytes` bytes in place, in a
// folder where it may add no file. A signal that can be held waits until the list is whole; SIGKILL
// cannot be held, but up to one memory page the kernel writes the list in one piece, so whatever it
// leaves loads as the old list or the new one; above a page, the figures show what is left.
InPlaceOutcomes killDuringInPlaceSaves(std::size_t bytes, int kills, int signal) {
    ScratchDir dir;
    std::mt19937 random(SEED + 3 + static_cast<unsigned>(bytes));
    writeFile(dir / "tlfdata", sizedListVersion(0, bytes));
    writeFile(dir / "tlfd0000", recordVersion(0));
    const int window = killWindow(dir.path(), {"--in-place"});
    writeFile(dir / "tlfdata", sizedListVersion(0, bytes));
    InPlaceOutcomes list;
    for (int i = 1; i <= kills; ++i) {
        const std::string oldList = readFileBytes(dir / "tlfdata");
        const std::string oldRecord = readFileBytes(dir / "tlfd0000");
        const std::string newList = sizedListVersion(i, bytes);
        const pid_t pid =
            startDriver(dir.path(), {"--in-place", "save", std::to_string(i), "-1", std::to_string(bytes)});
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<>(0, window)(random)));
        ::kill(pid, signal);
        waitFor(pid);
        const std::string nowList = readFileBytes(dir / "tlfdata");
        if (!list.count(nowList, oldList, newList) && bytes > 4096) continue;
        const PhoneList now = loaded(nowList);
        EXPECT_TRUE(sameEntries(now, loaded(oldList)) || sameEntries(now, loaded(newList)))
            << "kill " << i << " left a list of " << nowList.size() << " bytes that loads as neither";
        const std::string nowRecord = readFileBytes(dir / "tlfd0000");
        EXPECT_TRUE(nowRecord == oldRecord || nowRecord == recordVersion(i)) << "kill " << i;
    }
    std::printf("[ figures  ] %s during saves in place of lists of %zu and %zu bytes, seed %u, kills "
                "within %d us: %d kills; list %s\n",
                signal == SIGKILL ? "SIGKILL" : "SIGTERM", bytes, bytes - 100,
                SEED + 3 + static_cast<unsigned>(bytes), window, kills, list.describe().c_str());
    return list;
}

TEST(Kill, SavesInPlaceOfAListOfOnePageLoadAsTheOldOrTheNewListAfterAnyKill) {
    const InPlaceOutcomes page = killDuringInPlaceSaves(4096, 300, SIGKILL);
    EXPECT_EQ(page.mixed, 0);
    // Above a page the write may be cut between pages: the manual promises nothing there.
    killDuringInPlaceSaves(800 * 1000, 100, SIGKILL);
}

TEST(Kill, SignalsThatCanBeHeldWaitUntilAListOfAnySizeIsWrittenInPlace) {
    const InPlaceOutcomes large = killDuringInPlaceSaves(800 * 1000, 300, SIGTERM);
    EXPECT_EQ(large.mixed + large.newThenOldEnd + large.oldThenBlanks, 0);
}

// The real program, killed while its setup saves the list and while it launches.
TEST(Kill, TheProgramKilledDuringItsSaveAndItsLaunchLeavesWholeFiles) {
    constexpr int RUNS = 20;
    ScratchDir dir;
    std::mt19937 random(SEED + 2);
    std::filesystem::create_directory(dir / "bin");
    writeFile(dir / "bin/prodigy", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(dir / "bin/prodigy", std::filesystem::perms::owner_all);
    writeFile(dir / "tlfdata", listLine("OLD", "0") + emptyLines(7));
    Outcomes list, record;
    int debrisAfter = 0;
    for (int i = 1; i <= RUNS; ++i) {
        const std::string number = std::to_string(1000 + i);
        const std::string oldList = readFileBytes(dir / "tlfdata");
        const std::string oldRecord = fileOrNothing(dir / "tlfd0000");
        {
            Phonesel p;
            p.options().workDir = dir.path();
            p.options().setEnv("PATH", (dir / "bin").string() + ":/usr/bin:/bin").unsetEnv("COMSPEC");
            PtySession &s = p.start();
            s.sendFunctionKey(1);
            ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
            for (const std::string &answer : {std::string("run"), number, std::string("t")})
                p.answer(answer);
            s.sendText("\r"); // the last answer: the save
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<>(0, 6000)(random)));
            ::kill(s.pid(), i % 2 ? SIGKILL : SIGTERM);
            s.waitForExit();
        }
        const std::string nowList = readFileBytes(dir / "tlfdata");
        const std::string newList = listLine("RUN", number) + emptyLines(7);
        list.count(nowList, oldList, newList);
        EXPECT_TRUE(nowList == oldList || nowList == newList) << "run " << i << ": " << nowList;
        {
            Phonesel p; // the next run, which ends with Esc: what the killed one left goes at its end
            p.options().workDir = dir.path();
            p.start().sendKey(VTERM_KEY_ESCAPE);
            EXPECT_TRUE(p.session().waitForExit().exitedWith(0));
            const std::vector<std::string> left = debrisIn(dir.path());
            EXPECT_EQ(left, std::vector<std::string>{"bin"}) << "run " << i;
            debrisAfter += static_cast<int>(left.size()) - 1;
        }
        {
            Phonesel p; // the run after, which launches
            p.options().workDir = dir.path();
            p.options().setEnv("PATH", (dir / "bin").string() + ":/usr/bin:/bin").unsetEnv("COMSPEC");
            PtySession &s = p.start();
            s.sendKey(VTERM_KEY_ENTER);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<>(0, 3000)(random)));
            ::kill(s.pid(), i % 2 ? SIGTERM : SIGKILL);
            s.waitForExit();
        }
        const std::string loaded = readFileBytes(dir / "tlfdata");
        const std::string firstNumber =
            loaded.substr(loaded.find("\",\"") + 3, loaded.find("\",\"T") - loaded.find("\",\"") - 3);
        const std::string launched = "0T" + firstNumber;
        const std::string nowRecord = fileOrNothing(dir / "tlfd0000");
        const std::string newRecord =
            launched + std::string(39 - launched.size(), ' ') + "1" + std::string(30, ' ') + "\r\n";
        record.count(nowRecord, oldRecord, newRecord);
        EXPECT_TRUE(nowRecord == oldRecord || nowRecord == newRecord) << "run " << i << ": " << nowRecord;
    }
    std::printf("[ figures  ] the program, seed %u: kills tried %d (%d in saves, %d in launches); list %s; "
                "record %s; debris after the next run's end %d\n",
                SEED + 2, 2 * RUNS, RUNS, RUNS, list.describe().c_str(), record.describe().c_str(),
                debrisAfter);
}

// Two writers save their versions over and over while a third process loads the list: every load and
// the end state is one version whole.
void concurrentSaves(const std::filesystem::path &folder, uid_t user, const char *where) {
    const pid_t a = startDriver(folder, {"save", "1", "300"}, user);
    const pid_t b = startDriver(folder, {"save", "2", "300"}, user);
    const std::filesystem::path output = folder.parent_path() / (folder.filename().string() + ".out");
    const pid_t reader = startDriver(folder, {"read", "600", "1", "2"}, user, output);
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    EXPECT_EQ(waitFor(reader), 0);
    const std::string loads = readFileBytes(output);
    std::filesystem::remove(output);
    std::printf("[ figures  ] two instances saving 300 times each %s: %s", where, loads.c_str());
    EXPECT_EQ(loads, "loads 600 other 0\n");
    const std::string list = readFileBytes(folder / "tlfdata");
    EXPECT_TRUE(list == listVersion(1) || list == listVersion(2)) << list;
    const std::string record = readFileBytes(folder / "tlfd0000");
    EXPECT_TRUE(record == recordVersion(1) || record == recordVersion(2)) << record;
    EXPECT_EQ(debrisIn(folder), std::vector<std::string>{});
}

TEST(Concurrent, TwoInstancesSavingAtOnceLeaveOneWholeVersion) {
    ScratchDir dir;
    writeFile(dir / "tlfdata", listVersion(1));
    writeFile(dir / "tlfd0000", recordVersion(1));
    concurrentSaves(dir.path(), 0, "with new files beside the old");
}

TEST(Concurrent, TwoInstancesWritingInPlaceAtOnceLeaveOneWholeVersion) {
    REQUIRE_ROOT("give the files to another user and save as that user");
    constexpr uid_t NOBODY = 65534;
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder");
    writeFile(dir / "folder/tlfdata", listVersion(1));
    writeFile(dir / "folder/tlfd0000", recordVersion(1));
    for (const char *name : {"folder/tlfdata", "folder/tlfd0000"})
        ASSERT_EQ(::chown((dir / name).c_str(), NOBODY, NOBODY), 0);
    ::chmod(dir.path().c_str(), 0777);       // the reader's output goes beside the folder
    ::chmod((dir / "folder").c_str(), 0755); // root's: the user may not add files
    const ino_t inode = inodeOf(dir / "folder/tlfdata");
    concurrentSaves(dir / "folder", NOBODY, "in place");
    EXPECT_EQ(inodeOf(dir / "folder/tlfdata"), inode) << "written in place";
}
} // namespace
} // namespace e2e
