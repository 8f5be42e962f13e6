// A save where no new file can stand beside the old one, on an in-memory disk: the content is written
// over the old file in place, and the save still succeeds.
#include "FakeFileSystem.h"
#include "TestKit.h"
#include "system/Files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Fault = FakeFileSystem::Op;

// Each way the new file is refused: a folder the user may not add to, no room or no quota for it.
TEST(Replacement, WhenNoNewFileCanBeMadeTheSaveWritesInPlace) {
    for (int refusal : {ENOSPC, EDQUOT, EACCES, EPERM}) {
        SCOPED_TRACE(std::strerror(refusal));
        FakeFileSystem fs;
        const System::UsingFileSystem inUse(fs);
        fs.writeFile("tlfdata", "old content, longer than the new", 0640);
        const FakeFileSystem::Node *before = &fs.node("tlfdata");
        fs.fail(Fault::OpenUnnamed, refusal);
        const int number = errorOf([] {
            Files::openForReplacing("tlfdata");
            Files::write("tlfdata", "new content");
            Files::close("tlfdata");
        });
        EXPECT_EQ(number, 0);
        EXPECT_EQ(fs.calls(Fault::OpenUnnamed), 1) << "a new file was asked for";
        EXPECT_EQ(fs.readFile("tlfdata"), "new content") << "cut to the new length";
        EXPECT_EQ(&fs.node("tlfdata"), before) << "the same file, written in place";
        EXPECT_EQ(fs.node("tlfdata").mode, 0640u);
        EXPECT_EQ(fs.calls(Fault::Rename), 0);
        EXPECT_EQ(fs.names("/"), std::vector<std::string>{"tlfdata"});
        EXPECT_EQ(fs.openDescriptors(), 0u);
    }
}
} // namespace
