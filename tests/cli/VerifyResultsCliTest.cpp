// "Verify.dat" as tarnwik-cli runs see it: one run at a time in a folder, each run printing the
// mismatches it found itself, and a failed verification that points to the file, not to the
// window's menu.
#include "ProgrammerTestSupport.h"

#include "BoardProcess.h"
#include "Process.h"
#include "Texts.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;
using tarnwik_test::RunningProgram;

// Bytes of 0x11: the erased board differs in the first byte of every block.
Image Filled(std::uint32_t count) {
    Image image;
    for (std::uint32_t a = 0; a < count; ++a) {
        image[a] = 0x11;
    }
    return image;
}

// The lines this image gives against an erased board, as the CLI prints them.
std::string MismatchLines(std::uint32_t count) {
    std::string lines;
    for (std::uint32_t a = 0; a < count; a += 192) {
        char line[32];
        std::snprintf(line, sizeof line, "%07X 11 FF\n", a);
        lines += line;
    }
    return lines;
}

TEST(VerifyResultsCli, OneRunAtATimeInAFolderEachPrintingItsOwn) {
    TempFolder dir;
    const std::string image = dir.File("a.hex");
    WriteWholeFile(image, HexText(Filled(8192)));
    BoardProcess slow({"--baud", "19200"});
    ASSERT_TRUE(slow.Ok()) << slow.Error();
    BoardProcess other;
    ASSERT_TRUE(other.Ok()) << other.Error();

    RunningProgram first({TARNWIK_CLI_EXE, "--port", slow.DevicePath(), "verify", image}, {}, dir.File(""));
    ASSERT_TRUE(first.WaitForOutput("Verifying 192 bytes at address 00000c0...")) << first.out;
    // A second run in the same folder, with a board of its own, is refused before it starts.
    const CommandResult second =
        RunCommand({TARNWIK_CLI_EXE, "--port", other.DevicePath(), "verify", image}, {}, dir.File(""));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(Has(second.err,
                    "Command Error: The verification results file \"Verify.dat\" in the current "
                    "folder is in use.\nAnother run of the programmer in this folder is using it.\n"
                    "The operation was not started.\n"))
        << second.err;
    EXPECT_FALSE(Has(second.out, "Verifying")) << second.out;
    // Something else writes into the file meanwhile: the first run prints what it found.
    {
        std::FILE* file = std::fopen(dir.File("Verify.dat").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("FFFFFFF 00 00\r\n", file);
        std::fclose(file);
    }
    ASSERT_EQ(first.Wait(60000), 1) << first.out;
    EXPECT_TRUE(Has(first.out, "Mismatches: address expected received\n" + MismatchLines(8192))) << first.out;
    EXPECT_FALSE(Has(first.out, "FFFFFFF")) << first.out;
}

TEST(VerifyResultsCli, AFailedVerificationPointsToTheFile) {
    TempFolder dir;
    const std::string image = dir.File("a.hex");
    WriteWholeFile(image, HexText(Filled(600)));
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "verify", image}, {}, dir.File(""));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Command Error: Verification failed.\n4 mismatches (the first differing byte of a "
                           "block) are in Verify.dat in the current folder, and listed below.\n"))
        << r.err;
    EXPECT_FALSE(Has(r.err + r.out, "Operation->Verification Results")) << r.err;
    EXPECT_TRUE(Has(r.out, MismatchLines(600))) << r.out;
    std::string file = MismatchLines(600);
    for (std::size_t at = 0; (at = file.find('\n', at)) != std::string::npos; at += 2) {
        file.insert(at, "\r");
    }
    EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), file);
}

} // namespace
