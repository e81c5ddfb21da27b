// A board that answers late, and a run that stops while its request is still owed its answers:
// the next run, started at once, reads the right data with one request, whichever way the first
// one ended. Killed outright, the first run leaves its answers on the line, and the next run's
// wait for a quiet line after opening passes over them; stopped with Ctrl+C, it keeps the port
// and passes them over as they come, so that its late result cannot arrive after the next run's
// (short) quiet-line wait, where it would be taken for a wrong answer and the request sent again.
#include "ProgrammerTestSupport.h"

#include <csignal>
#include <ostream>

#include "BoardProcess.h"
#include "Process.h"

namespace {

using namespace tarnwik_test;

// Every answer of the board: the acknowledgement 1 s after its request, the result 2.5 s after
// that (within the 2 s and 5 s waits).
const std::vector<std::string> LATE_BOARD = {"--late-ack", "1000", "--late-result", "2500", "--echo-zeros"};

struct LateCase {
    const char* name;
    int stop;         // the signal that ends the first run, sent once its request has gone out
    int exitCode;     // the first run's
    const char* baud; // the next run's line rate, which sets its quiet-line wait
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class LateAnswers : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswers, TheNextRunReadsTheRightDataWithOneRequest) {
    const LateCase& c = GetParam();
    BoardProcess board(LATE_BOARD);
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const Image bytes = Bytes(0, 48, 11);
    const std::string image = dir.File("image.hex");
    WriteWholeFile(image, HexText(bytes));
    auto cli = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TARNWIK_CLI_EXE, "--port", board.DevicePath()});
        return arguments;
    };
    const CommandResult written = RunCommand(cli({"write", image}), {}, dir.File(""));
    ASSERT_EQ(written.exitCode, 0) << written.out << written.err;

    // The first run asks for bytes 0x20 to 0x2F and stops before their answers have come.
    {
        RunningProgram first(cli({"--baud", "115200", "--range", "0x20:16", "read", dir.File("first.hex")}),
                             {}, dir.File(""));
        ASSERT_TRUE(first.WaitForOutput("Reading at 0000020...")) << first.out;
        first.Signal(c.stop);
        ASSERT_EQ(first.Wait(15000), c.exitCode) << first.out;
    }
    // The next asks for bytes 0x10 to 0x1F: the first run's answers, taken for its own, would
    // give it bytes 0x20 to 0x2F; taken for wrong answers, it would send its request again.
    const std::string next = dir.File("next.hex");
    const CommandResult r = RunCommand(
        cli({"--baud", c.baud, "--line-stats", "--range", "0x10:16", "read", next}), {}, dir.File(""));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    HexFile got;
    ASSERT_TRUE(got.Open(next.c_str(), FILE_READ));
    Image expected;
    for (std::uint32_t a = 0x10; a < 0x20; ++a) {
        expected[a] = bytes.at(a);
    }
    EXPECT_EQ(ImageOf(got), expected) << r.out << r.err;
    const std::uint8_t request[] = {0x10, 0, 0, 0, 16};
    const int requestBytes = FrameWireBytes(BOARD_READ_PRIMARY, request, sizeof request);
    EXPECT_NE(r.err.find("line: " + std::to_string(requestBytes) + " bytes sent,"), std::string::npos)
        << "the request went out once: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(FirstRun, LateAnswers,
                         ::testing::Values(
                             // Its answers come within the next run's quiet-line wait (3.4 s at 1200 baud).
                             LateCase{"KilledOutright", SIGKILL, 128 + SIGKILL, "1200"},
                             // It waits for its answers, passing them over as they come; its result would
                             // otherwise come 1.5 s after it gave up on the acknowledgement's wait, long
                             // after the next run's quiet-line wait (56 ms at 115200 baud).
                             LateCase{"StoppedWithCtrlC", SIGINT, 130, "115200"}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
