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

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;
using tarnwik_test::RunningProgram;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
    // The read's working copy is in the folder given: the check below can see it go.
    EXPECT_FALSE(std::filesystem::is_empty(temporary));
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
