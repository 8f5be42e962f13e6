// Terminal modes and signals: raw mode, the one restore path, the signal handlers and the self-pipe
// that wakes a resting wait. The state is program-wide because signal handlers can reach nothing else;
// the bytes they write are prepared when the terminal is taken, so the restore path is async-signal-safe
// and safe to run twice.
#pragma once

#include <string>
#include <string_view>
#include <termios.h>

namespace TerminalModes {

// The bytes written around raw mode: on entering it, and when the terminal is given back (without and
// with the cursor shape put back).
struct Bytes {
    std::string enter;
    std::string restore;
    std::string restoreShape;
};

// Takes the terminal on `fd`, whose modes are `saved`: prepares raw mode and the bytes, creates the
// self-pipe, installs the handlers, makes the terminal's reads block and enters raw mode, writing
// nothing. False and a reason when the pipe cannot be made.
bool take(int fd, const termios &saved, const Bytes &bytes, std::string &error);
// Gives the terminal back and puts the previous signal actions back; closes the self-pipe.
void release();

// Raw mode, with the enter bytes when `writeBytes` (else the caller sends them with its next output);
// `force` applies them even when already on.
void enterRaw(bool force, bool writeBytes);
// The one restore path: the restore bytes and the saved modes, once. Neither clears nor moves.
void restore();
// Gives the terminal back for good: the keyboard signals ignored from now on (keys typed in the last
// moments never end the process by a signal), then restore(), with `lastBytes` when given written in
// place of the restore bytes (they must leave the terminal as those would), so that the end is one
// write.
void handBack(std::string_view lastBytes = {});
// Whether the program has the terminal (false while another program has it or after the end).
void setWanted(bool wanted);
// The cursor shape was set: the restore puts the user's shape back.
void noteCursorShapeChanged();

// What the handlers noted since the last look: a resize, a continue after a stop. A handler that notes
// something also makes the terminal's reads return at once, so that a rest in read wakes; taking the
// news makes them block again.
struct News {
    bool resized = false;
    bool continued = false;
};
News takeNews();
// Whether a handler has noted something that takeNews() would return.
bool hasNews();
// Makes the terminal's reads block again (after a read returned at once with no news to take).
void blockReads();

// The self-pipe's reading end, to rest on beside the terminal; drainWake() empties it.
int wakeFd();
void drainWake();
} // namespace TerminalModes
