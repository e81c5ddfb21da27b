// After an abort the link keeps the port until the board's answers to the abandoned request
// have come or their waits have run out, while the window's status and controls behave as
// after any abort. Against the simulated board in the test's thread, on the test's clock: the
// status at once, the controls idle at the next tick, the port closed once the answers are in;
// a new operation started meanwhile on the port as it is; another port chosen or the port
// closed ends the wait at once; an erase's result is not waited for.
#include "ProgrammerTestSupport.h"

namespace {

using namespace tarnwik_test;

constexpr std::uint32_t IMAGE_SIZE = 6 * 192;

// A board whose results come late and name no address, and the programmer aborted while it
// awaits an answer.
struct AbortedRig : Rig {
    explicit AbortedRig(int lateResultMs = 300, int lateAckMs = 0) : Rig(Options(lateResultMs, lateAckMs)) {
        PresetImage(board.Board(), BoardMemory::Primary, Bytes(0, IMAGE_SIZE, 5));
    }
    static BoardOptions Options(int lateResultMs, int lateAckMs) {
        BoardOptions options;
        options.faults.lateResultMs = lateResultMs;
        options.faults.lateAckMs = lateAckMs;
        options.faults.echoZeros = true;
        options.faults.readEnd = IMAGE_SIZE;
        return options;
    }
    // Starts the operation and aborts it once the exchange is in the state given (after at
    // least one block done, when the operation has blocks).
    void StartAndAbort(OperationCode code, std::uint8_t exchangeState) {
        ASSERT_TRUE(RequestOperation(state, code));
        int ticks = 0;
        while ((ticks < 40 || state.link.exchange.state != exchangeState) && ticks < 5000) {
            ASSERT_TRUE(driver.Tick());
            ++ticks;
        }
        ASSERT_EQ(state.link.exchange.state, exchangeState);
        ASSERT_EQ(state.scheduler.Current(), code);
        RequestAbort(state);
        shell.statusTexts.clear();
        ASSERT_TRUE(driver.Tick());
        ASSERT_EQ(shell.statusTexts, std::vector<std::string>{"Operation aborted"});
        ASSERT_EQ(state.scheduler.Current(), OP_NONE);
    }
};

TEST(DrainAfterAnAbort, KeepsThePortUntilTheAbandonedRequestsResultHasCome) {
    AbortedRig rig;
    rig.StartAndAbort(OP_READ, EXCHANGE_AWAIT_RESULT);
    EXPECT_TRUE(rig.state.link.draining);
    EXPECT_TRUE(rig.state.link.port->IsOpen());
    EXPECT_TRUE(rig.shell.boxes.empty());
    ASSERT_TRUE(rig.driver.Tick()); // the idle tick: the controls come back at once
    EXPECT_EQ(rig.state.scheduler.Busy(), false);
    EXPECT_FALSE(rig.shell.busy);
    int ticks = 0;
    while (rig.state.link.draining && ticks < 1000) {
        EXPECT_TRUE(NeedsTicks(rig.state));
        ASSERT_TRUE(rig.driver.Tick());
        ++ticks;
    }
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    EXPECT_FALSE(NeedsTicks(rig.state));
    EXPECT_GT(ticks, 5);                     // the result came 300 ms after its acknowledgement
    EXPECT_LT(ticks, 500);                   // and was not waited for longer than it took
    EXPECT_EQ(rig.board->BytesQueued(), 0u); // nothing left on its way to the programmer
    EXPECT_EQ(rig.shell.LastStatus(), "Operation aborted");
}

struct NextCase {
    const char* name;
    OperationCode aborted;
    std::uint8_t abortedIn; // the exchange's state when the abort came
    OperationCode next;
    int lateAckMs; // the board's acknowledgements come this late (its results 300 ms after them)
};
void PrintTo(const NextCase& c, std::ostream* os) {
    *os << c.name;
}

class StartedWhileDraining : public ::testing::TestWithParam<NextCase> {};

// A board that names no address and answers late: the next operation, started on the port as
// the drain left it, ends with the right data.
TEST_P(StartedWhileDraining, TheNextOperationEndsWithTheRightData) {
    const NextCase& c = GetParam();
    AbortedRig rig(300, c.lateAckMs);
    const Image image = Bytes(0, IMAGE_SIZE, 5);
    ASSERT_TRUE(rig.Load(image));
    rig.StartAndAbort(c.aborted, c.abortedIn);
    ASSERT_TRUE(rig.driver.Tick());       // the idle tick
    ASSERT_TRUE(rig.state.link.draining); // the aborted request's answers are still to come
    const std::uint64_t opened = rig.state.link.port->BytesWritten();
    ASSERT_TRUE(rig.Run(c.next));
    EXPECT_FALSE(rig.Failed()) << rig.Text();
    EXPECT_GT(rig.state.link.port->BytesWritten(), opened);
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    if (c.next == OP_READ) {
        EXPECT_EQ(rig.Text(), "Done.");
        EXPECT_EQ(ImageOf(rig.state.hexFile), image);
    } else {
        EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);
        ASSERT_TRUE(rig.Load(image));
        ASSERT_TRUE(rig.Run(OP_VERIFY));
        EXPECT_EQ(rig.Text(), "Device verified.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drain, StartedWhileDraining,
    ::testing::Values(NextCase{"ReadAfterAReadBeforeItsResult", OP_READ, EXCHANGE_AWAIT_RESULT, OP_READ, 0},
                      NextCase{"ReadAfterAReadBeforeItsAck", OP_READ, EXCHANGE_AWAIT_ACK, OP_READ, 0},
                      // The aborted read's acknowledgement comes after the next read has started:
                      // taken for the next read's, it and the result behind it would put the
                      // aborted block's bytes at the next block's address.
                      NextCase{"ReadAfterAReadWhoseAckIsLate", OP_READ, EXCHANGE_AWAIT_ACK, OP_READ, 200},
                      NextCase{"WriteAfterAWriteWhoseAckIsLate", OP_WRITE, EXCHANGE_AWAIT_ACK, OP_WRITE, 200},
                      NextCase{"VerifyAfterAVerifyWhoseAckIsLate", OP_VERIFY, EXCHANGE_AWAIT_ACK, OP_VERIFY,
                               200},
                      NextCase{"WriteAfterAWrite", OP_WRITE, EXCHANGE_AWAIT_RESULT, OP_WRITE, 0},
                      NextCase{"ReadAfterAWrite", OP_WRITE, EXCHANGE_AWAIT_RESULT, OP_READ, 0},
                      NextCase{"ProgramAfterAVerify", OP_VERIFY, EXCHANGE_AWAIT_RESULT, OP_PROGRAM, 0},
                      NextCase{"VerifyAfterAWriteBeforeItsAck", OP_WRITE, EXCHANGE_AWAIT_ACK, OP_VERIFY, 0}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

TEST(DrainAfterAnAbort, ChoosingAPortOrClosingItEndsTheWaitAtOnce) {
    AbortedRig rig(2000);
    rig.StartAndAbort(OP_READ, EXCHANGE_AWAIT_RESULT);
    ASSERT_TRUE(rig.state.link.draining);
    ClosePort(rig.state);
    EXPECT_FALSE(rig.state.link.draining);
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    ASSERT_TRUE(rig.driver.Tick()); // the idle tick
    EXPECT_FALSE(NeedsTicks(rig.state));

    AbortedRig again(2000);
    again.StartAndAbort(OP_READ, EXCHANGE_AWAIT_RESULT);
    ASSERT_TRUE(again.state.link.draining);
    again.state.portName = "/dev/no-such-tarnwik-port";
    EXPECT_FALSE(OpenSelectedPort(again.state));
    EXPECT_FALSE(again.state.link.draining);
    EXPECT_FALSE(again.state.link.port->IsOpen());
}

// An erase's result (up to 45 s) can pass for nothing but an erase's, which tells it apart by
// its place: the port is given back at once.
TEST(DrainAfterAnAbort, AnErasesResultIsNotWaitedFor) {
    AbortedRig rig(5000);
    rig.StartAndAbort(OP_ERASE, EXCHANGE_AWAIT_RESULT);
    EXPECT_FALSE(rig.state.link.draining);
    EXPECT_FALSE(rig.state.link.port->IsOpen());
}

// A board that never answers: the wait ends with the acknowledgement's 2 s.
TEST(DrainAfterAnAbort, EndsWhenTheWaitsHaveRunOut) {
    BoardOptions options;
    options.faults.silent = true;
    Rig rig(options);
    ASSERT_TRUE(RequestOperation(rig.state, OP_ERASE));
    ASSERT_TRUE(rig.driver.Tick());
    ASSERT_EQ(rig.state.link.exchange.state, EXCHANGE_AWAIT_ACK);
    RequestAbort(rig.state);
    const std::int32_t abortedAt = rig.driver.nowMs;
    ASSERT_TRUE(rig.driver.Tick());
    EXPECT_TRUE(rig.state.link.draining);
    ASSERT_TRUE(rig.driver.RunUntilIdle(1000));
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    EXPECT_GE(rig.driver.nowMs - abortedAt, ACK_WAIT_MS - 20);
    EXPECT_LE(rig.driver.nowMs - abortedAt, ACK_WAIT_MS + 40);
}

} // namespace
