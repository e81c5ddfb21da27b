// What a step sees of the link's exchange: the StepResult and the user's text for each way a
// transaction can fail. The waits and resends themselves are the link's (tests/link).
#include <gtest/gtest.h>

#include <string>

#include "Operations.h"

namespace {

TEST(ExchangeCommand, RequestThatCannotBeWrittenIsATransmitError) {
    ProgrammerState state; // the port is closed: no byte can be written
    ResultMessage message;
    StartExchangeCommand(state, 500, BOARD_ERASE_PRIMARY, nullptr, 0);
    ASSERT_EQ(ExchangeCommand(state, message), STEP_TX_ERROR);
    EXPECT_STREQ(message.c_str(), TEXT_TRANSMIT_ERROR);
    EXPECT_STREQ(TEXT_TRANSMIT_ERROR, "Transmit error.");
    EXPECT_EQ(state.link.exchange.state, EXCHANGE_IDLE);
}

TEST(ExchangeCommand, UnknownStateFailsNamingWhereAndStartsOver) {
    ProgrammerState state;
    ResultMessage message;
    StartExchangeCommand(state, 500, BOARD_ERASE_PRIMARY, nullptr, 0);
    state.link.exchange.state = 0x7F; // a value the exchange never uses
    ASSERT_EQ(ExchangeCommand(state, message), STEP_FAILED);
    EXPECT_NE(std::string(message.c_str()).find("OperationsCommon.cpp:"), std::string::npos);
    EXPECT_EQ(state.link.exchange.state, EXCHANGE_IDLE);
}

} // namespace
