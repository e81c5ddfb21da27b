// One board transaction: request, acknowledgement, result. RunExchange advances by one step
// per call of the caller's timer; it sends a request at most three times and counts its waits
// in those calls. It answers with the link's own status; the operations turn a failure into
// the text the user sees.
#pragma once

#include <cstdint>
#include <memory>

#include "Frame.h"
#include "Protocol.h"
#include "Serial.h"

// The acknowledgement wait, in seconds; the result wait is the caller's.
constexpr int ACK_WAIT_SECONDS = 2;
// Sends of one request: once, and again after each of the first two wrong answers.
constexpr int EXCHANGE_SENDS = 3;

// States of the exchange.
enum : std::uint8_t {
    EXCHANGE_IDLE = 0,
    EXCHANGE_AWAIT_RESULT = 2,
    EXCHANGE_SEND = 3,
    EXCHANGE_AWAIT_ACK = 4,
};

struct ExchangeState {
    std::uint8_t state = EXCHANGE_IDLE;
    int triesLeft = 0;          // sends left, this one included
    std::int32_t ticksLeft = 0; // calls left in the current wait
};

enum class ExchangeStatus : std::uint8_t {
    Busy,          // call again at the next tick
    Done,          // acknowledged, and the result frame stands in the link's frame
    TransmitError, // a byte of the request could not be written
    NoAck,         // no right acknowledgement: silence after a send, or three wrong answers
    NoResult,      // acknowledged, but no result within the caller's wait
    BadState,      // the state held a value outside the table: cannot be reached from any input
};

// The link to the board that the programmer owns: the port, the decoder, the received frame,
// the request payload buffer, the exchange's state and the interval of the caller's timer, on
// which every wait is counted.
struct BoardLink {
    std::unique_ptr<Port> port = std::make_unique<CSerial>(); // never null; OpenSelectedPort picks its kind
    FrameDecoder decoder;
    ReceivedFrame frame;
    std::uint8_t request[FRAME_BUFFER_SIZE] = {};
    ExchangeState exchange;
    int timerIntervalMs = 10;
};

// Calls per second of the caller's timer, T = 1000 / interval (integer division).
inline int TicksPerSecond(const BoardLink& link) {
    return 1000 / (link.timerIntervalMs > 0 ? link.timerIntervalMs : 10);
}
inline int TicksFor(const BoardLink& link, int seconds) {
    return TicksPerSecond(link) * seconds;
}

// Call once per tick with the same arguments while it answers Busy; on Done the result stands
// in link.frame until the decoder next takes in bytes. Any answer but Busy leaves the state idle.
ExchangeStatus RunExchange(BoardLink& link, int resultWaitTicks, std::uint8_t command,
                           const std::uint8_t* payload, int payloadLength);
