// The command exchange: one request, its acknowledgement, its result; and the handover of
// decoded frames to it.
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

// Milliseconds from a clock reading to now, across a wrap of the signed 32-bit clock.
std::int64_t Elapsed(std::int32_t fromMs, std::int32_t nowMs) {
    if (nowMs < fromMs) {
        return static_cast<std::int64_t>(nowMs) + (0x7FFFFFFF - static_cast<std::int64_t>(fromMs));
    }
    return static_cast<std::int64_t>(nowMs) - fromMs;
}

void StartWait(ExchangeState& exchange, std::int32_t nowMs, std::int32_t forMs) {
    exchange.waitFromMs = nowMs;
    exchange.waitForMs = forMs;
}

bool WaitIsOver(const ExchangeState& exchange, std::int32_t nowMs) {
    return Elapsed(exchange.waitFromMs, nowMs) >= exchange.waitForMs;
}

// The frame standing ready has been dealt with: the next one decoded, if any, takes its place.
bool NextFrame(BoardLink& link) {
    link.frame.ready = 0;
    if (TakeCompletedFrame(link.decoder, link.frame)) {
        link.frame.ready = 1;
    }
    return link.frame.ready != 0;
}

// Everything decoded before a request was sent: none of it can be the request's answer.
void DiscardFrames(BoardLink& link) {
    while (NextFrame(link)) {
    }
}

} // namespace

void SetLineRate(BoardLink& link, int baud) {
    link.lineBaud = link.port->Kind() == PortKind::Serial && baud > 0 ? baud : 0;
    link.frameTimeoutMs = FrameTimeoutMs(link.lineBaud);
}

bool ReceiveFrames(BoardLink& link, std::int32_t nowMs) {
    if (link.frame.ready == 0 &&
        PollFrame(*link.port, link.frame, link.decoder, nowMs, link.frameTimeoutMs)) {
        link.frame.ready = 1;
    }
    return link.frame.ready != 0;
}

bool OnlyTheAwaitedAckWaits(const BoardLink& link) {
    const FrameDecoder& decoder = link.decoder;
    return link.exchange.state == EXCHANGE_AWAIT_ACK && link.frame.ready == 0 &&
           decoder.completedCount == 1 &&
           IsAckFor(decoder.completed[decoder.completedFirst], link.exchange.sentCommand);
}

ExchangeStatus RunExchange(BoardLink& link, std::int32_t nowMs, std::int32_t resultWaitMs,
                           std::uint8_t command, const std::uint8_t* payload, int payloadLength) {
    ReceivedFrame& frame = link.frame;
    ExchangeState& exchange = link.exchange;
    switch (exchange.state) {
    case EXCHANGE_IDLE:
        DiscardFrames(link);
        exchange.triesLeft = EXCHANGE_SENDS;
        [[fallthrough]];
    case EXCHANGE_SEND:
        if (!SendFrame(*link.port, command, payload, payloadLength)) {
            return Finish(exchange, ExchangeStatus::TransmitError);
        }
        StartWait(exchange, nowMs, ACK_WAIT_MS);
        exchange.sentCommand = command;
        exchange.state = EXCHANGE_AWAIT_ACK;
        return ExchangeStatus::Busy;
    case EXCHANGE_AWAIT_ACK:
    case EXCHANGE_AWAIT_RESULT:
        // Every frame that stands ready or waits decoded, in order of arrival; a frame ready at
        // the call that ends a wait is still taken.
        while (frame.ready != 0) {
            if (exchange.state == EXCHANGE_AWAIT_RESULT) {
                frame.ready = 0; // handed to the caller: it reads it in this call
                return Finish(exchange, ExchangeStatus::Done);
            }
            const bool acknowledged = IsAckFor(frame, command);
            NextFrame(link);
            if (acknowledged) {
                StartWait(exchange, nowMs, resultWaitMs);
                exchange.state = EXCHANGE_AWAIT_RESULT;
                continue;
            }
            exchange.triesLeft -= 1;
            if (exchange.triesLeft > 0) {
                exchange.state = EXCHANGE_SEND; // the same request goes out at the next call
                return ExchangeStatus::Busy;
            }
            return Finish(exchange, ExchangeStatus::NoAck);
        }
        if (!WaitIsOver(exchange, nowMs)) {
            return ExchangeStatus::Busy;
        }
        return Finish(exchange, exchange.state == EXCHANGE_AWAIT_ACK ? ExchangeStatus::NoAck
                                                                     : ExchangeStatus::NoResult);
    default:
        return Finish(exchange, ExchangeStatus::BadState);
    }
}
