// The terminal's description as the back end uses it, read once from terminfo when the terminal is
// opened: the capabilities that show the model and the table of the keys the terminal sends. Plain
// strings are ready to send; parameterised ones are templates, filled in by terminfo's own routine
// (tiparm) through format(). Padding
// ($<n>) is handled on the text as sent, after any filling in, by terminfo's rule: none on a terminal
// with xon unless the capability marks it mandatory ($<n/>).
#pragma once

#include "terminal/KeyDecoder.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct TerminalCaps {
    std::string moveTo;                    // cup, a template
    std::string home;                      // home: row 1, column 1
    std::string right, left, down, up;     // cuf, cub, cud, cuu: templates, n cells
    std::string right1, left1, down1, up1; // cuf1, cub1, cud1, cuu1: one cell
    std::string toColumn, toRow;           // hpa, vpa: templates
    std::string carriageReturn;            // cr: column 1
    std::string clearAll;                  // clear: the whole screen, cursor at row 1, column 1
    std::string eraseLine;                 // el: from the cursor to the end of its line
    std::string eraseChars;                // ech, a template: n cells from the cursor, which stays
    std::string resetAttributes;           // sgr0
    std::string bold, blink, reverse;
    std::string setForeground, setBackground;            // setaf, setab: templates
    bool colours = false;                                // setaf and setab exist
    bool sixteenColours = false;                         // and colours 8-15 with them
    std::string hideCursor, normalCursor, visibleCursor; // civis, cnorm, cvvis
    std::string cursorStyle;                             // Ss, a template (empty: none)
    std::string lineDrawingOn, lineDrawingOff;           // smacs, rmacs
    std::string lineDrawingEnable;                       // enacs: makes the line-drawing set ready
    std::array<char, 128> lineDrawing{};                 // acsc: VT100 character -> terminal's
    std::string bellSound;                               // bel
    std::string marginsOff, marginsOn;                   // rmam, smam
    std::string insertOn, insertOff, insertCharacter;    // smir, rmir, ich1 (else ich with 1)
    std::string keypadOn, keypadOff;                     // smkx, rmkx
    bool autoMargins = false, holdsLastColumn = false;   // am, xenl
    bool backgroundErase = false;                        // bce: erasing fills with the current background

    // A template filled in with its parameters by terminfo, ready to send ("" when the template is empty
    // or cannot be filled in safely).
    static std::string format(const std::string &capability, int first, int second = 0);
    // The sequence that sets a PC colour as the foreground (0-15; 8-15 only with sixteen colours) or
    // as the background (0-7).
    std::string foreground(int pc) const;
    std::string background(int pc) const;
};

// Why terminfo's routine cannot fill the capability in safely with numbers; nullptr when it can. It
// cannot when the capability takes a text parameter (%s or %l: the routine would take the number for
// the address of a text) or leaves a character constant (%'c') open (the routine reads past the end).
// The % codes are read as the routine reads them, printf flags and all.
const char *unfillable(std::string_view capability);

// Loads the description named `name` (for the terminal on `fd`, -1 for none) as the current one.
bool loadTerminfo(const char *name, int fd);
// Loads the description of $TERM, falling back to "xterm"; false and a reason when neither exists or
// when one of the templates the program fills in cannot be filled in safely.
bool loadTerminfoFromEnvironment(int fd, std::string &error);
// The capabilities of the current description.
TerminalCaps readCapabilities();
// The keys of the current description: the plain keys, and the modified ones where it has them. The
// sequences are the description's own text: the decoder is made from them before another is loaded.
std::vector<KeyDecoder::Binding> keyBindings();
