// The program-wide state that lives for the whole run: the phone list, the menu, the entry the setup
// and the launch act on, the launch record, the menu's colour settings and the item position tables.
#pragma once

#include "menu/MenuView.h"
#include "phonelist/PhoneList.h"

#include <array>
#include <cstdint>
#include <string>

struct ColorSettings {
    int frameColor = 7;
    int titleColor = 7;
    int itemColor = 7;
    int highlightColor = 15;
};

struct ProgramState {
    PhoneList phoneList;
    MenuView menuView;
    int selectedEntry = 0;
    std::string launchRecord;
    ColorSettings colors;
    std::array<std::int16_t, 10> itemRow{};
    std::array<std::int16_t, 10> itemColumn{};
};

ProgramState &programState();
