// The steps that can fail, each with the number the fatal report gives as its line. The numbers are
// fixed for good, so that a report from any version of the program names the same step: a new step
// takes a new number, and a number is never given to another step. The address in the report is the
// error's number and this number, in hexadecimal.
#pragma once

#include <cstdint>

enum class FailingStep : std::uint16_t {
    // The program's flow.
    MEMORY = 10, // memory ran out, anywhere
    // The console's operations.
    COLOR_ARGUMENTS = 110,  // a colour outside 0-15 or 0-7
    LOCATE_ARGUMENTS = 120, // a row, column or visibility outside the screen's range
    // The list's values.
    MENU_LINE = 210,        // a location and phone number too long for the menu line
    LIST_FIELD_READ = 220,  // the list ends before its 32 values
    LIST_FIELD_WRITE = 230, // a value that no form of the list can hold
    // Opening and reading files.
    FILE_LOCATE = 310,       // the file's folder or link could not be followed
    FILE_NOT_REGULAR = 320,  // a folder, device or pipe stands in the file's place
    FILE_OPEN = 330,         // the file could not be opened
    FILE_STATUS = 340,       // the open file's status could not be read
    FILE_ALREADY_OPEN = 350, // the file is open already
    FILE_READ = 360,         // a read of the file failed
    FILE_READ_LOCK = 370,    // the lock for reading could not be had
    FILE_CREATE_CLOSE = 380, // the missing file was created, but could not be closed
    // Saving a file.
    SAVE_NOT_STARTED = 410, // a write to a file no save has opened
    SAVE_OPEN_OLD = 420,    // the old file could not be opened to be locked
    SAVE_LOCK = 430,        // the old file's lock could not be had
    SAVE_NEW_FILE = 440,    // no new file could be made beside the old one
    SAVE_KEEP_MODE = 450,   // the new file could not take the old one's mode
    SAVE_WRITE = 460,       // writing the new list failed
    SAVE_GROW = 470,        // the old file could not be grown to hold the new list
    SAVE_OVERWRITE = 480,   // writing the new list over the old one failed
    SAVE_SYNC = 490,        // the new file could not be made durable
    SAVE_CLOSE = 500,       // closing the file written in place failed
    SAVE_NAME = 510,        // the new file could not be given a temporary name
    SAVE_REPLACE = 520,     // the new file could not take the old one's place
    // The launch.
    RECORD_NUMBER = 610, // the phone number has no room in the launch record
    LAUNCH = 620,        // the command interpreter could not be started
};
