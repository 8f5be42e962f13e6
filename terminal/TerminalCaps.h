// The terminal's description as the back end uses it, read once from terminfo when the terminal is
// opened: the capabilities that show the model and the table of the keys the terminal sends. Plain
// strings are ready to send (padding handled as tputs does); parameterised ones are templates filled in
// by format().
#pragma once

#include "terminal/KeyDecoder.h"

#include <array>
#include <string>
#include <vector>

struct TerminalCaps {
    std::string moveTo;                    // cup, a template
    std::string home;                      // home: row 1, column 1
    std::string right, left, down, up;     // cuf, cub, cud, cuu: templates, n cells
    std::string right1, left1, down1, up1; // cuf1, cub1, cud1, cuu1: one cell
    std::string toColumn, toRow;           // hpa, vpa: templates
    std::string carriageReturn;            // cr: column 1
    std::string clearAll;                  // clear: the whole screen, cursor at row 1, column 1
    std::string resetAttributes;           // sgr0
    std::string bold, blink, reverse;
    std::array<std::string, 16> foreground;              // PC colour -> setaf (8-15 only with 16 colours)
    std::array<std::string, 8> background;               // PC colour -> setab
    bool colours = false;                                // setaf and setab exist
    bool sixteenColours = false;                         // and colours 8-15 with them
    std::string hideCursor, normalCursor, visibleCursor; // civis, cnorm, cvvis
    std::string cursorStyle;                             // Ss, a template (empty: none)
    std::string lineDrawingOn, lineDrawingOff;           // smacs, rmacs
    std::string lineDrawingEnable;                       // enacs: makes the line-drawing set ready
    std::array<char, 128> lineDrawing{};                 // acsc: VT100 character -> terminal's
    std::string bellSound;                               // bel
    std::string marginsOff, marginsOn;                   // rmam, smam
    std::string insertOn, insertOff, insertCharacter;    // smir, rmir, ich1
    std::string keypadOn, keypadOff;                     // smkx, rmkx
    bool autoMargins = false, holdsLastColumn = false;   // am, xenl
    bool backgroundErase = false;                        // bce: a clear fills with the current background

    // A template filled in with its parameters, ready to send ("" when the template is empty).
    static std::string format(const std::string &capability, int first, int second = 0);
};

// Loads the description named `name` (for the terminal on `fd`, -1 for none) as the current one.
bool loadTerminfo(const char *name, int fd);
// Loads the description of $TERM, falling back to "xterm"; false and a reason when neither exists.
bool loadTerminfoFromEnvironment(int fd, std::string &error);
// The capabilities of the current description.
TerminalCaps readCapabilities();
// The keys of the current description: the plain keys, and the modified ones where it has them.
std::vector<KeyDecoder::Binding> keyBindings();
