// One board transaction: request, acknowledgement, result. RunExchange advances by one step
// per call; it sends a request at most three times and measures its waits in elapsed time on
// the caller's clock, so that more calls do not shorten them and a late call does not lengthen
// them. It answers with the link's own status; the operations turn a failure into the text the
// user sees.
#pragma once

#include <cstdint>
#include <memory>

#include "Frame.h"
#include "Protocol.h"
#include "Serial.h"

// The acknowledgement wait; the result wait is the caller's.
constexpr std::int32_t ACK_WAIT_MS = 2000;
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
    std::uint8_t sentCommand = 0; // the command code of the request in flight
    int triesLeft = 0;            // sends left, this one included
    std::int32_t waitFromMs = 0;  // clock reading at which the current wait began
    std::int32_t waitForMs = 0;   // how long it lasts
};

enum class ExchangeStatus : std::uint8_t {
    Busy,          // call again at the next tick
    Done,          // acknowledged, and the result frame stands in the link's frame
    TransmitError, // the request could not be written
    NoAck,         // no right acknowledgement: silence after a send, or three wrong answers
    NoResult,      // acknowledged, but no result within the caller's wait
    BadState,      // the state held a value outside the table: cannot be reached from any input
};

// The link to the board that the programmer owns: the port, the decoder, the frame handed over
// to the exchange, the request payload buffer, the exchange's state, and what the line's rate
// gives: the wire time of a byte and the decoder's frame time-out.
struct BoardLink {
    std::unique_ptr<Port> port = std::make_unique<CSerial>(); // never null; OpenSelectedPort picks its kind
    FrameDecoder decoder;
    ReceivedFrame frame;
    std::uint8_t request[FRAME_BUFFER_SIZE] = {};
    ExchangeState exchange;
    int lineBaud = 0; // the line's rate while open; 0 for a stream, which has none
    std::int32_t frameTimeoutMs = FRAME_TIMEOUT_FLOOR_MS;
};

// The rate a port opened at baud gives the link (none for a network port), and with it the
// decoder's frame time-out.
void SetLineRate(BoardLink& link, int baud);

// The frame-ready handover, the one owner of the flag. When no frame stands ready, takes in
// the bytes waiting at the port and hands the oldest complete frame over into link.frame with
// the flag set; while one stands ready the port is left alone. Answers whether one stands ready.
bool ReceiveFrames(BoardLink& link, std::int32_t nowMs);

// True when the exchange awaits the acknowledgement of its request and that acknowledgement is
// the one complete frame waiting: nothing is to be done on it before its result has come too.
bool OnlyTheAwaitedAckWaits(const BoardLink& link);

// Call once per tick with the same arguments while it answers Busy; on Done the result stands
// in link.frame until the next transaction. Any answer but Busy leaves the state idle.
// Every frame handed over is looked at in the same call, so an acknowledgement and a result
// that arrived together end the transaction at once.
ExchangeStatus RunExchange(BoardLink& link, std::int32_t nowMs, std::int32_t resultWaitMs,
                           std::uint8_t command, const std::uint8_t* payload, int payloadLength);
