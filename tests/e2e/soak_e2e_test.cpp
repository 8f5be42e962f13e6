// A seeded soak of the real program in a pseudo-terminal: random menu keys, entry setups with random
// answers (control codes, Ctrl-Z, quotes, commas, tabs, long and over-long lines), Ctrl-C at a question,
// Enter with a stand-in service program, and Esc, starting the program again whenever it ends. After
// every end the exit status is 0, the terminal modes are those of a fresh terminal, and the list file
// loads back as eight whole entries equal to what the test expects from the answers it typed and the
// refusals it saw. PHONESEL_SOAK_SEED and PHONESEL_SOAK_SECONDS change the seed and the length.
#include "Phonesel.h"
#include "errors/RuntimeError.h"
#include "phonelist/PhoneList.h"

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

namespace e2e {
namespace {

constexpr unsigned DEFAULT_SEED = 1987;
constexpr int DEFAULT_SECONDS = 50;
constexpr std::size_t MAX_LINE = 255;
constexpr int BURST_ANSWER_MS = 300;

const char *const QUOTE_REFUSED = "Double quotes cannot be stored.";
const char *const CONTROL_REFUSED = "Ctrl-Z, NUL, CR and LF cannot be stored.";
const char *const NUMBER_REFUSED = "Location and phone number may have 37 characters together.";
const char *const PREFIX_REFUSED = "The prefix may have 8 characters at most.";
const char *const REDO = "Redo from start";

enum Question { LOCATION, PHONE_NUMBER, DIAL_MODE, PREFIX };
const char *const PROMPTS[] = {"Location? ", "Phone number ", "Tone or Pulse Dialing [T/P]? ",
                               "800 number prefix? "};

int envNumber(const char *name, int fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// The terminal modes every run starts with: those of a fresh pseudo-terminal.
termios freshModes() {
    int master = -1, slave = -1;
    termios modes{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &modes);
        close(slave);
        close(master);
    }
    return modes;
}

bool sameModes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeModes(const termios &t) {
    char text[96];
    std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o", unsigned(t.c_iflag),
                  unsigned(t.c_oflag), unsigned(t.c_cflag), unsigned(t.c_lflag));
    return text;
}

// The list as the program's reader reads the file's bytes; `error` is 0 when all 32 fields were there.
PhoneList readList(const std::string &bytes, int &error) {
    PhoneList list;
    BytesSource source(bytes);
    error = 0;
    try {
        readPhoneList(list, source);
    } catch (const RuntimeError &e) {
        error = e.number;
    }
    return list;
}

std::string upperCase(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

// The value of a typed line, or nothing when it holds more than one.
std::optional<std::string> lineValue(const std::string &line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        if (close == std::string::npos) return line.substr(start + 1);
        if (line.find_first_not_of(' ', close + 1) != std::string::npos) return std::nullopt;
        return line.substr(start + 1, close - start - 1);
    }
    if (line.find(',', start) != std::string::npos) return std::nullopt;
    return line.substr(start, line.find_last_not_of(' ') + 1 - start);
}

// What the setup does with a typed line: takes its value, or asks again after this message ("" for
// the dial-mode question, which repeats without one).
struct Outcome {
    bool taken;
    std::string message;
    std::string value;
};

Outcome expectedOutcome(Question q, const PhoneEntry &entry, const std::string &line) {
    const std::optional<std::string> value = lineValue(line);
    if (!value) return {false, REDO, ""};
    if (q == DIAL_MODE) {
        const std::string mode = upperCase(*value);
        return {mode == "T" || mode == "P", "", mode};
    }
    if (value->find('"') != std::string::npos) return {false, QUOTE_REFUSED, ""};
    if (value->find_first_of(std::string("\0\x1a\r\n", 4)) != std::string::npos)
        return {false, CONTROL_REFUSED, ""};
    if (q == LOCATION && value->size() > 37) return {false, NUMBER_REFUSED, ""};
    if (q == PHONE_NUMBER && entry.location.size() + value->size() > 37) return {false, NUMBER_REFUSED, ""};
    if (q == PREFIX && value->size() > 70 - 62) return {false, PREFIX_REFUSED, ""};
    return {true, "", q == LOCATION ? upperCase(*value) : *value};
}

struct Figures {
    long keys = 0;
    int runs = 0, setups = 0, answers = 0, refusals = 0, launches = 0, escapes = 0, breaks = 0, losses = 0;
};

// One line as typed: the bytes sent and the line they leave in the editor.
struct Typing {
    std::string bytes;
    std::string line;
    int keys = 0;

    void character(char c) {
        if (line.size() >= MAX_LINE) return;
        bytes += c;
        line += c;
        ++keys;
    }
    // A typed letter the terminal sends as UTF-8 and the program keeps in its code page.
    void accented() {
        if (line.size() >= MAX_LINE) return;
        bytes += "\u00e9";
        line += '\x82';
        ++keys;
    }
    void tab() {
        const std::size_t blanks = 8 - line.size() % 8;
        if (line.size() + blanks > MAX_LINE) return;
        bytes += '\t';
        line.append(blanks, ' ');
        ++keys;
    }
    void backspace() {
        bytes += '\x7f';
        if (!line.empty()) line.pop_back();
        ++keys;
    }
    // A key that changes nothing in the line: a bell key or the function-key label line.
    void noChange(char c) {
        bytes += c;
        ++keys;
    }
    // Past the line's limit, then Ctrl-U: the refused rest rings and the line is erased.
    void overlongThenErase(std::size_t length) {
        bytes += std::string(length, 'x');
        bytes += '\x15';
        keys += static_cast<int>(length) + 1;
        line.clear();
    }
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        seed = static_cast<unsigned>(envNumber("PHONESEL_SOAK_SEED", DEFAULT_SEED));
        seconds = envNumber("PHONESEL_SOAK_SECONDS", DEFAULT_SECONDS);
        rng.seed(seed);
        std::filesystem::create_directory(p.file("bin"));
        p.writeFile("bin/prodigy", "#!/bin/sh\nstty -g > stty-at-start.txt\n");
        std::filesystem::permissions(p.file("bin/prodigy"), std::filesystem::perms::owner_all);
        p.options().setEnv("PATH", p.file("bin").string() + ":/usr/bin:/bin");
        p.options().unsetEnv("COMSPEC");
        normalModes = freshModes();
        PtySession stty(PtyOptions{.program = "stty", .args = {"-g"}});
        stty.waitForExit();
        normalStty = stty.output().substr(0, stty.output().find_first_of("\r\n"));
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < percent; }

    // The entry whose item is highlighted, from the screen; 0 when none is.
    int highlightedEntry() {
        for (int row = 7; row <= 14; ++row)
            for (int col = 5; col <= 76; ++col)
                if (p.highlighted(row, col)) return row - 6;
        return 0;
    }

    // A burst of menu keys that move the highlight or do nothing. A burst that changes nothing draws
    // nothing (keys taken together are drawn once, so even Up and Down can cancel out), so its answer is
    // waited for a short while only.
    void menuKeys() {
        static const std::vector<std::string> KEYS = {
            " ",      "\x1b[A",   "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H",  "\x1b[F",  "\x1b[5~",   "\x1b[6~",
            "\x1bOQ", "\x1b[15~", "\x03",   "\t",     "a",      "b",       "e",       "l",         "n",
            "q",      "z",        "1",      ":",      "X",      "\x1b[2~", "\x1b[3~", "\x1b[1;5C", "\x01"};
        std::string burst;
        const int count = 1 + pick(6);
        for (int i = 0; i < count; ++i)
            burst += KEYS[static_cast<std::size_t>(pick(static_cast<int>(KEYS.size())))];
        figures.keys += count;
        const PtySession::Mark beforeBurst = p.session().mark();
        p.session().sendText(burst);
        p.session().waitForRedrawAfter(beforeBurst, {}, BURST_ANSWER_MS);
    }

    Typing randomLine(Question q) {
        Typing t;
        if (q == DIAL_MODE && chance(75)) {
            for (int i = pick(3); i > 0; --i)
                t.character(' ');
            t.character("tpTP"[pick(4)]);
            for (int i = pick(3); i > 0; --i)
                t.character(' ');
            return t;
        }
        static const std::string CONTROL = "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a";
        static const std::string LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
        const int shape = pick(100);
        if (shape < 5) {
            t.overlongThenErase(MAX_LINE + 1 + static_cast<std::size_t>(pick(40)));
        } else if (shape < 12) {
            t.character('"');
            for (int i = pick(12); i > 0; --i)
                t.character(chance(20)   ? ' '
                            : chance(20) ? ','
                                         : LETTERS[static_cast<std::size_t>(pick(63))]);
            if (chance(80)) t.character('"');
            if (chance(20)) t.character('x');
        }
        int length = shape < 20   ? 30 + pick(12)
                     : shape < 24 ? static_cast<int>(MAX_LINE) - pick(10)
                                  : pick(12);
        for (int i = 0; i < length; ++i) {
            const int r = pick(100);
            if (r < 70)
                t.character(LETTERS[static_cast<std::size_t>(pick(static_cast<int>(LETTERS.size())))]);
            else if (r < 78)
                t.character(' ');
            else if (r < 82)
                t.character(CONTROL[static_cast<std::size_t>(pick(static_cast<int>(CONTROL.size())))]);
            else if (r < 85)
                t.character('"');
            else if (r < 87)
                t.character(',');
            else if (r < 90)
                t.tab();
            else if (r < 93)
                t.backspace();
            else if (r < 95)
                t.accented();
            else if (r < 97)
                t.noChange("\x07\x0c\x1e\x1f\x14"[pick(5)]);
            else
                t.character("!#$%&'()*+./;<=>?@[]^_{|}~"[pick(26)]);
        }
        return t;
    }

    // Waits until the program asks `q` on a fresh row; when `message` is set it stands on the row above.
    void expectQuestion(Question q, const std::string &message) {
        PtySession &s = p.session();
        const std::string prompt = PROMPTS[q];
        auto asked = [&](const PtySession &st) {
            const int row = st.cursorRow();
            const std::string text = st.rowText(row);
            if (text.compare(0, prompt.size(), prompt) != 0 ||
                text.find_first_not_of(' ', prompt.size()) != std::string::npos ||
                st.cursorCol() != static_cast<int>(prompt.size()) + 1)
                return false;
            return message.empty() || (row > 1 && st.rowTextTrimmed(row - 1) == message);
        };
        ASSERT_TRUE(s.waitFor(asked, 3000)) << "expected " << prompt << " after [" << message << "]\n"
                                            << s.screenDump();
        s.waitForQuiet(30);
        ASSERT_TRUE(asked(s)) << s.screenDump();
    }

    // F1 on the highlighted entry and random answers until the setup saves, or Ctrl-C ends the run.
    // Returns true when the program has ended.
    bool setup() {
        PtySession &s = p.session();
        const int edited = std::max(1, highlightedEntry());
        s.sendFunctionKey(1);
        ++figures.keys;
        ++figures.setups;
        EXPECT_TRUE(s.waitForText(1, "Location? ", 3000)) << s.screenDump();
        PhoneEntry entry = expected.entry(edited);
        for (int q = LOCATION; q <= PREFIX;) {
            if (chance(1)) {
                s.sendText("ab\x03");
                figures.keys += 3;
                ++figures.breaks;
                return true;
            }
            Typing typing = randomLine(static_cast<Question>(q));
            typing.bytes += '\r';
            figures.keys += typing.keys + 1;
            ++figures.answers;
            const Outcome outcome = expectedOutcome(static_cast<Question>(q), entry, typing.line);
            s.sendText(typing.bytes);
            if (outcome.taken) {
                std::string *fields[] = {&entry.location, &entry.phoneNumber, &entry.dialMode,
                                         &entry.prefix800};
                *fields[q] = outcome.value;
                ++q;
            } else {
                ++figures.refusals;
            }
            if (q <= PREFIX) {
                expectQuestion(static_cast<Question>(q), outcome.message);
                if (::testing::Test::HasFatalFailure()) return true;
            }
        }
        expected.entry(edited) = entry;
        saved = true;
        p.waitForMenu();
        return false;
    }

    // Enter on the highlighted entry: the launch record, the stand-in program in the normal modes.
    void launch() {
        const int entry = std::max(1, highlightedEntry());
        p.session().sendText("\r");
        ++figures.keys;
        ++figures.launches;
        ExitStatus status = p.session().waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        const std::string record = p.readFile("tlfd0000");
        EXPECT_EQ(record.size(), 72u);
        EXPECT_EQ(record.substr(0, 2 + expected.entry(entry).phoneNumber.size()),
                  "0T" + expected.entry(entry).phoneNumber);
        EXPECT_EQ(p.readFile("stty-at-start.txt").substr(0, normalStty.size()), normalStty)
            << "the service program gets the terminal in its normal modes";
        std::filesystem::remove(p.file("stty-at-start.txt"));
    }

    // After the end of a run: status 0, the modes as before, the list file as expected.
    void checkEnd() {
        PtySession &s = p.session();
        ExitStatus status = s.waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        std::optional<termios> modes = s.terminalModes();
        ASSERT_TRUE(modes.has_value());
        EXPECT_TRUE(sameModes(*modes, normalModes))
            << describeModes(*modes) << " instead of " << describeModes(normalModes);
        int error = 0;
        const PhoneList onDisk = readList(p.readFile("tlfdata"), error);
        EXPECT_EQ(error, 0) << "eight whole entries";
        for (int k = 1; k <= ENTRY_COUNT; ++k) {
            const PhoneEntry &a = onDisk.entry(k), &b = expected.entry(k);
            const bool same = a.location == b.location && a.phoneNumber == b.phoneNumber &&
                              a.dialMode == b.dialMode && a.prefix800 == b.prefix800;
            EXPECT_TRUE(same) << "entry " << k << " [" << a.location << "|" << a.phoneNumber << "|"
                              << a.dialMode << "|" << a.prefix800 << "] instead of [" << b.location << "|"
                              << b.phoneNumber << "|" << b.dialMode << "|" << b.prefix800 << "]";
            if (!same) ++figures.losses;
        }
    }

    Phonesel p;
    std::mt19937 rng;
    unsigned seed = DEFAULT_SEED;
    int seconds = DEFAULT_SECONDS;
    termios normalModes{};
    std::string normalStty;
    PhoneList expected;
    bool saved = false;
    Figures figures;
};

TEST_F(Soak, RandomKeysSetupsAndLaunchesNeverCostAnEntryOrTheTerminal) {
    // A complete list with values only the bare form can hold, blanks and commas in quotes, lower case.
    const std::string initial = "AB\"CD,5551111,T,1\r\n"
                                "\"  BLANKS, COMMA \",\"555 2\",\"P\",\"\"\r\n"
                                "lower,x\"3,t,9\r\n" +
                                listLine("NEWARK", "555-4") + listLine("ERIE", "5") +
                                listLine("LINCOLN", "6", "P") + listLine("", "") +
                                listLine("ZANESVILLE", "8", "T", "1800");
    p.writeFile("tlfdata", initial);
    int error = 0;
    expected = readList(initial, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(expected.entry(1).location, "AB\"CD");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && !HasFailure()) {
        p.start();
        ++figures.runs;
        bool ended = false;
        while (!ended && !HasFatalFailure()) {
            const int r = pick(100);
            if (std::chrono::steady_clock::now() >= deadline || r >= 94) {
                p.session().sendKey(VTERM_KEY_ESCAPE);
                ++figures.keys;
                ++figures.escapes;
                ended = true;
            } else if (r < 62) {
                menuKeys();
            } else if (r < 88) {
                ended = setup();
            } else {
                launch();
                ended = true;
            }
        }
        if (HasFatalFailure()) break;
        checkEnd();
    }
    std::printf("soak seed %u, %d s: %ld keys, %d runs, %d setups (%d answers, %d refused), %d launches, "
                "%d Esc, %d Ctrl-C, %d entries lost\n",
                seed, seconds, figures.keys, figures.runs, figures.setups, figures.answers, figures.refusals,
                figures.launches, figures.escapes, figures.breaks, figures.losses);
    EXPECT_EQ(figures.losses, 0);
    EXPECT_GT(figures.runs, 1);
    EXPECT_TRUE(saved);
}
} // namespace
} // namespace e2e
