// PC scan codes of the letter keys, for Alt with a letter.
#include "console/Keys.h"

std::uint8_t altLetterScan(char letter) {
    // Scan codes of A..Z on the PC keyboard.
    static constexpr std::uint8_t SCANS[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (letter >= 'a' && letter <= 'z') return SCANS[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return SCANS[letter - 'A'];
    return 0;
}
