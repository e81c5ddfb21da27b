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

// Answers the board still owes, by command code: an acknowledgement and a result for every send,
// until they come or their waits have run out. A request abandoned (by an abort, or sent again
// after a wrong answer) is still answered by a real board; its answers, arriving while a later
// request waits, are recognised here as strays and passed over instead of taken for the later
// request's answers.
struct OwedAnswers {
    std::uint8_t acks[256] = {};
    std::uint8_t results[256] = {};
    std::int32_t lastSendMs[256] = {};   // the latest send of the code
    std::int32_t resultWaitMs[256] = {}; // that send's result wait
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
    OwedAnswers owed;
    int lineBaud = 0; // the line's rate while open; 0 for a stream, which has none
    std::int32_t frameTimeoutMs = FRAME_TIMEOUT_FLOOR_MS;
    // After the port is opened, wait for a quiet line before the first request. A test that
    // plays the board by hand (nothing comes but what it writes) may turn it off.
    bool settleOnOpen = true;
    bool settling = false;            // the port was opened, the line is not yet quiet
    std::int32_t settleFromMs = 0;    // when the port was opened
    std::int32_t lastBytesMs = 0;     // when bytes last came while settling
    std::uint64_t settleReadMark = 0; // the port's bytes read when the settling last looked
    std::uint64_t settlePassed = 0;   // bytes passed over while settling
};

// The rate a port opened at baud gives the link (none for a network port), and with it the
// decoder's frame time-out.
void SetLineRate(BoardLink& link, int baud);

// How long the line must have been quiet after the port is opened before the first request.
// The earlier run's last request may still be crossing the line to the board when it let go of
// the port (the longest, a write of a whole block with every byte escaped); then come four
// character times at the rate, and the time a board may take between two frames of its answer
// (LINE_TURNAROUND_US); a stream is counted at LINE_USUAL_BAUD. The settling ends anyway after
// LINE_SETTLE_QUIETS such times, on a line that never goes quiet.
constexpr int LONGEST_REQUEST_BYTES = FrameWireBytesAtMost(WRITE_REQUEST_DATA + 192);
constexpr std::int64_t LINE_TURNAROUND_US = 20000;
constexpr int LINE_USUAL_BAUD = 19200;
constexpr int LINE_SETTLE_QUIETS = 4;
std::int64_t LineQuietUs(int baud);

// Right after the port has been opened: a real board answers whether or not anyone holds the
// port, so the answers to requests of an earlier run may still be on their way. StartSettling
// begins the wait at nowMs (unless settleOnOpen is off); SettleStep, once a tick, takes in what
// has come and passes it over (what those frames answered is owed no more), and answers true
// once the line has been quiet for LineQuietUs since the last bytes came (whoever took them in
// from the port: the line's own watch takes bytes in between ticks): the decoder then starts
// afresh and the first request may go out. Neither call waits; both count on the same
// clock as the exchange's waits.
void StartSettling(BoardLink& link, std::int32_t nowMs);
bool SettleStep(BoardLink& link, std::int32_t nowMs);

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
// that arrived together end the transaction at once. Frames that cannot answer the request are
// passed over while the waits run on: a result of its code that echoes another address, and an
// acknowledgement or result that an earlier request is still owed (see OwedAnswers).
ExchangeStatus RunExchange(BoardLink& link, std::int32_t nowMs, std::int32_t resultWaitMs,
                           std::uint8_t command, const std::uint8_t* payload, int payloadLength);
