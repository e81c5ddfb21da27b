// Frames as literal bytes on the wire, written out from the frame rules, for both codecs: the
// programmer's (tests/link/FrameTest.cpp) and the simulated board's own
// (tests/board/BoardFramesTest.cpp). Each codec is held to the bytes themselves, never to the
// other codec, so that a fault in one cannot hide behind the same fault in the other.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace tarnwik_test {

// A frame and its exact bytes.
struct WireFrame {
    const char* name;
    std::uint8_t command;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> wire;
};
inline void PrintTo(const WireFrame& c, std::ostream* os) {
    *os << c.name;
}

inline const std::vector<WireFrame>& WireFrames() {
    static const std::vector<WireFrame> frames = {
        {"EraseRequestIsEightBytes", 3, {}, {0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x04, 0x03}},
        {"DataByte04IsEscaped",
         11,
         {0x00, 0x04, 0x00, 0x00, 0xC0},
         {0x02, 0x04, 0x02, 0x05, 0x0B, 0x00, 0x04, 0x04, 0x00, 0x00, 0xC0, 0xD4, 0x04, 0x03}},
        {"ChecksumOf04IsEscaped", 3, {0x00}, {0x02, 0x04, 0x02, 0x01, 0x03, 0x00, 0x04, 0x04, 0x04, 0x03}},
        {"LengthOf4IsEscaped",
         1,
         {0x10, 0x20, 0x30, 0x40},
         {0x02, 0x04, 0x02, 0x04, 0x04, 0x01, 0x10, 0x20, 0x30, 0x40, 0xA5, 0x04, 0x03}},
        {"CommandOf4IsEscaped", 4, {}, {0x02, 0x04, 0x02, 0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x03}},
        {"StartAndEndBytesInDataGoOutPlain",
         2,
         {0x02, 0x03},
         {0x02, 0x04, 0x02, 0x02, 0x02, 0x02, 0x03, 0x09, 0x04, 0x03}},
        {"ChecksumIsThePlainSumModulo256",
         0xFF,
         {0xFF, 0x80},
         {0x02, 0x04, 0x02, 0x02, 0xFF, 0xFF, 0x80, 0x80, 0x04, 0x03}},
    };
    return frames;
}

// Bytes that hold no frame: each is dropped silently, and a good frame right after must decode.
struct BrokenWire {
    const char* name;
    std::vector<std::uint8_t> bytes;
};
inline void PrintTo(const BrokenWire& c, std::ostream* os) {
    *os << c.name;
}

inline const std::vector<BrokenWire>& BrokenWires() {
    static const std::vector<BrokenWire> wires = {
        {"WrongChecksum", {0x02, 0x04, 0x02, 0x01, 0x03, 0x00, 0x05, 0x04, 0x03}},
        {"WrongFirstTrailerByte", {0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x05}},
        {"WrongLastTrailerByte", {0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x04, 0x02}},
        {"WrongSecondHeaderByte", {0x02, 0x05}},
        {"WrongThirdHeaderByte", {0x02, 0x04, 0x05}},
        {"GarbageBeforeTheStart", {0x00, 0xFF, 0x04, 0x03, 0x55}},
        // The second 02 breaks the header and is consumed, not taken as a new start; the rest of
        // that frame is then garbage.
        {"DoubledStartByteLosesTheFrame", {0x02, 0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x04, 0x03}},
    };
    return wires;
}

// An escape followed by another byte than 04 yields that byte: command 1, data [05]
// (checksum 1 + 1 + 5 = 7).
inline const std::vector<std::uint8_t> ESCAPE_BEFORE_OTHER_BYTE = {0x02, 0x04, 0x02, 0x01, 0x01,
                                                                   0x04, 0x05, 0x07, 0x04, 0x03};

// The longest frame a length byte can announce: command 1 and 255 data bytes 00, 01 ... FE,
// built from the frame rules byte by byte (neither encoder makes a frame this long: the
// programmer's requests and the board's answers stop below it, but a peer may send one).
struct LongestFrame {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> wire;
};
inline LongestFrame LongestWireFrame() {
    LongestFrame frame;
    for (int i = 0; i < 255; ++i) {
        frame.data.push_back(static_cast<std::uint8_t>(i));
    }
    frame.wire = {0x02, 0x04, 0x02, 0xFF, 0x01};
    auto sum = static_cast<std::uint8_t>(0xFF + 0x01);
    for (const std::uint8_t b : frame.data) {
        if (b == 0x04) {
            frame.wire.push_back(0x04);
        }
        frame.wire.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    if (sum == 0x04) {
        frame.wire.push_back(0x04);
    }
    frame.wire.insert(frame.wire.end(), {sum, 0x04, 0x03});
    return frame;
}

} // namespace tarnwik_test
