// The program-wide state that lives for the whole run: the phone list, the menu with its colour
// settings and item positions, and the entry the setup and the launch act on with its launch record.
// Program control owns it and hands each subsystem its part.
#pragma once

#include "handoff/ServiceHandoff.h"
#include "menu/MenuView.h"
#include "phonelist/PhoneList.h"

struct ProgramState {
    PhoneList phoneList;
    MenuView menuView;
    ColorSettings colors;
    ItemPositions positions;
    LaunchState launch;
    // Whether the next menu is to look whether the list file has changed first: after a setup, and
    // after a launch that could not start, another instance may have saved meanwhile.
    bool listRecheckDue = false;
};

ProgramState &programState();
