// Reading the screen model back in tests: rows as text and a picture of the whole screen.
#pragma once

#include "console/TextScreen.h"

#include <string>

// Row `row` as its 80 character codes.
inline std::string rowText(const TextScreen &screen, int row) {
    std::string text;
    for (int column = 1; column <= TextScreen::COLUMNS; ++column)
        text.push_back(static_cast<char>(screen.cell(row, column).code));
    return text;
}

// Row `row` without its trailing blanks.
inline std::string rowTrimmed(const TextScreen &screen, int row) {
    std::string text = rowText(screen, row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The whole screen, one numbered row a line, for failure messages.
inline std::string screenPicture(const TextScreen &screen) {
    std::string picture;
    for (int row = 1; row <= TextScreen::ROWS; ++row) {
        std::string number = std::to_string(row);
        picture += std::string(3 - number.size(), ' ') + number + "|" + rowTrimmed(screen, row) + "\n";
    }
    return picture;
}
