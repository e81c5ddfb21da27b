// Frames as bytes on the wire, for tests that play the board by hand: a frame encoded with the
// programmer's own encoder, and a byte stream split into the frames it holds with its decoder.
//
//   pty.Send(EncodedFrame(BOARD_ACK, {BOARD_ERASE_PRIMARY}));
//   const std::vector<DecodedFrame> sent = DecodeAll(pty.Drain(expected));
#pragma once

#include <cstdint>
#include <vector>

#include "Frame.h"

namespace tarnwik_test {

inline std::vector<std::uint8_t> EncodedFrame(std::uint8_t command,
                                              const std::vector<std::uint8_t>& data = {}) {
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t size = EncodeFrame(command, data.data(), static_cast<int>(data.size()), frame);
    return {frame, frame + size};
}

struct DecodedFrame {
    std::uint8_t command;
    std::vector<std::uint8_t> data;
};

inline std::vector<DecodedFrame> DecodeAll(const std::vector<std::uint8_t>& bytes) {
    std::vector<DecodedFrame> frames;
    FrameDecoder decoder;
    ReceivedFrame frame;
    for (std::uint8_t b : bytes) {
        if (FeedFrameByte(decoder, frame, b, 0)) {
            frames.push_back({frame.command, {frame.data, frame.data + frame.length}});
        }
    }
    return frames;
}

} // namespace tarnwik_test
