// The board that paces at the rate its pty's line is set to: the rate the host's open gives the
// line is the rate its bytes take on the board's clock, a new open at another rate changes it,
// and a line set to 0 baud (its holder hung up) leaves the rate it had.
#include "BoardTestSupport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace tarnwik_test;

struct LineRateCase {
    const char* name;
    int baud;
    int notYetMs;  // an erase request (8 bytes) has not all arrived this long after it was sent
    int arrivedMs; // and has by then
};

void PrintTo(const LineRateCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardLineRate : public BoardFixture, public ::testing::WithParamInterface<LineRateCase> {
protected:
    void StartAt(int baud) {
        BoardOptions options;
        options.rateFromLine = true;
        board = std::make_unique<PtyBoard>(options);
        ASSERT_TRUE(board->Ok());
        ASSERT_TRUE(port.Open(board->SlavePath(), baud));
    }
};

TEST_P(BoardLineRate, PacesAtTheRateTheHostSetTheLineTo) {
    const LineRateCase& c = GetParam();
    StartAt(c.baud);
    const std::int64_t t0 = nowMs;
    Send(BOARD_ERASE_PRIMARY);
    EXPECT_EQ(Board().Baud(), c.baud);
    PumpAt(t0 + c.notYetMs);
    EXPECT_EQ(Board().FramesReceived(), 0u);
    PumpAt(t0 + c.arrivedMs);
    EXPECT_EQ(Board().FramesReceived(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rates, BoardLineRate,
                         ::testing::Values(LineRateCase{"Standard2400", 2400, 33, 34}, // 4.17 ms a byte
                                           LineRateCase{"NonStandard10000", 10000, 7, 8},
                                           LineRateCase{"NonStandard1000", 1000, 79, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardLineRate, FollowsANewRateAndKeepsItsRateWhenTheLineIsSetToZero) {
    StartAt(9600);
    Send(BOARD_ERASE_PRIMARY);
    EXPECT_EQ(Board().Baud(), 9600);
    port.Close();
    ASSERT_TRUE(port.Open(board->SlavePath(), 57600));
    PumpAt(nowMs + 1);
    EXPECT_EQ(Board().Baud(), 57600);

    // The line's holder hangs up as a server does when its client leaves: 0 baud.
    const int line = ::open(board->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(line, &settings), 0);
    ASSERT_EQ(::cfsetospeed(&settings, B0), 0);
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &settings), 0);
    PumpAt(nowMs + 1);
    EXPECT_EQ(Board().Baud(), 57600);
    ::close(line);
}

TEST(BoardLineRateOff, KeepsTheOptionsRateWhateverTheLineIsSetTo) {
    BoardOptions options;
    options.baud = 19200;
    PtyBoard board(options);
    ASSERT_TRUE(board.Ok());
    CSerial port;
    ASSERT_TRUE(port.Open(board.SlavePath(), 115200));
    ASSERT_TRUE(board.Pump(port, 1000));
    EXPECT_EQ(board.Board().Baud(), 19200);
}

} // namespace
