// Contender: one program the benchmark runs in the pseudo-terminal (phonesel in its two builds, a peer
// menu program, the do-nothing program or the job floor), how it is started, and how to tell that its
// settled screen is the eight-item menu.
#pragma once

#include "PtySession.h"
#include "ScreenGrid.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

constexpr int ITEM_COUNT = 8;

// phonesel as the benchmark builds it (static), phonesel as the Debian package builds it (shared
// libraries), a peer menu program, the do-nothing program that also echoes each key with one byte, and
// the job floor: a program that does only phonesel's start-up work.
enum class Role { PROGRAM, DEBIAN_BUILD, PEER, FLOOR, JOB_FLOOR };

struct Contender {
    std::string name;
    Role role;
    PtyOptions options; // TERM and ESCDELAY are added for each run
    std::function<bool(const ScreenGrid &)> showsMenu;
};

// The eight 66-column menu lines that phonesel shows for its list file, which the peers show as items.
std::array<std::string, ITEM_COUNT> menuLines();

// phonesel with no arguments in `dir`, where its list file of the eight entries is written.
Contender phoneselContender(const std::string &binary, const std::filesystem::path &dir);
// The same program as the Debian package builds it, in the same folder.
Contender debianBuildContender(const std::string &binary, const std::filesystem::path &dir);
// The job floor in phonesel's folder: it reads the terminfo entry and the list file and writes the first
// frame phonesel wrote for the terminal kind, kept in the folder under the kind's name (frameFile()).
Contender jobFloorContender(const std::string &binary, const std::filesystem::path &dir);
std::filesystem::path frameFile(const std::filesystem::path &dir, const std::string &term);
// The peers: the eight menu lines as a menu in a box as wide as phonesel's; `home` keeps their settings out.
Contender dialogContender(const std::filesystem::path &home);
Contender whiptailContender(const std::filesystem::path &home);
// The static do-nothing program, which answers each key with one byte: the floor for calls, time and
// memory, and the echo program for the latency of a key.
Contender floorContender(const std::string &binary);

// Whether an executable of this name is found in PATH.
bool onPath(const std::string &program);
