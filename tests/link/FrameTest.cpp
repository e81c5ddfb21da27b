// The frame format: the encoder's bytes for the typical requests and every escape, the decoder's
// nine states fed byte by byte, and PollFrame over a real pseudo-terminal: every frame waiting
// taken in with one read and handed over one per call, frames assembled across calls, the
// frame time-out and the wrap of the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Frame.h"
#include "PtyHarness.h"
#include "Serial.h"
#include "WireVectors.h"

namespace {

using namespace tarnwik_test;

using Bytes = std::vector<std::uint8_t>;

class EncodeFrameTest : public testing::TestWithParam<WireFrame> {};

TEST_P(EncodeFrameTest, GivesTheExactWireBytes) {
    const WireFrame& c = GetParam();
    EXPECT_EQ(EncodedFrame(c.command, c.payload), c.wire);
    // The size a frame takes on the wire, its escapes counted, without building it.
    EXPECT_EQ(static_cast<std::size_t>(
                  FrameWireBytes(c.command, c.payload.data(), static_cast<int>(c.payload.size()))),
              c.wire.size());
}

TEST_P(EncodeFrameTest, DecodesFromTheExactWireBytes) {
    const WireFrame& c = GetParam();
    const auto decoded = DecodeAll(c.wire);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].command, c.command);
    EXPECT_EQ(decoded[0].data, c.payload);
}

INSTANTIATE_TEST_SUITE_P(Frames, EncodeFrameTest, testing::ValuesIn(WireFrames()),
                         [](const testing::TestParamInfo<WireFrame>& info) { return info.param.name; });

TEST(EncodeFrame, LargestPayloadOfEscapesFitsTheBufferWithItsTerminator) {
    const Bytes payload(FRAME_MAX_PAYLOAD, 0x04);
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    std::fill(std::begin(frame), std::end(frame), 0xAA);
    const std::size_t size = EncodeFrame(0x04, payload.data(), FRAME_MAX_PAYLOAD, frame);
    // 250 data bytes and the command escaped, length 0xFA and checksum 0xE6 plain: 2n + 9 bytes.
    EXPECT_EQ(size, 2u * FRAME_MAX_PAYLOAD + 9);
    EXPECT_EQ(frame[size], 0);
    const auto decoded = DecodeAll(Bytes(frame, frame + size));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].data, payload);
}

// Feeds bytes to a decoder and answers the frames completed, as the programmer would see them.
struct Feed {
    FrameDecoder decoder;
    ReceivedFrame frame;
    int completed = 0;
    void operator()(const Bytes& bytes, std::int32_t nowMs = 0) {
        for (std::uint8_t b : bytes) {
            if (FeedFrameByte(decoder, frame, b, nowMs)) {
                ++completed;
            }
        }
    }
};

TEST(FrameDecoder, DecodesAReadRequestAndAnEscapedChecksum) {
    Feed feed;
    feed({0x02, 0x04, 0x02, 0x05, 0x0B, 0x00, 0x04, 0x04, 0x00, 0x00, 0xC0, 0xD4, 0x04, 0x03});
    ASSERT_EQ(feed.completed, 1);
    EXPECT_EQ(feed.frame.command, 11);
    EXPECT_EQ(feed.frame.length, 5);
    EXPECT_EQ(Bytes(feed.frame.data, feed.frame.data + 5), (Bytes{0x00, 0x04, 0x00, 0x00, 0xC0}));

    feed({0x02, 0x04, 0x02, 0x01, 0x03, 0x00, 0x04, 0x04, 0x04, 0x03});
    ASSERT_EQ(feed.completed, 2);
    EXPECT_EQ(feed.frame.command, 3);
    EXPECT_EQ(feed.frame.length, 1);
    EXPECT_EQ(feed.frame.data[0], 0);
    EXPECT_EQ(feed.decoder.state, RX_WAIT_START);
}

TEST(FrameDecoder, EscapeFollowedByAnotherByteYieldsThatByte) {
    Feed feed;
    // data 04 05 -> 05; checksum 1 + 1 + 5 = 7.
    feed(ESCAPE_BEFORE_OTHER_BYTE);
    ASSERT_EQ(feed.completed, 1);
    EXPECT_EQ(feed.frame.data[0], 0x05);
}

TEST(FrameDecoder, LengthZeroGoesStraightToTheChecksumAndLeavesDataUntouched) {
    Feed feed;
    feed.frame.data[0] = 0x5A;
    feed({0x02, 0x04, 0x02, 0x00, 0x06, 0x06, 0x04, 0x03});
    ASSERT_EQ(feed.completed, 1);
    EXPECT_EQ(feed.frame.command, 6);
    EXPECT_EQ(feed.frame.length, 0);
    EXPECT_EQ(feed.frame.data[0], 0x5A);
}

TEST(FrameDecoder, TakesTheLongestFrameWithoutWritingPastItsData) {
    // 255 bytes is more than the encoder sends; the board side may.
    const LongestFrame longest = LongestWireFrame();
    Feed feed;
    feed(longest.wire);
    ASSERT_EQ(feed.completed, 1);
    EXPECT_EQ(feed.frame.length, 255);
    EXPECT_EQ(Bytes(feed.frame.data, feed.frame.data + 255), longest.data);
}

class BrokenFrameTest : public testing::TestWithParam<BrokenWire> {};

TEST_P(BrokenFrameTest, IsDroppedAndTheNextFrameDecodes) {
    Feed feed;
    feed(GetParam().bytes);
    EXPECT_EQ(feed.completed, 0);
    EXPECT_EQ(feed.decoder.state, RX_WAIT_START);
    feed(EncodedFrame(6, {9}));
    EXPECT_EQ(feed.completed, 1);
    EXPECT_EQ(feed.frame.command, 6);
    EXPECT_EQ(feed.frame.data[0], 9);
}

INSTANTIATE_TEST_SUITE_P(Frames, BrokenFrameTest, testing::ValuesIn(BrokenWires()),
                         [](const testing::TestParamInfo<BrokenWire>& info) { return info.param.name; });

TEST(FrameDecoder, RoundTripsRandomFramesThroughTheEncoder) {
    std::mt19937 random(20261222);
    Feed feed;
    for (int round = 0; round < 500; ++round) {
        const int length = static_cast<int>(random() % (FRAME_MAX_PAYLOAD + 1));
        Bytes payload(static_cast<std::size_t>(length));
        for (auto& b : payload) {
            // Many 02, 03 and 04 bytes, where the escapes go wrong if anywhere.
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 2 + random() % 3 : random());
        }
        const auto command = static_cast<std::uint8_t>(random());
        const Bytes wire = EncodedFrame(command, payload);
        ASSERT_EQ(static_cast<std::size_t>(FrameWireBytes(command, payload.data(), length)), wire.size());
        feed(wire);
        ASSERT_EQ(feed.completed, round + 1) << "round " << round;
        ASSERT_EQ(feed.frame.command, command);
        ASSERT_EQ(Bytes(feed.frame.data, feed.frame.data + feed.frame.length), payload);
    }
}

// PollFrame over the real port, with the board's bytes written into the master.
class PollFrameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    }
    bool Poll(std::int32_t nowMs, std::int32_t limitMs = FRAME_TIMEOUT_FLOOR_MS) {
        return PollFrame(port, frame, decoder, nowMs, limitMs);
    }

    RawPty pty;
    CSerial port;
    FrameDecoder decoder;
    ReceivedFrame frame;
};

TEST_F(PollFrameTest, TakesEveryFrameWaitingAndHandsThemOverOneByOne) {
    const Bytes second = EncodedFrame(3, {0});
    Bytes both = EncodedFrame(6, {3});
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_TRUE(pty.Send(both));

    ASSERT_TRUE(Poll(0));
    EXPECT_EQ(frame.command, 6);
    EXPECT_EQ(frame.data[0], 3);
    // Both came in with one read; the second waits in the decoder, not at the port.
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.BytesRead(), both.size());
    EXPECT_EQ(decoder.completedCount, 1);

    ASSERT_TRUE(Poll(10));
    EXPECT_EQ(frame.command, 3);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(Poll(20));
}

TEST_F(PollFrameTest, KeepsTheFramesInOrderAndDropsThoseThatFindTheQueueFull) {
    Bytes many;
    for (int i = 0; i < FRAME_QUEUE_SIZE + 2; ++i) {
        const Bytes one = EncodedFrame(static_cast<std::uint8_t>(0x40 + i), {static_cast<std::uint8_t>(i)});
        many.insert(many.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(pty.Send(many));
    for (int i = 0; i < FRAME_QUEUE_SIZE; ++i) {
        ASSERT_TRUE(Poll(0)) << "frame " << i;
        EXPECT_EQ(frame.command, 0x40 + i);
        EXPECT_EQ(frame.data[0], i);
    }
    EXPECT_FALSE(Poll(0));
}

TEST_F(PollFrameTest, AssemblesAFrameArrivingOverSeveralTicks) {
    const Bytes wire = EncodedFrame(1, {0, 0, 0, 0, 5, 1, 2, 3, 4, 5});
    std::int32_t now = 1000;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
        ASSERT_TRUE(pty.Send({wire[i]}));
        ASSERT_FALSE(Poll(now)) << "byte " << i;
        now += 10;
    }
    ASSERT_TRUE(pty.Send({wire.back()}));
    ASSERT_TRUE(Poll(now));
    EXPECT_EQ(frame.length, 10);
    EXPECT_EQ(frame.data[9], 5);
}

TEST_F(PollFrameTest, AnswersFalseOnAClosedPort) {
    ASSERT_TRUE(pty.SendFrame(6, {3}));
    port.Close();
    EXPECT_FALSE(Poll(0));
    EXPECT_EQ(decoder.state, RX_WAIT_START);
}

struct TimeoutCase {
    const char* name;
    std::int32_t headerAt; // clock when the third header byte arrives
    std::int32_t restAt;   // clock of the call that brings the rest of the frame
    std::int32_t limitMs;  // the frame time-out
    bool completes;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameTimeoutTest : public PollFrameTest, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(FrameTimeoutTest, AbandonsOnlyAFrameOlderThanTheLimit) {
    const TimeoutCase& c = GetParam();
    const Bytes wire = EncodedFrame(3, {0});
    ASSERT_TRUE(pty.Send(Bytes(wire.begin(), wire.begin() + 4))); // header and length
    ASSERT_FALSE(Poll(c.headerAt, c.limitMs));
    ASSERT_EQ(decoder.state, RX_COMMAND);
    ASSERT_TRUE(pty.Send(Bytes(wire.begin() + 4, wire.end())));
    EXPECT_EQ(Poll(c.restAt, c.limitMs), c.completes);
    EXPECT_EQ(decoder.state, RX_WAIT_START);
}

constexpr std::int32_t CLOCK_TOP = 0x7FFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTimeoutTest,
    testing::Values(TimeoutCase{"At500msStillAssembled", 1000, 1500, 500, true},
                    TimeoutCase{"At501msAbandoned", 1000, 1501, 500, false},
                    // elapsed = now + (0x7FFFFFFF - start) once the clock has wrapped.
                    TimeoutCase{"AfterWrapAt500msStillAssembled", CLOCK_TOP - 100, 400, 500, true},
                    TimeoutCase{"AfterWrapAt501msAbandoned", CLOCK_TOP - 100, 401, 500, false},
                    // Whatever limit the line's rate gives, the frame is measured against it.
                    TimeoutCase{"ShorterLimitAbandonsSooner", 1000, 1251, 250, false},
                    TimeoutCase{"ShorterLimitAt250msStillAssembled", 1000, 1250, 250, true}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

// The frame time-out at a line's rate: the floor where the longest frame crosses the line well
// within it, else long enough for that frame (255 data bytes, every byte escaped) with margin.
TEST(FrameTimeoutAtARate, CoversTheLongestFrameAndKeepsTheFloor) {
    EXPECT_EQ(FrameTimeoutMs(0), FRAME_TIMEOUT_FLOOR_MS); // a stream
    EXPECT_EQ(FrameTimeoutMs(19200), FRAME_TIMEOUT_FLOOR_MS);
    EXPECT_EQ(FrameTimeoutMs(921600), FRAME_TIMEOUT_FLOOR_MS);
    // From the third header byte on: length 255, command 4 and 255 data bytes of 4 (each one
    // escaped), the checksum 255 and the trailer.
    const std::int64_t longest = 1 + 2 + 2 * 255 + 1 + 2;
    for (const int baud : {300, 1200, 2400, 4800, 9600}) {
        const std::int64_t wireMs = longest * 10 * 1000 / baud;
        EXPECT_GT(FrameTimeoutMs(baud), wireMs + wireMs / 4) << baud << " baud";
        EXPECT_GE(FrameTimeoutMs(baud), FRAME_TIMEOUT_FLOOR_MS) << baud << " baud";
    }
    EXPECT_GT(FrameTimeoutMs(2400), FrameTimeoutMs(9600));
}

TEST_F(PollFrameTest, TimeOutIsCheckedOnceAtTheStartOfTheCall) {
    // A frame completed by bytes taken in the call whose clock is past the limit counts only if
    // the check at the start found it young; here it did not, and its tail is then garbage.
    const Bytes wire = EncodedFrame(6, {3});
    ASSERT_TRUE(pty.Send(Bytes(wire.begin(), wire.begin() + 5)));
    ASSERT_FALSE(Poll(0));
    ASSERT_TRUE(pty.Send(Bytes(wire.begin() + 5, wire.end())));
    EXPECT_FALSE(Poll(600));
    EXPECT_EQ(port.BytesWaiting(), 0);
    ASSERT_TRUE(pty.Send(wire));
    EXPECT_TRUE(Poll(610));
}

TEST_F(PollFrameTest, HeaderStatesBeforeTheThirdByteAreNeverTimedOut) {
    ASSERT_TRUE(pty.Send({0x02, 0x04}));
    ASSERT_FALSE(Poll(0));
    ASSERT_EQ(decoder.state, RX_HEADER_3);
    ASSERT_TRUE(pty.Send({0x02, 0x00, 0x03, 0x03, 0x04, 0x03}));
    EXPECT_TRUE(Poll(100000));
    EXPECT_EQ(frame.command, 3);
}

TEST_F(PollFrameTest, SendFrameWritesTheEncodedBytes) {
    const Bytes payload = {0x00, 0x04, 0x00, 0x00, 0xC0};
    ASSERT_TRUE(SendFrame(port, 11, payload.data(), 5));
    EXPECT_EQ(pty.Drain(14), EncodedFrame(11, payload));
    EXPECT_EQ(port.BytesWritten(), 14u);
}

TEST_F(PollFrameTest, SendFrameRefusesAPayloadItCannotCarryWhole) {
    const Bytes payload(FRAME_MAX_PAYLOAD + 1, 0x11);
    EXPECT_FALSE(SendFrame(port, 2, payload.data(), FRAME_MAX_PAYLOAD + 1));
    EXPECT_FALSE(SendFrame(port, 2, nullptr, 6));
    EXPECT_FALSE(SendFrame(port, 2, payload.data(), -1));
    EXPECT_EQ(port.BytesWritten(), 0u); // not one byte of a cut frame went out
    EXPECT_TRUE(SendFrame(port, 2, payload.data(), FRAME_MAX_PAYLOAD));
    EXPECT_EQ(DecodeAll(pty.Drain(port.BytesWritten()))[0].data.size(), std::size_t{FRAME_MAX_PAYLOAD});
}

TEST_F(PollFrameTest, SendFrameAnswersFalseWhenTheWriteFails) {
    port.Close();
    EXPECT_FALSE(SendFrame(port, 3, nullptr, 0));
    pty.CloseMaster();
    CSerial other;
    EXPECT_FALSE(SendFrame(other, 3, nullptr, 0));
}

// A port that plays a line from a script: it records every write and every read asked of it,
// so that what the frame code asks of a port can be seen call by call.
class ScriptedPort : public Port {
public:
    bool Open(const std::string&, int) override { return true; }
    bool Close() override { return true; }
    bool IsOpen() const override { return true; }
    bool Write(const std::uint8_t* bytes, int n) override {
        writes.emplace_back(bytes, bytes + n);
        return true;
    }
    int BytesWaiting() override { return static_cast<int>(incoming.size()); }
    int Read(std::uint8_t* buffer, int n) override {
        ++reads;
        const int taken = std::min(n, static_cast<int>(incoming.size()));
        std::copy(incoming.begin(), incoming.begin() + taken, buffer);
        incoming.erase(incoming.begin(), incoming.begin() + taken);
        return taken;
    }
    PortWaitHandle WaitHandle() const override { return NO_PORT_WAIT; }
    PortKind Kind() const override { return PortKind::Serial; }
    int LastError() const override { return 0; }
    std::uint64_t BytesWritten() const override { return 0; }
    std::uint64_t BytesRead() const override { return 0; }

    std::vector<Bytes> writes;
    Bytes incoming;
    int reads = 0;
};

TEST(FramePort, AFrameGoesOutWithOneWrite) {
    ScriptedPort port;
    const Bytes payload(198, 0x04); // every byte escaped: 407 bytes on the wire
    ASSERT_TRUE(SendFrame(port, 2, payload.data(), static_cast<int>(payload.size())));
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], EncodedFrame(2, payload));
}

TEST(FramePort, EveryByteWaitingComesInWithOneRead) {
    ScriptedPort port;
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = EncodedFrame(1, Bytes(200, static_cast<std::uint8_t>(i)));
        port.incoming.insert(port.incoming.end(), frame.begin(), frame.end());
    }
    FrameDecoder decoder;
    EXPECT_EQ(TakeInBytes(port, decoder, 0, FRAME_TIMEOUT_FLOOR_MS), 3 * 208);
    EXPECT_EQ(port.reads, 1);
    EXPECT_EQ(decoder.completedCount, 3);
}

TEST(FramePort, TheRestOfAFrameIsNotLookedForBeforeItCanHaveCrossedTheLine) {
    ScriptedPort port;
    const Bytes frame = EncodedFrame(1, Bytes(200, 0x11));  // 208 bytes
    port.incoming.assign(frame.begin(), frame.begin() + 8); // header, length, command, 3 data
    FrameDecoder decoder;
    TakeInBytes(port, decoder, 0, FRAME_TIMEOUT_FLOOR_MS);
    ASSERT_EQ(decoder.state, RX_DATA);
    // 197 data bytes, the checksum and the trailer: 200 bytes of 10 bits.
    const std::int64_t wire = 200 * 10 * 1000000LL / 115200;
    EXPECT_EQ(FrameRestUs(decoder, 115200, decoder.intakeUs), wire);
    EXPECT_EQ(FrameRestUs(decoder, 115200, decoder.intakeUs + 500), wire - 500); // time has passed
    EXPECT_EQ(FrameRestUs(decoder, 115200, decoder.intakeUs + wire + 1), 0);
    EXPECT_EQ(FrameRestUs(decoder, 0, decoder.intakeUs), 0); // a stream with no line rate
    port.incoming.assign(frame.begin() + 8, frame.end());
    TakeInBytes(port, decoder, 1, FRAME_TIMEOUT_FLOOR_MS);
    EXPECT_EQ(FrameRestUs(decoder, 115200, decoder.intakeUs), 0); // complete: nothing under way
    EXPECT_EQ(decoder.completedCount, 1);
}

} // namespace
