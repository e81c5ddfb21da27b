// The check of a read's destination on Windows, made before the board is read: names Windows
// takes in no file, a read-only file and a file another program holds open are refused, each
// with its reason; a plain new or existing file is let through.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Files.h"
#include "SaveDestination.h"
#include "TempFolder.h"

#include <windows.h>

namespace {

using tarnwik_test::TempFolder;
using tarnwik_test::WriteWholeFile;

struct NameCase {
    const char* name;
    const char* file; // in the test's folder
    const char* problem;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.name;
}

class SaveDestinationName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveDestinationName, IsRefusedWithItsReason) {
    TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    EXPECT_EQ(SaveDestinationProblem(dir.Path() + "\\" + GetParam().file), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveDestinationName,
    ::testing::Values(
        NameCase{"LessThan", "a<b.hex", "The name holds \"<\", which Windows takes in no file name."},
        NameCase{"GreaterThan", "a>b.hex", "The name holds \">\", which Windows takes in no file name."},
        NameCase{"Colon", "a:b.hex", "The name holds \":\", which Windows takes in no file name."},
        NameCase{"Quote", "a\"b.hex", "The name holds \"\"\", which Windows takes in no file name."},
        NameCase{"Bar", "a|b.hex", "The name holds \"|\", which Windows takes in no file name."},
        NameCase{"Question", "a?b.hex", "The name holds \"?\", which Windows takes in no file name."},
        NameCase{"Star", "*.hex", "The name holds \"*\", which Windows takes in no file name."},
        NameCase{"ControlCharacter", "a\tb.hex",
                 "The name holds a control character, which Windows takes in no "
                 "file name."},
        NameCase{"Device", "nul.hex", "It names a device, not a file."},
        NameCase{"SerialPortDevice", "COM3", "It names a device, not a file."},
        NameCase{"PlainNew", "board.hex", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(SaveDestination, ReadOnlyFileIsRefused) {
    TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.File("precious.hex");
    ASSERT_TRUE(WriteWholeFile(path, "precious\r\n"));
    EXPECT_EQ(SaveDestinationProblem(path), "");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveDestinationProblem(path), "It is read-only.");
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program with the file open and no sharing of writing: the move of the saved file over
// it would fail after the read.
TEST(SaveDestination, FileAnotherProgramHoldsIsRefused) {
    TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.File("open.hex");
    ASSERT_TRUE(WriteWholeFile(path, "old\r\n"));
    const HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SaveDestinationProblem(path), "Another program has the file open; close it there first.");
    ::CloseHandle(held);
    EXPECT_EQ(SaveDestinationProblem(path), "");
}

} // namespace
