// The code-layout tool on the program as built: it traces the sessions through the entry tracer and
// valgrind and writes a linker script that gathers what they ran, and only that: the menu's and the
// back end's code and the C library's string functions with their copies for each instruction set,
// then the read-only data of those files and the data the sessions read elsewhere, but none of the
// setup questions or the fatal report, which no such session reaches.
#include "TestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodeLayout, GathersWhatTheSessionsRanAndNothingTheyDidNot) {
    ScratchDir folder;
    const std::filesystem::path script = folder / "session-code.ld";
    const std::filesystem::path log = folder / "log";
    ASSERT_TRUE(shell("'" CODE_LAYOUT_TOOL "' '" TRACER "' '" PHONESEL_BINARY "' '" PHONESEL_BINARY
                      ".map' '" SAMPLE_LIST "' '" +
                      script.string() + "' >'" + log.string() + "' 2>&1"))
        << readFileBytes(log);
    const std::string text = readFileBytes(script);
    EXPECT_TRUE(text.starts_with("/*")) << text;
    const std::size_t code = text.find("SECTIONS\n{\n  .text.session :\n  {\n");
    const std::size_t data = text.find("  }\n}\nINSERT BEFORE .text;\nSECTIONS\n{\n  .rodata.session "
                                       "ALIGN(CONSTANT (MAXPAGESIZE)) :\n  {\n");
    ASSERT_NE(code, std::string::npos) << text;
    ASSERT_NE(data, std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("  }\n}\nINSERT BEFORE .rodata;\n")) << text;
    const std::string codeRules = text.substr(code, data - code), dataRules = text.substr(data);
    struct Case {
        const char *what;
        const char *rule;
        bool gathered;
    };
    const Case cases[] = {
        {"the program's entry", "main .text", true},
        {"the painter's update", "_ZN7Painter6update", true},
        {"the key decoder", "_ZN10KeyDecoder", true},
        {"the list reader", "loadPhoneList", true},
        {"the setup questions", "_ZN11EntryEditor8runSetup", false},
        {"the fatal report", "reportFatalError", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text.find(c.rule) != std::string::npos, c.gathered) << c.what << " (" << c.rule << ")\n"
                                                                      << text;
#ifdef STATIC_RUNTIME
    // The static program's C library: strlen's copies for more than one instruction set are gathered,
    // and so are the character tables that reading ESCDELAY's number looks in, a file with no code
    // that any session ran; the wide-character conversions no session uses are not.
    EXPECT_NE(codeRules.find("libc.a:strlen-avx2.o(.text.avx)"), std::string::npos) << text;
    EXPECT_NE(codeRules.find("libc.a:strlen-sse2.o(.text)"), std::string::npos) << text;
    EXPECT_NE(dataRules.find("*libc.a:C-ctype.o(.rodata)"), std::string::npos) << text;
    EXPECT_EQ(text.find("libc.a:wcsmbsload.o"), std::string::npos) << text;
#endif
}

} // namespace
