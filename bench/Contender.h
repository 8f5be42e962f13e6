// Contender: one program the benchmark runs in the pseudo-terminal (phonesel, a peer menu program or the
// do-nothing program), how it is started, and how to tell that its settled screen is the eight-item menu.
#pragma once

#include "PtySession.h"
#include "ScreenGrid.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

constexpr int ITEM_COUNT = 8;

enum class Role { PROGRAM, PEER, FLOOR };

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
// The peers: the eight menu lines as a menu in a box as wide as phonesel's; `home` keeps their settings out.
Contender dialogContender(const std::filesystem::path &home);
Contender whiptailContender(const std::filesystem::path &home);
// The static do-nothing program, the floor.
Contender floorContender(const std::string &binary);

// Whether an executable of this name is found in PATH.
bool onPath(const std::string &program);
