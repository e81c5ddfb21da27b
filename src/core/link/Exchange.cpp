// The command exchange: one request, its acknowledgement, its result; and the handover of
// decoded frames to it.
#include "Exchange.h"

#include <algorithm>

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

// Forgets the answers of the code whose waits have run out since its latest send: its
// acknowledgements after the acknowledgement wait, its results after that and the result wait.
void ForgetOverdue(OwedAnswers& owed, std::uint8_t code, std::int32_t nowMs) {
    const std::int64_t elapsed = Elapsed(owed.lastSendMs[code], nowMs);
    if (elapsed > ACK_WAIT_MS) {
        owed.acks[code] = 0;
    }
    if (elapsed > ACK_WAIT_MS + owed.resultWaitMs[code]) {
        owed.results[code] = 0;
    }
}

// Takes one owed answer of the code off the count; false when none is owed.
bool TakeOwed(OwedAnswers& owed, std::uint8_t* counts, std::uint8_t code, std::int32_t nowMs) {
    ForgetOverdue(owed, code, nowMs);
    if (counts[code] == 0) {
        return false;
    }
    --counts[code];
    return true;
}

void Owe(OwedAnswers& owed, std::uint8_t code, std::int32_t nowMs, std::int32_t resultWaitMs) {
    ForgetOverdue(owed, code, nowMs);
    owed.acks[code] = static_cast<std::uint8_t>(std::min(owed.acks[code] + 1, 255));
    owed.results[code] = static_cast<std::uint8_t>(std::min(owed.results[code] + 1, 255));
    owed.lastSendMs[code] = nowMs;
    owed.resultWaitMs[code] = resultWaitMs;
}

// A frame that answers some request: its acknowledgement or its result. Counts it off what is
// owed; true when an earlier request was owed it.
bool TakeOwedFrame(OwedAnswers& owed, const ReceivedFrame& frame, std::int32_t nowMs) {
    if (frame.command == BOARD_ACK) {
        return frame.length >= 1 && TakeOwed(owed, owed.acks, frame.data[0], nowMs);
    }
    return TakeOwed(owed, owed.results, frame.command, nowMs);
}

// Everything decoded before a request was sent: none of it can be the request's answer. What
// it answers is owed no more.
void DiscardFrames(BoardLink& link, std::int32_t nowMs) {
    while (link.frame.ready != 0 || TakeCompletedFrame(link.decoder, link.frame)) {
        TakeOwedFrame(link.owed, link.frame, nowMs);
        link.frame.ready = 0;
    }
}

enum class Verdict {
    Ack,    // the acknowledgement of the request in flight
    Result, // its result
    Stray,  // an answer to something else: passed over, the wait runs on
    Other,  // none of these: a wrong answer while the acknowledgement is awaited, else the result
};

Verdict Judge(BoardLink& link, const ReceivedFrame& frame, std::int32_t nowMs, std::uint8_t command,
              const std::uint8_t* payload, int payloadLength) {
    OwedAnswers& owed = link.owed;
    const bool awaitingResult = link.exchange.state == EXCHANGE_AWAIT_RESULT;
    if (frame.command == BOARD_ACK && frame.length >= 1) {
        const std::uint8_t acknowledged = frame.data[0];
        if (acknowledged != command) {
            return TakeOwed(owed, owed.acks, acknowledged, nowMs) ? Verdict::Stray : Verdict::Other;
        }
        if (!awaitingResult) {
            TakeOwed(owed, owed.acks, command, nowMs);
            return Verdict::Ack;
        }
        // An acknowledgement of the same code once this request's was taken: the board still
        // owes one (the request went out twice, or the one taken belonged to an earlier one).
        return TakeOwed(owed, owed.acks, command, nowMs) ? Verdict::Stray : Verdict::Other;
    }
    if (frame.command == command) {
        if (!ResultEchoesRequest(command, payload, payloadLength, frame.data, frame.length)) {
            TakeOwed(owed, owed.results, command, nowMs);
            return Verdict::Stray; // the result of an earlier request for another address
        }
        if (!awaitingResult) {
            return Verdict::Other; // its result before its acknowledgement
        }
        TakeOwed(owed, owed.results, command, nowMs);
        return Verdict::Result;
    }
    if (frame.command != BOARD_ACK && TakeOwed(owed, owed.results, frame.command, nowMs)) {
        return Verdict::Stray;
    }
    return Verdict::Other;
}

} // namespace

void SetLineRate(BoardLink& link, int baud) {
    link.lineBaud = link.port->Kind() == PortKind::Serial && baud > 0 ? baud : 0;
    link.frameTimeoutMs = FrameTimeoutMs(link.lineBaud);
}

std::int64_t LineQuietUs(int baud) {
    // A stream's serial side has a rate this end does not know: counted at the usual one.
    const std::int64_t rate = baud > 0 ? baud : LINE_USUAL_BAUD;
    const std::int64_t wireBytes = LONGEST_REQUEST_BYTES + 4;
    return wireBytes * LINE_BITS_PER_BYTE * 1000000 / rate + LINE_TURNAROUND_US;
}

void StartSettling(BoardLink& link, std::int32_t nowMs) {
    link.settling = link.settleOnOpen;
    link.settleFromMs = nowMs;
    link.lastBytesMs = nowMs;
    link.settleReadMark = link.port->BytesRead();
    link.settlePassed = 0;
}

bool SettleStep(BoardLink& link, std::int32_t nowMs) {
    if (!link.settling || !link.port->IsOpen()) {
        link.settling = false;
        return true;
    }
    TakeInBytes(*link.port, link.decoder, nowMs, link.frameTimeoutMs);
    const std::uint64_t read = link.port->BytesRead();
    if (read != link.settleReadMark) {
        link.settlePassed += read - link.settleReadMark;
        link.settleReadMark = read;
        link.lastBytesMs = nowMs;
    }
    DiscardFrames(link, nowMs);
    const std::int64_t quietUs = LineQuietUs(link.lineBaud);
    const std::int64_t quietForUs = Elapsed(link.lastBytesMs, nowMs) * 1000;
    const std::int64_t settlingForUs = Elapsed(link.settleFromMs, nowMs) * 1000;
    if (quietForUs < quietUs && settlingForUs < LINE_SETTLE_QUIETS * quietUs) {
        return false;
    }
    link.settling = false;
    link.decoder = FrameDecoder{};
    link.frame.ready = 0;
    return true;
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
        DiscardFrames(link, nowMs);
        exchange.triesLeft = EXCHANGE_SENDS;
        [[fallthrough]];
    case EXCHANGE_SEND:
        if (!SendFrame(*link.port, command, payload, payloadLength)) {
            return Finish(exchange, ExchangeStatus::TransmitError);
        }
        Owe(link.owed, command, nowMs, resultWaitMs);
        StartWait(exchange, nowMs, ACK_WAIT_MS);
        exchange.sentCommand = command;
        exchange.state = EXCHANGE_AWAIT_ACK;
        return ExchangeStatus::Busy;
    case EXCHANGE_AWAIT_ACK:
    case EXCHANGE_AWAIT_RESULT:
        // Every frame that stands ready or waits decoded, in order of arrival; a frame ready at
        // the call that ends a wait is still taken.
        while (frame.ready != 0) {
            const Verdict verdict = Judge(link, frame, nowMs, command, payload, payloadLength);
            if (verdict == Verdict::Stray) {
                NextFrame(link);
                continue;
            }
            if (exchange.state == EXCHANGE_AWAIT_RESULT) {
                frame.ready = 0; // handed to the caller: it reads it in this call
                return Finish(exchange, ExchangeStatus::Done);
            }
            NextFrame(link);
            if (verdict == Verdict::Ack) {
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
