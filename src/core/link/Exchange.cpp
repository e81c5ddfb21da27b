// The command exchange: one request, its acknowledgement, its result; and the handover of
// decoded frames to it.
#include "Exchange.h"

#include <algorithm>
#include <cstring>

namespace {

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

std::uint8_t AddCount(std::uint8_t count, int more) {
    return static_cast<std::uint8_t>(std::min(count + more, 255));
}

// Forgets the answers of the code whose waits have run out: acknowledgements the acknowledgement
// wait after the latest send, results the result wait after the latest acknowledgement.
void ForgetOverdue(OwedAnswers& owed, std::uint8_t code, std::int32_t nowMs) {
    if (owed.acks[code] != 0 && Elapsed(owed.ackFromMs[code], nowMs) > ACK_WAIT_MS) {
        owed.acks[code] = 0;
    }
    if (owed.results[code] != 0 && Elapsed(owed.resultFromMs[code], nowMs) > owed.resultWaitMs[code]) {
        owed.results[code] = 0;
    }
}

void OweAcks(OwedAnswers& owed, std::uint8_t code, int sends, std::int32_t sentMs,
             std::int32_t resultWaitMs) {
    if (sends <= 0) {
        return;
    }
    owed.acks[code] = AddCount(owed.acks[code], sends);
    owed.ackFromMs[code] = sentMs;
    owed.resultWaitMs[code] = std::max(owed.resultWaitMs[code], resultWaitMs);
}

void OweResult(OwedAnswers& owed, std::uint8_t code, std::int32_t ackedMs, std::int32_t resultWaitMs) {
    owed.results[code] = AddCount(owed.results[code], 1);
    owed.resultFromMs[code] = ackedMs;
    owed.resultWaitMs[code] = std::max(owed.resultWaitMs[code], resultWaitMs);
}

// A frame that an earlier request is owed: counted off (an acknowledgement that comes makes
// its result owed from now); false when no earlier request is owed it. A result whose
// acknowledgement was lost on the way counts off that acknowledgement.
bool PassOverOwed(OwedAnswers& owed, const ReceivedFrame& frame, std::int32_t nowMs) {
    if (frame.command == BOARD_ACK) {
        if (frame.length < 1) {
            return false;
        }
        const std::uint8_t code = frame.data[0];
        ForgetOverdue(owed, code, nowMs);
        if (owed.acks[code] == 0) {
            return false;
        }
        --owed.acks[code];
        OweResult(owed, code, nowMs, owed.resultWaitMs[code]);
        return true;
    }
    const std::uint8_t code = frame.command;
    ForgetOverdue(owed, code, nowMs);
    if (owed.results[code] != 0) {
        --owed.results[code];
        return true;
    }
    if (owed.acks[code] != 0) {
        --owed.acks[code];
        return true;
    }
    return false;
}

// Everything decoded before a request was sent: none of it can be the request's answer. What
// it answers is owed no more.
void DiscardFrames(BoardLink& link, std::int32_t nowMs) {
    while (link.frame.ready != 0 || TakeCompletedFrame(link.decoder, link.frame)) {
        PassOverOwed(link.owed, link.frame, nowMs);
        link.frame.ready = 0;
    }
}

// The transaction is over. When it was answered after all, the board took the request in
// whole: the sends before that may have been answered too, by answers that were lost or are
// still to come, and they are owed from now. A request that met nothing but wrong answers (or
// silence) leaves nothing owed: the board answers it so, and nothing more is to come.
ExchangeStatus Finish(BoardLink& link, ExchangeStatus status) {
    ExchangeState& exchange = link.exchange;
    if (status == ExchangeStatus::Done) {
        OweAcks(link.owed, exchange.sentCommand, exchange.earlierSends, exchange.sentMs,
                exchange.resultWaitMs);
    }
    exchange.earlierSends = 0;
    exchange.state = EXCHANGE_IDLE;
    return status;
}

enum class Verdict {
    Ack,    // the acknowledgement of the request in flight
    Result, // its result
    Stray,  // an answer to something else: passed over, the wait runs on
    Other,  // none of these: a wrong answer while the acknowledgement is awaited, else the result
};

Verdict Judge(BoardLink& link, const ReceivedFrame& frame, std::int32_t nowMs, std::uint8_t command) {
    ExchangeState& exchange = link.exchange;
    const bool awaitingResult = exchange.state == EXCHANGE_AWAIT_RESULT;
    if (IsAckFor(frame, command)) {
        if (!awaitingResult) {
            return Verdict::Ack;
        }
        // Once this request's acknowledgement was taken, another one for its code answers one
        // of its extra sends, whose result is then owed.
        if (exchange.earlierSends != 0) {
            --exchange.earlierSends;
            OweResult(link.owed, command, nowMs, exchange.resultWaitMs);
            return Verdict::Stray;
        }
    } else if (frame.command == command && awaitingResult) {
        return Verdict::Result;
    }
    return PassOverOwed(link.owed, frame, nowMs) ? Verdict::Stray : Verdict::Other;
}

} // namespace

void SetLineRate(BoardLink& link, int baud) {
    link.lineBaud = link.port->SetsLineRate() && baud > 0 ? baud : 0;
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
    if (!link.settling || !link.port->IsOpen() || link.port->Gone()) {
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

std::int64_t AnswersRestUs(const BoardLink& link, std::int64_t nowUs) {
    const ExchangeState& exchange = link.exchange;
    const int resultBytes = link.lastResultWireBytes[exchange.sentCommand];
    if (link.lineBaud <= 0 || resultBytes == 0 || link.decoder.state != RX_WAIT_START) {
        return 0;
    }
    if (exchange.state != EXCHANGE_AWAIT_ACK) {
        return 0;
    }
    const int bytes = exchange.sentWireBytes + ACK_WIRE_BYTES + resultBytes;
    const std::int64_t wireUs =
        static_cast<std::int64_t>(bytes) * LINE_BITS_PER_BYTE * 1000000 / link.lineBaud;
    return std::max<std::int64_t>(0, exchange.sentUs + wireUs - nowUs);
}

void StartExchange(BoardLink& link, std::int32_t resultWaitMs, std::uint8_t command,
                   const std::uint8_t* payload, int payloadLength) {
    AbandonExchange(link);
    ExchangeState& exchange = link.exchange;
    exchange.sentCommand = command;
    exchange.resultWaitMs = resultWaitMs;
    const bool carried = payloadLength >= 0 && payloadLength <= FRAME_MAX_PAYLOAD &&
                         (payload != nullptr || payloadLength == 0);
    exchange.payloadLength = carried ? payloadLength : -1;
    if (carried && payloadLength > 0) {
        std::memcpy(exchange.payload, payload, static_cast<std::size_t>(payloadLength));
    }
    exchange.state = EXCHANGE_HELD;
}

ExchangeStatus PollExchange(BoardLink& link, std::int32_t nowMs) {
    ReceivedFrame& frame = link.frame;
    ExchangeState& exchange = link.exchange;
    const std::uint8_t command = exchange.sentCommand;
    switch (exchange.state) {
    case EXCHANGE_HELD:
        DiscardFrames(link, nowMs);
        ForgetOverdue(link.owed, command, nowMs);
        if (link.owed.acks[command] != 0) {
            return ExchangeStatus::Busy; // held until that acknowledgement has come or cannot come
        }
        exchange.triesLeft = EXCHANGE_SENDS;
        exchange.earlierSends = 0;
        [[fallthrough]];
    case EXCHANGE_SEND: {
        const std::uint8_t* payload = exchange.payloadLength > 0 ? exchange.payload : nullptr;
        if (!SendFrame(*link.port, command, payload, exchange.payloadLength)) {
            return Finish(link, ExchangeStatus::TransmitError);
        }
        exchange.sentMs = nowMs;
        exchange.sentUs = SteadyClockUs();
        exchange.sentWireBytes = FrameWireBytes(command, payload, exchange.payloadLength);
        StartWait(exchange, nowMs, ACK_WAIT_MS);
        exchange.state = EXCHANGE_AWAIT_ACK;
        return ExchangeStatus::Busy;
    }
    case EXCHANGE_AWAIT_ACK:
    case EXCHANGE_AWAIT_RESULT:
        // Every frame that stands ready or waits decoded, in order of arrival; a frame ready at
        // the call that ends a wait is still taken.
        while (frame.ready != 0) {
            const Verdict verdict = Judge(link, frame, nowMs, command);
            if (verdict == Verdict::Stray) {
                NextFrame(link);
                continue;
            }
            if (exchange.state == EXCHANGE_AWAIT_RESULT) {
                frame.ready = 0; // handed to the caller: it reads it in this call
                // Its escapes are not counted: the next result's may be fewer.
                link.lastResultWireBytes[command] =
                    static_cast<std::uint16_t>(FrameWireBytesAtLeast(frame.length));
                return Finish(link, ExchangeStatus::Done);
            }
            NextFrame(link);
            if (verdict == Verdict::Ack) {
                // The board answers one request after the other: every earlier request has had
                // its answers by now, or they were lost on the way.
                link.owed = OwedAnswers{};
                StartWait(exchange, nowMs, exchange.resultWaitMs);
                exchange.state = EXCHANGE_AWAIT_RESULT;
                continue;
            }
            // A wrong answer: the same request goes out again at the next call. The board may
            // still answer the send that got it.
            exchange.earlierSends = AddCount(exchange.earlierSends, 1);
            exchange.triesLeft -= 1;
            if (exchange.triesLeft > 0) {
                exchange.state = EXCHANGE_SEND;
                return ExchangeStatus::Busy;
            }
            return Finish(link, ExchangeStatus::NoAck);
        }
        // A line that has gone brings nothing more: the wait ends now rather than at its time.
        if (!WaitIsOver(exchange, nowMs) && !link.port->Gone()) {
            return ExchangeStatus::Busy;
        }
        return Finish(link, exchange.state == EXCHANGE_AWAIT_ACK ? ExchangeStatus::NoAck
                                                                 : ExchangeStatus::NoResult);
    default:
        return Finish(link, ExchangeStatus::BadState);
    }
}

void AbandonExchange(BoardLink& link) {
    ExchangeState& exchange = link.exchange;
    if (exchange.state == EXCHANGE_AWAIT_ACK) {
        // The latest send, and any before it, may still be acknowledged and answered.
        OweAcks(link.owed, exchange.sentCommand, 1 + exchange.earlierSends, exchange.sentMs,
                exchange.resultWaitMs);
    } else if (exchange.state == EXCHANGE_AWAIT_RESULT) {
        OweResult(link.owed, exchange.sentCommand, exchange.waitFromMs, exchange.resultWaitMs);
        OweAcks(link.owed, exchange.sentCommand, exchange.earlierSends, exchange.sentMs,
                exchange.resultWaitMs);
    } else if (exchange.state == EXCHANGE_SEND) {
        OweAcks(link.owed, exchange.sentCommand, exchange.earlierSends, exchange.sentMs,
                exchange.resultWaitMs);
    }
    exchange.earlierSends = 0;
    exchange.state = EXCHANGE_IDLE;
}

bool AnswersOwed(BoardLink& link, std::int32_t nowMs) {
    OwedAnswers& owed = link.owed;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        ForgetOverdue(owed, c, nowMs);
        if (owed.acks[c] != 0 || (owed.results[c] != 0 && !IsEraseCode(c))) {
            return true;
        }
    }
    return false;
}

bool DrainStep(BoardLink& link, std::int32_t nowMs) {
    if (!link.port->IsOpen() || link.port->Gone()) {
        return false;
    }
    TakeInBytes(*link.port, link.decoder, nowMs, link.frameTimeoutMs);
    DiscardFrames(link, nowMs);
    return AnswersOwed(link, nowMs);
}
