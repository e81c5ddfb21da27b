// A transfer started right after an aborted one, against tarnwik-board as a real board behaves:
// paced at 19200 baud, its answers to the aborted request still going out after the programmer
// has let go of the port. Read, write and program after an aborted read, write and program each
// succeed at once with the right data: never wrong data and exit 0, nor a failure for answers
// that were the aborted run's.
#include "ProgrammerTestSupport.h"

#include <csignal>
#include <ostream>

#include "BoardProcess.h"
#include "Process.h"

namespace {

using namespace tarnwik_test;

constexpr std::uint32_t IMAGE_SIZE = 15 * 192; // fifteen blocks: about 1.6 s at 19200 baud

struct StrayCase {
    const char* name;
    const char* aborted; // the command stopped with Ctrl+C in its third block
    const char* next;    // the command started at once after it
};

void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << c.name;
}

class StrayAnswers : public ::testing::TestWithParam<StrayCase> {
protected:
    std::vector<std::string> Command(const BoardProcess& board, const std::string& command) {
        const std::string file =
            command == "read" ? dir.File("read-" + std::to_string(++reads) + ".hex") : image;
        return {TARNWIK_CLI_EXE, "--port", board.DevicePath(), command, file};
    }
    CommandResult Run(const BoardProcess& board, const std::string& command) {
        return RunCommand(Command(board, command), {}, dir.File(""));
    }
    std::string LastRead() const { return dir.File("read-" + std::to_string(reads) + ".hex"); }

    TempFolder dir;
    std::string image;
    int reads = 0;
};

TEST_P(StrayAnswers, TheNextTransferEndsWithTheRightDataOrAClearError) {
    const StrayCase& c = GetParam();
    BoardProcess board({"--baud", "19200", "--read-end", std::to_string(IMAGE_SIZE)});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image bytes = Bytes(0, IMAGE_SIZE, 7);
    image = dir.File("image.hex");
    WriteWholeFile(image, HexText(bytes));
    ASSERT_EQ(Run(board, "program").exitCode, 0);

    // The first transfer stopped in its third block, with a request in flight.
    {
        RunningProgram first(Command(board, c.aborted), {}, dir.File(""));
        ASSERT_TRUE(first.WaitForOutput("at 0000180...")) << first.out;
        first.Signal(SIGINT);
        ASSERT_EQ(first.Wait(), 130) << first.out;
    }
    const CommandResult next = Run(board, c.next);
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    const std::string nextRead = LastRead();
    // What the board holds now, read with nothing left on the line: the data must agree.
    if (std::string(c.next) == "read") {
        ASSERT_EQ(Run(board, "read").exitCode, 0);
        HexFile got;
        HexFile clean;
        ASSERT_TRUE(got.Open(nextRead.c_str(), FILE_READ));
        ASSERT_TRUE(clean.Open(LastRead().c_str(), FILE_READ));
        EXPECT_EQ(ImageOf(got), ImageOf(clean)) << next.out;
        return;
    }
    const CommandResult check = Run(board, "verify");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(AfterAnAbort, StrayAnswers,
                         ::testing::Values(StrayCase{"ReadAfterRead", "read", "read"},
                                           StrayCase{"ReadAfterWrite", "write", "read"},
                                           StrayCase{"ReadAfterProgram", "program", "read"},
                                           StrayCase{"WriteAfterRead", "read", "write"},
                                           StrayCase{"WriteAfterWrite", "write", "write"},
                                           StrayCase{"WriteAfterProgram", "program", "write"},
                                           StrayCase{"ProgramAfterRead", "read", "program"},
                                           StrayCase{"ProgramAfterWrite", "write", "program"},
                                           StrayCase{"ProgramAfterProgram", "program", "program"}),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return info.param.name; });

// A board whose results name another address than the one asked for: none of them can answer
// the request, so the read or write fails with the exchange's text instead of ending as if the
// block had been read or written.
class EchoOffset : public ::testing::TestWithParam<const char*> {};

TEST_P(EchoOffset, ResultsFromAnotherAddressAreNeverTaken) {
    BoardProcess board({"--echo-offset", "192", "--read-end", "1024"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const std::string command = GetParam();
    const std::string file = dir.File("data.hex");
    if (command != "read") {
        WriteWholeFile(file, HexText(Bytes(0, 384, 3)));
    }
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), command, file}, {}, dir.File(""));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("Did not receive command result."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Saved"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Wrote"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(AFaultyBoard, EchoOffset, ::testing::Values("read", "write"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
