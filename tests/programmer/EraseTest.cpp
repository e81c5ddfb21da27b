// Erase through the scheduler's tick: the simulated board in the test's thread on a pty, the
// clock injected, real bytes through the real port. Success, the secondary memory, the board's
// error code, the 45 s wait, and a board that is silent, garbles, corrupts or hangs up; a
// hand-played board for answers the simulated one never gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "Exchange.h"
#include "HandBoard.h"
#include "Operations.h"
#include "SchedulerHarness.h"

namespace {

using namespace tarnwik_test;

using Bytes = std::vector<std::uint8_t>;

constexpr const char* NO_ACK_TEXT =
    "Did not receive ack from board.\nMake sure that board is connected properly "
    "and/or boot-loader program is running.";
constexpr const char* NO_ACK_TEXT_GONE =
    "Did not receive ack from board.\nMake sure that board is connected properly "
    "and/or boot-loader program is running.\nThe device was disconnected.";
constexpr const char* NO_RESULT_TEXT =
    "Did not receive command result.\nYou may have problem with memory routines or memory itself.";

class EraseOnBoard {
public:
    explicit EraseOnBoard(const BoardOptions& options = {})
        : board(options), programmer(shell, clock.Options()), state(StateOf(programmer)),
          driver(programmer, board, clock) {}

    // Runs one Erase to its end; answers the StepResult as the step gave it.
    StepResult Run(int maxTicks = 6000) {
        result = 0xFF;
        ticksToEnd = 0;
        shell.boxes.clear();
        EXPECT_TRUE(programmer.Request(OP_ERASE));
        for (int i = 0; i < maxTicks && state.scheduler.Current() != OP_NONE; ++i) {
            EXPECT_TRUE(driver.Tick()) << "bytes did not cross the pty at tick " << i;
            ++ticksToEnd;
        }
        EXPECT_EQ(state.scheduler.Current(), OP_NONE) << "still running after " << maxTicks << " ticks";
        // The idle tick, and those of the link while it waits for answers owed to an abort.
        for (int i = 0; i < maxTicks && (i == 0 || programmer.NeedsTicks()); ++i) {
            driver.Tick();
        }
        return shell.boxes.empty() ? STEP_DONE : STEP_FAILED;
    }
    std::vector<std::uint8_t> RequestCodes() {
        std::vector<std::uint8_t> codes;
        for (const BoardRequest& r : board->Requests()) {
            codes.push_back(r.code);
        }
        return codes;
    }

    PtyBoard board;
    TestClock clock;
    LoggingShell shell;
    Programmer programmer;
    ProgrammerState& state; // inside the programmer
    TickDriver driver;
    StepResult result = 0xFF;
    int ticksToEnd = 0;
};

TEST(EraseThroughTheTick, ErasesThePrimaryMemory) {
    EraseOnBoard erase;
    ASSERT_TRUE(erase.board.Ok());
    erase.board->Preset(BoardMemory::Primary, 0x100, {0x00, 0x11, 0x22});
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_STREQ(erase.state.scheduler.Message().c_str(), "Memory erased.");
    EXPECT_EQ(erase.shell.LastStatus(), "Memory erased.");
    EXPECT_EQ(erase.shell.statusTexts.front(), "Erasing entire memory...");
    EXPECT_TRUE(erase.shell.beeps.empty());
    EXPECT_EQ(erase.RequestCodes(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY});
    EXPECT_TRUE(erase.board->Requests()[0].payload.empty());
    EXPECT_EQ(erase.board->Peek(BoardMemory::Primary, 0x100, 3), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(erase.state.link.port->IsOpen());
    EXPECT_EQ(erase.state.scheduler.Busy(), false);
    // Request at the first tick; the acknowledgement and the result, which come together, both
    // at the second.
    EXPECT_EQ(erase.ticksToEnd, 2);
}

TEST(EraseThroughTheTick, SecondaryMemorySendsCode9) {
    EraseOnBoard erase;
    OperationSecondaryMemoryClick(erase.state);
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_EQ(erase.RequestCodes(), std::vector<std::uint8_t>{BOARD_ERASE_SECONDARY});
    EXPECT_STREQ(erase.state.scheduler.Message().c_str(), "Memory erased.");
}

TEST(EraseThroughTheTick, RunsTwiceInARowFromTheStart) {
    EraseOnBoard erase;
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_EQ(erase.ticksToEnd, 2);
    EXPECT_EQ(erase.RequestCodes(), (std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY, BOARD_ERASE_PRIMARY}));
}

struct FaultCase {
    const char* name;
    void (*set)(BoardFaults&);
    const char* text;
    int requests;   // erase requests the board received
    int ticksToEnd; // ticks from the request to the end of the operation
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class EraseFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(EraseFaultTest, EndsWithItsTextInTheBoxAndTheStatusBar) {
    const FaultCase& c = GetParam();
    BoardOptions options;
    c.set(options.faults);
    EraseOnBoard erase(options);
    ASSERT_TRUE(erase.board.Ok());
    EXPECT_EQ(erase.Run(), STEP_FAILED);
    ASSERT_EQ(erase.shell.boxes.size(), 1u);
    EXPECT_EQ(erase.shell.boxes[0].caption, "Command Error");
    EXPECT_EQ(erase.shell.boxes[0].text, c.text);
    EXPECT_EQ(erase.shell.LastStatus(), c.text);
    EXPECT_EQ(erase.shell.beeps, std::vector<BeepKind>{BeepKind::Warning});
    EXPECT_EQ(erase.RequestCodes().size(), static_cast<std::size_t>(c.requests));
    EXPECT_EQ(erase.ticksToEnd, c.ticksToEnd);
    EXPECT_FALSE(erase.state.link.port->IsOpen());
    for (const OperationSlot& slot : erase.state.scheduler.Slots()) {
        EXPECT_EQ(slot.subState, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Erase, EraseFaultTest,
    testing::Values(
        FaultCase{"BoardErrorCode255", [](BoardFaults& f) { f.eraseError = 255; },
                  "Erase failed. Error code: 255", 1, 2},
        // One send: a wait that runs out is not followed by a resend. 200 calls after the send.
        FaultCase{"SilentBoard", [](BoardFaults& f) { f.silent = true; }, NO_ACK_TEXT, 1, 201},
        FaultCase{"WrongAcknowledgementThreeTimes", [](BoardFaults& f) { f.wrongAck = true; }, NO_ACK_TEXT, 3,
                  6},
        // Every frame garbled: the acknowledgement never comes through.
        FaultCase{"EveryFrameCorrupt", [](BoardFaults& f) { f.corruptEvery = 1; }, NO_ACK_TEXT, 1, 201},
        // The acknowledgement comes through and the result does not: 4500 calls after it.
        FaultCase{"ResultCorrupt", [](BoardFaults& f) { f.corruptEvery = 2; }, NO_RESULT_TEXT, 1, 4502},
        FaultCase{"NoResult", [](BoardFaults& f) { f.noResult = true; }, NO_RESULT_TEXT, 1, 4502},
        FaultCase{"ResultAfter46Seconds", [](BoardFaults& f) { f.lateResultMs = 46000; }, NO_RESULT_TEXT, 1,
                  4502},
        // An acknowledgement without the code it acknowledges is a wrong answer.
        FaultCase{"EmptyAcknowledgement", [](BoardFaults& f) { f.emptyAck = true; }, NO_ACK_TEXT, 3, 6},
        // A result without the error byte that Erase reads: not success, whatever data[0] held.
        FaultCase{"EmptyResult", [](BoardFaults& f) { f.shortResult = 0; },
                  "Incomplete response (0 bytes) received.", 1, 2},
        // The board takes the request in and goes away: noticed at the next tick, not after the
        // acknowledgement's 2 s, and said after the text.
        FaultCase{"HangUpOnTheRequest", [](BoardFaults& f) { f.hangUpAfterFrames = 1; }, NO_ACK_TEXT_GONE, 1,
                  2}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

struct GoodCase {
    const char* name;
    void (*set)(BoardFaults&);
};

void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.name;
}

class EraseSucceedsDespiteTest : public testing::TestWithParam<GoodCase> {};

TEST_P(EraseSucceedsDespiteTest, TheFault) {
    BoardOptions options;
    GetParam().set(options.faults);
    EraseOnBoard erase(options);
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_STREQ(erase.state.scheduler.Message().c_str(), "Memory erased.");
}

INSTANTIATE_TEST_SUITE_P(
    Erase, EraseSucceedsDespiteTest,
    testing::Values(GoodCase{"GarbageBeforeEveryFrame", [](BoardFaults& f) { f.garbageBytes = 40; }},
                    GoodCase{"ResultAfter44Seconds", [](BoardFaults& f) { f.lateResultMs = 44000; }},
                    GoodCase{"TwoWrongAcknowledgementsFirst", [](BoardFaults& f) { f.wrongAckFirst = 2; }}),
    [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

TEST(EraseThroughTheTick, ABoardThatFailsIsNeverReportedAsErasedWhateverTheLineLoses) {
    // Bytes lost on the wire, with and without garbage between frames: the erase ends within
    // its waits with one of the exchange's failure texts, and a board that answered an error never
    // comes out as "Memory erased.".
    const std::vector<std::string> allowed = {"Erase failed. Error code: 5", NO_ACK_TEXT, NO_RESULT_TEXT};
    for (int dropEvery = 2; dropEvery <= 40; ++dropEvery) {
        for (const int garbage : {0, 3}) {
            BoardOptions options;
            options.faults.eraseError = 5;
            options.faults.dropEvery = dropEvery;
            options.faults.garbageBytes = garbage;
            EraseOnBoard erase(options);
            erase.Run(5000);
            const std::string text = erase.state.scheduler.Message().c_str();
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), text), allowed.end())
                << "drop every " << dropEvery << ", garbage " << garbage << ": " << text;
        }
    }
}

TEST(EraseThroughTheTick, AfterAHangUpTheNextErasesGetThePortError) {
    BoardOptions options;
    options.faults.hangUpAfterFrames = 1;
    EraseOnBoard erase(options);
    EXPECT_EQ(erase.Run(), STEP_FAILED);
    EXPECT_EQ(erase.Run(), STEP_FAILED);
    ASSERT_EQ(erase.shell.boxes.size(), 1u);
    EXPECT_EQ(erase.shell.boxes[0].text,
              "Selected serial port is not available.Make sure that selected port is present and board is "
              "connected to it.");
    EXPECT_EQ(erase.shell.LastStatus(), "Serial Communication error - Command aborted.");
}

TEST(EraseThroughTheTick, AbortMidEraseThenTheNextEraseGetsPastTheStaleResult) {
    BoardOptions options;
    options.faults.lateResultMs = 1000;
    EraseOnBoard erase(options);
    ASSERT_TRUE(erase.programmer.Request(OP_ERASE));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(erase.driver.Tick());
    }
    ASSERT_EQ(erase.state.link.exchange.state, EXCHANGE_AWAIT_RESULT);
    RequestAbort(erase.state);
    ASSERT_TRUE(erase.driver.Tick());
    EXPECT_EQ(erase.shell.LastStatus(), "Operation aborted");
    EXPECT_FALSE(erase.state.link.port->IsOpen());
    EXPECT_TRUE(erase.shell.boxes.empty());

    // The board still owes the aborted request its result, and sends it first when the line is
    // back: the next erase passes it over where its acknowledgement belongs (an earlier erase
    // is owed it), and ends on the acknowledgement and result of its own request, sent once.
    erase.board->Faults().lateResultMs = 300;
    EXPECT_EQ(erase.Run(), STEP_DONE);
    EXPECT_STREQ(erase.state.scheduler.Message().c_str(), "Memory erased.");
    EXPECT_EQ(erase.RequestCodes().size(), 2u);
}

// A board played by hand, for the answers the simulated board never gives.
class EraseByHand : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(RequestOperation(state, OP_ERASE));
        hand.Tick();
        ASSERT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY});
    }
    void Acknowledge() {
        ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})));
        hand.Tick();
        ASSERT_EQ(state.link.exchange.state, EXCHANGE_AWAIT_RESULT);
    }
    // The answer given, then the tick that takes it; the box's text is the outcome.
    std::string Answer(const Bytes& frame) {
        EXPECT_TRUE(hand.Send(frame));
        hand.Tick();
        EXPECT_EQ(state.scheduler.Current(), OP_NONE);
        return shell.boxes.empty() ? std::string("no box: ") + state.scheduler.Message().c_str()
                                   : shell.boxes[0].text;
    }

    TestClock clock;
    LoggingShell shell;
    ProgrammerState state{clock.Options(), &shell};
    RawPty pty;
    HandBoard hand{state, pty, clock};
};

TEST_F(EraseByHand, ResultWithAnotherCodeIsAnInvalidResponse) {
    Acknowledge();
    EXPECT_EQ(Answer(EncodedFrame(BOARD_ERASE_SECONDARY, {0})), "Invalid response (9) received.");
}

TEST_F(EraseByHand, SecondAcknowledgementWhereTheResultBelongsIsAnInvalidResponse) {
    Acknowledge();
    EXPECT_EQ(Answer(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})), "Invalid response (6) received.");
}

TEST_F(EraseByHand, EmptyResultIsIncompleteNotSuccess) {
    // A result with no data byte leaves data[0] as an earlier frame left it. A stale 0 there
    // would report an erase that the board never confirmed; the step must not read it.
    Acknowledge();
    state.link.frame.data[0] = 0;
    EXPECT_EQ(Answer(EncodedFrame(BOARD_ERASE_PRIMARY, {})), "Incomplete response (0 bytes) received.");
}

TEST(EraseSecondaryByHand, ResultCarryingThePrimaryCodeIsAnInvalidResponse) {
    RawPty pty;
    TestClock clock;
    LoggingShell shell;
    ProgrammerState state{clock.Options(), &shell};
    HandBoard hand(state, pty, clock);
    OperationSecondaryMemoryClick(state);
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick();
    ASSERT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_SECONDARY});
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_SECONDARY})));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ERASE_PRIMARY, {0})));
    hand.Tick();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "Invalid response (3) received.");
}

TEST_F(EraseByHand, LongerResultIsReadFromItsFirstByte) {
    Acknowledge();
    EXPECT_EQ(Answer(EncodedFrame(BOARD_ERASE_PRIMARY, {0, 9, 9})), "no box: Memory erased.");
}

TEST_F(EraseByHand, AcknowledgementWithNoDataByteIsAWrongAnswer) {
    for (int send = 1; send <= 3; ++send) {
        ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {})));
        hand.Tick(); // taken as a wrong answer
        if (send < 3) {
            hand.Tick(); // the resend
            EXPECT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY}) << "send " << send + 1;
        }
    }
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, NO_ACK_TEXT);
}

TEST_F(EraseByHand, ResultAtThe4500thTickAfterTheAcknowledgementIsTaken) {
    Acknowledge();
    for (int i = 1; i < 4500; ++i) {
        hand.Tick();
    }
    EXPECT_EQ(Answer(EncodedFrame(BOARD_ERASE_PRIMARY, {0})), "no box: Memory erased.");
}

TEST_F(EraseByHand, NoResultBy4500TicksAfterTheAcknowledgement) {
    Acknowledge();
    for (int i = 1; i < 4500; ++i) {
        hand.Tick();
    }
    ASSERT_NE(state.scheduler.Current(), OP_NONE);
    hand.Tick();
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, NO_RESULT_TEXT);
}

TEST(EraseStale, FrameDecodedBeforeTheOperationIsNotTakenAsItsAcknowledgement) {
    RawPty pty;
    TestClock clock;
    LoggingShell shell;
    ProgrammerState state{clock.Options(), &shell};
    HandBoard hand(state, pty, clock);
    // A dropped code leaves the port open; an acknowledgement arrives and is decoded.
    ASSERT_TRUE(RequestOperation(state, OP_EXECUTE));
    hand.Tick();
    ASSERT_TRUE(hand.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY})));
    ASSERT_TRUE(RequestOperation(state, OP_ERASE));
    hand.Tick(); // decodes the stale acknowledgement; the start branch clears it and sends
    EXPECT_EQ(state.link.exchange.state, EXCHANGE_AWAIT_ACK);
    hand.Tick();
    EXPECT_EQ(state.link.exchange.state, EXCHANGE_AWAIT_ACK);
    EXPECT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY});
}

TEST(EraseStep, UnknownSubStateFails) {
    ProgrammerState state;
    OperationSlot slot;
    slot.subState = 7;
    ResultMessage message;
    EXPECT_EQ(EraseStep(state, slot, message), STEP_FAILED);
    EXPECT_EQ(slot.subState, 0);
    EXPECT_NE(std::string(message.c_str()).find("Erase.cpp"), std::string::npos);
}

} // namespace
