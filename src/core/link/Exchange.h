// One board transaction: request, acknowledgement, result. StartExchange copies the request into
// the link once; PollExchange then advances it by one step per call. It sends the request at
// most three times (every send the copied bytes) and measures its waits in elapsed time on the
// caller's clock, so that more calls do not shorten them and a late call does not lengthen them.
// It answers with the link's own status; the operations turn a failure into the text the user
// sees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Frame.h"
#include "Protocol.h"
#include "Serial.h"

// States of the exchange.
enum : std::uint8_t {
    EXCHANGE_IDLE = 0,
    EXCHANGE_HELD = 1, // started, not yet sent: an earlier request of its code may still be acknowledged
    EXCHANGE_AWAIT_RESULT = 2,
    EXCHANGE_SEND = 3,
    EXCHANGE_AWAIT_ACK = 4,
};

struct ExchangeState {
    std::uint8_t state = EXCHANGE_IDLE;
    std::uint8_t sentCommand = 0; // the command code of the request in flight
    // The request's payload as StartExchange was given it: what every send of it carries.
    // payloadLength is -1 for a payload no frame can carry, which every send refuses.
    std::uint8_t payload[FRAME_MAX_PAYLOAD] = {};
    int payloadLength = 0;
    int triesLeft = 0;           // sends left, this one included
    std::int32_t waitFromMs = 0; // clock reading at which the current wait began
    std::int32_t waitForMs = 0;  // how long it lasts
    std::int32_t sentMs = 0;     // when the request last went out
    // For the front end's wait, on its steady clock (SteadyClockUs): when the request last went
    // out, and its frame's size on the wire.
    std::int64_t sentUs = 0;
    int sentWireBytes = 0;
    std::int32_t resultWaitMs = 0; // the caller's result wait
    // Sends of this request before the latest, each met by a wrong answer and sent again. A
    // board may answer them all the same: their answers carry what the latest send's would
    // (the same request), so the first acknowledgement and the first result after it are
    // taken whichever send they belong to, and the rest are owed (OwedAnswers) when the
    // request ends.
    std::uint8_t earlierSends = 0;
};

// Answers the board still owes to requests no longer awaited (abandoned by an abort, or the
// extra sends of a request sent again), by command code, until they come or their waits have
// run out. A real board answers every request it has taken in, one request after the other,
// and each with its acknowledgement before its result; so an owed answer comes before any
// answer to a later request, and is recognised as the earlier request's by its place: a
// frame that an earlier request is owed is passed over, not taken for the later request's.
// Nothing in a result is compared with the request but its command code.
struct OwedAnswers {
    std::uint8_t acks[256] = {};         // sends of the code whose acknowledgement has not come
    std::uint8_t results[256] = {};      // sends acknowledged whose result has not come
    std::int32_t ackFromMs[256] = {};    // the latest of those sends
    std::int32_t resultFromMs[256] = {}; // the latest of those acknowledgements
    std::int32_t resultWaitMs[256] = {}; // their result wait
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
// to the exchange, the exchange's state with its request, and what the line's rate gives: the
// wire time of a byte and the decoder's frame time-out.
struct BoardLink {
    std::unique_ptr<Port> port = std::make_unique<CSerial>(); // never null; OpenSelectedPort picks its kind
    FrameDecoder decoder;
    ReceivedFrame frame;
    ExchangeState exchange;
    OwedAnswers owed;
    // After an operation ended with answers still owed, the port is kept open until they have
    // come or their waits have run out (DrainStep), so that the next run, which cannot know
    // them, does not take them for its own.
    bool draining = false;
    std::string lineName; // the port the owed answers are owed on
    // Asked while the port is being opened (a network port's connection waits): true ends the
    // opening at once. A front end that can be stopped sets it.
    std::function<bool()> stopOpening;
    int lineBaud = 0; // the line's rate while open; 0 for a raw stream, which has none known
    std::int32_t frameTimeoutMs = FRAME_TIMEOUT_FLOOR_MS;
    // The least wire size of the last result of each command code, its escapes not counted (0:
    // none yet), for the wait of the next one (AnswersRestUs).
    std::uint16_t lastResultWireBytes[256] = {};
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
constexpr int LONGEST_REQUEST_BYTES = FrameWireBytesAtMost(WRITE_REQUEST_DATA + TRANSFER_BLOCK_SIZE);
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

// The wire time from nowUs (SteadyClockUs) before the answers to the request just sent can all
// have come, if the board answers as it answered the last request of the code: the request's
// own frame crossing the line, the acknowledgement, and a result as long as the last one. A
// front end that waits this long before it reads takes them in one read instead of one a
// piece. The result is counted without escapes, so that the wait does not outlast its answers
// (a result with escapes takes a second read for its last bytes).
// 0 once the acknowledgement has been taken (what is left is better watched for), when no result
// of the code has come yet, a frame is already under way (FrameRestUs knows its rest), the line
// has no rate, or that time has passed. A board that takes time to think or answers with less
// only makes the wait end early or late.
std::int64_t AnswersRestUs(const BoardLink& link, std::int64_t nowUs);

// Starts a transaction: the request (command and payload) is copied into the link, and the
// caller's buffer is free again at once; whatever was in flight before is abandoned first
// (AbandonExchange). Nothing is sent until PollExchange, which the caller calls next, in the
// same tick.
void StartExchange(BoardLink& link, std::int32_t resultWaitMs, std::uint8_t command,
                   const std::uint8_t* payload, int payloadLength);

// One step of the transaction started last: call once per tick while it answers Busy; on Done
// the result stands in link.frame until the next transaction. Any answer but Busy leaves the
// state idle; called while idle (nothing started) it answers BadState.
// Every frame handed over is looked at in the same call, so an acknowledgement and a result
// that arrived together end the transaction at once. The result is the first frame after the
// acknowledgement; nothing in it is examined here (its code, its length and its fields are the
// caller's to read). Frames that an earlier request is still owed (see OwedAnswers) are passed
// over while the waits run on. A request is not sent while an earlier request of its code may
// still be acknowledged: that acknowledgement, and the result behind it, would pass for its
// own; it goes out once the acknowledgement has come (its result is then told apart by its
// place) or its wait has run out. A port that has gone (Port::Gone) ends a wait at once.
ExchangeStatus PollExchange(BoardLink& link, std::int32_t nowMs);

// Ends the transaction in flight from outside (an abort, the end of an operation): what its
// request is still owed joins the owed answers, and the exchange is idle again.
void AbandonExchange(BoardLink& link);

// Whether an earlier request may still be answered within its waits: an acknowledgement of
// any code, or the result of anything but an erase (an erase's result, which may take 45 s,
// can pass for no other request's answer: the exchange tells it apart by its code).
bool AnswersOwed(BoardLink& link, std::int32_t nowMs);

// The link's drain after an operation ended with answers still owed: takes in what has come
// and passes it over, counting it off what is owed. Answers whether it is still to go on:
// answers are owed and the port is still there to bring them.
bool DrainStep(BoardLink& link, std::int32_t nowMs);
