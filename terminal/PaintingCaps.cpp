// Which capabilities the painter uses, and why each is safe. A description names what the terminal it
// was written for does; users run xterm's names on emulators that do less (mosh hands the program
// TERM=xterm, GNU screen and rxvt-unicode are run with TERM=xterm-256color). So the painter keeps only
// what all of xterm, the VTE terminals, konsole, rxvt-unicode, st, kitty, alacritty, foot, GNU screen,
// tmux, mosh, the Linux console and PuTTY carry out:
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
#include "terminal/PaintingCaps.h"

TerminalCaps paintingCapabilities(TerminalCaps caps) {
    caps.backgroundErase = false;
    caps.eraseChars.clear();
    caps.eraseLine.clear();
    return caps;
}
