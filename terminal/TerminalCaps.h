// The terminal's description as the back end uses it, read once from terminfo when the terminal is
// opened: the capabilities that show the model and the table of the keys the terminal sends. Plain
// strings are ready to send; parameterised ones are templates, filled in by terminfo's own routine
// (tiparm) through format(). Padding ($<n>) is handled on the text as sent, after any filling in, by
// terminfo's rule: none on a terminal with xon unless the capability marks it mandatory ($<n/>).
//
// Only the capabilities the painter may use are read; why each is safe: a description names what the
// terminal it was written for does, and users run xterm's names on emulators that do less (mosh hands
// the program TERM=xterm, GNU screen and rxvt-unicode are run with TERM=xterm-256color). So the painter
// keeps only what all of xterm, the VTE terminals, konsole, rxvt-unicode, st, kitty, alacritty, foot, GNU
// screen, tmux, mosh, the Linux console and PuTTY carry out:
//
//   capability              control (ECMA-48 / DEC)   why it is safe
//   cup, home               CUP                       VT100; every emulator positions with it
//   cuf/cub/cud/cuu, counted CUF CUB CUD CUU          VT100 cursor moves with a count
//   cuf1/cub1/cud1/cuu1, cr CUF, BS, LF, CUU/RI, CR   VT100; one step, never past an edge of the model
//   hpa, vpa                CHA (HPA), VPA            ECMA-48; curses moves with them whenever the
//                                                     description has them, on every one of these
//   clear                   CUP + ED                  VT100
//   sgr0 bold blink rev     SGR 0 1 5 7               VT100; an emulator that shows no blinking shows the
//                                                     cell steady, the same character and colours
//   setaf, setab            SGR 30-37 40-47 (90-97)   ISO 6429 colours; 8-15 only where the description
//                                                     has 16 colours
//   smacs rmacs enacs acsc  SCS, SO/SI                VT100 line drawing, only without UTF-8
//   civis cnorm cvvis Ss    DECTCEM, DECSCUSR, ...    the cursor's visibility and shape: an emulator that
//                                                     does not know one leaves the cursor as it is
//   rmam smam               DECAWM                    VT100; only for the bottom-right cell on a
//                                                     terminal with automatic margins and without xenl
//   smir rmir ich1          IRM, ICH                  VT102 (ICH ECMA-48); the same, where margins cannot
//                                                     be switched off
//   am, xenl                (how the last column wraps) every one of these holds the cursor in the last
//                                                     column until the next character (xenl)
//
// Left out:
//   rep   REP (CSI n b) repeats the previous character. mosh, GNU screen and rxvt-unicode under an
//         xterm name ignore it, so each run collapses to one character and the row shifts left; a
//         terminal cannot be asked whether it carries it out.
//   bce   erasing (ED, EL, ECH) fills with the current background. GNU screen does so only when told
//         (its bce setting is off by default), so under TERM=xterm-256color a clear in black leaves
//         the terminal's own background: on a light theme the menu is grey on white. Without it every
//         cell that is not in the terminal's default colours is written.
//   ech, el  ECH and EL are carried out everywhere, but without bce they leave the terminal's default
//         colours, which no cell of the model has: of no use to the painter.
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
