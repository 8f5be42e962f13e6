// The list file: the field reader over literal data, menu lines, the load of whole files (short, shifted,
// malformed, over-long), the save with its failures, and the list read again when another has changed
// the file.
#include "FakeFileSystem.h"
#include "TestKit.h"
#include "errors/RuntimeError.h"
#include "phonelist/PhoneList.h"
#include "system/Files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Every field of the data until the reader reports the end.
std::vector<std::string> allFields(const std::string &data) {
    // Collects fields one by one, so those read before the end are kept: "a,,b" gives "a", "" and
    // "b", and then the fourth read throws.
    BytesSource source(data);
    ListStream stream(source);
    std::vector<std::string> fields;
    // The reader has no return value for the end of the data, so the endless loop is left by the
    // exception alone. Number 62 is the normal end here; another number fails the test, but the
    // fields gathered so far are still returned.
    try {
        for (;;)
            fields.push_back(readListField(stream));
    } catch (const RuntimeError &e) {
        EXPECT_EQ(e.number, 62);
    }
    return fields;
}

using Fields = std::vector<std::string>;

// Each case gives raw bytes and the exact fields they must yield, so a field too many fails as
// surely as one too few. That is how "blanks only" shows that trailing blanks end in error 62 and
// not in one more empty field.
TEST(ListFieldReader, ReadsFieldsAsAStream) {
    struct Case {
        const char *name;
        std::string data;
        Fields fields;
    };
    // The NUL case passes its length, 9, because a string built from the bare literal would stop
    // at the first NUL. The quoted cases fix the rule the writer depends on: a closing quote ends
    // the field at once, and whatever follows other than a separator starts the next one.
    const std::vector<Case> cases = {
        {"written layout",
         "\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"\",\"\",\"\"\r\n",
         {"a", "b", "c", "d", "e", "", "", ""}},
        {"empty data", "", {}},
        {"blanks only", "   ", {}},
        {"line of CR LF only is one empty field", "\r\n\"x\"", {"", "x"}},
        {"two commas give an empty field", "a,,b", {"a", "", "b"}},
        {"quoted keeps blanks and commas", "\" a, b \" ,c", {" a, b ", "c"}},
        {"unquoted loses leading blanks and tabs and trailing blanks", "  \t x y \t  ,z", {"x y \t", "z"}},
        {"Ctrl-Z ends the data", "a,b\x1a,c,d", {"a", "b"}},
        {"end inside quotes ends the field", "\"abc", {"abc"}},
        {"NUL bytes are dropped", std::string("a\0b,\"c\0d\"", 9), {"ab", "cd"}},
        {"bare LF joins unquoted values", "a\nb,c", {"ab", "c"}},
        {"quoted value after bare LF reads as written", "\"a\"\n\"b\",c", {"a", "b", "c"}},
        {"CR after LF is dropped too", "a\n\rb\rc", {"ab", "c"}},
        {"byte after closing quote begins the next field", "\"a\"b,c", {"a", "b", "c"}},
        {"unquoted text starting with a quote after a tab", "\t\"q\"r,s", {"q", "s"}},
        {"CR ends an unquoted field and swallows one LF", "a\r\n\nb", {"a", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(allFields(c.data), c.fields) << c.name;
}

// The cut must not stop the reading. If the reader left off at the longest text, the remaining x
// bytes would come back as further fields and "next" would no longer be the second.
TEST(ListFieldReader, CutsValuesAtTheLongestTextButReadsPastThem) {
    std::string huge(100000, 'x');
    Fields fields = allFields("\"" + huge + "\",next");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].size(), MAX_VALUE_LENGTH);
    EXPECT_EQ(fields[1], "next");
}

// The layout counts from 1 while the indexes count from 0. An eight-character number ending at
// character 38 takes indexes 30 to 37, and the mode at character 59 is index 58. With 38
// characters, 20 blanks, one for the mode and 3 more blanks the line is 62 long.
TEST(MenuLine, PutsNumberEndAtCharacter38AndModeAt59) {
    PhoneEntry e{"BOSTON", "555-1234", "T", ""};
    std::string line = buildMenuLine(e);
    EXPECT_EQ(line.size(), 62u);
    EXPECT_EQ(line.substr(0, 7), "BOSTON:");
    EXPECT_EQ(line.substr(30, 8), "555-1234");
    EXPECT_EQ(line[58], 'T');
    // An empty mode takes no place, so this line is 61 characters long, one shorter than the usual
    // 62.
    EXPECT_EQ(buildMenuLine(PhoneEntry{}), ":" + std::string(37 + 20 + 3, ' '));

    // Location, colon and number share the first 38 characters. Here 10 + 1 + 27 fills them
    // exactly; one more letter makes 39, and the line is refused with error 5 instead of being
    // cut.
    PhoneEntry full{std::string(10, 'L'), std::string(27, '9'), "P", "1"};
    EXPECT_EQ(buildMenuLine(full).substr(0, 12), "LLLLLLLLLL:9");
    full.location += "L";
    EXPECT_EQ(errorOf([&] { buildMenuLine(full); }), 5);
}

// Files keeps its open files outside the fixture, so a test that stops halfway could hand an open
// list file to the next one. TearDown prevents that.
class ListFileTest : public ::testing::Test {
protected:
    void TearDown() override { closeFilesLeftOpen(); }
    // Loads the list from the file and returns the error number (0 when none).
    int load() {
        // The error is caught before the files are closed, so the close happens whether the load
        // succeeds or not. Entries stored before the error stay in the list for the test to look
        // at.
        int number = errorOf([&] { loadPhoneList(list); });
        Files::closeAll();
        return number;
    }
    std::string line(const PhoneEntry &e) { return listRecord(e); }
    TempDir dir;
    PhoneList list;
};

// Eight lines of four values make the 32 fields a complete list needs.
std::string eightLines(const std::string &each) {
    std::string all;
    for (int i = 1; i <= 8; ++i)
        all += each;
    return all;
}

TEST_F(ListFileTest, MissingFileLeavesEverythingEmpty) {
    EXPECT_EQ(load(), 53);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(list.menuLine(k), "");
}

// Fields are stored as they are read, but a menu line is built only once all four fields of its
// entry are there. In the last case entry 4 therefore has its location and number yet no menu
// line, and the load still ends with 62.
TEST_F(ListFileTest, ShortFilesKeepWhatWasRead) {
    struct Case {
        const char *name;
        std::string data;
        int entriesWithLine; // entries 1..n get menu lines
        std::string lastLocation;
    };
    const std::string three =
        "\"A\",\"1\",\"T\",\"\"\r\n\"B\",\"2\",\"T\",\"\"\r\n\"C\",\"3\",\"P\",\"9\"\r\n";
    const std::vector<Case> cases = {
        {"empty file", "", 0, ""},
        {"three lines", three, 3, "C"},
        {"three lines and a half", three + "\"D\",\"4\"", 3, "D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that nothing found below can be left over from the case
        // before.
        list = PhoneList{};
        writeFile(LIST_FILE, c.data);
        EXPECT_EQ(load(), 62);
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(list.menuLine(k).empty(), k > c.entriesWithLine) << k;
        if (c.entriesWithLine == 3) {
            EXPECT_EQ(list.entry(3).prefix800, "9");
        }
        // The name is a char pointer, so one side is made a std::string to compare the text and
        // not the addresses.
        if (c.name == std::string("three lines and a half")) {
            EXPECT_EQ(list.entry(4).phoneNumber, "4");
            EXPECT_EQ(list.entry(4).dialMode, "");
        }
        EXPECT_EQ(readFile(LIST_FILE), c.data) << "the start never changes the file";
    }
}

// The load needs 32 fields, not a particular ending. The last field is quoted and so complete
// without its CR LF, and whatever follows Ctrl-Z is not looked at.
TEST_F(ListFileTest, CompleteFilesLoadWhateverTheirEnding) {
    const std::string entry = "\"X\",\"1\",\"T\",\"\"";
    std::string complete = eightLines(entry + "\r\n");
    for (const std::string &data : {complete, complete.substr(0, complete.size() - 2),
                                    complete + "\x1a"
                                               "junk"}) {
        list = PhoneList{};
        writeFile(LIST_FILE, data);
        EXPECT_EQ(load(), 0);
        EXPECT_EQ(list.entry(8).location, "X");
        EXPECT_EQ(list.menuLine(8).size(), 62u);
    }
}

// Line ends do not realign the entries: four fields in a row make an entry wherever the lines
// break. The first file holds 5 + 32 = 37 fields, so the load finishes without an error and the
// last five are left unread.
TEST_F(ListFileTest, WrongFieldCountsShiftTheFollowingEntries) {
    // A line of five values: the fifth becomes entry 2's location.
    std::string five = "\"A\",\"1\",\"T\",\"\",\"EXTRA\"\r\n" + eightLines("\"B\",\"2\",\"T\",\"\"\r\n");
    writeFile(LIST_FILE, five);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(list.entry(2).location, "EXTRA");
    EXPECT_EQ(list.entry(2).phoneNumber, "B");

    // A line of three values in a file of eight lines: the data runs out at the 32nd field.
    list = PhoneList{};
    // One line is 16 bytes, so substr(16) drops one of the eight. That leaves 3 + 7 * 4 = 31
    // fields: entry 1 takes "B" as its fourth, and entry 8 lacks its last field and thus its menu
    // line.
    writeFile(LIST_FILE, "\"A\",\"1\",\"T\"\r\n" + eightLines("\"B\",\"2\",\"T\",\"\"\r\n").substr(16));
    EXPECT_EQ(load(), 62);
    EXPECT_EQ(list.entry(1).prefix800, "B");
    EXPECT_EQ(list.entry(8).prefix800, "");
    EXPECT_EQ(list.menuLine(8), "");
    EXPECT_FALSE(list.menuLine(7).empty());
}

// The load cuts where buildMenuLine called directly throws error 5, so one long entry does not
// keep the later ones from loading. The location gives way first, then the number.
TEST_F(ListFileTest, OverlongEntryIsShownCutAndTheRestStillLoads) {
    std::string longLocation(30, 'L');
    std::string data = "\"" + longLocation + "\",\"123456789012\",\"T\",\"\"\r\n" + "\"" +
                       std::string(40, 'Q') + "\",\"" + std::string(45, '7') + "\",\"P\",\"\"\r\n";
    for (int i = 3; i <= 8; ++i)
        data += "\"E" + std::to_string(i) + "\",\"5\",\"T\",\"\"\r\n";
    writeFile(LIST_FILE, data);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(list.entry(1).location, longLocation) << "the stored value stays whole";
    // The number is kept whole and the location gets what is left of 38 characters: 38 - 1 - 12 =
    // 25 letters. In entry 2 the 45 digits leave the location nothing, and 37 of them follow the
    // colon.
    EXPECT_EQ(list.menuLine(1).substr(0, 38), std::string(25, 'L') + ":123456789012");
    EXPECT_EQ(list.menuLine(2).substr(0, 38), ":" + std::string(37, '7'));
    EXPECT_EQ(list.menuLine(1).size(), 62u);
    EXPECT_EQ(list.entry(8).location, "E8");
}

TEST_F(ListFileTest, SaveWritesEightLinesByteForByte) {
    list.entry(1) = PhoneEntry{"BOSTON", "555-1234", "T", "1"};
    savePhoneList(list, 1);
    EXPECT_FALSE(std::filesystem::exists(LIST_FILE)) << "the new content lands when the file is closed";
    Files::closeAll();
    std::string expected = "\"BOSTON\",\"555-1234\",\"T\",\"1\"\r\n" + std::string();
    for (int i = 2; i <= 8; ++i)
        expected += "\"\",\"\",\"\",\"\"\r\n";
    EXPECT_EQ(readFile(LIST_FILE), expected);
    // An empty line is 13 bytes: four pairs of quotes, three commas, CR and LF. Eight of them make
    // 104, and the rest is the text of entry 1.
    EXPECT_EQ(readFile(LIST_FILE).size(), 104u + 6 + 8 + 1 + 1);
    EXPECT_EQ(list.menuLine(1), buildMenuLine(list.entry(1)));
    EXPECT_EQ(list.menuLine(2), "") << "other menu lines are not touched";
}

// The first save is still waiting for its close when the second begins. The later value must be
// the one that lands.
TEST_F(ListFileTest, SecondSaveCompletesTheFirstAndLands) {
    list.entry(1).phoneNumber = "111";
    savePhoneList(list, 1);
    list.entry(1).phoneNumber = "222";
    savePhoneList(list, 1);
    Files::closeAll();
    EXPECT_EQ(readFile(LIST_FILE).substr(0, 12), "\"\",\"222\",\"\",");
    EXPECT_EQ(list.menuLine(1).substr(35, 3), "222");
}

// The entry needs 20 + 1 + 20 = 41 characters and only 38 fit. Error 5 here concerns the menu line
// alone, so a caller must not take it to mean that the file was left unwritten.
TEST_F(ListFileTest, SaveThatCannotBuildTheMenuLineStillWritesTheFile) {
    list.menuLine(3) = "previous";
    list.entry(3) = PhoneEntry{std::string(20, 'A'), std::string(20, '1'), "T", ""};
    EXPECT_EQ(errorOf([&] { savePhoneList(list, 3); }), 5);
    Files::closeAll();
    EXPECT_EQ(list.menuLine(3), "previous");
    EXPECT_NE(readFile(LIST_FILE).find(std::string(20, '1')), std::string::npos);
}
} // namespace

namespace {

// The list's data as the save would write it, read back from text in memory.
struct ReadBack {
    PhoneList list;
    int error = 0;
};

ReadBack readBack(const std::string &data) {
    ReadBack r;
    BytesSource source(data);
    // The list is filled by reference, so the entries read before an error remain in the result
    // beside the error number.
    r.error = errorOf([&] { readPhoneList(r.list, source); });
    return r;
}

// Compares the stored values only; menu lines are left out, since they are not part of the file.
void expectSameEntries(const PhoneList &a, const PhoneList &b) {
    for (int k = 1; k <= ENTRY_COUNT; ++k) {
        EXPECT_EQ(a.entry(k).location, b.entry(k).location) << "entry " << k;
        EXPECT_EQ(a.entry(k).phoneNumber, b.entry(k).phoneNumber) << "entry " << k;
        EXPECT_EQ(a.entry(k).dialMode, b.entry(k).dialMode) << "entry " << k;
        EXPECT_EQ(a.entry(k).prefix800, b.entry(k).prefix800) << "entry " << k;
    }
}

std::string lineOf(const std::string &a, const std::string &b, const std::string &c, const std::string &d) {
    return "\"" + a + "\",\"" + b + "\",\"" + c + "\",\"" + d + "\"\r\n";
}

TEST(ListRoundTrip, EveryLoadedListSavesToAFileThatLoadsTheSameEntries) {
    struct Case {
        const char *name;
        std::string data;
    };
    const std::string rest = eightLines(lineOf("E", "2", "T", "")).substr(0, 7 * 14);
    // The Ctrl-Z literal is split in two because a hex escape takes every hex digit that follows,
    // and "cd" would otherwise become part of it.
    const std::vector<Case> cases = {
        {"quote inside a bare value", "AB\"CD,5551111,T,1\r\n" + rest},
        {"quote at the end of a bare value", "AB\",1,T,\r\n" + rest},
        {"several quotes, bare, last field", "A,1,T,x\"y\"z\r\n" + rest},
        {"quoted value with blanks, commas, CR and LF", "\" a,\r\nb \",1,T,\"\"\r\n" + rest},
        {"bare value after a tab that begins with a quote", "\t\"q\"r,1,T,\r\n" + rest},
        {"bare value with trailing tab", "a\t,1,T,\r\n" + rest},
        {"bare LF joins values", "a\nb,1\n,T,\r\n" + rest},
        {"five fields on a line shift the rest", "A,1,T,,X\"Y\r\n" + rest},
        {"short file", "AB\"CD,1"},
        {"Ctrl-Z inside a quoted value ends the data", "\"ab\x1a"
                                                       "cd\",1,T,\r\n" +
                                                           rest},
        {"NUL inside both forms", std::string("a\0\"b,\"c\0d\",T,\r\n", 14) + rest},
        {"value cut at the longest text",
         "\"" + std::string(40000, 'v') + "\",x\"" + std::string(40000, 'w')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The error of the first reading is not checked, because some cases run out of data on
        // purpose. What counts is that the entries it did leave survive the save.
        ReadBack first = readBack(c.data);
        const std::string saved = listText(first.list);
        ReadBack second = readBack(saved);
        EXPECT_EQ(second.error, 0) << "a saved file always holds all 32 fields";
        expectSameEntries(first.list, second.list);
        EXPECT_EQ(listText(second.list), saved) << "the saved bytes are stable";
    }
}

// Inside quotes, AB"CD would end at its own quote and read back as two fields, pushing every later
// value one place on. So this one value goes out bare while its neighbours stay quoted.
TEST(ListRoundTrip, ValueWithAQuoteIsWrittenBareAndTheFollowingFieldsStayInStep) {
    ReadBack first = readBack("AB\"CD,5551111,T,1\r\n" + lineOf("NEXT", "2", "P", "9"));
    EXPECT_EQ(first.list.entry(1).location, "AB\"CD");
    const std::string saved = listText(first.list);
    EXPECT_EQ(saved.substr(0, 32), "AB\"CD,\"5551111\",\"T\",\"1\"\r\n\"NEXT\",");
    ReadBack second = readBack(saved);
    EXPECT_EQ(second.list.entry(1).prefix800, "1");
    EXPECT_EQ(second.list.entry(2).location, "NEXT");
    EXPECT_EQ(second.list.entry(2).prefix800, "9");
}

TEST(ListRoundTrip, ValuesNoWrittenFormReadsBackAreRefused) {
    struct Case {
        std::string value;
        bool holds;
    };
    // A value without a quote is written in quotes, which protects blanks, commas and line ends
    // but not NUL, Ctrl-Z or excess length. A value containing a quote must go bare, and then
    // everything the reader trims, drops or ends a bare field at is refused too.
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {" blanks, commas\r\n and line ends ", true},
        {"a\"b", true},
        {"\"b", false},     // bare, the reader takes the quote for an opening one
        {" a\"b", false},   // bare, the leading blank would go
        {"\ta\"b", false},  // and so would a leading tab
        {"a\"b ", false},   // and the trailing blank
        {"a\"b,c", false},  // the comma would end the field
        {"a\"b\rc", false}, // and so would a CR
        {"a\"b\nc", false}, // an LF would be dropped
        {std::string("a\0b", 3), false},
        {"a\x1a", false},
        {std::string(MAX_VALUE_LENGTH, 'x'), true},
        {std::string(MAX_VALUE_LENGTH + 1, 'x'), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(listCanHold(c.value), c.holds) << "[" << c.value.substr(0, 20) << "]";
        if (!c.holds) {
            EXPECT_EQ(errorOf([&] { listField(c.value); }), 5);
            continue;
        }
        // The value sits in the tenth field, with others before and after it, so it is read back
        // from the middle of a full list.
        PhoneList list;
        list.entry(3).phoneNumber = c.value;
        ReadBack back = readBack(listText(list));
        EXPECT_EQ(back.list.entry(3).phoneNumber, c.value);
    }
}

// Counts the bytes the reader takes from the file.
class CountingSource : public ByteSource {
public:
    // Keeps a reference, so the wrapped source must outlive this object.
    explicit CountingSource(ByteSource &inner) : inner_(inner) {}
    int next() override {
        int c = inner_.next();
        // A negative result means the end, not a byte, and is not counted; the count can therefore
        // equal the file size exactly.
        if (c >= 0) ++count;
        return c;
    }
    std::size_t count = 0;

private:
    ByteSource &inner_;
};

class ListDataFile : public ::testing::Test {
protected:
    void TearDown() override { closeFilesLeftOpen(); }
    // Reads the list file and returns the error number and the bytes the reader took.
    std::pair<int, std::size_t> loadCounting() {
        // The counter wraps the open file, so closing has to wait until the reading is over. The
        // count lives in the wrapper and is still there after the close.
        CountingSource source(Files::openForReading(LIST_FILE));
        int number = errorOf([&] { readPhoneList(list, source); });
        Files::closeAll();
        return {number, source.count};
    }
    TempDir dir;
    PhoneList list;
};

// NUL bytes are dropped and never complete a field, so without a limit the reader would go through
// the whole gigabyte. The four beginnings put it in different states: before a field, inside
// quotes, after three full fields, and after a tab.
TEST_F(ListDataFile, HugeFileIsReadOnlyAsFarAsThirtyTwoFieldsCanNeed) {
    for (const std::string &head :
         {std::string(), std::string("\""), std::string("A,1,T,"), std::string("\t")}) {
        SCOPED_TRACE("file beginning with [" + head + "]");
        writeFile(LIST_FILE, head);
        std::filesystem::resize_file(LIST_FILE, std::uintmax_t{1} << 30); // a gigabyte of NUL bytes
        list = PhoneList{};
        auto [error, taken] = loadCounting();
        EXPECT_EQ(error, 62);
        EXPECT_EQ(taken, LIST_READ_LIMIT);
    }
}

TEST_F(ListDataFile, LargestListTheSaveWritesLoadsWhole) {
    for (int k = 1; k <= ENTRY_COUNT; ++k)
        list.entry(k) = PhoneEntry{std::string(MAX_VALUE_LENGTH, 'L'), std::string(MAX_VALUE_LENGTH, '1'),
                                   std::string(MAX_VALUE_LENGTH, 'T'), std::string(MAX_VALUE_LENGTH, '8')};
    // Still exactly the longest length, but the quote at its end forces the bare form, which saves
    // the two enclosing quotes. That is the - 2 in the size expected below.
    list.entry(8).prefix800 = std::string(MAX_VALUE_LENGTH - 1, '8') + "\"";
    const PhoneList saved = list;
    for (int k = 1; k <= ENTRY_COUNT; ++k) { // each save puts in the one entry edited
        list.entry(k) = saved.entry(k);
        EXPECT_EQ(errorOf([&] { savePhoneList(list, k); }), 5) << "the menu line does not fit";
        Files::closeAll();
    }
    const std::size_t size = readFile(LIST_FILE).size();
    EXPECT_EQ(size, 104u + 32 * MAX_VALUE_LENGTH - 2);
    list = PhoneList{};
    auto [error, taken] = loadCounting();
    EXPECT_EQ(error, 0);
    // The largest file must stay within the read limit; a limit set too low would cut the load
    // short here.
    EXPECT_EQ(taken, size);
    expectSameEntries(list, saved);
}

// The value begins with a quote, so it has no written form. The refusal comes before the file is
// opened for writing, unlike the error 5 of a menu line that does not fit, after which the file is
// written all the same.
TEST_F(ListDataFile, SaveOfAValueTheFileCannotHoldKeepsTheOldFile) {
    writeFile(LIST_FILE, "old content");
    list.entry(2).location = "\"quoted\"";
    list.menuLine(2) = "previous";
    EXPECT_EQ(errorOf([&] { savePhoneList(list, 2); }), 5);
    EXPECT_FALSE(Files::isOpen(LIST_FILE));
    Files::closeAll();
    EXPECT_EQ(readFile(LIST_FILE), "old content");
    EXPECT_EQ(list.menuLine(2), "previous");
}
} // namespace

namespace {

// The list read again when the menu comes back: only when the file is other than this process last
// read or wrote it, a look at its status otherwise; every entry then as the file holds it.
TEST(ListRefresh, ReadsTheFileAgainOnlyWhenAnotherHasChangedIt) {
    FakeFileSystem disk;
    // Declared after the disk it refers to, so it is destroyed first.
    const System::UsingFileSystem inUse(disk);
    const std::string line1 = "\"ALBANY\",\"1\",\"T\",\"\"\r\n", line2 = "\"BERLIN\",\"2\",\"T\",\"\"\r\n";
    // An empty line is 13 bytes, so substr(13) leaves seven, and with line1 the file has all
    // eight. A shorter file would make the load below throw and end the test.
    disk.writeFile(LIST_FILE, line1 + eightLines("\"\",\"\",\"\",\"\"\r\n").substr(13));
    PhoneList list;
    loadPhoneList(list);
    // Counts the read calls one refresh makes; 0 means that it decided without reading any data.
    const auto refreshReads = [&] {
        const int before = disk.calls(FakeFileSystem::Op::Read);
        refreshPhoneList(list);
        return disk.calls(FakeFileSystem::Op::Read) - before;
    };
    EXPECT_EQ(refreshReads(), 0) << "unchanged since the load";

    list.entry(3) = PhoneEntry{"CAIRO", "3", "P", ""};
    savePhoneList(list, 3);
    // The saved content lands at the close, so the refresh has to come after it to see the file
    // this process wrote.
    Files::closeAll();
    EXPECT_EQ(refreshReads(), 0) << "unchanged since this process's save";

    // Another instance puts a new file in its place, then another program writes it in place.
    disk.writeFile("other", line1 + line2);
    disk.rename("other", LIST_FILE);
    // The new file holds just 8 of the 32 fields, yet the refresh does not throw 62 as a load
    // would; an exception here would end the test.
    EXPECT_GT(refreshReads(), 0);
    EXPECT_EQ(list.entry(2).location, "BERLIN");
    EXPECT_EQ(list.entry(3).location, "") << "as the file holds it: data that ends early leaves the rest";
    EXPECT_EQ(list.menuLine(3), "");
    EXPECT_NE(list.menuLine(2).find("BERLIN:"), std::string::npos);
    disk.writeFile(LIST_FILE, line2 + line1 + line1); // in place: another size (no times here)
    EXPECT_GT(refreshReads(), 0);
    EXPECT_EQ(list.entry(1).location, "BERLIN");

    // A file that cannot be read leaves the list as it was, and is read at the next look.
    disk.writeFile(LIST_FILE, line1);
    // The failure strikes once: the refresh further down succeeds without anything being reset.
    disk.fail(FakeFileSystem::Op::Lock, EAGAIN);
    // A failed refresh must not note the changed file as already seen. If it did, the next call
    // would find nothing new and BERLIN would stay in entry 1.
    EXPECT_EQ(errorOf([&] { refreshPhoneList(list); }), 70);
    Files::closeAll();
    EXPECT_EQ(list.entry(1).location, "BERLIN");
    refreshPhoneList(list);
    EXPECT_EQ(list.entry(1).location, "ALBANY");
    // Entry 2 held ALBANY from the three-line file; the one-line file must empty it, not leave the
    // old value standing.
    EXPECT_EQ(list.entry(2).location, "");
}
} // namespace
