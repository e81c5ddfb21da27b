// What the board's tests share: a host on the real CSerial that sends requests and decodes
// the board's frames with the link's decoder, and the request payloads laid out as the
// programmer lays them out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "Frame.h"
#include "PtyHarness.h"
#include "Serial.h"

namespace tarnwik_test {

struct Frame {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
};

inline bool operator==(const Frame& a, const Frame& b) {
    return a.code == b.code && a.data == b.data;
}

inline std::ostream& operator<<(std::ostream& out, const Frame& f) {
    out << "code " << int(f.code) << " [";
    for (auto b : f.data) {
        out << ' ' << int(b);
    }
    return out << " ]";
}

inline std::vector<std::uint8_t> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

inline std::vector<std::uint8_t> WritePayload(std::uint32_t address, const std::vector<std::uint8_t>& bytes,
                                              std::uint8_t flag = 0) {
    std::vector<std::uint8_t> payload = Le32(address);
    payload.push_back(flag);
    payload.push_back(static_cast<std::uint8_t>(bytes.size()));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

inline std::vector<std::uint8_t> ReadPayload(std::uint32_t address, std::uint8_t count) {
    std::vector<std::uint8_t> payload = Le32(address);
    payload.push_back(count);
    return payload;
}

// A board on a pty and the host's port open on it; the clock is the test's.
class BoardFixture : public ::testing::Test {
protected:
    void Start(const BoardOptions& options = {}) {
        board = std::make_unique<tarnwik_test::PtyBoard>(options);
        ASSERT_TRUE(board->Ok());
        ASSERT_TRUE(OpenPort());
    }
    bool OpenPort() { return port.Open(board->SlavePath().c_str(), 19200, 8, 'N', 1.0); }
    BoardSimulator& Board() { return board->Board(); }

    // Sends one request and lets the board answer at the current clock reading.
    void Send(std::uint8_t code, const std::vector<std::uint8_t>& payload = {}) {
        ASSERT_TRUE(SendFrame(port, code, payload.data(), static_cast<int>(payload.size())));
        ASSERT_TRUE(board->Pump(port, nowMs));
    }
    // Moves the clock to atMs and lets the board catch up.
    void PumpAt(std::int64_t atMs) {
        nowMs = atMs;
        ASSERT_TRUE(board->Pump(port, nowMs));
    }
    // Every frame the host can decode from what has reached it.
    std::vector<Frame> Received() {
        std::vector<Frame> frames;
        std::uint8_t byte = 0;
        while (port.BytesWaiting() > 0 && port.Read(&byte, 1) == 1) {
            ++rawBytes;
            if (FeedFrameByte(decoder, frame, byte, static_cast<std::int32_t>(nowMs))) {
                frames.push_back(
                    {frame.command, std::vector<std::uint8_t>(frame.data, frame.data + frame.length)});
            }
        }
        return frames;
    }
    // Sends a request and answers the frames that came back at once.
    std::vector<Frame> Ask(std::uint8_t code, const std::vector<std::uint8_t>& payload = {}) {
        Send(code, payload);
        return Received();
    }
    // The result frame of a request that must be acknowledged and answered at once.
    Frame Result(std::uint8_t code, const std::vector<std::uint8_t>& payload = {}) {
        const auto frames = Ask(code, payload);
        EXPECT_EQ(frames.size(), 2u);
        if (frames.size() != 2) {
            return {};
        }
        EXPECT_EQ(frames[0].code, 6);
        EXPECT_EQ(frames[0].data, std::vector<std::uint8_t>{code});
        return frames[1];
    }

    std::unique_ptr<tarnwik_test::PtyBoard> board;
    CSerial port;
    std::int64_t nowMs = 1000;
    FrameDecoder decoder;
    ReceivedFrame frame;
    std::size_t rawBytes = 0;
};

} // namespace tarnwik_test
