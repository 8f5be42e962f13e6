// The program's whole output, under the TERM names users run it with, holds only the controls every
// common terminal emulator carries out (CommonControls): the first frame, moves, F1 with its
// questions, the menu again and Esc to the end. A control outside them is named in the failure.
#include "CommonControls.h"
#include "Phonesel.h"

namespace e2e {
namespace {

TEST(CommonControls, EveryByteOfARunIsAControlEveryCommonTerminalCarriesOut) {
    for (const char *term : {"xterm-256color", "xterm", "screen-256color", "linux"}) {
        SCOPED_TRACE(term);
        Phonesel p;
        p.options().setEnv("TERM", term);
        std::string list;
        for (int i = 1; i <= 8; ++i)
            list += listLine("PLACE" + std::to_string(i), "555-000" + std::to_string(i));
        p.writeFile("tlfdata", list);
        PtySession &s = p.start();
        for (int i = 0; i < 3; ++i)
            p.press(VTERM_KEY_DOWN);
        s.sendFunctionKey(1);
        ASSERT_TRUE(s.waitForText(1, "Location? ")) << s.screenDump();
        for (const char *answer : {"", "555-2222", "t", ""})
            p.answer(answer);
        p.waitForMenu();
        s.sendKey(VTERM_KEY_ESCAPE);
        ASSERT_TRUE(s.waitForExit().exitedWith(0));
        EXPECT_EQ(firstUncommonControl(s.output()), "");
    }
}

} // namespace
} // namespace e2e
