// Signals that end tarnwik-cli in the middle of a read, end to end against the board: Ctrl+C,
// a kill and a closed terminal abort the operation and end the program as usual, so that its
// working copy is deleted and the port is given back unlocked; a file-size limit makes the
// working copy's writes fail with their own text instead of killing the program.
#include "ProgrammerTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>

#include "BoardProcess.h"
#include "Process.h"
#include "Texts.h"
#include "WorkingCopy.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;
using tarnwik_test::RunningProgram;

// Whether the device is marked for exclusive use (TIOCEXCL), which would refuse every opener
// but root until someone took the mark off.
bool MarkedExclusive(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int exclusive = 0;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return asked && exclusive != 0;
}

struct StopCase {
    const char* name;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, AbortsTheReadAndLeavesNothingBehind) {
    const StopCase& c = GetParam();
    TempFolder dir;
    const std::string temporary = dir.File("tmp");
    std::filesystem::create_directory(temporary);
    // A paced board: the read of its whole memory takes minutes, so the signal finds it busy.
    BoardProcess board({"--baud", "19200"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string out = dir.File("out.hex");
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", "COM1", "read", out},
                       {{"TARNWIK_COM1", board.DevicePath()}, {"TMPDIR", temporary}}, dir.File(""));
    ASSERT_TRUE(cli.WaitForOutput("Reading at 00000c0...")) << cli.out;
    // The read's working copy was made in the folder given and is held without a name: the
    // checks below can see it go.
    EXPECT_EQ(UnlinkedFilesHeld(std::to_string(cli.Pid()), temporary).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_TRUE(MarkedExclusive(board.DevicePath())); // held by the programmer
    cli.Signal(c.signal);
    EXPECT_EQ(cli.Wait(), 128 + c.signal);
    EXPECT_TRUE(Has(cli.out, "Operation aborted")) << cli.out;
    EXPECT_FALSE(Has(cli.out, "Saved")) << cli.out;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(MarkedExclusive(board.DevicePath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StopSignal,
                         ::testing::Values(StopCase{"Interrupt", SIGINT}, StopCase{"Terminate", SIGTERM},
                                           StopCase{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end that no handler sees (a kill, a signal whose default ends the program) leaves no
// working copy either: the copy has had no name since it was opened.
struct DeathCase {
    const char* name;
    const char* command;
    int signal;
};

void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << c.name;
}

class Death : public ::testing::TestWithParam<DeathCase> {};

TEST_P(Death, LeavesNoWorkingCopy) {
    const DeathCase& c = GetParam();
    TempFolder dir;
    const std::string temporary = dir.File("tmp");
    std::filesystem::create_directory(temporary);
    BoardProcess board({"--baud", "19200"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string file = dir.File("image.hex");
    if (std::string(c.command) == "write") {
        WriteWholeFile(file, HexText(Bytes(0, 0x8000)));
    }
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", "COM1", c.command, file},
                       {{"TARNWIK_COM1", board.DevicePath()}, {"TMPDIR", temporary}}, dir.File(""));
    ASSERT_TRUE(
        cli.WaitForOutput(std::string(c.command) == "write" ? "Writing 192 of" : "Reading at 00000c0..."))
        << cli.out;
    EXPECT_EQ(UnlinkedFilesHeld(std::to_string(cli.Pid()), temporary).size(), 1u) << "the copy is held";
    cli.Signal(c.signal);
    EXPECT_EQ(cli.Wait(), 128 + c.signal);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << FolderEntries(temporary).front();
}

INSTANTIATE_TEST_SUITE_P(Cases, Death,
                         ::testing::Values(DeathCase{"KillInARead", "read", SIGKILL},
                                           DeathCase{"KillInAWrite", "write", SIGKILL},
                                           DeathCase{"QuitInARead", "read", SIGQUIT},
                                           DeathCase{"UserSignalInAWrite", "write", SIGUSR1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a file-size limit the working copy's writes fail: the read ends with its own text and
// exit code 1, not killed by SIGXFSZ, and deletes its working copy.
TEST(FileSizeLimit, ReadEndsWithTheWriteErrorAndLeavesNothingBehind) {
    TempFolder dir;
    const std::string temporary = dir.File("tmp");
    std::filesystem::create_directory(temporary);
    BoardProcess board({"--read-end", "0x20000"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string out = dir.File("out.hex");
    // 16 blocks of 512 bytes: a small part of the 128 KiB the board holds, as text.
    const CommandResult r = RunCommand({"/bin/sh", "-c", "ulimit -f 16 && exec \"$@\"", "sh", TARNWIK_CLI_EXE,
                                        "--port", "COM1", "read", out},
                                       {{"TARNWIK_COM1", board.DevicePath()}, {"TMPDIR", temporary}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "Command Error: Error writing to device file.\n");
    EXPECT_FALSE(Has(r.out, "Saved")) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
