// The command exchange: one request, its acknowledgement, its result.
#include "Exchange.h"

const char* const TEXT_TRANSMIT_ERROR = "Transmit error.";
const char* const TEXT_NO_ACK = "Did not receive ack from board.\nMake sure that board is connected properly "
                                "and/or boot-loader program is running.";
const char* const TEXT_NO_RESULT =
    "Did not receive command result.\nYou may have problem with memory routines or memory itself.";

namespace {

// Puts the slot back to idle, so the next call starts a new request with fresh tries. Every path
// that ends the exchange comes through here; a path that skipped it would leave the next command
// in the middle of this one.
StepResult Finish(OperationSlot& exchange, StepResult result) {
    exchange.subState = EXCHANGE_IDLE;
    return result;
}

StepResult Fail(OperationSlot& exchange, ResultMessage& message, const char* text, StepResult result) {
    message.Set(text);
    return Finish(exchange, result);
}

// An acknowledgement carries BOARD_ACK and, in its first data byte, the code it acknowledges.
// A frame without that byte acknowledges nothing.
bool IsAckFor(const ReceivedFrame& frame, std::uint8_t command) {
    return frame.command == BOARD_ACK && frame.length >= 1 && frame.data[0] == command;
}

} // namespace

StepResult ExchangeCommand(BoardLink& link, OperationSlot& exchange, ResultMessage& message,
                           int resultWaitTicks, std::uint8_t command, const std::uint8_t* payload,
                           int payloadLength) {
    ReceivedFrame& frame = link.frame;
    switch (exchange.subState) {
    case EXCHANGE_IDLE:
        // A frame decoded before this request cannot pass for its answer.
        frame.ready = 0;
        exchange.counter = 3;
        [[fallthrough]];
    case EXCHANGE_SEND:
        if (!SendFrame(link.port, command, payload, payloadLength)) {
            return Fail(exchange, message, TEXT_TRANSMIT_ERROR, STEP_TX_ERROR);
        }
        // At the default 10 ms interval this is 1000 / 10 = 100 ticks per second, times 2 seconds,
        // so 200 ticks.
        exchange.ticks = TicksFor(link, ACK_WAIT_SECONDS);
        exchange.subState = EXCHANGE_AWAIT_ACK;
        return STEP_BUSY;
    case EXCHANGE_AWAIT_ACK:
        if (frame.ready) {
            // Marks the frame as used, so the result wait does not take the acknowledgement for
            // the result.
            frame.ready = 0;
            if (IsAckFor(frame, command)) {
                exchange.ticks = resultWaitTicks;
                exchange.subState = EXCHANGE_AWAIT_RESULT;
                return STEP_BUSY;
            }
            // A frame that is not the wanted acknowledgement costs one try. The counter goes 3, 2,
            // 1, 0: the first two such frames send the request again, the third ends the exchange.
            exchange.counter -= 1;
            if (static_cast<std::int32_t>(exchange.counter) > 0) {
                exchange.subState = EXCHANGE_SEND;
                return STEP_BUSY;
            }
            return Fail(exchange, message, TEXT_NO_ACK, STEP_NO_ACK);
        }
        // Silence is not retried. With 200 ticks, 199 calls without a frame answer STEP_BUSY and
        // the 200th ends with STEP_NO_ACK.
        exchange.ticks -= 1;
        if (exchange.ticks > 0) {
            return STEP_BUSY;
        }
        return Fail(exchange, message, TEXT_NO_ACK, STEP_NO_ACK);
    case EXCHANGE_AWAIT_RESULT:
        // Any frame ends the wait here. Its command code and length are left for the caller to
        // check, as ExchangeRead does.
        if (frame.ready) {
            frame.ready = 0;
            return Finish(exchange, STEP_DONE);
        }
        exchange.ticks -= 1;
        if (exchange.ticks > 0) {
            return STEP_BUSY;
        }
        return Fail(exchange, message, TEXT_NO_RESULT, STEP_NO_RESULT);
    default:
        TARNWIK_UNREACHABLE_STATE(message);
        return Finish(exchange, STEP_FAILED);
    }
}
