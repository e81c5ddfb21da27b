// A line that goes away in the middle of a transfer, end to end: tarnwik-board hangs up on its
// pseudo-terminal (as a pulled adapter does) or closes its TCP connection. The operation ends
// with the exchange's text first and then what happened, and a failure over a network port
// says that the server may still pass the request on.
#include "ProgrammerTestSupport.h"

#include <ostream>

#include "BoardProcess.h"
#include "Process.h"

namespace {

using namespace tarnwik_test;

constexpr const char* NO_ACK_TEXT =
    "Did not receive ack from board.\nMake sure that board is connected properly and/or boot-loader "
    "program is running.";
constexpr const char* MAY_STILL_TEXT =
    "The network server may still pass the request on to the board, which would then carry it out.";

struct GoneCase {
    const char* name;
    bool tcp;
    const char* gone; // the line after the exchange's text
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class LineGoesAway : public ::testing::TestWithParam<GoneCase> {};

TEST_P(LineGoesAway, EndsTheOperationSayingWhatHappened) {
    const GoneCase& c = GetParam();
    // The board goes away when the third request arrives, unanswered.
    std::vector<std::string> options = {"--hang-up-after", "3"};
    if (c.tcp) {
        options.insert(options.begin(), {"--tcp", "0"});
    }
    BoardProcess board(options);
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const std::string file = dir.File("data.hex");
    WriteWholeFile(file, HexText(Bytes(0, 5 * 192, 4)));
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "write", file}, {}, dir.File(""));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    std::string expected = std::string("Command Error: ") + NO_ACK_TEXT + "\n" + c.gone + "\n";
    if (c.tcp) {
        expected =
            std::string("Command Error: ") + NO_ACK_TEXT + "\n" + c.gone + "\n" + MAY_STILL_TEXT + "\n";
    }
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out.find("Wrote"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineGoesAway,
                         ::testing::Values(GoneCase{"DeviceHangsUp", false, "The device was disconnected."},
                                           GoneCase{"ConnectionCloses", true, "The connection was closed."}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that went out over a network port and failed may still be queued in the server.
TEST(NetworkFailure, SaysTheServerMayStillPassTheRequestOn) {
    BoardProcess board({"--tcp", "0", "--silent"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "erase"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.err, std::string("Command Error: ") + NO_ACK_TEXT + "\n" + MAY_STILL_TEXT + "\n");
}

} // namespace
