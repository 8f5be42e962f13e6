// Contender: the programs under test and their eight-entry menus. Every menu shows the same eight
// 66-column lines; the peers draw them in a box of phonesel's width (74 columns), 15 rows high because
// they also need a text line and a button row.
#include "Contender.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

// Both pointers refer to string literals, so an entry never owns or frees its text.
struct Entry {
    const char *location;
    const char *number;
};

// The one table behind both the list file and the expected menu lines, so the two agree by
// construction. Fill all ITEM_COUNT slots: a slot left out would hold null pointers, from which no
// string may be built.
constexpr std::array<Entry, ITEM_COUNT> ENTRIES = {{
    {"BOSTON MA", "617-555-0142"},
    {"ALBANY NY", "518-555-0173"},
    {"CAMDEN NJ", "856-555-0118"},
    {"DOVER DE", "302-555-0190"},
    {"ERIE PA", "814-555-0126"},
    {"FARGO ND", "701-555-0155"},
    {"GARY IN", "219-555-0137"},
    {"HELENA MT", "406-555-0161"},
}};
constexpr const char *DIAL_MODE = "T";
constexpr const char *PREFIX = "1800"; // a four-character prefix makes each line 66 columns
constexpr const char *MENU_TEXT = "Access numbers";
constexpr const char *BOX_HEIGHT = "15";
constexpr const char *BOX_WIDTH = "74";
constexpr const char *CREDIT = "Access Number Selector v1.0";

// The list file: one line `"LOCATION","NUMBER","T","PREFIX"` with CR LF per entry.
std::string listFile() {
    std::string out;
    // Fields are quoted but not escaped, so a double quote inside an entry would break its line.
    for (const Entry &e : ENTRIES)
        out += std::string("\"") + e.location + "\",\"" + e.number + "\",\"" + DIAL_MODE + "\",\"" + PREFIX +
               "\"\r\n";
    return out;
}

bool showsAllLines(const ScreenGrid &screen) {
    auto lines = menuLines();
    // Each line may stand anywhere on the screen; neither position nor order is checked.
    return std::all_of(lines.begin(), lines.end(), [&](const std::string &l) { return screen.contains(l); });
}

// The box's bottom line: its corners with nothing but the double line between them.
bool showsBoxBottom(const ScreenGrid &screen) {
    for (int row = 1; row <= screen.rows; ++row) {
        std::string text = screen.rowText(row);
        // These are byte offsets, and each box character takes three bytes in UTF-8. The test for
        // right before left also keeps the unsigned length below from wrapping round.
        auto left = text.find("╚"), right = text.find("╝");
        if (left == std::string::npos || right == std::string::npos || right < left) continue;
        // With the left corner at byte 4 and the right one at 13, this takes 6 bytes from byte 7:
        // two double-line characters.
        std::string between = text.substr(left + 3, right - left - 3);
        bool allLine = !between.empty() && between.size() % 3 == 0;
        for (std::size_t i = 0; allLine && i < between.size(); i += 3)
            allLine = between.compare(i, 3, "═") == 0;
        if (allLine) return true;
    }
    return false;
}

PtyOptions peerOptions(const std::string &program, const std::filesystem::path &home) {
    PtyOptions options{.program = program, .workDir = home};
    // A user's own dialog or newt settings could change colours or layout, so HOME is redirected
    // and both variables are dropped.
    options.setEnv("HOME", home.string()).unsetEnv("DIALOGRC").unsetEnv("NEWT_COLORS");
    return options;
}

} // namespace

std::array<std::string, ITEM_COUNT> menuLines() {
    std::array<std::string, ITEM_COUNT> lines;
    for (std::size_t i = 0; i < ITEM_COUNT; ++i) {
        std::string location = ENTRIES[i].location, number = ENTRIES[i].number;
        // The subtraction is unsigned, so location and number together must not exceed 37
        // characters. BOSTON MA has 9 and its number 12, so pad is 16 and the number fills
        // characters 27 to 38.
        std::size_t pad = 37 - location.size() - number.size(); // the number ends at character 38
        lines[i] = location + ":" + std::string(pad, ' ') + number + std::string(20, ' ') + DIAL_MODE +
                   "   " + PREFIX;
    }
    return lines;
}

Contender phoneselContender(const std::string &binary, const std::filesystem::path &dir) {
    // The file is written when the contender is made, so it is in place before any session starts;
    // the two variants below rewrite it with the same content.
    writeFile(dir / "tlfdata", listFile());
    return {
        "phonesel", Role::PROGRAM, PtyOptions{.program = binary, .workDir = dir}, [](const ScreenGrid &s) {
            // The short-circuit order rejects an unfinished screen on one row before the whole
            // screen is searched.
            return s.rowText(25).find(CREDIT) != std::string::npos && showsBoxBottom(s) && showsAllLines(s);
        }};
}

Contender debianBuildContender(const std::string &binary, const std::filesystem::path &dir) {
    Contender c = phoneselContender(binary, dir);
    c.name = "Debian build";
    c.role = Role::DEBIAN_BUILD;
    return c;
}

Contender jobFloorContender(const std::string &binary, const std::filesystem::path &dir) {
    Contender c = phoneselContender(binary, dir);
    // The screen check is kept from phonesel, whose frame this program reproduces.
    c.name = "job floor";
    c.role = Role::JOB_FLOOR;
    return c;
}

std::filesystem::path frameFile(const std::filesystem::path &dir, const std::string &term) {
    return dir / (term + ".frame");
}

Contender dialogContender(const std::filesystem::path &home) {
    PtyOptions options = peerOptions("dialog", home);
    // The last number is the height of the list, so all eight items show without scrolling.
    options.args = {"--no-items", "--menu", MENU_TEXT, BOX_HEIGHT, BOX_WIDTH, std::to_string(ITEM_COUNT)};
    for (const std::string &line : menuLines())
        options.args.push_back(line);
    return {"dialog", Role::PEER, options,
            [](const ScreenGrid &s) { return showsAllLines(s) && s.contains("<Cancel>"); }};
}

Contender whiptailContender(const std::filesystem::path &home) {
    PtyOptions options = peerOptions("whiptail", home);
    options.args = {"--noitem", "--menu", MENU_TEXT, BOX_HEIGHT, BOX_WIDTH, std::to_string(ITEM_COUNT)};
    for (const std::string &line : menuLines()) { // tag and (hidden) item
        options.args.push_back(line);
        // Whiptail still takes its arguments in pairs; without this one, every second line would
        // be read as an item.
        options.args.push_back("");
    }
    return {"whiptail", Role::PEER, options,
            [](const ScreenGrid &s) { return showsAllLines(s) && s.contains("<Cancel>"); }};
}

Contender floorContender(const std::string &binary) {
    return {"do-nothing", Role::FLOOR, PtyOptions{.program = binary},
            [](const ScreenGrid &s) { return s.at(1, 1).glyph == "."; }};
}

bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    // An empty entry between colons means the current directory, hence the dot.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access(((dir.empty() ? std::string(".") : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}
