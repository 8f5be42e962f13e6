// The eight phone entries, their menu lines, and the list file "tlfdata" with its field reader and its
// line writer. Entries are numbered 1 to ENTRY_COUNT; slot 0 exists but is never used.
#pragma once

#include "system/Files.h"

#include <array>
#include <string>

constexpr int ENTRY_COUNT = 8;
// The longest text value; longer values in the list file are cut to this length.
constexpr std::size_t MAX_VALUE_LENGTH = 32767;
// Location and phone number together fit the menu line up to this many bytes.
constexpr std::size_t MENU_LINE_FIELD_ROOM = 37;
// The longest menu line the menu shows whole; a longer one is shown cut so that the box fits the screen.
constexpr std::size_t MAX_ITEM_TEXT = 70;
constexpr const char *LIST_FILE = "tlfdata";

struct PhoneEntry {
    std::string location;
    std::string phoneNumber;
    std::string dialMode;
    std::string prefix800;
};

struct PhoneList {
    std::array<PhoneEntry, ENTRY_COUNT + 1> entries{};
    std::array<std::string, ENTRY_COUNT + 1> menuLines{};

    PhoneEntry &entry(int k) { return entries.at(static_cast<std::size_t>(k)); }
    const PhoneEntry &entry(int k) const { return entries.at(static_cast<std::size_t>(k)); }
    std::string &menuLine(int k) { return menuLines.at(static_cast<std::size_t>(k)); }
    const std::string &menuLine(int k) const { return menuLines.at(static_cast<std::size_t>(k)); }
};

// The length of the entry's menu line when location and phone number fit it: the 38 characters of
// location, colon and number, 20 blanks, the dial-mode letter, 3 blanks and the prefix.
std::size_t menuLineLength(const PhoneEntry &entry);
// The menu text of an entry; raises 5 when location and phone number exceed MENU_LINE_FIELD_ROOM.
std::string buildMenuLine(const PhoneEntry &entry);
// The menu text of a loaded entry that is too long for buildMenuLine: the location is cut (and, when
// the phone number alone is too long, the number too) so that the line keeps its layout.
std::string fittedMenuLine(const PhoneEntry &entry);

// Room per field, beyond its longest value, for the blanks around it, its quotes and separator and the
// bytes the reader drops.
constexpr std::size_t FIELD_READ_MARGIN = 4096;
// The most bytes a load takes from the list file: what its 32 fields can need. The data ends there, so
// no file, however large, holds up the start by more than reading this much takes. A file the save
// writes is never longer.
constexpr std::size_t LIST_READ_LIMIT = 4 * ENTRY_COUNT * (MAX_VALUE_LENGTH + FIELD_READ_MARGIN);

// The list file read as a stream of fields: the end of the data is the end of the file, the first
// Ctrl-Z or the end of the first LIST_READ_LIMIT bytes, and once reached it stays reached.
class ListStream {
public:
    explicit ListStream(ByteSource &source) : source_(source) {}
    int peek() { return lookahead_ != -2 ? lookahead_ : lookAhead(); }
    int get() {
        const int c = peek();
        if (c >= 0) lookahead_ = -2;
        return c;
    }
    bool atEnd() { return peek() < 0; }

private:
    int lookAhead();

    ByteSource &source_;
    int lookahead_ = -2; // -2: nothing looked at yet
    bool ended_ = false;
    std::size_t taken_ = 0;
};

// Reads one field; raises 62 when the data ends before the field begins.
std::string readListField(ListStream &stream);

// Whether the list file can hold the value: some written form of it reads back as exactly this value.
// NUL (dropped) and Ctrl-Z (the end of the data) never can, nor a value longer than MAX_VALUE_LENGTH;
// a double quote only where the value can stand without quotes around it.
bool listCanHold(const std::string &value);
// The value as the list file writes it: between double quotes, or bare when it holds a double quote
// (the quoted form would end at it). Raises 5 when no form reads back the same.
std::string listField(const std::string &value);
// One entry's line of the list file, with its CR LF; raises 5 as listField does.
std::string listRecord(const PhoneEntry &entry);
// The list file's whole content: the lines of entries 1 to 8; raises 5 as listField does.
std::string listText(const PhoneList &list);

// Fills entries 1 to 8 and their menu lines from the bytes of a list file; at a failure the values
// read so far stay. Takes at most LIST_READ_LIMIT bytes from the source, and nothing after the 32nd
// field.
void readPhoneList(PhoneList &list, ByteSource &source);
// Fills entries 1 to 8 and their menu lines from the list file; at a failure the values read so far stay.
void loadPhoneList(PhoneList &list);
// Reads the list file again when it is other than this process last read or wrote it, which costs a
// look at its status when it is not: every entry and menu line then as the file holds them (data that
// ends early leaves the rest empty, as at a load). A file that cannot be read raises its error and
// leaves the list as it was.
void refreshPhoneList(PhoneList &list);
// Saves the edited entry: under the save's lock, reads the list file as it is now, puts entry
// `selectedEntry` from memory in its place (the answers just given win over whatever the file held
// for it) and writes the result, so that entries another instance saved meanwhile stay. The list in
// memory then holds every entry as written, with the menu lines of the others as the file gave them
// and the edited entry's rebuilt. The file is left open; it takes its new content when the files are
// closed. When the edited entry holds a value the file cannot hold, it raises 5 before the file is
// opened; a failure to read or lock the file raises its error; in both cases the file stays as it was.
void savePhoneList(PhoneList &list, int selectedEntry);
