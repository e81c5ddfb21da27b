// The command exchange: one request, its acknowledgement, its result.
#include "Exchange.h"

namespace {

ExchangeStatus Finish(ExchangeState& exchange, ExchangeStatus status) {
    exchange.state = EXCHANGE_IDLE;
    return status;
}

// An acknowledgement carries BOARD_ACK and, in its first data byte, the code it acknowledges.
// A frame without that byte acknowledges nothing.
bool IsAckFor(const ReceivedFrame& frame, std::uint8_t command) {
    return frame.command == BOARD_ACK && frame.length >= 1 && frame.data[0] == command;
}

} // namespace

ExchangeStatus RunExchange(BoardLink& link, int resultWaitTicks, std::uint8_t command,
                           const std::uint8_t* payload, int payloadLength) {
    ReceivedFrame& frame = link.frame;
    ExchangeState& exchange = link.exchange;
    switch (exchange.state) {
    case EXCHANGE_IDLE:
        // A frame decoded before this request cannot pass for its answer.
        frame.ready = 0;
        exchange.triesLeft = EXCHANGE_SENDS;
        [[fallthrough]];
    case EXCHANGE_SEND:
        if (!SendFrame(*link.port, command, payload, payloadLength)) {
            return Finish(exchange, ExchangeStatus::TransmitError);
        }
        exchange.ticksLeft = TicksFor(link, ACK_WAIT_SECONDS);
        exchange.state = EXCHANGE_AWAIT_ACK;
        return ExchangeStatus::Busy;
    case EXCHANGE_AWAIT_ACK:
        if (frame.ready) {
            frame.ready = 0;
            if (IsAckFor(frame, command)) {
                exchange.ticksLeft = resultWaitTicks;
                exchange.state = EXCHANGE_AWAIT_RESULT;
                return ExchangeStatus::Busy;
            }
            exchange.triesLeft -= 1;
            if (exchange.triesLeft > 0) {
                exchange.state = EXCHANGE_SEND;
                return ExchangeStatus::Busy;
            }
            return Finish(exchange, ExchangeStatus::NoAck);
        }
        exchange.ticksLeft -= 1;
        if (exchange.ticksLeft > 0) {
            return ExchangeStatus::Busy;
        }
        return Finish(exchange, ExchangeStatus::NoAck);
    case EXCHANGE_AWAIT_RESULT:
        if (frame.ready) {
            frame.ready = 0;
            return Finish(exchange, ExchangeStatus::Done);
        }
        exchange.ticksLeft -= 1;
        if (exchange.ticksLeft > 0) {
            return ExchangeStatus::Busy;
        }
        return Finish(exchange, ExchangeStatus::NoResult);
    default:
        return Finish(exchange, ExchangeStatus::BadState);
    }
}
