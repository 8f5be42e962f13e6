// The terminal's description as the back end uses it, read once from terminfo when the terminal is
// opened: the capabilities that show the model and the table of the keys the terminal sends. Plain
// strings are ready to send (padding handled as tputs does); parameterised ones are templates filled in
// by format(), or once read into a CapabilityTemplate that fills them in without terminfo's help.
#pragma once

#include "terminal/KeyDecoder.h"

#include <array>
#include <cstdint>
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
    std::string eraseLine;                 // el: from the cursor to the end of its line
    std::string eraseChars;                // ech, a template: n cells from the cursor, which stays
    std::string repeatChar;                // rep, a template: a character, then n - 1 more of it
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

    // A template filled in with its parameters, ready to send ("" when the template is empty).
    static std::string format(const std::string &capability, int first, int second = 0);
    // The sequence that sets a PC colour as the foreground (0-15; 8-15 only with sixteen colours) or
    // as the background (0-7).
    std::string foreground(int pc) const;
    std::string background(int pc) const;
};

// A parameterised capability read once into its literal text and parameter slots, so that filling it
// in is a few appends and its length is known without filling it in. It reads the forms that moves,
// erasing and repeating take (%i; %p1 or %p2 as a decimal or a character, with a constant added or
// taken away); a capability of any other form, with padding or with more than MOST_LITERAL bytes of
// text, is filled in by format() each time.
class CapabilityTemplate {
public:
    CapabilityTemplate() = default;
    explicit CapabilityTemplate(std::string capability);

    bool empty() const { return capability_.empty(); }
    // The capability filled in with its parameters, appended to `out`.
    void appendTo(std::string &out, int first, int second = 0) const;
    // The length of the filled-in capability.
    std::size_t length(int first, int second = 0) const;
    // The fewest bytes the filled-in capability takes for any parameters: its text and a digit for each
    // decimal; 0 (none known) for a capability filled in by format() or with a character.
    std::size_t shortest() const;

private:
    // Where a parameter goes: after `literalEnd` bytes of the literal text, as a decimal or a byte.
    struct Slot {
        std::uint8_t literalEnd = 0;
        std::uint8_t parameter = 0; // 0 for %p1, 1 for %p2
        bool character = false;
        int add = 0; // %i and the constants added or taken away
    };
    static constexpr std::size_t MOST_SLOTS = 4;
    static constexpr std::size_t MOST_LITERAL = 255; // the most bytes of literal text in all

    bool read();
    bool fits(int first, int second) const;
    int value(const Slot &slot, int first, int second) const {
        // Wrapping at the ends of int, as the filling-in does.
        return static_cast<int>(static_cast<unsigned>(slot.parameter == 0 ? first : second) +
                                static_cast<unsigned>(slot.add));
    }

    std::string capability_;
    bool prepared_ = false;
    std::string literal_; // the capability's text without its parameters
    std::array<Slot, MOST_SLOTS> slots_{};
    std::size_t slotCount_ = 0;
};

// Loads the description named `name` (for the terminal on `fd`, -1 for none) as the current one.
bool loadTerminfo(const char *name, int fd);
// Loads the description of $TERM, falling back to "xterm"; false and a reason when neither exists.
bool loadTerminfoFromEnvironment(int fd, std::string &error);
// The capabilities of the current description.
TerminalCaps readCapabilities();
// The keys of the current description: the plain keys, and the modified ones where it has them. The
// sequences are the description's own text: the decoder is made from them before another is loaded.
std::vector<KeyDecoder::Binding> keyBindings();
