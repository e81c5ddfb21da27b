// The board's frame format: header 02 04 02, escaped length, command, data and checksum,
// trailer 04 03. SendFrame encodes one request and writes it byte by byte; PollFrame feeds the
// bytes waiting at the port through the nine-state decoder, one frame per call at most.
#pragma once

#include <cstddef>
#include <cstdint>

class Port;

constexpr std::uint8_t FRAME_START = 0x02;
constexpr std::uint8_t FRAME_ESCAPE = 0x04;
constexpr std::uint8_t FRAME_END = 0x03;
constexpr int FRAME_BUFFER_SIZE = 512; // encoder's buffer, terminating zero included
constexpr int FRAME_MAX_PAYLOAD = 250; // the most that fits even when every byte is escaped

// The last frame decoded from the board. Its fields are valid from the moment PollFrame
// answers true until the decoder next takes in bytes.
struct ReceivedFrame {
    std::uint8_t command = 0;
    std::uint8_t length = 0;
    std::uint8_t data[255] = {};
    int ready = 0; // frame-ready flag: set by the scheduler, cleared by the exchange and the steps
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

// The decoder's persistent state; survives operations and the closing of the port.
struct FrameDecoder {
    RxState state = RX_WAIT_START;
    bool escapePending = false;
    std::uint8_t checksum = 0;
    std::uint8_t dataIndex = 0;
    std::int32_t startTime = 0; // clock reading when the third header byte arrived
};

// Builds the frame for a command and payload (0..250 bytes) into out; answers its size in bytes.
std::size_t EncodeFrame(std::uint8_t command, const std::uint8_t* payload, int length,
                        std::uint8_t (&out)[FRAME_BUFFER_SIZE]);

// Encodes and writes the frame one byte per write; false at the first write that fails, and
// false without writing anything for a payload outside 0..250 bytes.
bool SendFrame(Port& port, std::uint8_t command, const std::uint8_t* payload, int length);

// Applies one received byte to the decoder; answers true when it completed a valid frame.
// nowMs is the clock reading taken when the byte arrived.
bool FeedFrameByte(FrameDecoder& decoder, ReceivedFrame& frame, std::uint8_t byte, std::int32_t nowMs);

// Abandons an incomplete frame whose third header byte came more than 5 s of timer ticks
// (5 * (1000 / interval) ms) before nowMs, counting across a wrap of the clock.
void CheckFrameTimeout(FrameDecoder& decoder, std::int32_t nowMs, int timerIntervalMs);

// One decoder call: time-out check, then bytes from the port until a frame completes or none
// wait. Answers true when a whole, valid frame stands in frame.
bool PollFrame(Port& port, ReceivedFrame& frame, FrameDecoder& decoder, std::int32_t nowMs,
               int timerIntervalMs);
