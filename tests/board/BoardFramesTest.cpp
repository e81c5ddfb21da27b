// The simulated board's own frame codec against the literal wire bytes (WireVectors.h): the
// frames it sends, byte for byte, the requests it reads from them, the bytes it drops, and the
// time a request may take. Its agreement with the programmer's codec is checked too, on random
// frames both ways, after each has met the literal bytes on its own.
#include <gtest/gtest.h>

#include <random>

#include "BoardFrames.h"
#include "FrameBytes.h"
#include "Protocol.h"
#include "WireVectors.h"

namespace {

using namespace tarnwik_test;

using Bytes = std::vector<std::uint8_t>;

// Feeds bytes to a reader at one clock reading and collects the requests it completes.
struct Reading {
    BoardFrameReader reader{FRAME_TIMEOUT_FLOOR_MS};
    std::vector<DecodedFrame> frames;
    void operator()(const Bytes& bytes, std::int64_t atMs = 0) {
        for (const std::uint8_t b : bytes) {
            if (reader.Take(b, atMs)) {
                frames.push_back({reader.Code(), reader.Data()});
            }
        }
    }
};

Bytes BoardFrame(std::uint8_t code, const Bytes& data, std::uint8_t skew = 0) {
    Bytes out;
    AppendBoardFrame(out, code, data.data(), static_cast<int>(data.size()), skew);
    return out;
}

class BoardFrameBytes : public testing::TestWithParam<WireFrame> {};

TEST_P(BoardFrameBytes, SendsTheExactWireBytes) {
    const WireFrame& c = GetParam();
    EXPECT_EQ(BoardFrame(c.command, c.payload), c.wire);
}

TEST_P(BoardFrameBytes, ReadsTheRequestFromTheExactWireBytes) {
    const WireFrame& c = GetParam();
    Reading read;
    read(c.wire);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].command, c.command);
    EXPECT_EQ(read.frames[0].data, c.payload);
}

INSTANTIATE_TEST_SUITE_P(Frames, BoardFrameBytes, testing::ValuesIn(WireFrames()),
                         [](const testing::TestParamInfo<WireFrame>& info) { return info.param.name; });

class BoardBrokenFrames : public testing::TestWithParam<BrokenWire> {};

TEST_P(BoardBrokenFrames, AreDroppedAndTheNextRequestIsRead) {
    Reading read;
    read(GetParam().bytes);
    EXPECT_TRUE(read.frames.empty());
    read({0x02, 0x04, 0x02, 0x00, 0x09, 0x09, 0x04, 0x03}); // an erase of the secondary memory
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].command, 9);
    EXPECT_TRUE(read.frames[0].data.empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, BoardBrokenFrames, testing::ValuesIn(BrokenWires()),
                         [](const testing::TestParamInfo<BrokenWire>& info) { return info.param.name; });

TEST(BoardFrames, AnEscapeBeforeAnotherByteYieldsThatByte) {
    Reading read;
    read(ESCAPE_BEFORE_OTHER_BYTE);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].data, Bytes{0x05});
}

TEST(BoardFrames, ASkewedChecksumGoesOutEscapedWhenItIs04) {
    // Erase result 3 [0]: checksum 4, sent as 04 04 when right; skewed by one it is 5, plain.
    EXPECT_EQ(BoardFrame(3, {0}), (Bytes{0x02, 0x04, 0x02, 0x01, 0x03, 0x00, 0x04, 0x04, 0x04, 0x03}));
    EXPECT_EQ(BoardFrame(3, {0}, 1), (Bytes{0x02, 0x04, 0x02, 0x01, 0x03, 0x00, 0x05, 0x04, 0x03}));
    // And the host drops it, as the board's own reader does.
    Reading read;
    read(BoardFrame(3, {0}, 1));
    EXPECT_TRUE(read.frames.empty());
}

TEST(BoardFrames, ReadsTheLongestFrame) {
    // The board sends at most 250 bytes, a host may send more.
    const LongestFrame longest = LongestWireFrame();
    Reading read;
    read(longest.wire);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].data, longest.data);
}

struct TimeoutCase {
    const char* name;
    std::size_t split;  // bytes of the erase request that come first
    std::int64_t gapMs; // before the rest
    std::int64_t limitMs;
    bool read;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardFrameTimeouts : public testing::TestWithParam<TimeoutCase> {};

TEST_P(BoardFrameTimeouts, DropARequestSlowerThanTheLimitFromItsThirdHeaderByte) {
    const TimeoutCase& c = GetParam();
    const Bytes erase = {0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x04, 0x03};
    Reading read;
    read.reader = BoardFrameReader(c.limitMs);
    read(Bytes(erase.begin(), erase.begin() + static_cast<std::ptrdiff_t>(c.split)), 1000);
    read(Bytes(erase.begin() + static_cast<std::ptrdiff_t>(c.split), erase.end()), 1000 + c.gapMs);
    EXPECT_EQ(read.frames.size(), c.read ? 1u : 0u);
    // Whatever became of it, the next request is read.
    read(erase, 5000000);
    EXPECT_EQ(read.frames.size(), c.read ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, BoardFrameTimeouts,
    testing::Values(TimeoutCase{"At500MsStillRead", 5, 500, 500, true},
                    TimeoutCase{"At501MsDropped", 5, 501, 500, false},
                    TimeoutCase{"BeforeTheLastTrailerByte", 7, 501, 500, false},
                    TimeoutCase{"ALongerLimitWaitsLonger", 5, 2000, 2000, true},
                    // Until its third header byte has come a frame has no start to time out from.
                    TimeoutCase{"TwoHeaderBytesWaitForever", 2, 100000, 500, true}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

TEST(BoardFrames, ARequestMayTakeTheLongestFramesTimeOnASlowLine) {
    struct Case {
        int baud;
        std::int64_t atLeastMs;
    };
    // The longest frame after its header: 518 bytes of 10 bits.
    const Case cases[] = {{0, FRAME_TIMEOUT_FLOOR_MS},
                          {19200, FRAME_TIMEOUT_FLOOR_MS},
                          {921600, FRAME_TIMEOUT_FLOOR_MS},
                          {9600, 518 * 10 * 1000 / 9600},
                          {300, 518 * 10 * 1000 / 300}};
    for (const Case& c : cases) {
        EXPECT_GE(BoardFrameTimeoutMs(c.baud), c.atLeastMs) << c.baud << " baud";
        EXPECT_GE(BoardFrameTimeoutMs(c.baud), FRAME_TIMEOUT_FLOOR_MS) << c.baud << " baud";
    }
    EXPECT_EQ(BoardFrameTimeoutMs(19200), FRAME_TIMEOUT_FLOOR_MS);
    EXPECT_GT(BoardFrameTimeoutMs(300), BoardFrameTimeoutMs(2400));
}

TEST(BoardFrames, AgreeWithTheProgrammersCodecOnRandomFramesBothWays) {
    std::mt19937 random(20261223);
    for (int round = 0; round < 300; ++round) {
        Bytes payload(random() % (FRAME_MAX_PAYLOAD + 1));
        for (auto& b : payload) {
            // Many 02, 03 and 04 bytes, where the escapes go wrong if anywhere.
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 2 + random() % 3 : random());
        }
        const auto command = static_cast<std::uint8_t>(random());
        ASSERT_EQ(BoardFrame(command, payload), EncodedFrame(command, payload)) << "round " << round;
        Reading read;
        read(EncodedFrame(command, payload));
        ASSERT_EQ(read.frames.size(), 1u) << "round " << round;
        EXPECT_EQ(read.frames[0].command, command);
        EXPECT_EQ(read.frames[0].data, payload);
    }
}

} // namespace
