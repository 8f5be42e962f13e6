// Key decoding over a fixed xterm-like key table: table sequences, the parameterised grammar for what
// the table lacks, Esc timing, swallowed sequences, control bytes and typed characters. Then tables
// whose sequences share their start, and the key tables of real terminal descriptions.
#include "terminal/KeyDecoder.h"
#include "terminal/TerminalCaps.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include <term.h>

namespace {

// Some of the keys an xterm description lists with its keypad mode on.
std::vector<KeyDecoder::Binding> xtermTable() {
    return {
        {"\x1bOA", extendedKey(Scan::UP)},
        {"\x1bOB", extendedKey(Scan::DOWN)},
        {"\x1bOC", extendedKey(Scan::RIGHT)},
        {"\x1bOD", extendedKey(Scan::LEFT)},
        {"\x1bOH", extendedKey(Scan::HOME)},
        {"\x1bOF", extendedKey(Scan::END)},
        {"\x1b[5~", extendedKey(Scan::PAGE_UP)},
        {"\x1b[6~", extendedKey(Scan::PAGE_DOWN)},
        {"\x1b[2~", extendedKey(Scan::INSERT)},
        {"\x1b[3~", extendedKey(Scan::DELETE)},
        {"\x1bOP", extendedKey(Scan::F1)},
        {"\x1bOQ", extendedKey(Scan::F1 + 1)},
        {"\x1b[15~", extendedKey(Scan::F1 + 4)},
        {"\x1b[24~", extendedKey(Scan::F12)},
        {"\x1b[Z", extendedKey(Scan::SHIFT_TAB)},
        {"\x1b[1;2P", extendedKey(Scan::SHIFT_F1)},
        {"\x1b[1;5D", extendedKey(Scan::CTRL_LEFT)},
        // The Linux console's Shift+Tab, which the grammar alone would take for Alt+Tab.
        {"\x1b\t", extendedKey(Scan::SHIFT_TAB)},
    };
}

std::vector<PcKey> decodeAll(std::string_view bytes, bool utf8 = true) {
    KeyDecoder decoder(xtermTable(), utf8);
    std::vector<PcKey> keys;
    decoder.feed(bytes, 0, keys);
    decoder.flushTimeouts(1000, keys);
    return keys;
}

struct Case {
    const char *name;
    std::string input;
    std::vector<PcKey> expected;
};

// A case prints as its name, so the test list reads the same in every build.
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

class Decoding : public testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesTheKeys) {
    const Case &c = GetParam();
    EXPECT_EQ(decodeAll(c.input), c.expected);
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, Decoding,
    testing::Values(
        // Arrows from the table (keypad mode) and by the grammar (cursor mode).
        Case{"ArrowsSs3",
             "\x1bOA\x1bOB\x1bOC\x1bOD",
             {extendedKey(72), extendedKey(80), extendedKey(77), extendedKey(75)}},
        Case{"ArrowsCsi",
             "\x1b[A\x1b[B\x1b[C\x1b[D",
             {extendedKey(72), extendedKey(80), extendedKey(77), extendedKey(75)}},
        Case{"HomeEndBothForms",
             "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
             {extendedKey(71), extendedKey(79), extendedKey(71), extendedKey(79), extendedKey(71)}},
        Case{"EditingBlock",
             "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
             {extendedKey(82), extendedKey(83), extendedKey(73), extendedKey(81)}},
        // Function keys and their modified forms.
        Case{"F1Ss3", "\x1bOP", {extendedKey(59)}}, Case{"ShiftF1", "\x1b[1;2P", {extendedKey(84)}},
        Case{"CtrlF1", "\x1b[1;5P", {extendedKey(94)}}, Case{"AltF1", "\x1b[1;3P", {extendedKey(104)}},
        Case{"F1Old", "\x1b[11~", {extendedKey(59)}},
        Case{"F1LinuxConsole", "\x1b[[A\x1b[[E", {extendedKey(59), extendedKey(63)}},
        Case{"F5ToF10", "\x1b[15~\x1b[17~\x1b[21~", {extendedKey(63), extendedKey(64), extendedKey(68)}},
        Case{"ModifiedF10",
             "\x1b[21;2~\x1b[21;5~\x1b[21;3~",
             {extendedKey(93), extendedKey(103), extendedKey(113)}},
        Case{"F11F12", "\x1b[23~\x1b[24~", {extendedKey(133), extendedKey(134)}},
        Case{"ModifiedF11F12",
             "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
             {extendedKey(135), extendedKey(136), extendedKey(137), extendedKey(138), extendedKey(139),
              extendedKey(140)}},
        Case{"ModifiedF2Ss3Old", "\x1bO2Q", {extendedKey(85)}},
        Case{"ModifiedF1Ss3Old", // qterminal's Shift, Ctrl and Alt with F1
             "\x1bO2P\x1bO5P\x1bO3P",
             {extendedKey(84), extendedKey(94), extendedKey(104)}},
        // Ctrl with the editing keys; Shift alone changes nothing.
        Case{"CtrlArrows", "\x1b[1;5D\x1b[1;5C", {extendedKey(115), extendedKey(116)}},
        Case{"CtrlHomeEndPages",
             "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
             {extendedKey(119), extendedKey(117), extendedKey(132), extendedKey(118)}},
        Case{"ShiftArrowIsArrow", "\x1b[1;2A", {extendedKey(72)}},
        Case{"ShiftTab", "\x1b[Z\x1b\t", {extendedKey(15), extendedKey(15)}},
        // Esc with a key is Alt.
        Case{"AltLetters",
             "\x1bx\x1bX\x1b"
             "a",
             {extendedKey(45), extendedKey(45), extendedKey(30)}},
        Case{"AltDigitsMinusEquals",
             "\x1b"
             "1\x1b"
             "9\x1b"
             "0\x1b-\x1b=",
             {extendedKey(120), extendedKey(128), extendedKey(129), extendedKey(130), extendedKey(131)}},
        Case{"EscEscIsEscThenEsc", "\x1b\x1b", {characterKey(27), characterKey(27)}},
        // Some terminals send Alt with a key as Esc before the key's sequence.
        Case{"EscBeforeASequenceIsAlt",
             "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[5~",
             {extendedKey(152), extendedKey(104), extendedKey(153)}},
        Case{"EscEscThenLetter", "\x1b\x1bq", {characterKey(27), extendedKey(16)}},
        // What is no key is swallowed whole, never shown as Esc and characters.
        Case{"UnknownTildeSwallowed", "\x1b[99~x", {characterKey('x')}},
        Case{"PrivateReplySwallowed", "\x1b[?1;2cy", {characterKey('y')}},
        Case{"PasteMarkerSwallowed", "\x1b[200~z", {characterKey('z')}},
        Case{"KeypadFiveSwallowed", "\x1b[E\x1bOE", {}},
        Case{"BrokenSequenceKeepsNextByte", "\x1b[12\x01", {characterKey(1)}},
        // Esc before a byte that makes no Alt key is Esc, then that byte's key.
        Case{"EscThenAKeyWithoutAlt",
             "\x1b\x01\x1b\r\x1b \x1b.\x1b\x7f",
             {characterKey(27), characterKey(1), characterKey(27), characterKey(13), characterKey(27),
              characterKey(32), characterKey(27), characterKey('.'), characterKey(27), characterKey(8)}},
        Case{"EscThenATypedCharacter", "\x1b\xc3\xa9", {characterKey(27), characterKey(130)}},
        // Control bytes.
        Case{"DelIsBackspace", "\x7f", {characterKey(8)}},
        Case{"NulIsCtrl2", std::string("\0", 1), {extendedKey(3)}},
        Case{"ControlCodes",
             "\x03\r\t\x08\x1c",
             {characterKey(3), characterKey(13), characterKey(9), characterKey(8), characterKey(28)}},
        Case{"KeypadApplicationMode",
             "\x1bOM\x1bOp\x1bOy\x1bOk",
             {characterKey(13), characterKey('0'), characterKey('9'), characterKey('+')}},
        // Typed UTF-8 characters in code page 437.
        Case{"Utf8Accents", "\xc3\xa9\xc3\xbc", {characterKey(130), characterKey(129)}},
        Case{"Utf8BoxCharacter", "\xe2\x95\x90", {characterKey(205)}},
        Case{"Utf8MissingCharacterIgnored",
             "\xe2\x82\xac"
             "a",
             {characterKey('a')}},                                   // euro sign
        Case{"Utf8LowGlyphIgnored", "\xe2\x98\xba\xe2\x86\x90", {}}, // smiley, left arrow
        Case{"Utf8InvalidIgnored",
             "\xa9\xc3"
             "a\xff\xc0\xaf"
             "b",
             {characterKey('a'), characterKey('b')}},
        Case{"Utf8SurrogateIgnored",
             "\xed\xa0\x80"
             "c",
             {characterKey('c')}}),
    caseName);

TEST(KeyDecoder, Latin1InputMapsToCodePage437) {
    EXPECT_EQ(
        decodeAll("\xe9\xfc\xc4\xa0", false),
        (std::vector<PcKey>{characterKey(130), characterKey(129), characterKey(142), characterKey(255)}));
    EXPECT_EQ(decodeAll("\xa4\x80\xbe"
                        "d",
                        false),
              (std::vector<PcKey>{characterKey('d')})); // no currency sign, C1, 3/4
}

// A lone Esc waits its timeout for the rest of a sequence: 50 ms unless told otherwise (ESCDELAY).
TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
    for (const int timeout : {KeyDecoder::ESC_TIMEOUT_MS, 25, 0}) {
        SCOPED_TRACE(timeout);
        KeyDecoder decoder(xtermTable(), true, timeout);
        std::vector<PcKey> keys;
        decoder.feed("\x1b", 100, keys);
        EXPECT_TRUE(keys.empty());
        if (timeout > 0) {
            EXPECT_EQ(decoder.msUntilTimeout(100 + timeout / 5), timeout - timeout / 5);
            decoder.flushTimeouts(100 + timeout - 1, keys);
            EXPECT_TRUE(keys.empty());
        }
        decoder.flushTimeouts(100 + timeout, keys);
        EXPECT_EQ(keys, std::vector<PcKey>{characterKey(27)});
        EXPECT_EQ(decoder.msUntilTimeout(200), -1);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
    KeyDecoder decoder(xtermTable(), true);
    std::vector<PcKey> keys;
    decoder.feed("\x1b", 0, keys);
    decoder.feed("[1;", 20, keys);
    decoder.feed("5C", 40, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{extendedKey(116)});
    decoder.feed("\xc3", 50, keys);
    decoder.feed("\xa9", 60, keys);
    EXPECT_EQ(keys, (std::vector<PcKey>{extendedKey(116), characterKey(130)}));
}

TEST(KeyDecoder, KeyAfterTheTimeoutFollowsALoneEsc) {
    KeyDecoder decoder(xtermTable(), true);
    std::vector<PcKey> keys;
    decoder.feed("\x1b", 0, keys);
    decoder.feed("x", 60, keys); // too late to be Alt+X
    EXPECT_EQ(keys, (std::vector<PcKey>{characterKey(27), characterKey('x')}));
}

TEST(KeyDecoder, TimedOutPartialsAreResolved) {
    // Esc O alone is Alt+O; an unfinished sequence is dropped; so is an unfinished character.
    for (auto [input, expected] : std::vector<std::pair<std::string, std::vector<PcKey>>>{
             {"\x1bO", {extendedKey(24)}}, {"\x1b[1;5", {}}, {"\x1b[", {}}, {"\xe2\x95", {}}}) {
        KeyDecoder decoder(xtermTable(), true);
        std::vector<PcKey> keys;
        decoder.feed(input, 0, keys);
        EXPECT_TRUE(keys.empty()) << input;
        decoder.flushTimeouts(50, keys);
        EXPECT_EQ(keys, expected) << input;
    }
}

TEST(KeyDecoder, ResetDropsAPartialSequence) {
    KeyDecoder decoder(xtermTable(), true);
    std::vector<PcKey> keys;
    decoder.feed("\x1b[", 0, keys);
    decoder.reset();
    decoder.feed("A", 1, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{characterKey('A')});
}

// A table whose sequences share their start: the same sequence twice, and one that a longer one
// begins with. Each case's bytes arrive at once; "keys at once" is what comes before the Esc timeout,
// "keys" what has come after it.
TEST(KeyDecoder, TableSequencesThatShareTheirStart) {
    const std::vector<KeyDecoder::Binding> table = {
        {"\x1bOA", extendedKey(Scan::UP)},
        {"\x1bOA", extendedKey(Scan::DOWN)}, // the same bytes again: the first key counts
        {"\x1b[9", extendedKey(Scan::F1 + 8)},
        {"\x1b[9;", extendedKey(Scan::F10)},
        {"\x1b[9;5~", extendedKey(Scan::F11)},
        {"\x1bOB", extendedKey(Scan::DOWN)},
    };
    struct Case {
        const char *name;
        std::string input;
        std::vector<PcKey> atOnce, keys;
    };
    const Case cases[] = {
        {"first of two equal sequences", "\x1bOA", {extendedKey(Scan::UP)}, {extendedKey(Scan::UP)}},
        {"short one waits for the longer", "\x1b[9", {}, {extendedKey(Scan::F1 + 8)}},
        {"middle one waits for the longest", "\x1b[9;", {}, {extendedKey(Scan::F10)}},
        {"longest one",
         "\x1b[9;5~x",
         {extendedKey(Scan::F11), characterKey('x')},
         {extendedKey(Scan::F11), characterKey('x')}},
        {"short one, then a byte that continues no sequence",
         "\x1b[9\x01",
         {extendedKey(Scan::F1 + 8), characterKey(1)},
         {extendedKey(Scan::F1 + 8), characterKey(1)}},
        {"the grammar's longer sequence swallows the table's shorter one",
         "\x1b[9;2Hy",
         {characterKey('y')},
         {characterKey('y')}},
        {"a later sibling",
         "\x1bOB\x1bOA",
         {extendedKey(Scan::DOWN), extendedKey(Scan::UP)},
         {extendedKey(Scan::DOWN), extendedKey(Scan::UP)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder(table, true);
        std::vector<PcKey> keys;
        decoder.feed(c.input, 0, keys);
        EXPECT_EQ(keys, c.atOnce);
        decoder.flushTimeouts(1000, keys);
        EXPECT_EQ(keys, c.keys);
    }
}

// The key table of a terminal description, read by capability name: the plain keys, Shift+Tab and
// keypad Enter, the modified editing keys (kUP is Shift+Up, kUP3 to kUP7 carry the modifier
// parameter) and, where the description has 60 function keys, the modified function keys.
std::vector<std::pair<std::string, PcKey>> keysByName() {
    using Key = KeyDecoder::EditingKey;
    std::vector<std::pair<std::string, PcKey>> keys;
    auto add = [&keys](const std::string &name, PcKey key) {
        const char *value = ::tigetstr(name.c_str());
        if (value != nullptr && value != reinterpret_cast<const char *>(-1) && *value != '\0') // NOLINT
            keys.emplace_back(value, key);
    };
    const std::pair<const char *, const char *> editing[] = {
        {"kcuu1", "kUP"}, {"kcud1", "kDN"}, {"kcuf1", "kRIT"}, {"kcub1", "kLFT"}, {"khome", "kHOM"},
        {"kend", "kEND"}, {"kpp", "kPRV"},  {"knp", "kNXT"},   {"kich1", "kIC"},  {"kdch1", "kDC"}};
    for (std::size_t e = 0; e < std::size(editing); ++e)
        add(editing[e].first, KeyDecoder::editingKey(static_cast<Key>(e), 0));
    for (int n = 1; n <= 12; ++n)
        add("kf" + std::to_string(n), KeyDecoder::functionKey(n, 0));
    add("kcbt", extendedKey(Scan::SHIFT_TAB));
    add("kent", characterKey(13));
    for (std::size_t e = 0; e < std::size(editing); ++e)
        for (int parameter = 2; parameter <= 7; ++parameter)
            add(editing[e].second + (parameter == 2 ? "" : std::to_string(parameter)),
                KeyDecoder::editingKey(static_cast<Key>(e), static_cast<unsigned>(parameter - 1)));
    const char *f49 = ::tigetstr("kf49");
    if (f49 == nullptr || f49 == reinterpret_cast<const char *>(-1)) return keys; // NOLINT
    const unsigned blocks[] = {KeyDecoder::SHIFT, KeyDecoder::CTRL, KeyDecoder::CTRL | KeyDecoder::SHIFT,
                               KeyDecoder::ALT};
    for (std::size_t block = 0; block < 4; ++block)
        for (int n = 1; n <= 12; ++n)
            add("kf" + std::to_string(12 * (block + 1) + n), KeyDecoder::functionKey(n, blocks[block]));
    return keys;
}

// Each kind's key table holds every key its description names, and each of those sequences decodes
// to its key (where two names share a sequence, to the first one's).
TEST(KeyDecoder, TheKeysOfEachTerminalsDescriptionDecodeToTheirKeys) {
    for (const char *term : {"xterm", "xterm-256color", "screen", "screen-256color", "tmux-256color", "linux",
                             "vt100", "vt220", "rxvt-unicode-256color", "ansi", "cons25", "cygwin"}) {
        SCOPED_TRACE(term);
        ASSERT_TRUE(loadTerminfo(term, STDERR_FILENO)) << "no terminfo entry " << term;
        const std::vector<std::pair<std::string, PcKey>> expected = keysByName();
        const std::vector<KeyDecoder::Binding> table = keyBindings();
        std::vector<std::pair<std::string, PcKey>> read;
        for (const KeyDecoder::Binding &binding : table)
            read.emplace_back(binding.sequence, binding.key);
        EXPECT_EQ(read, expected);
        const KeyDecoder decoder(table, true);
        std::vector<std::string> seen;
        for (const auto &[sequence, key] : expected) {
            if (sequence[0] != '\x1b' || std::find(seen.begin(), seen.end(), sequence) != seen.end())
                continue;
            seen.push_back(sequence);
            KeyDecoder fresh = decoder;
            std::vector<PcKey> keys;
            fresh.feed(sequence, 0, keys);
            fresh.flushTimeouts(1000, keys);
            EXPECT_EQ(keys, std::vector<PcKey>{key}) << testing::PrintToString(sequence);
        }
        del_curterm(cur_term);
    }
}

} // namespace

namespace {
// Any byte stream, split anywhere, decodes to well-formed keys and leaves nothing pending for ever.
TEST(KeyDecoder, RandomInputGivesOnlyWellFormedKeys) {
    for (bool utf8 : {true, false}) {
        KeyDecoder decoder(xtermTable(), utf8);
        unsigned seed = 12345;
        auto nextRandom = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fffu; };
        std::vector<PcKey> keys;
        std::int64_t now = 0;
        for (int chunk = 0; chunk < 20000; ++chunk) {
            std::string bytes;
            for (unsigned n = nextRandom() % 8; n > 0; --n)
                bytes.push_back(static_cast<char>(nextRandom() & 0xff));
            now += nextRandom() % 40;
            decoder.feed(bytes, now, keys);
            decoder.flushTimeouts(now, keys);
        }
        decoder.flushTimeouts(now + 1000, keys);
        EXPECT_FALSE(keys.empty());
        for (PcKey key : keys)
            EXPECT_TRUE(key.code != 0 || key.scan != 0) << "an extended key always has its scan code";
        EXPECT_FALSE(decoder.pending()) << "nothing left pending";
    }
}
} // namespace
