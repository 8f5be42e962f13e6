// The whole program on the screen model with scripted keys: the first-run menu, the selection keys,
// Esc, the entry setup with its refusals and repeated runs, and F1 at odd moments.
#include "FakeFileSystem.h"
#include "FakeProcess.h"
#include "ScreenText.h"
#include "ScriptedTerminal.h"
#include "TestKit.h"
#include "console/Console.h"
#include "control/Program.h"
#include "control/ProgramState.h"
#include "handoff/ServiceHandoff.h"
#include "menu/Menu.h"
#include "system/Files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One stored entry with all four fields empty, CR LF included. After a first save, entries 2 to 8
// are written as this line.
const std::string EMPTY_LINE = "\"\",\"\",\"\",\"\"\r\n";

// The keys must be queued in terminal before run() is called, because run() plays the program
// through in one call. Afterwards a test looks at terminal.rests (the screens at which the program
// waited for keys), at the list file or at programState().
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { Console::attach(terminal); }
    // A run that ends on ScriptEnded leaves runProgram() by an exception, wherever it was waiting,
    // so files may still be open when the test is over.
    void TearDown() override { closeFilesLeftOpen(); }
    // Runs the program until it ends (true) or rests with no keys left in the script (false).
    bool run() {
        try {
            // status changes only when runProgram() returns. After a rest it keeps its earlier
            // value, which is -1 in a test's first run.
            status = runProgram();
            return true;
        } catch (const ScriptEnded &) {
            return false;
        }
    }
    // Needs at least one recorded rest, since back() on an empty container is undefined. After
    // run() returned false this is the screen the program was left waiting on.
    const TextScreen &lastRest() { return terminal.rests.back(); }
    void typeLine(const std::string &text) { terminal.type(text + "\r"); }

    TempDir dir;
    ScriptedTerminal terminal;
    int status = -1;
};

// Builds a list file of exactly eight entries whatever the number of locations: missing ones
// become empty and a ninth would be ignored. The phone number is the entry's own position, so
// listWith({"A"}) starts with "A","1","T","" and goes on with "","2","T","". A test can thus tell
// from the number which line an entry came from.
std::string listWith(const std::vector<std::string> &locations) {
    std::string data;
    for (std::size_t i = 0; i < 8; ++i)
        data += "\"" + (i < locations.size() ? locations[i] : std::string()) + "\",\"" +
                std::to_string(i + 1) + "\",\"T\",\"\"\r\n";
    return data;
}

TEST_F(ProgramTest, FirstRunShowsTheEmptyMenuAndCreatesAnEmptyList) {
    EXPECT_FALSE(run());
    EXPECT_EQ(readFile(LIST_FILE), "");
    const TextScreen &s = lastRest();
    // The frame uses the double-line characters of the PC's code page 437. With no item text the
    // inside is 6 wide, so the box is 8 wide and begins in column 36.
    const std::string top = "\xC9" + std::string(6, '\xCD') + "\xBB";
    const std::string side = "\xBA" + std::string(6, ' ') + "\xBA";
    const std::string bottom = "\xC8" + std::string(6, '\xCD') + "\xBC";
    const std::vector<std::string> expected = {
        "  F1 = Setup",
        "",
        "",
        std::string(28, ' ') + "PRODIGY PHONE NUMBERS",
        std::string(35, ' ') + top,
        std::string(35, ' ') + side,
    };
    // Screen rows count from 1, the vector from 0. Together with the checks below, each of the 25
    // rows is compared.
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(rowTrimmed(s, int(r) + 1), expected[r]) << screenPicture(s);
    for (int row = 7; row <= 15; ++row)
        EXPECT_EQ(rowTrimmed(s, row), std::string(35, ' ') + side) << row;
    EXPECT_EQ(rowTrimmed(s, 16), std::string(35, ' ') + bottom);
    EXPECT_EQ(rowTrimmed(s, 19), "    Highlight an entry using <SPACEBAR> OR <ARROW KEYS>. Use F1 to change");
    EXPECT_EQ(rowTrimmed(s, 20),
              "    menu content. Use <ENT> to dial selected number and start PRODIGY (sm).");
    EXPECT_EQ(rowTrimmed(s, 25), " Access Number Selector v1.0");
    for (int row : {2, 3, 17, 18, 21, 22, 23, 24})
        EXPECT_EQ(rowTrimmed(s, row), "") << row;
    // No cell has a highlight's background: with all entries empty there is no item text to
    // highlight.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            EXPECT_EQ(s.cell(row, col).fg, 7);
            EXPECT_EQ(s.cell(row, col).bg, 0);
        }
    EXPECT_FALSE(s.cursorVisible());
    // This is the colour for the next text, not that of the cells above. The menu leaves yellow
    // set, and the setup's questions then appear in it.
    EXPECT_EQ(s.foreground(), 14);
}

TEST_F(ProgramTest, TwoCompleteLinesShowTwoItemsAndLeaveTheFile) {
    const std::string data = "\"BOSTON\",\"555-1234\",\"T\",\"\"\r\n\"ALBANY\",\"555-9\",\"P\",\"\"\r\n";
    writeFile(LIST_FILE, data);
    EXPECT_FALSE(run());
    const TextScreen &s = lastRest();
    // Item n stands in row n + 6, and its text starts in column 9, which is offset 8 in the row
    // string. The line is 62 characters long, so it ends in column 70.
    EXPECT_EQ(rowText(s, 7).substr(8, 62), buildMenuLine({"BOSTON", "555-1234", "T", ""}));
    // The box is 62 characters of text, 6 of margin and 2 of border, 70 in all. It starts in
    // column 5, where the 8-wide box of an empty menu starts in column 36.
    EXPECT_EQ(rowText(s, 5).substr(4, 70), "\xC9" + std::string(68, '\xCD') + "\xBB") << screenPicture(s);
    EXPECT_EQ(s.cell(7, 9).fg, 0);
    EXPECT_EQ(s.cell(7, 9).bg, 15);
    EXPECT_EQ(s.cell(7, 70).bg, 15);
    EXPECT_EQ(s.cell(7, 71).bg, 0) << "the highlight covers the item text only";
    EXPECT_EQ(s.cell(8, 9).bg, 0);
    // Loading a list with fewer than eight lines does not fill it up on disk; the file stays byte
    // for byte as it was.
    EXPECT_EQ(readFile(LIST_FILE), data);
}

TEST_F(ProgramTest, ItemTooLongForTheBoxIsShownCut) {
    writeFile(LIST_FILE, "\"BOSTON\",\"555\",\"T\",\"" + std::string(20, '8') + "\"\r\n");
    EXPECT_FALSE(run());
    const TextScreen &s = lastRest();
    // The inside grows to 76 columns and no further: 70 for the text and 6 of margin. With its
    // borders the box takes columns 1 to 78.
    EXPECT_EQ(rowText(s, 5).substr(0, 78), "\xC9" + std::string(76, '\xCD') + "\xBB") << screenPicture(s);
    EXPECT_EQ(rowText(s, 7).substr(4, 70), programState().phoneList.menuLine(1).substr(0, 70));
    EXPECT_EQ(rowText(s, 7).substr(74, 4), "   \xBA");
    EXPECT_EQ(programState().phoneList.entry(1).prefix800, std::string(20, '8')) << "the value stays whole";
}

TEST_F(ProgramTest, SelectionKeysMoveTheHighlight) {
    struct Case {
        const char *name;
        std::vector<PcKey> keys;
        int choice;
    };
    // Each case starts on entry 1 of the list built below. The search compares the first character
    // of the menu line, so 'b' finds BOSTON (2) and BANGOR (4) and stops on 4. An empty location
    // makes the line begin with its colon, which is why ':' finds entry 8.
    const std::vector<Case> cases = {
        {"space moves on", {characterKey(' ')}, 2},
        {"space on 8 wraps", {extendedKey(Scan::UP), characterKey(' ')}, 1},
        {"up on 1 wraps to 8", {extendedKey(Scan::UP)}, 8},
        {"down on 8 wraps to 1", {extendedKey(Scan::UP), extendedKey(Scan::DOWN)}, 1},
        {"letters search uppercase, the later item wins", {characterKey('b')}, 4},
        {"B selects the same", {characterKey('B')}, 4},
        {"no match keeps the highlight", {characterKey(' '), characterKey('z')}, 2},
        {"other extended keys only redraw",
         {characterKey(' '), extendedKey(Scan::LEFT), extendedKey(Scan::F1 + 1)},
         2},
        {"colon selects the last item with an empty location", {characterKey(':')}, 8},
        {"Ctrl-C only redraws", {characterKey(' '), characterKey('\x03')}, 2},
    };
    const std::string data = listWith({"ALBANY", "BOSTON", "CAMDEN", "BANGOR", "DOVER", "ERIE", "FARGO"});
    for (const Case &c : cases) {
        // One terminal serves all the cases, so the screen is attached anew and the old rests are
        // dropped before the next script is queued.
        Console::attach(terminal);
        terminal.rests.clear();
        writeFile(LIST_FILE, data);
        for (PcKey k : c.keys)
            terminal.press(k);
        EXPECT_FALSE(run());
        const TextScreen &s = lastRest();
        // Checks all eight rows, so a highlight left behind on the former item fails the test as
        // well as a missing one.
        for (int item = 1; item <= 8; ++item)
            EXPECT_EQ(s.cell(item + 6, 9).bg, item == c.choice ? 15 : 0) << c.name << " item " << item;
        EXPECT_EQ(programState().launch.selectedEntry, c.choice) << c.name;
    }
}

TEST_F(ProgramTest, SpaceGoesToTheLastItemBeginningWithABlank) {
    // The two adjacent literals join inside a field, giving the third location as " D". Space is
    // first tried as a search: " B" (2) and " D" (3) match and the later one wins. Only when no
    // line begins with a blank does it move on by one.
    writeFile(LIST_FILE, "\"A\",\"1\",\"T\",\"\"\r\n\" B\",\"2\",\"T\",\"\"\r\n\" "
                         "D\",\"4\",\"T\",\"\"\r\n\"E\",\"5\",\"T\",\"\"\r\n");
    terminal.press(characterKey(' '));
    EXPECT_FALSE(run());
    EXPECT_EQ(programState().menuView.choice, 3);
}

TEST_F(ProgramTest, EscClearsToBlackAndEnds) {
    terminal.press(characterKey('\x1b'));
    EXPECT_TRUE(run());
    EXPECT_EQ(status, 0);
    // The live screen is read here, not lastRest(): the program ended after its last key, so no
    // rest shows the cleared screen.
    const TextScreen &s = Console::screen();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(rowTrimmed(s, row), "");
    EXPECT_EQ(s.cell(12, 40).bg, 0);
    EXPECT_EQ(s.cursorRow(), 1);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_EQ(terminal.restores, 1);
    EXPECT_EQ(readFile(LIST_FILE), "") << "nothing but the empty list is written";
}

TEST_F(ProgramTest, FirstUseWalkStoresTheEntryAndShowsItsLine) {
    // The dial question is asked three times: "tone" and the empty answer are refused, while " p"
    // passes because its leading blank is dropped and the letter is put in uppercase. The location
    // is put in uppercase too, but only in what is stored, not on the screen.
    terminal.press(extendedKey(Scan::F1));
    typeLine("boston");
    typeLine("555-1234");
    typeLine("tone");
    typeLine("");
    typeLine(" p");
    typeLine("");
    EXPECT_FALSE(run());
    std::string expected = "\"BOSTON\",\"555-1234\",\"P\",\"\"\r\n";
    for (int i = 2; i <= 8; ++i)
        expected += EMPTY_LINE;
    EXPECT_EQ(readFile(LIST_FILE), expected);

    // The questions on a black screen in yellow, answers as typed.
    const TextScreen &questions = terminal.rests[terminal.rests.size() - 2];
    // The last rest is the menu, so the one before it is the wait at the final question, with all
    // the earlier answers still on the screen.
    EXPECT_EQ(rowTrimmed(questions, 1), "Location? boston");
    EXPECT_EQ(rowTrimmed(questions, 2), "Phone number 555-1234");
    EXPECT_EQ(rowTrimmed(questions, 3), "Tone or Pulse Dialing [T/P]? tone");
    EXPECT_EQ(rowTrimmed(questions, 4), "Tone or Pulse Dialing [T/P]?");
    EXPECT_EQ(rowTrimmed(questions, 5), "Tone or Pulse Dialing [T/P]?  p");
    EXPECT_EQ(rowTrimmed(questions, 6), "800 number prefix?");
    EXPECT_EQ(questions.cell(1, 1).fg, 14);

    const TextScreen &menu = lastRest();
    EXPECT_EQ(rowText(menu, 7).substr(8, 62), buildMenuLine({"BOSTON", "555-1234", "P", ""}));
    EXPECT_EQ(menu.cell(7, 9).bg, 15) << "the highlight is back on entry 1";
}

TEST_F(ProgramTest, SetupEditsTheHighlightedEntry) {
    writeFile(LIST_FILE, listWith({"A", "B", "C"}));
    // The search moves the highlight from entry 1 to entry 3, and the setup then edits that entry.
    // Shift-F1 starts it just as F1 does.
    terminal.press(characterKey('c'));
    terminal.press(extendedKey(Scan::SHIFT_F1));
    for (const char *answer : {"camden", "42", "t", ""})
        typeLine(answer);
    EXPECT_FALSE(run());
    EXPECT_EQ(programState().phoneList.entry(3).location, "CAMDEN");
    EXPECT_EQ(programState().phoneList.entry(3).phoneNumber, "42");
    // Entry 3 stands in row 3 + 6 = 9. The highlight does not stay there: after the setup it is on
    // entry 1 again, in row 7.
    EXPECT_EQ(rowText(lastRest(), 9).substr(8, 7), "CAMDEN:");
    EXPECT_EQ(lastRest().cell(7, 9).bg, 15);
}

TEST_F(ProgramTest, AnswersTheFileOrMenuCannotHoldAreAskedAgain) {
    // Location and number may have 37 characters together: 30 + 8 is refused and 30 + 7 is taken.
    // Only the refused question is asked again, so the location is kept while the number is
    // retyped.
    terminal.press(extendedKey(Scan::F1));
    typeLine("a\"b");               // a quote the list file cannot store
    typeLine(std::string(30, 'x')); // location
    typeLine(std::string(8, '1'));  // 38 together: too long
    typeLine(std::string(7, '1'));
    typeLine("T");
    typeLine("123456789"); // the menu line would pass 70 characters
    typeLine("12345678");
    EXPECT_FALSE(run());
    const PhoneEntry &e = programState().phoneList.entry(1);
    EXPECT_EQ(e.location, std::string(30, 'X'));
    EXPECT_EQ(e.phoneNumber, std::string(7, '1'));
    EXPECT_EQ(e.prefix800, "12345678");
    // 70 is also the widest text the menu box shows, so an entry accepted by the setup is not cut
    // on the screen.
    EXPECT_EQ(programState().phoneList.menuLine(1).size(), 70u);
    const TextScreen &q = terminal.rests[terminal.rests.size() - 2];
    // The message takes a row of its own under the refused answer, which moves the repeated
    // question to row 3.
    EXPECT_EQ(rowTrimmed(q, 2), "Double quotes cannot be stored.");
    EXPECT_EQ(rowTrimmed(q, 3).substr(0, 9), "Location?");
}

TEST_F(ProgramTest, F1DuringTheSetupRunsItAgainAndTheSecondAnswersLand) {
    terminal.press(extendedKey(Scan::F1));
    // Both F1 presses arrive together with the first answer. The run in progress still takes its
    // other three answers, and then the setup repeats once, not twice: a third run would leave the
    // last rest at a question, not at the menu.
    terminal.batches.push_back(ScriptedTerminal::keysOf("first\r"));
    terminal.batches.back().push_back(extendedKey(Scan::F1));
    terminal.batches.back().push_back(extendedKey(Scan::F1));
    for (const char *answer : {"111", "T", ""})
        typeLine(answer);
    for (const char *answer : {"second", "222", "P", ""})
        typeLine(answer);
    EXPECT_FALSE(run());
    // 23 is the length of entry 1's new line with its CR LF, so the empty lines after it are left
    // out of the comparison.
    EXPECT_EQ(readFile(LIST_FILE).substr(0, 23), "\"SECOND\",\"222\",\"P\",\"\"\r\n");
    EXPECT_EQ(programState().phoneList.menuLine(1).substr(0, 7), "SECOND:");
    // The launch record must follow the second run as well; with 111 still in it, the menu would
    // show one number and Enter would use another.
    EXPECT_EQ(programState().launch.launchRecord.substr(0, 5), "0T222");
    EXPECT_EQ(rowText(lastRest(), 7).substr(8, 7), "SECOND:") << screenPicture(lastRest());
}

TEST_F(ProgramTest, CtrlCAtAQuestionEndsTheProgramWithoutSaving) {
    const std::string data = listWith({"ALBANY"});
    writeFile(LIST_FILE, data);
    terminal.press(extendedKey(Scan::F1));
    for (const char *answer : {"boston", "42"})
        typeLine(answer);
    // Ctrl-C comes before Enter, with two answers already given. It ends the program at once with
    // status 0, and since nothing is stored before the last question, the list is untouched. In
    // the menu the same key only redraws.
    terminal.type("t\x03");
    EXPECT_TRUE(run());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(terminal.restores, 1);
    EXPECT_EQ(rowTrimmed(Console::screen(), 3), "Tone or Pulse Dialing [T/P]? t*Break*");
    EXPECT_EQ(readFile(LIST_FILE), data);
}

TEST_F(ProgramTest, AnErrorInTheRecoveryIsReportedWithItsNumberAndLineAndEnds) {
    for (bool terminals : {false, true}) {
        Console::attach(terminal);
        // The counters belong to the shared terminal, so they are set back for each pass;
        // otherwise the second pass would count the first one's restore.
        terminal.anyKeyWaits = terminal.restores = 0;
        std::filesystem::create_directory(LIST_FILE); // cannot be read, nor created
        FakeProcess process;
        process.terminals = terminals;
        EXPECT_TRUE(run());
        EXPECT_EQ(status, 0);
        const std::string &report = process.standardOutput;
        const std::string head = "\r\nPath/File access error in line ";
        ASSERT_EQ(report.substr(0, head.size()), head) << report;
        // A folder in the list's place: the step that finds the file not a regular one, 320 (hex 140).
        const std::string reportLine = head + "320 of module QUINDAL8 at address 004B:0140\r\n";
        EXPECT_EQ(report.substr(0, reportLine.size()), reportLine);
        // The prompt and the wait for a key go together: both appear only when the process has
        // terminals. Without them the report ends after its first line.
        EXPECT_EQ(report.substr(reportLine.size()),
                  terminals ? "\r\nHit any key to return to system\r\n" : "");
        EXPECT_EQ(terminal.anyKeyWaits, terminals ? 1 : 0);
        EXPECT_EQ(terminal.restores, 1);
        std::filesystem::remove(LIST_FILE);
    }
}

// On an in-memory disk: a save that fails, at its opening, a write or its completion, ends with the
// fatal report naming the error (never with the menu showing the old entry while Enter would dial the
// new number), and the list stays as it was. So does the first save after a start that could not read
// the list (no file handle, a read error, another program's lock): the entries it did not reach are
// still in the file and are not written back empty. The folder is listed once in a run, at its end.
TEST_F(ProgramTest, FailedSaveEndsWithTheReportAndTheFolderIsListedOnlyAtTheEnd) {
    struct Case {
        const char *name;
        FakeFileSystem::Op op;
        int errnoValue;
        bool always; // every call from the first on fails (the save's), or only the first (the load's)
        const char *report;
    };
    // The first three faults leave the load alone and strike in the save. The read and lock faults
    // already stop the load, and because they last, the save's own attempt to read the list fails
    // too.
    const Case cases[] = {
        {"no new file can be made", FakeFileSystem::Op::OpenUnnamed, EIO, true, "Too many files"},
        {"the disk is full", FakeFileSystem::Op::Write, ENOSPC, true, "Disk full"},
        {"the new file cannot take the old one's place", FakeFileSystem::Op::Rename, EIO, true,
         "Device fault"},
        {"the disk fails every read", FakeFileSystem::Op::Read, EIO, true, "Device I/O error"},
        {"another program's lock is kept", FakeFileSystem::Op::Lock, EAGAIN, true, "Permission denied"},
    };
    const std::string data = listWith({"ALBANY", "BERLIN", "CAIRO"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Console::attach(terminal);
        FakeFileSystem disk;
        disk.writeFile(LIST_FILE, data);
        disk.fail(c.op, c.errnoValue, 1, c.always);
        FakeProcess process;
        terminal.press(extendedKey(Scan::F1));
        for (const char *answer : {"boston", "42", "t", ""})
            typeLine(answer);
        {
            // The in-memory disk is in use only within this block. The list is put on it
            // beforehand and examined afterwards through the disk object itself.
            const System::UsingFileSystem inUse(disk);
            EXPECT_TRUE(run());
        }
        EXPECT_EQ(status, 0);
        // The 2 is for the CR LF before the message. Only the start is compared, as the report
        // goes on after the error's name.
        EXPECT_EQ(process.standardOutput.substr(0, std::strlen(c.report) + 2), "\r\n" + std::string(c.report))
            << process.standardOutput;
        EXPECT_EQ(disk.readFile(LIST_FILE), data);
        // No half-written new file may remain beside the list.
        EXPECT_EQ(disk.names("/"), std::vector<std::string>{LIST_FILE});
        EXPECT_EQ(disk.calls(FakeFileSystem::Op::List), 2) << "once for each file's leftovers, at the end";
    }
}

// A start that could not read the list shows empty items, but the entries it missed are still in the
// file: the save reads them under its lock, changes only the edited entry, and the menu then shows
// the list as written.
TEST_F(ProgramTest, SaveAfterALoadThatCouldNotReadKeepsTheEntriesTheLoadMissed) {
    struct Case {
        const char *name;
        FakeFileSystem::Op op;
        int errnoValue;
    };
    const Case cases[] = {
        {"the load had no file handle for the list", FakeFileSystem::Op::Open, EMFILE},
        {"the disk failed the load's read", FakeFileSystem::Op::Read, EIO},
        {"another program's lock kept the load out", FakeFileSystem::Op::Lock, EAGAIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh terminal has no rests from the case before, so rests.front() below is this
        // case's own first menu.
        terminal = ScriptedTerminal{};
        Console::attach(terminal);
        FakeFileSystem disk;
        disk.writeFile(LIST_FILE, listWith({"ALBANY", "BERLIN", "CAIRO"}));
        // Here the fault is over once the load has met it, so the save can read the list, and the
        // run rests at the menu instead of ending with a report.
        disk.fail(c.op, c.errnoValue);
        terminal.press(extendedKey(Scan::F1));
        for (const char *answer : {"boston", "42", "t", ""})
            typeLine(answer);
        {
            const System::UsingFileSystem inUse(disk);
            EXPECT_FALSE(run());
        }
        // Supplies entries 2 to 8 as they were: its first line is cut off after the line feed and
        // the edited BOSTON line stands in its place.
        const std::string others = listWith({"", "BERLIN", "CAIRO"});
        EXPECT_EQ(disk.readFile(LIST_FILE),
                  "\"BOSTON\",\"42\",\"T\",\"\"\r\n" + others.substr(others.find('\n') + 1));
        const std::string shown = screenPicture(lastRest());
        EXPECT_EQ(screenPicture(terminal.rests.front()).find("ALBANY"), std::string::npos)
            << "the load read nothing";
        for (const char *location : {"BOSTON:", "BERLIN:", "CAIRO:"})
            EXPECT_NE(shown.find(location), std::string::npos) << location << " in\n" << shown;
    }
}

TEST_F(ProgramTest, TheEndOfInputEndsTheProgramAndKeepsTheList) {
    struct Case {
        const char *when;
        std::vector<std::string> answers; // typed after F1; none: no F1 at all
    };
    const Case cases[] = {{"in the menu", {}}, {"at the third question", {"boston", "42"}}};
    const std::string data = listWith({"ALBANY"});
    for (const Case &c : cases) {
        Console::attach(terminal);
        terminal.rests.clear();
        terminal.restores = 0;
        // When the keys run out the terminal now reports the end of input and does not throw
        // ScriptEnded, so run() is expected to return true.
        terminal.inputEnds = true;
        writeFile(LIST_FILE, data);
        if (!c.answers.empty()) terminal.press(extendedKey(Scan::F1));
        for (const std::string &answer : c.answers)
            typeLine(answer);
        EXPECT_TRUE(run()) << c.when;
        EXPECT_EQ(status, 0) << c.when;
        EXPECT_EQ(terminal.restores, 1) << c.when << ": the terminal is handed back";
        EXPECT_EQ(readFile(LIST_FILE), data) << c.when;
    }
}

TEST_F(ProgramTest, F1BeforeTheFirstMenuIsAnOrdinaryKey) {
    // Puts F1 in at the program's first look for keys, before a menu has been shown. Had it
    // started the setup, the only rest would show "Location?" in row 1.
    terminal.onLook = [](int look, std::vector<PcKey> &out) {
        if (look == 1) out.push_back(extendedKey(Scan::F1));
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(terminal.rests.size(), 1u);
    EXPECT_EQ(rowTrimmed(lastRest(), 1), "  F1 = Setup") << "still the menu: the press only redrew it";
}

TEST_F(ProgramTest, F1WhileTheHighlightIsDrawnStartsTheSetupInThoseColours) {
    bool sent = false;
    terminal.press(characterKey(' '));
    // Watches for the moment when the highlight's background is set and the choice is already 2,
    // then presses F1 once. The setup interrupts the drawing there and clears the screen in the
    // colours it finds, black on 15, not its usual yellow on black.
    terminal.onLook = [&sent](int, std::vector<PcKey> &out) {
        const TextScreen &s = Console::screen();
        if (!sent && s.background() == 15 && programState().menuView.choice == 2) {
            out.push_back(extendedKey(Scan::F1));
            sent = true;
        }
    };
    EXPECT_FALSE(run());
    ASSERT_TRUE(sent);
    const TextScreen &q = lastRest();
    EXPECT_EQ(rowTrimmed(q, 1), "Location?");
    EXPECT_EQ(q.cell(10, 40).bg, 15) << "the clear took the highlight's background";
    EXPECT_EQ(q.cell(1, 1).fg, 0);
}

TEST_F(ProgramTest, OverlongNumberOnALaterEntryBringsTheMenuBackOnEntryOne) {
    // Entry 3's number is too long for a launch record: highlighting it fails inside the redraw.
    std::string data = "\"A\",\"1\",\"T\",\"\"\r\n\"B\",\"2\",\"T\",\"\"\r\n\"C\",\"" + std::string(38, '9') +
                       "\",\"T\",\"\"\r\n";
    writeFile(LIST_FILE, data);
    terminal.press(characterKey('C'));
    EXPECT_FALSE(run());
    EXPECT_EQ(programState().menuView.choice, 1) << "the menu came back on entry 1";
    EXPECT_EQ(lastRest().cell(7, 9).bg, 15);
}

TEST_F(ProgramTest, F1DuringTheLaunchStepsRunsTheSetupAndKeepsTheOldRecord) {
    writeFile(LIST_FILE, "\"A\",\"1\",\"T\",\"\"\r\n");
    writeFile(LAUNCH_FILE, "old record");
    bool sent = false;
    terminal.press(characterKey('\r'));
    // F1 is sent while the launch file is open, that is, in the middle of writing the new record;
    // sent keeps it to one press.
    terminal.onLook = [&sent](int, std::vector<PcKey> &out) {
        if (!sent && Files::isOpen(LAUNCH_FILE)) {
            out.push_back(extendedKey(Scan::F1));
            sent = true;
        }
    };
    for (const char *answer : {"b", "2", "t", ""})
        typeLine(answer);
    EXPECT_FALSE(run());
    ASSERT_TRUE(sent);
    // rests[0] is the menu that took Enter, so rests[1] is the first wait after it.
    EXPECT_EQ(rowTrimmed(terminal.rests[1], 1), "Location?") << "the setup took over from the launch";
    EXPECT_EQ(programState().phoneList.entry(1).location, "B");
    EXPECT_EQ(readFile(LAUNCH_FILE), "old record") << "an abandoned launch leaves no partial record";
    // The two files are the list and the old launch record; a third would be a leftover of the
    // abandoned write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
              2);
}

TEST_F(ProgramTest, OverlongNumberOnEntryOneOnlyRingsOnEnter) {
    // On entry 1 the overlong number does not send the menu back to its start, as it does on a
    // later entry. The failure shows only when Enter asks for a launch: one bell and no launch
    // file.
    writeFile(LIST_FILE, "\"\",\"" + std::string(38, '9') + "\",\"T\",\"\"\r\n\"B\",\"2\",\"T\",\"\"\r\n");
    terminal.press(characterKey('\r'));
    terminal.press(characterKey(' '));
    EXPECT_FALSE(run());
    EXPECT_EQ(terminal.bells, 1);
    EXPECT_EQ(programState().menuView.choice, 2) << "the menu keeps working";
    EXPECT_FALSE(std::filesystem::exists(LAUNCH_FILE));
}
TEST_F(ProgramTest, CtrlZInAnAnswerIsRefusedAndTheListStillLoadsWhole) {
    const std::string data = listWith({"A", "B", "C", "D", "E", "F", "G", "H"});
    writeFile(LIST_FILE, data);
    terminal.press(extendedKey(Scan::F1));
    // Ctrl-Z marks the end of a text file by DOS convention. Stored in entry 1 it could hide the
    // seven entries after it at the next load, so each of the four questions must refuse it.
    typeLine("ab\x1a");
    typeLine("ab");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1a2"
    // would be one character, not Ctrl-Z and a 2.
    typeLine("1\x1a"
             "2");
    typeLine("12");
    typeLine("t\x1a");
    typeLine("t");
    typeLine("\x1a");
    typeLine("");
    EXPECT_FALSE(run());
    const TextScreen &q = terminal.rests[terminal.rests.size() - 2];
    EXPECT_EQ(rowTrimmed(q, 2), "Ctrl-Z, NUL, CR and LF cannot be stored.") << screenPicture(q);
    EXPECT_EQ(rowTrimmed(q, 3), "Location? ab");
    EXPECT_EQ(rowTrimmed(q, 5), "Ctrl-Z, NUL, CR and LF cannot be stored.");
    EXPECT_EQ(rowTrimmed(q, 7).substr(0, 29), "Tone or Pulse Dialing [T/P]? ");
    EXPECT_EQ(rowTrimmed(q, 8), "Tone or Pulse Dialing [T/P]? t")
        << "the dial question repeats without a message";
    EXPECT_EQ(rowTrimmed(q, 10), "Ctrl-Z, NUL, CR and LF cannot be stored.");

    // Reads the saved file into a separate PhoneList, so the checks depend on what is on disk and
    // not on the state the program kept in memory.
    PhoneList reloaded;
    ByteSource &source = Files::openForReading(LIST_FILE);
    EXPECT_NO_THROW(readPhoneList(reloaded, source));
    Files::closeAll();
    EXPECT_EQ(reloaded.entry(1).location, "AB");
    EXPECT_EQ(reloaded.entry(1).phoneNumber, "12");
    // Entry k keeps the k-th letter, for example B for 2 and H for 8.
    for (int k = 2; k <= ENTRY_COUNT; ++k)
        EXPECT_EQ(reloaded.entry(k).location, std::string(1, char('A' + k - 1))) << k;
    // The last entry's number shows that its line was read beyond the location, right at the end
    // of the file.
    EXPECT_EQ(reloaded.entry(8).phoneNumber, "8");
}
} // namespace
