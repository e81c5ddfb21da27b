// The command exchange driven by hand: the test puts frames into ReceivedFrame and sets the
// frame-ready flag as the scheduler would, calls once per tick, and counts the requests that
// reached the board's end of a pseudo-terminal. The texts the user sees for each failure are
// the operations' (tests/programmer/ExchangeCommandTest.cpp).
#include <gtest/gtest.h>

#include "Exchange.h"
#include "LinkPty.h"

namespace {

constexpr std::uint8_t ERASE = BOARD_ERASE_PRIMARY;
constexpr int RESULT_WAIT = 500;

class ExchangeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(link.port->Open(pty.SlaveName(), 19200));
    }

    ExchangeStatus Call(int resultWait = RESULT_WAIT) {
        return RunExchange(link, resultWait, ERASE, nullptr, 0);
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
    void Idle(int calls, int resultWait = RESULT_WAIT) {
        for (int i = 0; i < calls; ++i) {
            ASSERT_EQ(Call(resultWait), ExchangeStatus::Busy) << "call " << i + 1;
        }
    }

    LinkPty pty;
    BoardLink link;
    ExchangeState& exchange = link.exchange;
    std::uint64_t drained = 0;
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

TEST_F(ExchangeTest, WaitsAreCountedOnTheTimersInterval) {
    link.timerIntervalMs = 20; // 50 calls a second: the acknowledgement waits 100 calls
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
        Idle(150); // each send starts its own 200-call wait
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
    ASSERT_EQ(Call(4500), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(4500), ExchangeStatus::Busy);
    Idle(4499, 4500);
    Arrive(ERASE, {0});
    EXPECT_EQ(Call(4500), ExchangeStatus::Done);
}

TEST_F(ExchangeTest, NoResultWithinTheWait) {
    ASSERT_EQ(Call(4500), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(Call(4500), ExchangeStatus::Busy);
    Idle(4499, 4500);
    ASSERT_EQ(Call(4500), ExchangeStatus::NoResult);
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
    pty.CloseSlave();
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

TEST_F(ExchangeTest, PayloadGoesOutAsGivenOnEverySend) {
    const std::uint8_t payload[] = {0x00, 0x04, 0x00, 0x00, 0xC0};
    ASSERT_EQ(RunExchange(link, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    Arrive(BOARD_ACK, {ERASE});
    ASSERT_EQ(RunExchange(link, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    ASSERT_EQ(RunExchange(link, RESULT_WAIT, BOARD_READ_BOOT_RAM, payload, 5), ExchangeStatus::Busy);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& frame : sent) {
        EXPECT_EQ(frame.command, BOARD_READ_BOOT_RAM);
        EXPECT_EQ(frame.data, std::vector<std::uint8_t>(payload, payload + 5));
    }
}

TEST_F(ExchangeTest, UnknownStateFailsAndStartsOver) {
    exchange.state = 1; // the value the exchange never uses
    ASSERT_EQ(Call(), ExchangeStatus::BadState);
    EXPECT_EQ(exchange.state, EXCHANGE_IDLE);
}

} // namespace
