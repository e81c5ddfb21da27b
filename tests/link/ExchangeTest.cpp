// The command exchange driven by hand: the test puts frames into ReceivedFrame and sets the
// frame-ready flag as the handover would, calls once per tick on its own clock (10 ms a call
// unless a test says otherwise), and counts the requests that reached the board's end of a
// pseudo-terminal. The waits are elapsed time: the same whatever the calls' rate. The texts the
// user sees for each failure are the operations' (tests/programmer/ExchangeCommandTest.cpp).
#include <gtest/gtest.h>

#include "Exchange.h"
#include "PtyHarness.h"

namespace {

using namespace tarnwik_test;

constexpr std::uint8_t ERASE = BOARD_ERASE_PRIMARY;
constexpr std::int32_t RESULT_WAIT = 5000;
constexpr std::int32_t ERASE_WAIT = 45000;

// The exchange as a step drives it: the request handed over when nothing is in flight, then one
// poll a call.
ExchangeStatus RunRequest(BoardLink& link, std::int32_t nowMs, std::int32_t resultWaitMs,
                          std::uint8_t command, const std::uint8_t* payload, int length) {
    if (link.exchange.state == EXCHANGE_IDLE) {
        StartExchange(link, resultWaitMs, command, payload, length);
    }
    return PollExchange(link, nowMs);
}

class ExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(link.port->Open(pty.SlavePath(), 19200));
    }

    // One call at the test's clock, which then moves on by stepMs.
    ExchangeStatus Call(std::int32_t resultWait = RESULT_WAIT) {
        const ExchangeStatus status = RunRequest(link, nowMs, resultWait, ERASE, nullptr, 0);
        nowMs += stepMs;
        return status;
    }
    // A frame stands ready, as after the decoder completed it earlier in the tick.
    void Arrive(std::uint8_t command, std::vector<std::uint8_t> data) {
        link.frame.command = command;
        link.frame.length = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), link.frame.data);
        link.frame.ready = 1;
    }
    // Requests that reached the board so far (since the last call).
    std::vector<DecodedFrame> Sent() {
        const auto expected = static_cast<std::size_t>(link.port->BytesWritten() - drained);
        drained = link.port->BytesWritten();
        return DecodeAll(pty.Drain(expected));
    }
    // Calls that find no frame, each expected to answer ExchangeStatus::Busy.
    void Idle(int calls, std::int32_t resultWait = RESULT_WAIT) {
        for (int i = 0; i < calls; ++i) {
            ASSERT_EQ(Call(resultWait), ExchangeStatus::Busy) << "call " << i + 1;
        }
    }

    RawPty pty;
    BoardLink link;
    ExchangeState& exchange = link.exchange;
    std::uint64_t drained = 0;
    std::int32_t nowMs = 1000;
    std::int32_t stepMs = 10;
};

TEST_F(ExchangeTest, RequestThenAckThenResultIsDone) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, ERASE);
    EXPECT_TRUE(sent[0].data.empty()); // no payload: a frame of length 0
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK);

    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_RESULT);
    EXPECT_EQ(link.frame.ready, 0);

    Arrive(ERASE, {0});
    ASSERT_EQ(Call(), ExchangeStatus::Done);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
    EXPECT_EQ(link.frame.ready, 0);
    EXPECT_EQ(link.frame.command, ERASE); // the result stays for the caller to read
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ExchangeTest, AckAtThe200thCallAfterTheSendIsAccepted) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Idle(199);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_RESULT);
}

TEST_F(ExchangeTest, SilentBoardEndsAfter200CallsWithOneSend) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Idle(199);
    ASSERT_EQ(Call(), ExchangeStatus::NoAck);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ExchangeTest, WaitsAreTheSameTimeAtASlowerTick) {
    stepMs = 20; // 50 calls a second: the 2 s acknowledgement wait is 100 calls
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Idle(99);
    EXPECT_EQ(Call(), ExchangeStatus::NoAck);
}

struct WrongAnswerCase {
    const char* name;
    std::uint8_t command;
    std::vector<std::uint8_t> data;
};

void PrintTo(const WrongAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeWrongAnswerTest : public ExchangeTest, public testing::WithParamInterface<WrongAnswerCase> {};

TEST_P(ExchangeWrongAnswerTest, IsAnsweredWithTheSameRequestThreeTimesAtMost) {
    const WrongAnswerCase& c = GetParam();
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    ASSERT_EQ(Sent().size(), 1u);
    for (int wrong = 1; wrong <= 2; ++wrong) {
        Arrive(c.command, c.data);
        ASSERT_EQ(Call(), ExchangeStatus::Busy) << "wrong answer " << wrong;
        EXPECT_EQ(exchange.state, EXCHANGE_SEND);
        EXPECT_TRUE(Sent().empty()); // the request goes out again at the next call
        ASSERT_EQ(Call(), ExchangeStatus::Busy);
        const auto again = Sent();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].command, ERASE);
    }
    Arrive(c.command, c.data);
    ASSERT_EQ(Call(), ExchangeStatus::NoAck);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
    EXPECT_TRUE(Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ExchangeWrongAnswerTest,
    testing::Values(WrongAnswerCase{"AckOfAnotherCode", BOARD_ACK, {ERASE + 1}},
                    WrongAnswerCase{"ResultBeforeTheAck", ERASE, {0}},
                    // An acknowledgement must name the code it acknowledges; one without that
                    // byte acknowledges nothing (its data[0] is whatever an earlier frame left).
                    WrongAnswerCase{"AckWithNoDataByte", BOARD_ACK, {}}),
    [](const testing::TestParamInfo<WrongAnswerCase>& info) { return info.param.name; });

TEST_F(ExchangeTest, AckWithNoDataByteIsWrongEvenWhenStaleDataWouldMatch) {
    link.frame.data[0] = ERASE; // left from an earlier frame
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_SEND);
}

TEST_F(ExchangeTest, RightAckAfterTwoWrongOnesGoesOnWithAFreshWait) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    for (int wrong = 0; wrong < 2; ++wrong) {
        Idle(150); // each send starts its own 2 s wait
        Arrive(BOARD_ACK, {0x55});
        ASSERT_EQ(Call(), ExchangeStatus::Busy);
        ASSERT_EQ(Call(), ExchangeStatus::Busy); // the resend
    }
    Idle(199);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(ERASE, {0});
    EXPECT_EQ(Call(), ExchangeStatus::Done);
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(ExchangeTest, StaleFrameBeforeTheRequestIsDiscarded) {
    Arrive(BOARD_ACK, {ERASE}); // decoded before the transaction started
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(link.frame.ready, 0);
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK); // not taken as the acknowledgement
}

TEST_F(ExchangeTest, ResultTakenAtTheLastCallOfTheWait) {
    ASSERT_EQ(Call(ERASE_WAIT), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(ERASE_WAIT), ExchangeStatus::Busy);
    Idle(4499, ERASE_WAIT);
    Arrive(ERASE, {0});
    EXPECT_EQ(Call(ERASE_WAIT), ExchangeStatus::Done);
}

TEST_F(ExchangeTest, NoResultWithinTheWait) {
    ASSERT_EQ(Call(ERASE_WAIT), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(ERASE_WAIT), ExchangeStatus::Busy);
    Idle(4499, ERASE_WAIT);
    ASSERT_EQ(Call(ERASE_WAIT), ExchangeStatus::NoResult);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
}

TEST_F(ExchangeTest, SecondAckWhereTheResultIsExpectedIsHandedOver) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.command, BOARD_ACK);
}

TEST_F(ExchangeTest, TransmitErrorAtOnceWithoutAWait) {
    link.port->Close();
    ASSERT_EQ(Call(), ExchangeStatus::TransmitError);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
}

TEST_F(ExchangeTest, TransmitErrorOnAResend) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    pty.CloseMaster(); // the board hangs up before the resend
    Arrive(BOARD_ACK, {0x55});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    ASSERT_EQ(Call(), ExchangeStatus::TransmitError);
}

TEST_F(ExchangeTest, EveryEndStartsTheNextTransactionWithThreeTries) {
    // End once with ExchangeStatus::NoAck after three wrong answers, then run again: three tries anew.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Call(), ExchangeStatus::Busy);
        EXPECT_EQ(exchange.triesLeft, 3);
        for (int wrong = 0; wrong < 2; ++wrong) {
            Arrive(BOARD_ACK, {0});
            ASSERT_EQ(Call(), ExchangeStatus::Busy);
            ASSERT_EQ(Call(), ExchangeStatus::Busy);
        }
        Arrive(BOARD_ACK, {0});
        ASSERT_EQ(Call(), ExchangeStatus::NoAck) << "run " << run;
    }
    EXPECT_EQ(Sent().size(), 6u);
}

// The request is the link's own from the start: what the caller does with its buffer afterwards
// changes no send of it, a resend included.
TEST_F(ExchangeTest, EverySendCarriesThePayloadAsItWasStarted) {
    std::uint8_t payload[] = {0x00, 0x04, 0x00, 0x00, 0xC0};
    const std::vector<std::uint8_t> started(payload, payload + 5);
    StartExchange(link, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5);
    payload[0] = 0xEE; // the caller's buffer is free again at once
    ASSERT_EQ(PollExchange(link, nowMs), ExchangeStatus::Busy);
    payload[4] = 0xEE;
    Arrive(BOARD_ACK, {ERASE}); // a wrong answer: the request goes out again
    ASSERT_EQ(PollExchange(link, nowMs), ExchangeStatus::Busy);
    ASSERT_EQ(PollExchange(link, nowMs), ExchangeStatus::Busy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& frame : sent) {
        EXPECT_EQ(frame.command, BOARD_READ_BOOT_RAM);
        EXPECT_EQ(frame.data, started);
    }
}

// Nothing started, nothing to poll: the state the exchange never leaves idle by itself.
TEST_F(ExchangeTest, PollingWithNothingStartedIsABadState) {
    EXPECT_EQ(PollExchange(link, nowMs), ExchangeStatus::BadState);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
    EXPECT_TRUE(Sent().empty());
}

// A payload that no frame can carry is refused at its send, never cut to fit.
TEST_F(ExchangeTest, APayloadTooLongForAFrameIsATransmitError) {
    const std::vector<std::uint8_t> payload(FRAME_MAX_PAYLOAD + 1, 0x11);
    StartExchange(link, RESULT_WAIT, BOARD_WRITE_PRIMARY, payload.data(), static_cast<int>(payload.size()));
    EXPECT_EQ(PollExchange(link, nowMs), ExchangeStatus::TransmitError);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ExchangeTest, PayloadGoesOutAsGivenOnEverySend) {
    const std::uint8_t payload[] = {0x00, 0x04, 0x00, 0x00, 0xC0};
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& frame : sent) {
        EXPECT_EQ(frame.command, BOARD_READ_BOOT_RAM);
        EXPECT_EQ(frame.data, std::vector<std::uint8_t>(payload, payload + 5));
    }
}

TEST_F(ExchangeTest, UnknownStateFailsAndStartsOver) {
    exchange.state = 0x7F; // a value the exchange never uses
    ASSERT_EQ(Call(), ExchangeStatus::BadState);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
}

// The waits against calls at any rate: each wait ends at the first call at or after its time,
// never sooner for more calls, never later for fewer.
struct RateCase {
    const char* name;
    std::int32_t stepMs;
    std::int32_t resultWait;
    bool acknowledged;   // the wait for the result rather than for the acknowledgement
    std::int32_t waitMs; // when it ends
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeWaitRateTest : public ExchangeTest, public testing::WithParamInterface<RateCase> {};

TEST_P(ExchangeWaitRateTest, EndsAtItsTimeWhateverTheCalls) {
    const RateCase& c = GetParam();
    stepMs = c.stepMs;
    const std::int32_t start = nowMs;
    ASSERT_EQ(Call(c.resultWait), ExchangeStatus::Busy);
    std::int32_t from = start;
    if (c.acknowledged) {
        from = nowMs;
        Arrive(BOARD_ACK, {ERASE});
        ASSERT_EQ(Call(c.resultWait), ExchangeStatus::Busy);
    }
    ExchangeStatus status = ExchangeStatus::Busy;
    std::int32_t endedAt = 0;
    while (status == ExchangeStatus::Busy && nowMs - from <= c.waitMs + c.stepMs) {
        endedAt = nowMs;
        status = Call(c.resultWait);
    }
    EXPECT_EQ(status, c.acknowledged ? ExchangeStatus::NoResult : ExchangeStatus::NoAck);
    // The first call at or after the wait's end, and not one before.
    EXPECT_GE(endedAt - from, c.waitMs);
    EXPECT_LT(endedAt - from, c.waitMs + c.stepMs);
    EXPECT_EQ(Sent().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ExchangeWaitRateTest,
    testing::Values(RateCase{"AckWaitWithACallEveryMillisecond", 1, RESULT_WAIT, false, 2000},
                    RateCase{"AckWaitWithTheTimer", 10, RESULT_WAIT, false, 2000},
                    RateCase{"AckWaitWithALateTimer", 700, RESULT_WAIT, false, 2000},
                    RateCase{"ResultWaitWithACallEveryMillisecond", 1, RESULT_WAIT, true, 5000},
                    RateCase{"EraseWaitWithACallEvery2Ms", 2, ERASE_WAIT, true, 45000},
                    RateCase{"EraseWaitWithTheTimer", 10, ERASE_WAIT, true, 45000},
                    RateCase{"EraseWaitWithALateTimer", 3000, ERASE_WAIT, true, 45000}),
    [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

TEST_F(ExchangeTest, ACallLongAfterTheSendEndsTheWaitAtOnce) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    nowMs += 5000; // the timer was held up: this call is the first for seconds
    EXPECT_EQ(Call(), ExchangeStatus::NoAck);
}

TEST_F(ExchangeTest, WaitsRunAcrossTheWrapOfTheClock) {
    nowMs = 0x7FFFFFFF - 1000;
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    nowMs = 998; // 1999 ms after the send, the clock having wrapped past 0x7FFFFFFF to 0
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(Call(), ExchangeStatus::NoAck); // 2009 ms
}

// The handover: frames decoded from the port reach the exchange one at a time, in order, and
// every one that waits is looked at in the same call.
TEST_F(ExchangeTest, AckAndResultArrivingTogetherEndTheTransactionInOneCall) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    std::vector<std::uint8_t> both = EncodedFrame(BOARD_ACK, {ERASE});
    const auto result = EncodedFrame(ERASE, {0});
    both.insert(both.end(), result.begin(), result.end());
    ASSERT_TRUE(pty.Send(both));
    ASSERT_TRUE(ReceiveFrames(link, nowMs));
    EXPECT_EQ(link.frame.command, BOARD_ACK);
    ASSERT_EQ(Call(), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.command, ERASE);
    EXPECT_EQ(link.frame.data[0], 0);
    EXPECT_EQ(link.frame.ready, 0);
    EXPECT_FALSE(ReceiveFrames(link, nowMs)); // nothing is handed over twice
}

TEST_F(ExchangeTest, AFrameStandingReadyKeepsThePortUnread) {
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_TRUE(pty.SendFrame(ERASE, {0}));
    const int waiting = link.port->BytesWaiting();
    EXPECT_TRUE(ReceiveFrames(link, nowMs));
    EXPECT_EQ(link.port->BytesWaiting(), waiting);
    EXPECT_EQ(link.frame.command, BOARD_ACK);
}

TEST_F(ExchangeTest, EveryFrameDecodedBeforeTheRequestIsDiscarded) {
    std::vector<std::uint8_t> stale = EncodedFrame(BOARD_ACK, {ERASE});
    const auto more = EncodedFrame(ERASE, {0});
    stale.insert(stale.end(), more.begin(), more.end());
    ASSERT_TRUE(pty.Send(stale));
    ASSERT_TRUE(ReceiveFrames(link, nowMs)); // one ready, one more waiting decoded
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(link.frame.ready, 0);
    EXPECT_EQ(link.decoder.completedCount, 0);
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK); // neither was taken as this request's answer
}

// Results are taken as the board sends them: the first frame after the acknowledgement, its
// fields unexamined. Answers that an earlier request is still owed (an abandoned one, or the
// extra sends of a request sent again) are told apart by their place and passed over while the
// waits run on.
class ExchangeStrayTest : public ExchangeTest {
protected:
    static std::vector<std::uint8_t> ReadRequest(std::uint32_t address) {
        return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), 0, 0, 192};
    }
    // A result of one byte, value, naming address in its first four bytes.
    static std::vector<std::uint8_t> ReadResult(std::uint32_t address, std::uint8_t value = 0x5A) {
        return {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), 0, 0, 1, value};
    }
    ExchangeStatus Read(std::uint32_t address) {
        request = ReadRequest(address);
        const ExchangeStatus status = RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request.data(),
                                                 static_cast<int>(request.size()));
        nowMs += stepMs;
        return status;
    }
    // Starts a read at address whose request is then abandoned, as an abort leaves it: before
    // its acknowledgement, or (acknowledged) before its result.
    void AbandonRead(std::uint32_t address, bool acknowledged = false) {
        ASSERT_EQ(Read(address), ExchangeStatus::Busy);
        if (acknowledged) {
            Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
            ASSERT_EQ(Read(address), ExchangeStatus::Busy);
            ASSERT_EQ(exchange.state, EXCHANGE_AWAIT_RESULT);
        }
        AbandonExchange(link);
        ASSERT_EQ(exchange.state, EXCHANGE_IDLE);
    }
    std::vector<std::uint8_t> request;
};

struct EchoCase {
    const char* name;
    std::vector<std::uint8_t> result; // the read result's data for a read asked at 0xC0
};
void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeResultFieldsTest : public ExchangeStrayTest, public testing::WithParamInterface<EchoCase> {};

TEST_P(ExchangeResultFieldsTest, AReadResultIsTakenWhateverAddressItNames) {
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, GetParam().result);
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Done);
    EXPECT_EQ(std::vector<std::uint8_t>(link.frame.data, link.frame.data + link.frame.length),
              GetParam().result);
    EXPECT_EQ(Sent().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeResultFieldsTest,
                         testing::Values(EchoCase{"TheAddressAsked", {0xC0, 0, 0, 0, 1, 0x5A}},
                                         EchoCase{"AnotherAddress", {0x00, 0x01, 0, 0, 1, 0x5A}},
                                         EchoCase{"Zeros", {0, 0, 0, 0, 1, 0x5A}},
                                         // Too short for the address: the caller judges its length.
                                         EchoCase{"NoAddressAtAll", {0}}),
                         [](const testing::TestParamInfo<EchoCase>& info) { return info.param.name; });

TEST_F(ExchangeStrayTest, AWriteResultIsTakenWhateverAddressItNames) {
    const std::vector<std::uint8_t> write = {0x00, 0x01, 0, 0, 0, 4, 1, 2, 3, 4}; // 4 bytes at 0x100
    auto call = [&] {
        const ExchangeStatus status = RunRequest(link, nowMs, RESULT_WAIT, BOARD_WRITE_PRIMARY, write.data(),
                                                 static_cast<int>(write.size()));
        nowMs += stepMs;
        return status;
    };
    ASSERT_EQ(call(), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_WRITE_PRIMARY});
    ASSERT_EQ(call(), ExchangeStatus::Busy);
    Arrive(BOARD_WRITE_PRIMARY, {5, 0x04, 0x02, 0, 0}); // an error at 0x204, outside the block
    ASSERT_EQ(call(), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.data[0], 5);
    EXPECT_EQ(GetWireAddress(link.frame.data + 1), 0x204u); // for the caller to show as it is
}

// The abandoned request's answers come before any answer to the next one: its result, where
// the next request's acknowledgement is awaited, is passed over (no resend), and the next
// request's own result is the one taken.
TEST_F(ExchangeStrayTest, AnAbandonedReadsResultIsPassedOverBeforeTheNextReadsAck) {
    AbandonRead(0x00, true);
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy); // a result owed does not hold the request back
    ASSERT_EQ(Sent().size(), 2u);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0, 0x11)); // the abandoned read's, naming no address
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK);
    EXPECT_EQ(exchange.triesLeft, 3);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0, 0x22));
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.data[5], 0x22);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(AnswersOwed(link, nowMs));
}

// While an abandoned request of the same code may still be acknowledged, the next request is
// not sent: that acknowledgement and the result behind it would pass for its own.
TEST_F(ExchangeStrayTest, ARequestWaitsForTheAckAnAbandonedOneOfItsCodeIsOwed) {
    AbandonRead(0x00);
    ASSERT_EQ(Sent().size(), 1u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(exchange.state, EXCHANGE_HELD); // started, and held back
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});  // the abandoned read's: the next goes out at once
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    ASSERT_EQ(Sent().size(), 1u);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0, 0x11)); // its result, before the next one's answers
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0, 0x22));
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.data[5], 0x22);
}

TEST_F(ExchangeStrayTest, AHeldRequestGoesOutOnceTheOwedAcksWaitHasRunOut) {
    const std::int32_t abandonedAt = nowMs;
    AbandonRead(0x00);
    Sent();
    while (nowMs - abandonedAt <= ACK_WAIT_MS) {
        ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
        ASSERT_TRUE(Sent().empty()) << nowMs - abandonedAt << " ms after the abandoned send";
    }
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ExchangeStrayTest, ARequestOfAnotherCodeIsNotHeld) {
    AbandonRead(0x00);
    Sent();
    ASSERT_EQ(Call(), ExchangeStatus::Busy); // an erase
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ExchangeStrayTest, TheAnswersOfAnAbandonedRequestArePassedOver) {
    AbandonRead(0x00); // the read of block 0, abandoned: its acknowledgement and result still come
    ASSERT_EQ(Call(), ExchangeStatus::Busy); // an erase now
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0x00));
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK);
    EXPECT_EQ(exchange.triesLeft, 3); // neither counted as a wrong answer
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(ERASE, {0});
    EXPECT_EQ(Call(), ExchangeStatus::Done);
    EXPECT_EQ(Sent().size(), 2u); // the abandoned read and the erase, each once
}

// Stray answers neither cut a wait short nor lengthen it.
TEST_F(ExchangeStrayTest, StraysLeaveTheAckWaitAsItWas) {
    AbandonRead(0x00);
    const std::int32_t from = nowMs;
    ASSERT_EQ(Call(), ExchangeStatus::Busy); // an erase, sent at `from`
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0x00));
    ExchangeStatus status = ExchangeStatus::Busy;
    std::int32_t endedAt = nowMs;
    while (status == ExchangeStatus::Busy) {
        endedAt = nowMs;
        status = Call();
    }
    EXPECT_EQ(status, ExchangeStatus::NoAck);
    EXPECT_EQ(endedAt - from, ACK_WAIT_MS);
}

TEST_F(ExchangeStrayTest, AnAnswerNoRequestIsOwedIsAWrongAnswer) {
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY}); // no read was ever sent
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_SEND);
}

TEST_F(ExchangeStrayTest, WhatIsOwedIsForgottenOnceItsWaitsHaveRunOut) {
    AbandonRead(0x00);
    nowMs += ACK_WAIT_MS + RESULT_WAIT + 10;
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0x00)); // far too late to be the abandoned read's
    ASSERT_EQ(Call(), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_SEND); // a wrong answer again
}

// The board answers one request after the other: once the request in flight is acknowledged,
// an earlier request's answers that have not come were lost, and are owed no more.
TEST_F(ExchangeStrayTest, TheAckOfTheRequestInFlightEndsWhatEarlierOnesWereOwed) {
    AbandonRead(0x00, true); // its result never comes
    ASSERT_TRUE(AnswersOwed(link, nowMs));
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    EXPECT_FALSE(AnswersOwed(link, nowMs));
    Arrive(BOARD_READ_PRIMARY, ReadResult(0xC0, 0x22));
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.data[5], 0x22);
}

TEST_F(ExchangeStrayTest, ASecondAckOfARequestSentTwiceIsPassedOver) {
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {0x55}); // a wrong answer: the request goes out again
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY}); // the first send's
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY}); // the second send's
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_RESULT);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0xC0));
    EXPECT_EQ(Read(0xC0), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.command, BOARD_READ_PRIMARY);
    // The second send's result is owed: it is passed over where the next request's answers are
    // awaited.
    EXPECT_TRUE(AnswersOwed(link, nowMs));
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0xC0));
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    EXPECT_EQ(exchange.state, EXCHANGE_AWAIT_ACK);
    EXPECT_EQ(exchange.triesLeft, 3);
}

// A request answered after a wrong answer and a resend: the send that met the wrong answer may
// still be answered by a board that took it in after all, so the next request of its code
// waits until those answers have come or cannot come any more.
TEST_F(ExchangeStrayTest, AfterARecoveredWrongAnswerTheNextReadWaitsForTheFirstSendsAnswers) {
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {0x55});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy); // sent again
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0xC0, 0x22));
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Done);
    ASSERT_EQ(Sent().size(), 2u);
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    EXPECT_TRUE(Sent().empty());             // held
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY}); // the other send's answers after all
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    ASSERT_EQ(Sent().size(), 1u);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0xC0, 0x22));
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy);
    Arrive(BOARD_READ_PRIMARY, ReadResult(0x180, 0x33));
    ASSERT_EQ(Read(0x180), ExchangeStatus::Done);
    EXPECT_EQ(link.frame.data[5], 0x33);
}

TEST_F(ExchangeStrayTest, AfterAWrongAnswerThatEndedTheRequestNothingIsOwed) {
    ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
    for (int wrong = 1; wrong < EXCHANGE_SENDS; ++wrong) {
        Arrive(BOARD_ACK, {0x55});
        ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy);
        ASSERT_EQ(Read(0xC0), ExchangeStatus::Busy); // sent again
    }
    Arrive(BOARD_ACK, {0x55});
    ASSERT_EQ(Read(0xC0), ExchangeStatus::NoAck);
    EXPECT_FALSE(AnswersOwed(link, nowMs));
    ASSERT_EQ(Read(0x180), ExchangeStatus::Busy); // the next request goes out at once
    EXPECT_EQ(Sent().size(), 4u);
}

// What the link waits for after an abort: an acknowledgement of anything, the result of a read
// or a write; not an erase's result, which can pass for nothing else.
struct OwedCase {
    const char* name;
    std::uint8_t code;
    bool acknowledged; // abandoned after its acknowledgement came
    bool owed;
};
void PrintTo(const OwedCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeOwedTest : public ExchangeTest, public testing::WithParamInterface<OwedCase> {};

TEST_P(ExchangeOwedTest, AnswersOwedAfterAnAbandonedRequest) {
    const OwedCase& c = GetParam();
    const std::vector<std::uint8_t> payload = {0, 0, 0, 0, 192};
    const std::int32_t wait = IsEraseCode(c.code) ? ERASE_WAIT : RESULT_WAIT;
    ASSERT_EQ(RunRequest(link, nowMs, wait, c.code, payload.data(), 5), ExchangeStatus::Busy);
    nowMs += stepMs;
    if (c.acknowledged) {
        Arrive(BOARD_ACK, {c.code});
        ASSERT_EQ(RunRequest(link, nowMs, wait, c.code, payload.data(), 5), ExchangeStatus::Busy);
        nowMs += stepMs;
    }
    AbandonExchange(link);
    EXPECT_EQ(AnswersOwed(link, nowMs), c.owed);
    // Owed no more once their waits have run out.
    EXPECT_FALSE(AnswersOwed(link, nowMs + ACK_WAIT_MS + RESULT_WAIT + 10));
}

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeOwedTest,
                         testing::Values(OwedCase{"ReadBeforeItsAck", BOARD_READ_PRIMARY, false, true},
                                         OwedCase{"ReadBeforeItsResult", BOARD_READ_PRIMARY, true, true},
                                         OwedCase{"WriteBeforeItsResult", BOARD_WRITE_PRIMARY, true, true},
                                         OwedCase{"EraseBeforeItsAck", ERASE, false, true},
                                         OwedCase{"EraseBeforeItsResult", ERASE, true, false}),
                         [](const testing::TestParamInfo<OwedCase>& info) { return info.param.name; });

TEST_F(ExchangeStrayTest, TheDrainTakesTheAbandonedRequestsAnswersThenEnds) {
    AbandonRead(0x00);
    EXPECT_TRUE(DrainStep(link, nowMs));
    ASSERT_TRUE(pty.Send(EncodedFrame(BOARD_ACK, {BOARD_READ_PRIMARY})));
    EXPECT_TRUE(DrainStep(link, nowMs + 10)); // its result is still to come
    ASSERT_TRUE(pty.Send(EncodedFrame(BOARD_READ_PRIMARY, ReadResult(0x00))));
    EXPECT_FALSE(DrainStep(link, nowMs + 20));
    EXPECT_EQ(link.port->BytesWaiting(), 0);
}

TEST_F(ExchangeStrayTest, TheDrainEndsWhenThePortIsClosed) {
    AbandonRead(0x00);
    link.port->Close();
    EXPECT_FALSE(DrainStep(link, nowMs));
}

// After the port has been opened the answers still coming to an earlier run are passed over
// until the line has been quiet, on the exchange's clock; the decoder then starts afresh.
TEST_F(ExchangeTest, SettlingPassesOverWhatComesUntilTheLineIsQuiet) {
    const std::uint8_t request[5] = {0, 0, 0, 0, 192};
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request, 5), ExchangeStatus::Busy);
    AbandonExchange(link); // its answers are owed
    ASSERT_EQ(link.owed.acks[BOARD_READ_PRIMARY], 1);
    const std::int32_t quietMs = static_cast<std::int32_t>(LineQuietUs(19200) / 1000) + 1;
    StartSettling(link, nowMs);
    EXPECT_FALSE(SettleStep(link, nowMs + 10)); // nothing yet, but not quiet for long enough

    std::vector<std::uint8_t> answers = EncodedFrame(BOARD_ACK, {BOARD_READ_PRIMARY});
    const auto result = EncodedFrame(BOARD_READ_PRIMARY, {0, 0, 0, 0, 1, 0x33});
    answers.insert(answers.end(), result.begin(), result.end());
    answers.push_back(FRAME_START); // and the start of a frame cut short
    ASSERT_TRUE(pty.Send(answers));
    const std::int32_t cameMs = nowMs + quietMs - 10; // just before the line would have been quiet
    EXPECT_FALSE(SettleStep(link, cameMs));
    EXPECT_EQ(link.settlePassed, answers.size());
    EXPECT_EQ(link.port->BytesWaiting(), 0);
    EXPECT_EQ(link.frame.ready, 0);
    EXPECT_EQ(link.owed.acks[BOARD_READ_PRIMARY], 0); // what came was what was owed
    EXPECT_EQ(link.owed.results[BOARD_READ_PRIMARY], 0);

    EXPECT_FALSE(SettleStep(link, cameMs + quietMs - 2)); // the quiet counts from the last bytes
    EXPECT_TRUE(SettleStep(link, cameMs + quietMs));
    EXPECT_FALSE(link.settling);
    EXPECT_EQ(link.decoder.state, RX_WAIT_START);         // the frame cut short is gone
    EXPECT_TRUE(SettleStep(link, cameMs + quietMs + 10)); // settled: the steps go on
}

// The line's watch takes bytes in between ticks: they count as bytes that came all the same.
TEST_F(ExchangeTest, SettlingCountsBytesTakenInBetweenItsSteps) {
    const std::int32_t quietMs = static_cast<std::int32_t>(LineQuietUs(19200) / 1000) + 1;
    StartSettling(link, nowMs);
    ASSERT_TRUE(pty.Send(EncodedFrame(BOARD_ACK, {BOARD_READ_PRIMARY})));
    const std::int32_t cameMs = nowMs + quietMs - 10;
    ASSERT_GT(TakeInBytes(*link.port, link.decoder, cameMs, link.frameTimeoutMs), 0);
    EXPECT_FALSE(
        SettleStep(link, cameMs + 20)); // the line was quiet since the opening, but not since the ack
    EXPECT_EQ(link.settlePassed, EncodedFrame(BOARD_ACK, {BOARD_READ_PRIMARY}).size());
    EXPECT_EQ(link.decoder.completedCount, 0); // the frame taken in was passed over
    EXPECT_TRUE(SettleStep(link, cameMs + 20 + quietMs));
}

TEST_F(ExchangeTest, SettlingEndsOnALineThatNeverGoesQuiet) {
    const std::int32_t quietMs = static_cast<std::int32_t>(LineQuietUs(19200) / 1000) + 1;
    StartSettling(link, nowMs);
    std::int32_t at = nowMs;
    bool settled = false;
    while (!settled && at - nowMs < 10 * LINE_SETTLE_QUIETS * quietMs) {
        ASSERT_TRUE(pty.Send({0x11, 0x22, 0x33})); // noise, every tick
        at += 10;
        settled = SettleStep(link, at);
    }
    EXPECT_TRUE(settled);
    EXPECT_GE(at - nowMs, LINE_SETTLE_QUIETS * quietMs - 10);
    EXPECT_LE(at - nowMs, LINE_SETTLE_QUIETS * quietMs + 10);
    EXPECT_EQ(link.port->BytesWaiting(), 0);
}

TEST_F(ExchangeTest, NoSettlingWhereItIsTurnedOff) {
    link.settleOnOpen = false;
    StartSettling(link, nowMs);
    EXPECT_TRUE(SettleStep(link, nowMs));
}

// How long a front end may leave the port alone after a request: the request crossing the line,
// the acknowledgement and a result as long as the last one of its code; nothing to go by before
// a first result, once a frame is under way, or on a stream.
TEST_F(ExchangeTest, AnswersAreExpectedAsLongAsTheLastOnesOfTheirCode) {
    SetLineRate(link, 115200);
    const std::uint8_t request[5] = {0, 0, 0, 0, 192};
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request, 5), ExchangeStatus::Busy);
    const std::int64_t sentUs = link.exchange.sentUs;
    EXPECT_EQ(link.exchange.sentWireBytes, 13);
    EXPECT_EQ(AnswersRestUs(link, sentUs), 0); // no result of the code has come yet
    Arrive(BOARD_ACK, {BOARD_READ_PRIMARY});
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request, 5), ExchangeStatus::Busy);
    std::vector<std::uint8_t> data = {0, 0, 0, 0, 192};
    data.resize(5 + 192, 0x11);
    data[7] = FRAME_ESCAPE; // its escape is not counted: the next result may have none
    Arrive(BOARD_READ_PRIMARY, data);
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request, 5), ExchangeStatus::Done);
    ASSERT_EQ(link.lastResultWireBytes[BOARD_READ_PRIMARY], 8 + 197);

    // The next read: its request, the acknowledgement and 205 bytes.
    ASSERT_EQ(RunRequest(link, nowMs, RESULT_WAIT, BOARD_READ_PRIMARY, request, 5), ExchangeStatus::Busy);
    const std::int64_t wireUs = (13 + 9 + 205) * 10 * 1000000LL / 115200;
    const std::int64_t at = link.exchange.sentUs;
    EXPECT_EQ(AnswersRestUs(link, at), wireUs);
    EXPECT_EQ(AnswersRestUs(link, at + 1000), wireUs - 1000);
    EXPECT_EQ(AnswersRestUs(link, at + wireUs + 1), 0);
    link.decoder.state = RX_DATA; // the decoder knows better once a frame is under way
    EXPECT_EQ(AnswersRestUs(link, at), 0);
    link.decoder.state = RX_WAIT_START;
    SetLineRate(link, 0); // a stream's rate is not known
    EXPECT_EQ(AnswersRestUs(link, at), 0);
}

TEST(LineQuiet, CoversTheLongestRequestStillCrossingAndTheBoardsTurnaround) {
    // The longest request: a whole block with every byte escaped, and four character times.
    for (const int baud : {2400, 19200, 115200, 921600}) {
        const std::int64_t wireUs = (LONGEST_REQUEST_BYTES + 4) * 10 * 1000000LL / baud;
        EXPECT_EQ(LineQuietUs(baud), wireUs + LINE_TURNAROUND_US) << baud << " baud";
    }
    EXPECT_EQ(LineQuietUs(0), LineQuietUs(LINE_USUAL_BAUD)); // a stream, at the usual rate
    EXPECT_GT(LONGEST_REQUEST_BYTES, 2 * 192);
}

} // namespace
