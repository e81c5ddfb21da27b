// The tick driven by the line: after an operation's first timer tick, the answers that come run
// the ticks (WatchPort, OnPortReadable) and every operation ends as it does on the timer; a part
// of a frame is taken in without a tick; a hung-up line and a frame standing ready are not
// watched; an abort between two steps acts at the next tick whatever drives it; and a Verify
// block with a difference keeps its text in the status bar for a tick.
#include "ProgrammerTestSupport.h"

#include <ostream>

namespace {

using namespace tarnwik_test;

// The rig, ticked by the line: the test's clock moves 1 ms an event, and the board answers
// between events at the same clock.
struct LineRig : Rig {
    explicit LineRig(const BoardOptions& options = {}) : Rig(options) {}

    // Requests the operation, gives it its first timer tick, then lets only the line tick it.
    // Answers false when the line went quiet before the operation ended.
    bool RunOnTheLine(OperationCode code, int maxEvents = 100000) {
        board->ClearRequests();
        if (!RequestOperation(state, code) || !driver.Tick()) {
            return false;
        }
        for (int i = 0; i < maxEvents && state.scheduler.Current() != OP_NONE; ++i) {
            const PortWatch watch = WatchPort(state);
            if (watch.handle == NO_PORT_WAIT) {
                return false;
            }
            const PortEvent event = OnPortReadable(state);
            if (event == PortEvent::NothingCame) {
                return false;
            }
            events += event == PortEvent::Ticked ? 1 : 0;
            driver.nowMs += 1;
            driver.boardMs += 1;
            if (!board.Pump(*state.link.port, driver.boardMs)) {
                return false;
            }
        }
        return state.scheduler.Current() == OP_NONE && driver.Tick();
    }

    int events = 0;
};

struct LineCase {
    const char* name;
    OperationCode code;
    const char* text;
    int ticks; // ticks run by answers: one per request, each answer sending the next
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class OperationsOnTheLine : public testing::TestWithParam<LineCase> {};

TEST_P(OperationsOnTheLine, RunToTheirEndOnTheirAnswersAlone) {
    const LineCase& c = GetParam();
    BoardOptions options;
    options.faults.readEnd = 5 * 192;
    LineRig rig(options);
    const Image image = Bytes(0, 5 * 192, 9);
    ASSERT_TRUE(rig.Load(image));
    if (c.code == OP_VERIFY || c.code == OP_READ) {
        PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    }
    ASSERT_TRUE(rig.RunOnTheLine(c.code)) << rig.Text();
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_FALSE(rig.Failed());
    EXPECT_EQ(rig.events, c.ticks);
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);
    if (c.code == OP_READ) {
        EXPECT_EQ(ImageOf(rig.state.hexFile), image);
    }
}

INSTANTIATE_TEST_SUITE_P(Line, OperationsOnTheLine,
                         testing::Values(LineCase{"Write", OP_WRITE, "Wrote 960 bytes.", 5},
                                         LineCase{"Verify", OP_VERIFY, "Device verified.", 5},
                                         // Five answers with data, and the one without.
                                         LineCase{"Read", OP_READ, "Done.", 6},
                                         // The erase, five blocks, five blocks verified.
                                         LineCase{"Program", OP_PROGRAM, "Device verified.", 11}),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LineTick, AbortBetweenTwoStepsActsAtTheNextTickTheLineRuns) {
    LineRig rig;
    ASSERT_TRUE(rig.Load(Bytes(0, 10 * 192)));
    ASSERT_TRUE(RequestOperation(rig.state, OP_WRITE));
    ASSERT_TRUE(rig.driver.Tick());
    ASSERT_EQ(OnPortReadable(rig.state), PortEvent::Ticked); // block 1 done, block 2 sent
    ASSERT_TRUE(rig.board.Pump(*rig.state.link.port, rig.driver.boardMs));
    RequestAbort(rig.state);
    rig.shell.statusTexts.clear();
    ASSERT_EQ(OnPortReadable(rig.state), PortEvent::Ticked);
    EXPECT_EQ(rig.state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(rig.shell.statusTexts, std::vector<std::string>{"Operation aborted"});
    EXPECT_TRUE(rig.shell.boxes.empty());
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY).size(), 2u); // nothing after it
    // Block 2 was awaiting its answers: the link keeps the port for them.
    EXPECT_TRUE(rig.state.link.draining);
    EXPECT_TRUE(rig.state.link.port->IsOpen());
    EXPECT_TRUE(NeedsTicks(rig.state));
    // The port is not watched any more; the timer's idle tick releases the controls.
    EXPECT_EQ(WatchPort(rig.state).handle, NO_PORT_WAIT);
    ASSERT_TRUE(rig.driver.Tick());
    EXPECT_EQ(rig.state.scheduler.Busy(), false);
    // The port is kept until the board's answers to the abandoned block have come, then closed.
    int ticks = 0;
    while (NeedsTicks(rig.state) && ticks < 500) {
        EXPECT_TRUE(rig.state.link.port->IsOpen());
        ASSERT_TRUE(rig.driver.Tick());
        ++ticks;
    }
    EXPECT_FALSE(rig.state.link.draining);
    EXPECT_FALSE(rig.state.link.port->IsOpen());
    EXPECT_LT(ticks, 500);
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY).size(), 2u);
}

TEST(LineTick, AVerifyBlockWithADifferenceKeepsItsTextForATick) {
    BoardOptions options;
    options.faults.readEnd = 3 * 192;
    Rig rig(options);
    Image image = Bytes(0, 3 * 192);
    ASSERT_TRUE(rig.Load(image));
    image[5] ^= 0xFF;
    PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    const int before = rig.driver.ticks;
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), "Verification failed.\nExecute \"Operation->Verification Results\" to view detail");
    // The first request; its answer with the difference; the pause, which sends the second
    // request; the second answer with the third request; the third answer; the idle tick.
    EXPECT_EQ(rig.driver.ticks - before, 6);
    const auto& texts = rig.shell.statusTexts;
    const auto failed = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("Verify failed at 0000005.", 0) == 0;
    });
    ASSERT_NE(failed, texts.end());
    ASSERT_NE(failed + 1, texts.end());
    EXPECT_EQ(*(failed + 1), "Verifying 192 bytes at address 00000c0...");
}

// By hand on a bare pty, to see single events.
class LineEvents : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hand.pty.Ok());
        ASSERT_TRUE(RequestOperation(hand.state, OP_ERASE));
        hand.Tick();
        ASSERT_EQ(hand.TakeRequest(BOARD_ERASE_PRIMARY, {}).size(), 8u);
    }
    HandRig hand;
};

TEST_F(LineEvents, NothingIsWatchedWhileIdle) {
    ProgrammerState idle;
    EXPECT_EQ(WatchPort(idle).handle, NO_PORT_WAIT);
    EXPECT_EQ(OnPortReadable(idle), PortEvent::NothingCame);
    EXPECT_NE(WatchPort(hand.state).handle, NO_PORT_WAIT); // the erase runs, its port is open
}

TEST_F(LineEvents, APartOfAFrameIsTakenInWithoutATick) {
    const std::vector<std::uint8_t> ack = EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY});
    const std::vector<std::uint8_t> head(ack.begin(), ack.begin() + 5); // header, length, command
    ASSERT_TRUE(hand.pty.WriteMaster(head));
    ASSERT_EQ(tarnwik_test::WaitForWaiting(*hand.state.link.port, 5), 5);
    hand.shell.statusTexts.clear();
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::TakenIn);
    EXPECT_TRUE(hand.shell.statusTexts.empty()); // no tick ran
    EXPECT_EQ(hand.state.link.port->BytesWaiting(), 0);
    // Data, checksum and trailer: four bytes at 19200 baud cannot come sooner than their wire
    // time from when the first part was taken in.
    const std::int64_t rest = WatchPort(hand.state).restUs;
    EXPECT_LE(rest, 4 * 10 * 1000000LL / 19200);
    EXPECT_GT(rest, 0);
}

TEST_F(LineEvents, TheRestOfTheFrameCompletesIt) {
    const std::vector<std::uint8_t> ack = EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY});
    ASSERT_TRUE(hand.pty.WriteMaster(std::vector<std::uint8_t>(ack.begin(), ack.begin() + 5)));
    ASSERT_EQ(tarnwik_test::WaitForWaiting(*hand.state.link.port, 5), 5);
    ASSERT_EQ(OnPortReadable(hand.state), PortEvent::TakenIn);
    ASSERT_TRUE(hand.pty.WriteMaster(std::vector<std::uint8_t>(ack.begin() + 5, ack.end())));
    ASSERT_EQ(tarnwik_test::WaitForWaiting(*hand.state.link.port, static_cast<int>(ack.size()) - 5),
              static_cast<int>(ack.size()) - 5);
    // The acknowledgement is whole, but alone it changes nothing: no tick for it yet.
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::TakenIn);
    EXPECT_EQ(hand.state.link.exchange.state, EXCHANGE_AWAIT_ACK);
    EXPECT_EQ(WatchPort(hand.state).restUs, 0);
    // Its result runs the tick, which takes both.
    ASSERT_TRUE(hand.Answer(BOARD_ERASE_PRIMARY, {0}));
    hand.shell.statusTexts.clear();
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::Ticked);
    EXPECT_EQ(hand.shell.LastStatus(), "Memory erased.");
    EXPECT_EQ(hand.state.scheduler.Current(), OP_NONE);
}

TEST_F(LineEvents, AnAcknowledgementOfAnotherRequestRunsTheTick) {
    ASSERT_TRUE(hand.Answer(BOARD_ACK, {BOARD_WRITE_PRIMARY}));
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::Ticked);
    EXPECT_EQ(hand.state.link.exchange.state, EXCHANGE_SEND); // a wrong answer: sent again
}

TEST_F(LineEvents, AnAcknowledgementLeftAloneIsTakenByTheTimersTick) {
    ASSERT_TRUE(hand.Answer(BOARD_ACK, {BOARD_ERASE_PRIMARY}));
    ASSERT_EQ(OnPortReadable(hand.state), PortEvent::TakenIn);
    hand.Tick();
    EXPECT_EQ(hand.state.link.exchange.state, EXCHANGE_AWAIT_RESULT);
}

TEST_F(LineEvents, AFrameStandingReadyIsNotWatched) {
    hand.state.link.frame.ready = 1;
    EXPECT_EQ(WatchPort(hand.state).handle, NO_PORT_WAIT);
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::NothingCame);
    hand.state.link.frame.ready = 0;
}

TEST_F(LineEvents, AHungUpLineBringsNothing) {
    hand.pty.CloseMaster();
    EXPECT_TRUE(WaitOnPort(WatchPort(hand.state).handle, 2000000)); // readable: the hang-up
    EXPECT_EQ(OnPortReadable(hand.state), PortEvent::NothingCame);
}

} // namespace
