// The board's frame format, both ways: header 02 04 02, escaped length, command, data and
// checksum, trailer 04 03. The encoder builds a frame into a buffer; the decoder is fed one byte
// at a time and keeps the complete frames in order until they are handed over one at a time.
// No port: Frame.h puts the codec on one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Protocol.h"

constexpr int FRAME_BUFFER_SIZE = 512; // encoder's buffer, terminating zero included

// Bytes on the wire of a frame of payload data bytes, at the most: the three header bytes; the
// length, the command, the data and the checksum, every one escaped; the two trailer bytes.
constexpr int FRAME_HEADER_BYTES = 3;
constexpr int FrameWireBytesAtMost(int payload) {
    return FRAME_HEADER_BYTES + 2 * (1 + 1 + payload + 1) + 2;
}
// Bytes on the wire of a frame of payload data bytes, at the least: none of them escaped.
constexpr int FrameWireBytesAtLeast(int payload) {
    return FRAME_HEADER_BYTES + 1 + 1 + payload + 1 + 2;
}
// Bytes of the longest frame (255 data bytes) after its third header byte.
constexpr int FRAME_LONGEST_AFTER_HEADER = FrameWireBytesAtMost(255) - FRAME_HEADER_BYTES;

// The decoder's frame time-out on a line at baud (0: a stream with no line rate): the floor,
// lengthened where the longest frame's wire time at the rate, with margin, is longer.
std::int32_t FrameTimeoutMs(int baud);

// A frame decoded from the board.
struct ReceivedFrame {
    std::uint8_t command = 0;
    std::uint8_t length = 0;
    std::uint8_t data[255] = {};
    int ready = 0; // frame-ready flag: set and cleared by the link's handover (Exchange.h) alone
};

enum RxState : std::uint8_t {
    RX_WAIT_START = 0,
    RX_HEADER_2 = 1,
    RX_HEADER_3 = 2,
    RX_LENGTH = 3,
    RX_COMMAND = 4,
    RX_DATA = 5,
    RX_CHECKSUM = 6,
    RX_TRAILER_1 = 7,
    RX_TRAILER_2 = 8,
};

// Complete frames the decoder holds until they are handed over, oldest first. A frame that
// finds it full is dropped, as a corrupt one is: the exchange's waits notice it.
constexpr int FRAME_QUEUE_SIZE = 16;

// The decoder's persistent state; survives operations and the closing of the port.
struct FrameDecoder {
    RxState state = RX_WAIT_START;
    bool escapePending = false;
    std::uint8_t checksum = 0;
    std::uint8_t dataIndex = 0;
    std::int32_t startTime = 0; // clock reading when the third header byte arrived

    std::int64_t intakeUs = 0;                 // SteadyClockUs() when bytes were last taken in
    std::uint64_t intakes = 0;                 // reads that took bytes, over the decoder's life
    ReceivedFrame building;                    // the frame being received
    ReceivedFrame completed[FRAME_QUEUE_SIZE]; // complete, not yet handed over
    int completedFirst = 0;                    // index of the oldest
    int completedCount = 0;
};

// The size on the wire of the frame of a command and data (its escapes counted).
int FrameWireBytes(std::uint8_t command, const std::uint8_t* data, int length);
// An acknowledgement's size on the wire: no command code is 4, nor its checksum (7 + code).
constexpr int ACK_WIRE_BYTES = FRAME_HEADER_BYTES + 4 + 2;

// Builds the frame for a command and payload (0..250 bytes) into out; answers its size in bytes.
std::size_t EncodeFrame(std::uint8_t command, const std::uint8_t* payload, int length,
                        std::uint8_t (&out)[FRAME_BUFFER_SIZE]);

// Applies one received byte to the decoder, assembling into frame; answers true when it
// completed a valid frame there. nowMs is the clock reading taken when the byte arrived.
bool FeedFrameByte(FrameDecoder& decoder, ReceivedFrame& frame, std::uint8_t byte, std::int32_t nowMs);

// Abandons an incomplete frame whose third header byte came more than limitMs before nowMs,
// counting across a wrap of the clock.
void CheckFrameTimeout(FrameDecoder& decoder, std::int32_t nowMs, std::int32_t limitMs);

// Decodes bytes that arrived together at nowMs (SteadyClockUs() taken as the intake's time):
// the time-out check, then each byte; each frame completed joins the decoder's queue
// (completedCount).
void DecodeBytes(FrameDecoder& decoder, const std::uint8_t* bytes, int count, std::int32_t nowMs,
                 std::int32_t limitMs);

// Moves the oldest queued frame into frame; false when none is queued.
bool TakeCompletedFrame(FrameDecoder& decoder, ReceivedFrame& frame);

// Microseconds from nowUs before the rest of the frame being received can have crossed a line at
// baud, counted from the last intake: 0 when no frame is under way, its length is not yet known,
// the line has no rate, or that time has passed.
std::int64_t FrameRestUs(const FrameDecoder& decoder, int baud, std::int64_t nowUs);

// A monotonic clock in microseconds, for when to look at the port again: a hint to a front
// end's wait, never a time-out (those are measured on the injected millisecond clock).
std::int64_t SteadyClockUs();
