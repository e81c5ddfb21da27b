// The board's injected faults, its pacing at a baud rate on the test's clock, its frame
// time-out, and its surviving the programmer closing and reopening the port.
#include "BoardTestSupport.h"
#include <ostream>

#include <algorithm>
#include <sys/stat.h>

using namespace tarnwik_test;

namespace {

Frame Ack(std::uint8_t code) {
    return {6, {code}};
}

struct FaultCase {
    const char* name;
    BoardFaults faults;
    std::uint8_t code;
    std::vector<std::uint8_t> payload;
    std::vector<Frame> frames; // what the host decodes, in order
    std::uint8_t byteAt0x10;   // the primary memory at 0x10 afterwards (preset 0xF0)
};

// Test output names the row, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

BoardFaults With(void (*set)(BoardFaults&)) {
    BoardFaults f;
    set(f);
    return f;
}

class BoardFaultCases : public BoardFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BoardFaultCases, AnswerAsTheFaultSays) {
    const FaultCase& c = GetParam();
    BoardOptions options;
    options.faults = c.faults;
    Start(options);
    Board().Preset(BoardMemory::Primary, 0x10, {0xF0});
    EXPECT_EQ(Ask(c.code, c.payload), c.frames);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x10), c.byteAt0x10);
    EXPECT_EQ(Board().Requests().size(), 1u) << "every request is taken in, whatever the fault";
}

std::vector<std::uint8_t> Read10(std::uint8_t n) {
    std::vector<std::uint8_t> r{0x10, 0, 0, 0, n, 0xF0};
    r.insert(r.end(), n - 1, 0xFF);
    return r;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachFault, BoardFaultCases,
    ::testing::Values(
        FaultCase{"NoFaultWrites", {}, 2, WritePayload(0x10, {0x3F}), {Ack(2), {2, {0, 0x10, 0, 0, 0}}}, 0x30},
        FaultCase{"SilentNeverAnswersNorWrites", With([](BoardFaults& f) { f.silent = true; }),
                  2, WritePayload(0x10, {0x00}), {}, 0xF0},
        FaultCase{"WrongAckCarriesAnotherCodeAndNothingFollows", With([](BoardFaults& f) { f.wrongAck = true; }),
                  3, {}, {Ack(4)}, 0xF0},
        FaultCase{"NoResultStillCarriesOutTheRequest", With([](BoardFaults& f) { f.noResult = true; }),
                  2, WritePayload(0x10, {0x00}), {Ack(2)}, 0x00},
        FaultCase{"EraseErrorLeavesTheMemory", With([](BoardFaults& f) { f.eraseError = 5; }),
                  3, {}, {Ack(3), {3, {5}}}, 0xF0},
        FaultCase{"EraseErrorDoesNotTouchWrites", With([](BoardFaults& f) { f.eraseError = 5; }),
                  2, WritePayload(0x10, {0x0F}), {Ack(2), {2, {0, 0x10, 0, 0, 0}}}, 0x00},
        FaultCase{"WriteErrorLeavesTheMemory", With([](BoardFaults& f) { f.writeError = 7; }),
                  2, WritePayload(0x10, {0x00}), {Ack(2), {2, {7, 0x10, 0, 0, 0}}}, 0xF0},
        FaultCase{"WriteErrorAlsoRefusesBootRam", With([](BoardFaults& f) { f.writeError = 7; }),
                  12, WritePayload(0x400, {0x00}), {Ack(12), {12, {7}}}, 0xF0},
        FaultCase{"ReadLimitCutsTheRead", With([](BoardFaults& f) { f.readLimit = 100; }),
                  1, ReadPayload(0x10, 192), {Ack(1), {1, Read10(100)}}, 0xF0},
        FaultCase{"ReadLimitAboveTheAskLeavesIt", With([](BoardFaults& f) { f.readLimit = 100; }),
                  1, ReadPayload(0x10, 3), {Ack(1), {1, Read10(3)}}, 0xF0},
        FaultCase{"ReadEndCutsTheReadAtThatAddress", With([](BoardFaults& f) { f.readEnd = 0x13; }),
                  1, ReadPayload(0x10, 192), {Ack(1), {1, Read10(3)}}, 0xF0},
        FaultCase{"ReadAtTheReadEndHasNoData", With([](BoardFaults& f) { f.readEnd = 0x10; }),
                  1, ReadPayload(0x10, 192), {Ack(1), {1, {0x10, 0, 0, 0, 0}}}, 0xF0},
        FaultCase{"ReadExtraAnswersMoreThanAsked", With([](BoardFaults& f) { f.readExtra = 8; }),
                  1, ReadPayload(0x10, 4), {Ack(1), {1, Read10(12)}}, 0xF0},
        FaultCase{"EmptyAckHasNoDataByte", With([](BoardFaults& f) { f.emptyAck = true; }),
                  3, {}, {{6, {}}, {3, {0}}}, 0xFF},
        FaultCase{"ShortResultOfAnEraseHasNoErrorCode", With([](BoardFaults& f) { f.shortResult = 0; }),
                  3, {}, {Ack(3), {3, {}}}, 0xFF},
        FaultCase{"ShortResultOfAReadStopsBeforeItsCount", With([](BoardFaults& f) { f.shortResult = 3; }),
                  1, ReadPayload(0x10, 192), {Ack(1), {1, {0x10, 0, 0}}}, 0xF0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });
// clang-format on

class BoardFaultSequences : public BoardFixture {};

TEST_F(BoardFaultSequences, WrongAckForTheFirstRequestsOnly) {
    BoardOptions options;
    options.faults.wrongAckFirst = 2;
    Start(options);
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(4)}));
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(4)}));
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(3), {3, {0}}}));
}

TEST_F(BoardFaultSequences, CorruptEveryThirdFrameSent) {
    BoardOptions options;
    options.faults.corruptEvery = 3;
    Start(options);
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(3), {3, {0}}}));
    // Frame 3 is the second acknowledgement: the host's decoder drops it, the result survives.
    EXPECT_EQ(Ask(3), (std::vector<Frame>{{3, {0}}}));
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(3)}));
    EXPECT_EQ(Board().FramesSent(), 6u);
}

TEST_F(BoardFaultSequences, CorruptChecksumIsOffByOneOnTheWire) {
    BoardOptions options;
    options.faults.corruptEvery = 1;
    Start(options);
    Send(3);
    std::vector<std::uint8_t> raw(64);
    raw.resize(static_cast<std::size_t>(port.Read(raw.data(), static_cast<int>(raw.size()))));
    // Acknowledgement 6 [3]: checksum 1 + 6 + 3 = 0x0A goes out as 0x0B; the erase result
    // 3 [0] has checksum 4, sent as 5, which needs no escape.
    const std::vector<std::uint8_t> expected{2, 4, 2, 1, 6, 3, 0x0B, 4, 3, 2, 4, 2, 1, 3, 0, 5, 4, 3};
    EXPECT_EQ(raw, expected);
}

TEST_F(BoardFaultSequences, DropEveryTwentiethByteSent) {
    BoardOptions options;
    options.faults.dropEvery = 20;
    Start(options);
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(3), {3, {0}}})); // bytes 1 to 19
    // Byte 20 is the second acknowledgement's start byte: that frame is lost, the result is not.
    EXPECT_EQ(Ask(3), (std::vector<Frame>{{3, {0}}}));
    EXPECT_EQ(rawBytes, 19u + 18u);
}

TEST_F(BoardFaultSequences, GarbageBeforeEveryFrameNeverHoldsTheStartByte) {
    BoardOptions options;
    options.faults.garbageBytes = 300;
    Start(options);
    const auto frames = Ask(1, ReadPayload(0x10, 4));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], Ack(1));
    EXPECT_EQ(frames[1].data.size(), 9u);
    // 300 garbage bytes, a 9-byte acknowledgement, 300 more, an 18-byte result (data[4] = 4 escaped).
    EXPECT_EQ(rawBytes, 300u + 9u + 300u + 18u);
}

TEST_F(BoardFaultSequences, HangUpWhenTheNthFrameArrives) {
    BoardOptions options;
    options.faults.hangUpAfterFrames = 2;
    Start(options);
    const std::string device = board->SlavePath();
    EXPECT_EQ(Ask(3).size(), 2u);
    EXPECT_TRUE(Ask(3).empty());
    EXPECT_TRUE(Board().HungUp());
    EXPECT_EQ(Board().Requests().size(), 2u);
    // The line is gone for good: the host can no longer write, and nothing waits.
    const std::uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    port.Close();
    struct stat st {};
    EXPECT_NE(::stat(device.c_str(), &st), 0) << "the device of a hung-up board is removed";
    // Its number stays taken while the board lives: the next open of the path fails rather
    // than reaching a pseudo-terminal opened since (tests run in parallel).
    tarnwik_test::RawPty other;
    ASSERT_TRUE(other.Ok());
    EXPECT_NE(other.SlavePath(), device);
    EXPECT_FALSE(OpenPort());
}

TEST_F(BoardFaultSequences, LateResultLeavesItsDelayAfterTheAcknowledgement) {
    BoardOptions options;
    options.faults.lateResultMs = 250;
    Start(options);
    EXPECT_EQ(Ask(3), (std::vector<Frame>{Ack(3)}));
    EXPECT_EQ(Board().NextEventMs(), nowMs + 250);
    PumpAt(nowMs + 249);
    EXPECT_TRUE(Received().empty());
    PumpAt(nowMs + 1);
    EXPECT_EQ(Received(), (std::vector<Frame>{{3, {0}}}));
    EXPECT_EQ(Board().NextEventMs(), -1);
}

TEST_F(BoardFaultSequences, LateAckDelaysTheAcknowledgementAndTheResultBehindIt) {
    BoardOptions options;
    options.faults.lateAckMs = 150;
    options.faults.lateResultMs = 100;
    Start(options);
    EXPECT_TRUE(Ask(3).empty());
    EXPECT_EQ(Board().NextEventMs(), nowMs + 150);
    PumpAt(nowMs + 150);
    EXPECT_EQ(Received(), (std::vector<Frame>{Ack(3)}));
    EXPECT_EQ(Board().NextEventMs(), nowMs + 100);
    PumpAt(nowMs + 100);
    EXPECT_EQ(Received(), (std::vector<Frame>{{3, {0}}}));
}

// At 10000 baud a byte takes exactly 1 ms on the wire, in both directions.
TEST_F(BoardFaultSequences, PacingAtTheBaudRateOnTheTestsClock) {
    BoardOptions options;
    options.baud = 10000;
    Start(options);
    const std::int64_t t0 = nowMs;
    Send(3); // 8 bytes, all taken from the line at t0: they arrive at t0+1 .. t0+8
    struct Row {
        int atMs;
        std::uint64_t framesReceived;
        std::uint64_t bytesSent;
    };
    // The acknowledgement (9 bytes) follows the request's last byte, the result (10 bytes, its
    // checksum 4 escaped) follows the acknowledgement.
    const Row rows[] = {{0, 0, 0},  {7, 0, 0},   {8, 1, 0},   {9, 1, 1},  {16, 1, 8},
                        {17, 1, 9}, {26, 1, 18}, {27, 1, 19}, {40, 1, 19}};
    for (const Row& row : rows) {
        PumpAt(t0 + row.atMs);
        EXPECT_EQ(Board().FramesReceived(), row.framesReceived) << "at +" << row.atMs << " ms";
        EXPECT_EQ(Board().BytesSent(), row.bytesSent) << "at +" << row.atMs << " ms";
        EXPECT_EQ(static_cast<std::uint64_t>(port.BytesWaiting()) + rawBytes, row.bytesSent);
    }
    EXPECT_EQ(Received(), (std::vector<Frame>{Ack(3), {3, {0}}}));
}

TEST_F(BoardFaultSequences, PacedBytesFromTheHostQueueBehindEachOther) {
    BoardOptions options;
    options.baud = 1000; // 10 ms a byte
    Start(options);
    const std::int64_t t0 = nowMs;
    Send(3); // arrives at t0+10 .. t0+80
    PumpAt(t0 + 5);
    Send(9); // taken in at t0+5 but the line is busy until t0+80: arrives at t0+90 .. t0+160
    PumpAt(t0 + 80);
    EXPECT_EQ(Board().FramesReceived(), 1u);
    PumpAt(t0 + 159);
    EXPECT_EQ(Board().FramesReceived(), 1u);
    PumpAt(t0 + 160);
    EXPECT_EQ(Board().FramesReceived(), 2u);
    ASSERT_EQ(Board().Requests().size(), 2u);
    EXPECT_EQ(Board().Requests()[1].atMs, t0 + 160);
}

struct TimeoutCase {
    const char* name;
    int gapMs; // between the first five bytes of a request and the rest
    bool answered;
};

// Test output names the row, not its bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardFrameTimeout : public BoardFixture, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(BoardFrameTimeout, AnIncompleteRequestIsDroppedAfter500Ms) {
    Start();
    const std::vector<std::uint8_t> erase{2, 4, 2, 0, 3, 3, 4, 3};
    ASSERT_TRUE(port.Write(erase.data(), 5));
    PumpAt(nowMs);
    ASSERT_TRUE(port.Write(erase.data() + 5, 3));
    PumpAt(nowMs + GetParam().gapMs);
    EXPECT_EQ(Received().size(), GetParam().answered ? 2u : 0u);
    // Whatever became of it, the next request is decoded normally.
    EXPECT_EQ(Ask(9).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Gaps, BoardFrameTimeout,
                         ::testing::Values(TimeoutCase{"Within500Ms", 500, true},
                                           TimeoutCase{"After500Ms", 501, false}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) {
                             return std::string(info.param.name);
                         });

class BoardLine : public BoardFixture {};

TEST_F(BoardLine, SurvivesThePortClosedAndReopened) {
    Start();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Ask(3).size(), 2u) << "round " << round;
        port.Close();
        PumpAt(nowMs + 10);
        EXPECT_TRUE(Board().LineClosed());
        PumpAt(nowMs + 10);
        ASSERT_TRUE(OpenPort()) << "round " << round;
        EXPECT_FALSE(Board().HungUp());
    }
    EXPECT_EQ(Board().FramesReceived(), 3u);
}

TEST_F(BoardLine, AResultDueWhileThePortIsClosedIsLostWhenTheBoardDropsIt) {
    BoardOptions options;
    options.faults.lateResultMs = 100;
    options.dropWhileClosed = true;
    Start(options);
    EXPECT_EQ(Ask(2, WritePayload(0x10, {0})), (std::vector<Frame>{Ack(2)}));
    port.Close();
    PumpAt(nowMs + 200);
    EXPECT_EQ(Board().BytesLost(), 13u);
    ASSERT_TRUE(OpenPort());
    const auto frames = Ask(3);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), Ack(3)) << "no stale result in front of the next answer";
}

// A real board's answers go out whether or not anyone holds the port: due while it is closed,
// they wait on the line (the opener's purge discards them); due after it has been opened again,
// they come in front of the next request's answers.
TEST_F(BoardLine, AResultDueWhileThePortIsClosedStillGoesOut) {
    BoardOptions options;
    options.faults.lateResultMs = 100;
    Start(options);
    EXPECT_EQ(Ask(2, WritePayload(0x10, {0})), (std::vector<Frame>{Ack(2)}));
    port.Close();
    PumpAt(nowMs + 200);
    EXPECT_EQ(Board().BytesLost(), 0u);
    EXPECT_EQ(Board().BytesQueued(), 0u);
    ASSERT_TRUE(OpenPort());
    const auto frames = Ask(3);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), Ack(3)) << "the purge at open took the stale result";
}

TEST_F(BoardLine, AResultDueAfterTheReopenComesBeforeTheNextAnswers) {
    BoardOptions options;
    options.faults.lateResultMs = 100;
    Start(options);
    EXPECT_EQ(Ask(2, WritePayload(0x10, {0})), (std::vector<Frame>{Ack(2)}));
    port.Close();
    PumpAt(nowMs + 50);
    ASSERT_TRUE(OpenPort());
    PumpAt(nowMs + 60);
    const auto frames = Ask(3); // the erase's result is late too
    ASSERT_EQ(frames.size(), 2u) << testing::PrintToString(frames);
    EXPECT_EQ(frames[0], (Frame{2, {0, 0x10, 0, 0, 0}})) << "the abandoned write's result";
    EXPECT_EQ(frames[1], Ack(3));
}

TEST_F(BoardLine, ResultsNameAnotherAddressWithTheEchoOffset) {
    BoardOptions options;
    options.faults.echoOffset = 0x40;
    Start(options);
    const Frame read = Result(1, ReadPayload(0x100, 2));
    EXPECT_EQ(read, (Frame{1, {0x40, 0x01, 0, 0, 2, 0xFF, 0xFF}}));
    const Frame write = Result(2, WritePayload(0x200, {0x12}));
    EXPECT_EQ(write, (Frame{2, {0, 0x40, 0x02, 0, 0}}));
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x200), 0x12); // written where it was asked
}

TEST_F(BoardLine, ResultsCarryZerosForTheAddressWithEchoZeros) {
    BoardOptions options;
    options.faults.echoZeros = true;
    Start(options);
    const Frame read = Result(1, ReadPayload(0x100, 2));
    EXPECT_EQ(read, (Frame{1, {0, 0, 0, 0, 2, 0xFF, 0xFF}}));
    const Frame write = Result(2, WritePayload(0x200, {0x12}));
    EXPECT_EQ(write, (Frame{2, {0, 0, 0, 0, 0}}));
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x200), 0x12);
}

} // namespace
