// Key decoding over a fixed xterm-like key table: table sequences, the parameterised grammar for what
// the table lacks, Esc timing, swallowed sequences, control bytes and typed characters.
#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PcKey ext(std::uint8_t scan) {
    return PcKey{0, scan};
}
PcKey chr(std::uint8_t code) {
    return PcKey{code, 0};
}

// Some of the keys an xterm description lists with its keypad mode on.
std::vector<KeyDecoder::Binding> xtermTable() {
    return {
        {"\x1bOA", ext(Scan::UP)},
        {"\x1bOB", ext(Scan::DOWN)},
        {"\x1bOC", ext(Scan::RIGHT)},
        {"\x1bOD", ext(Scan::LEFT)},
        {"\x1bOH", ext(Scan::HOME)},
        {"\x1bOF", ext(Scan::END)},
        {"\x1b[5~", ext(Scan::PAGE_UP)},
        {"\x1b[6~", ext(Scan::PAGE_DOWN)},
        {"\x1b[2~", ext(Scan::INSERT)},
        {"\x1b[3~", ext(Scan::DELETE)},
        {"\x1bOP", ext(Scan::F1)},
        {"\x1bOQ", ext(Scan::F1 + 1)},
        {"\x1b[15~", ext(Scan::F1 + 4)},
        {"\x1b[24~", ext(Scan::F12)},
        {"\x1b[Z", ext(Scan::SHIFT_TAB)},
        {"\x1b[1;2P", ext(Scan::SHIFT_F1)},
        {"\x1b[1;5D", ext(Scan::CTRL_LEFT)},
        // The Linux console's Shift+Tab, which the grammar alone would take for Alt+Tab.
        {"\x1b\t", ext(Scan::SHIFT_TAB)},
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
        Case{"ArrowsSs3", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(72), ext(80), ext(77), ext(75)}},
        Case{"ArrowsCsi", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
        Case{"HomeEndBothForms",
             "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
             {ext(71), ext(79), ext(71), ext(79), ext(71)}},
        Case{"EditingBlock", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
        // Function keys and their modified forms.
        Case{"F1Ss3", "\x1bOP", {ext(59)}}, Case{"ShiftF1", "\x1b[1;2P", {ext(84)}},
        Case{"CtrlF1", "\x1b[1;5P", {ext(94)}}, Case{"AltF1", "\x1b[1;3P", {ext(104)}},
        Case{"F1Old", "\x1b[11~", {ext(59)}}, Case{"F1LinuxConsole", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
        Case{"F5ToF10", "\x1b[15~\x1b[17~\x1b[21~", {ext(63), ext(64), ext(68)}},
        Case{"ModifiedF10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {ext(93), ext(103), ext(113)}},
        Case{"F11F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
        Case{"ModifiedF11F12",
             "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
             {ext(135), ext(136), ext(137), ext(138), ext(139), ext(140)}},
        Case{"ModifiedF2Ss3Old", "\x1bO2Q", {ext(85)}},
        // Ctrl with the editing keys; Shift alone changes nothing.
        Case{"CtrlArrows", "\x1b[1;5D\x1b[1;5C", {ext(115), ext(116)}},
        Case{"CtrlHomeEndPages",
             "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
             {ext(119), ext(117), ext(132), ext(118)}},
        Case{"ShiftArrowIsArrow", "\x1b[1;2A", {ext(72)}},
        Case{"ShiftTab", "\x1b[Z\x1b\t", {ext(15), ext(15)}},
        // Esc with a key is Alt.
        Case{"AltLetters",
             "\x1bx\x1bX\x1b"
             "a",
             {ext(45), ext(45), ext(30)}},
        Case{"AltDigitsMinusEquals",
             "\x1b"
             "1\x1b"
             "9\x1b"
             "0\x1b-\x1b=",
             {ext(120), ext(128), ext(129), ext(130), ext(131)}},
        Case{"EscEscIsEscThenEsc", "\x1b\x1b", {chr(27), chr(27)}},
        // Some terminals send Alt with a key as Esc before the key's sequence.
        Case{"EscBeforeASequenceIsAlt", "\x1b\x1b[A\x1b\x1bOP\x1b\x1b[5~", {ext(152), ext(104), ext(153)}},
        Case{"EscEscThenLetter", "\x1b\x1bq", {chr(27), ext(16)}},
        // What is no key is swallowed whole, never shown as Esc and characters.
        Case{"UnknownTildeSwallowed", "\x1b[99~x", {chr('x')}},
        Case{"PrivateReplySwallowed", "\x1b[?1;2cy", {chr('y')}},
        Case{"PasteMarkerSwallowed", "\x1b[200~z", {chr('z')}},
        Case{"KeypadFiveSwallowed", "\x1b[E\x1bOE", {}},
        Case{"BrokenSequenceKeepsNextByte", "\x1b[12\x01", {chr(1)}},
        Case{"AltWithControlSwallowed", "\x1b\x01q", {chr('q')}},
        // Control bytes.
        Case{"DelIsBackspace", "\x7f", {chr(8)}}, Case{"NulIsCtrl2", std::string("\0", 1), {ext(3)}},
        Case{"ControlCodes", "\x03\r\t\x08\x1c", {chr(3), chr(13), chr(9), chr(8), chr(28)}},
        Case{"KeypadApplicationMode", "\x1bOM\x1bOp\x1bOy\x1bOk", {chr(13), chr('0'), chr('9'), chr('+')}},
        // Typed UTF-8 characters in code page 437.
        Case{"Utf8Accents", "\xc3\xa9\xc3\xbc", {chr(130), chr(129)}},
        Case{"Utf8BoxCharacter", "\xe2\x95\x90", {chr(205)}},
        Case{"Utf8MissingCharacterIgnored",
             "\xe2\x82\xac"
             "a",
             {chr('a')}},                                            // euro sign
        Case{"Utf8LowGlyphIgnored", "\xe2\x98\xba\xe2\x86\x90", {}}, // smiley, left arrow
        Case{"Utf8InvalidIgnored",
             "\xa9\xc3"
             "a\xff\xc0\xaf"
             "b",
             {chr('a'), chr('b')}},
        Case{"Utf8SurrogateIgnored",
             "\xed\xa0\x80"
             "c",
             {chr('c')}}),
    caseName);

TEST(KeyDecoder, Latin1InputMapsToCodePage437) {
    EXPECT_EQ(decodeAll("\xe9\xfc\xc4\xa0", false),
              (std::vector<PcKey>{chr(130), chr(129), chr(142), chr(255)}));
    EXPECT_EQ(decodeAll("\xa4\x80\xbe"
                        "d",
                        false),
              (std::vector<PcKey>{chr('d')})); // no currency sign, C1, 3/4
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
        EXPECT_EQ(keys, std::vector<PcKey>{chr(27)});
        EXPECT_EQ(decoder.msUntilTimeout(200), -1);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
    KeyDecoder decoder(xtermTable(), true);
    std::vector<PcKey> keys;
    decoder.feed("\x1b", 0, keys);
    decoder.feed("[1;", 20, keys);
    decoder.feed("5C", 40, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{ext(116)});
    decoder.feed("\xc3", 50, keys);
    decoder.feed("\xa9", 60, keys);
    EXPECT_EQ(keys, (std::vector<PcKey>{ext(116), chr(130)}));
}

TEST(KeyDecoder, KeyAfterTheTimeoutFollowsALoneEsc) {
    KeyDecoder decoder(xtermTable(), true);
    std::vector<PcKey> keys;
    decoder.feed("\x1b", 0, keys);
    decoder.feed("x", 60, keys); // too late to be Alt+X
    EXPECT_EQ(keys, (std::vector<PcKey>{chr(27), chr('x')}));
}

TEST(KeyDecoder, TimedOutPartialsAreResolved) {
    // Esc O alone is Alt+O; an unfinished sequence is dropped; so is an unfinished character.
    for (auto [input, expected] : std::vector<std::pair<std::string, std::vector<PcKey>>>{
             {"\x1bO", {ext(24)}}, {"\x1b[1;5", {}}, {"\x1b[", {}}, {"\xe2\x95", {}}}) {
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
    EXPECT_EQ(keys, std::vector<PcKey>{chr('A')});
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
