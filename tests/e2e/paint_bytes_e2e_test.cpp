// How many bytes the real program sends for its first frame and for each highlight move down the list,
// with the eight entries the benchmark shows, on the three terminal kinds the benchmark measures. A painting
// that grows past its bound fails here; the benchmark (bench/run.sh) says how far each is from the least
// painting.
#include "Phonesel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// The most bytes each painting may take on a kind: the counts of the painter as it is, which change only
// when its set of capabilities or its choices change. Lower a bound when the painter gets better.
struct Bound {
    const char *term;
    std::size_t firstFrame;
    std::size_t move; // the largest of the seven moves down the list
};

const Bound BOUNDS[] = {
    {"xterm-256color", 2398, 155},
    {"linux", 2393, 155},
    {"screen-256color", 2395, 154},
};

// The benchmark's list: eight entries whose menu lines are 66 columns wide.
std::string benchmarkList() {
    const char *const entries[][2] = {
        {"BOSTON MA", "617-555-0142"}, {"ALBANY NY", "518-555-0173"}, {"CAMDEN NJ", "856-555-0118"},
        {"DOVER DE", "302-555-0190"},  {"ERIE PA", "814-555-0126"},   {"FARGO ND", "701-555-0155"},
        {"GARY IN", "219-555-0137"},   {"HELENA MT", "406-555-0161"},
    };
    std::string list;
    for (const auto &entry : entries)
        list += e2e::listLine(entry[0], entry[1], "T", "1800");
    return list;
}

void PrintTo(const Bound &bound, std::ostream *out) {
    *out << bound.term;
}

class PaintBytes : public testing::TestWithParam<Bound> {};

TEST_P(PaintBytes, FirstFrameAndEveryMoveStayWithinTheirBounds) {
    const Bound &bound = GetParam();
    e2e::Phonesel p;
    p.writeFile("tlfdata", benchmarkList());
    p.options().setEnv("TERM", bound.term);
    PtySession &s = p.start();
    const std::size_t firstFrame = s.output().size();
    std::size_t move = 0;
    for (int item = 2; item <= 8; ++item) {
        const std::size_t before = s.output().size();
        p.press(VTERM_KEY_DOWN);
        ASSERT_TRUE(p.highlighted(item + 6, 9)) << s.screenDump();
        s.waitForQuiet(100);
        move = std::max(move, s.output().size() - before);
    }
    EXPECT_LE(firstFrame, bound.firstFrame) << "first frame with TERM=" << bound.term;
    EXPECT_LE(move, bound.move) << "largest highlight move with TERM=" << bound.term;
    RecordProperty("first_frame_bytes", static_cast<int>(firstFrame));
    RecordProperty("move_bytes", static_cast<int>(move));
    std::printf("TERM=%s: first frame %zu bytes, largest highlight move %zu bytes\n", bound.term, firstFrame,
                move);
}

INSTANTIATE_TEST_SUITE_P(ThreeKinds, PaintBytes, testing::ValuesIn(BOUNDS), [](const auto &info) {
    std::string name = info.param.term;
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
});

} // namespace
