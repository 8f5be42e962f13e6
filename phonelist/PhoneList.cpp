// Menu lines, the list file's field reader and line writer, and the load and save of the list.
#include "phonelist/PhoneList.h"

#include "errors/RuntimeError.h"
#include "system/Files.h"

namespace {
constexpr int BLANK = 32;
constexpr int TAB = 9;
constexpr int LF = 10;
constexpr int CR = 13;
constexpr int QUOTE = 34;
constexpr int COMMA = 44;
constexpr int NUL = 0;
constexpr int CTRL_Z = 26;

// Keeps a value within the length of a text value; bytes past it are read but dropped.
void appendByte(std::string &value, int byte) {
    if (value.size() < MAX_VALUE_LENGTH) value.push_back(static_cast<char>(byte));
}

constexpr std::size_t MODE_GAP = 20;
constexpr std::size_t PREFIX_GAP = 3;

std::string menuLineWith(const std::string &location, const std::string &phoneNumber,
                         const PhoneEntry &entry) {
    std::string line;
    line += location;
    line += ':';
    line.append(MENU_LINE_FIELD_ROOM - location.size() - phoneNumber.size(), ' ');
    line += phoneNumber;
    line.append(MODE_GAP, ' ');
    line += entry.dialMode;
    line.append(PREFIX_GAP, ' ');
    line += entry.prefix800;
    return line;
}

// After a closing quote: blanks, then a comma, CR (with one LF) or the end finishes the field.
void finishQuotedField(ListStream &stream) {
    while (stream.peek() == BLANK)
        stream.get();
    int c = stream.peek();
    if (c == COMMA) {
        stream.get();
    } else if (c == CR) {
        stream.get();
        if (stream.peek() == LF) stream.get();
    }
}

std::string readQuotedField(ListStream &stream) {
    std::string value;
    stream.get(); // the opening quote
    for (int c = stream.get(); c >= 0 && c != QUOTE; c = stream.get())
        if (c != NUL) appendByte(value, c);
    finishQuotedField(stream);
    return value;
}

// The value of an unquoted field's collected text: leading blanks and tabs and trailing blanks go; a
// text that then begins with a quote gives what stands between that quote and the next.
std::string unquotedValue(const std::string &text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    if (text[start] == QUOTE) {
        std::size_t close = text.find('"', start + 1);
        return text.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
    }
    std::size_t end = text.find_last_not_of(' ');
    return text.substr(start, end + 1 - start);
}

std::string readUnquotedField(ListStream &stream) {
    std::string text;
    bool afterLf = false;
    for (int c = stream.get(); c >= 0; c = stream.get()) {
        if (c == COMMA) break;
        if (c == CR && !afterLf) {
            if (stream.peek() == LF) stream.get();
            break;
        }
        afterLf = (c == LF);
        if (c != NUL && c != LF && c != CR) appendByte(text, c);
    }
    return unquotedValue(text);
}

// Between quotes a value reads back whole, CR, LF and commas included, unless a quote ends it early.
bool quotedFormHolds(const std::string &value) {
    return value.find(QUOTE) == std::string::npos;
}

// Without quotes a value reads back whole when nothing in it ends the field or is dropped (comma, CR,
// LF), the reader does not take its start for blanks to skip or an opening quote, and it has no
// trailing blank to lose.
bool bareFormHolds(const std::string &value) {
    if (value.empty() || value.find_first_of(",\r\n") != std::string::npos) return false;
    const char first = value.front();
    return first != BLANK && first != TAB && first != QUOTE && value.back() != BLANK;
}
} // namespace

std::size_t menuLineLength(const PhoneEntry &entry) {
    return MENU_LINE_FIELD_ROOM + 1 + MODE_GAP + entry.dialMode.size() + PREFIX_GAP + entry.prefix800.size();
}

std::string buildMenuLine(const PhoneEntry &entry) {
    if (entry.location.size() + entry.phoneNumber.size() > MENU_LINE_FIELD_ROOM)
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::MENU_LINE);
    return menuLineWith(entry.location, entry.phoneNumber, entry);
}

std::string fittedMenuLine(const PhoneEntry &entry) {
    std::string phoneNumber = entry.phoneNumber.substr(0, MENU_LINE_FIELD_ROOM);
    std::string location = entry.location.substr(0, MENU_LINE_FIELD_ROOM - phoneNumber.size());
    return menuLineWith(location, phoneNumber, entry);
}

// The next byte, read at its first look: -1 past the end, at the read limit or at a Ctrl-Z.
int ListStream::lookAhead() {
    lookahead_ = ended_ || taken_ >= LIST_READ_LIMIT ? -1 : source_.next();
    if (lookahead_ >= 0) ++taken_;
    if (lookahead_ == CTRL_Z) lookahead_ = -1;
    if (lookahead_ < 0) ended_ = true;
    return lookahead_;
}

std::string readListField(ListStream &stream) {
    while (stream.peek() == BLANK)
        stream.get();
    if (stream.atEnd()) raiseError(ErrorNumber::INPUT_PAST_END, FailingStep::LIST_FIELD_READ);
    return stream.peek() == QUOTE ? readQuotedField(stream) : readUnquotedField(stream);
}

bool listCanHold(const std::string &value) {
    if (value.size() > MAX_VALUE_LENGTH || value.find_first_of(std::string("\0\x1a", 2)) != std::string::npos)
        return false;
    return quotedFormHolds(value) || bareFormHolds(value);
}

std::string listField(const std::string &value) {
    if (!listCanHold(value)) raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, FailingStep::LIST_FIELD_WRITE);
    return quotedFormHolds(value) ? "\"" + value + "\"" : value;
}

std::string listRecord(const PhoneEntry &entry) {
    return listField(entry.location) + "," + listField(entry.phoneNumber) + "," + listField(entry.dialMode) +
           "," + listField(entry.prefix800) + "\r\n";
}

std::string listText(const PhoneList &list) {
    std::string text;
    for (int k = 1; k <= ENTRY_COUNT; ++k)
        text += listRecord(list.entry(k));
    return text;
}

void readPhoneList(PhoneList &list, ByteSource &source) {
    ListStream stream(source);
    for (int k = 1; k <= ENTRY_COUNT; ++k) {
        PhoneEntry &entry = list.entry(k);
        for (std::string *field : {&entry.location, &entry.phoneNumber, &entry.dialMode, &entry.prefix800})
            *field = readListField(stream);
        // An entry too long for its menu line is shown cut, so that the entries after it still load.
        bool fits = entry.location.size() + entry.phoneNumber.size() <= MENU_LINE_FIELD_ROOM;
        list.menuLine(k) = fits ? buildMenuLine(entry) : fittedMenuLine(entry);
    }
}

namespace {
// Whether a read of the list raised `number` because of what the file holds.
bool isContentError(int number) {
    return number == ErrorNumber::INPUT_PAST_END || number == ErrorNumber::ILLEGAL_FUNCTION_CALL;
}

// The entries the bytes hold, as far as they go: data that ends early leaves the rest empty.
PhoneList readAsFarAsItGoes(ByteSource &source) {
    PhoneList list;
    try {
        readPhoneList(list, source);
    } catch (const RuntimeError &error) {
        if (!isContentError(error.number)) throw;
    }
    return list;
}

// Every entry and menu line of `from`.
void takeEntries(PhoneList &list, PhoneList &&from) {
    list.entries = std::move(from.entries);
    list.menuLines = std::move(from.menuLines);
}
} // namespace

void loadPhoneList(PhoneList &list) {
    readPhoneList(list, Files::openForReading(LIST_FILE));
    Files::close(LIST_FILE);
}

void refreshPhoneList(PhoneList &list) {
    if (!Files::changedSinceKnown(LIST_FILE)) return;
    PhoneList now = readAsFarAsItGoes(Files::openForReading(LIST_FILE));
    Files::close(LIST_FILE);
    takeEntries(list, std::move(now));
}

void savePhoneList(PhoneList &list, int selectedEntry) {
    const PhoneEntry &edited = list.entry(selectedEntry);
    // A value the file cannot hold stops the save before the old file is touched.
    listRecord(edited);
    // A previous save still open is completed first, so this save's content is the one that lands.
    if (Files::isOpen(LIST_FILE)) Files::close(LIST_FILE);
    PhoneList written;
    Files::openForUpdating(LIST_FILE, [&](ByteSource &current) {
        written = readAsFarAsItGoes(current);
        written.entry(selectedEntry) = edited;
        return listText(written);
    });
    std::string editedLine = std::move(list.menuLine(selectedEntry));
    takeEntries(list, std::move(written));
    // Only the edited entry's line is built anew; when it cannot be, the entry keeps its old line.
    list.menuLine(selectedEntry) = std::move(editedLine);
    list.menuLine(selectedEntry) = buildMenuLine(list.entry(selectedEntry));
}
