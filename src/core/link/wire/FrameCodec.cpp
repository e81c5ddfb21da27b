// Frame encoder and decoder of the board link.
#include "FrameCodec.h"

#include <algorithm>
#include <chrono>

namespace {

// Writes one or two bytes and moves at past them; a value of 0x04 goes out as 04 04, so that it
// can't be taken for the start of the trailer. There is no bounds check here: the payload cap in
// EncodeFrame is what keeps at inside out.
void PutEscaped(std::uint8_t (&out)[FRAME_BUFFER_SIZE], std::size_t& at, std::uint8_t value) {
    if (value == FRAME_ESCAPE) {
        out[at++] = FRAME_ESCAPE;
    }
    out[at++] = value;
}

// Escape rule of the four escaped fields: a 0x04 with no escape pending is taken as the escape
// and yields nothing; any byte after an escape, or any other byte, is the field's value.
bool TakeEscaped(FrameDecoder& decoder, std::uint8_t byte) {
    if (byte == FRAME_ESCAPE && !decoder.escapePending) {
        decoder.escapePending = true;
        return false;
    }
    decoder.escapePending = false;
    return true;
}

} // namespace

std::size_t EncodeFrame(std::uint8_t command, const std::uint8_t* payload, int length,
                        std::uint8_t (&out)[FRAME_BUFFER_SIZE]) {
    // A null payload makes an empty frame, whatever length says.
    if (length < 0 || payload == nullptr) {
        length = 0;
    }
    // With 250 data bytes, all escaped, the frame takes 3 + 2 * 253 + 2 = 511 bytes, and the
    // terminating zero fills the last of the 512.
    if (length > FRAME_MAX_PAYLOAD) {
        length = FRAME_MAX_PAYLOAD;
    }
    std::size_t at = 0;
    out[at++] = FRAME_START;
    out[at++] = FRAME_ESCAPE;
    out[at++] = FRAME_START;
    const auto n = static_cast<std::uint8_t>(length);
    // The checksum is the sum, modulo 256, of the length, the command and the data before
    // escaping. The header, the trailer and the added escapes stay out of it.
    std::uint8_t checksum = n;
    PutEscaped(out, at, n);
    checksum = static_cast<std::uint8_t>(checksum + command);
    PutEscaped(out, at, command);
    for (int i = 0; i < length; ++i) {
        checksum = static_cast<std::uint8_t>(checksum + payload[i]);
        PutEscaped(out, at, payload[i]);
    }
    // The sum can itself be 0x04 and is then doubled: command 1 with the single data byte 2 gives
    // 1 + 1 + 2 = 4.
    PutEscaped(out, at, checksum);
    out[at++] = FRAME_ESCAPE;
    out[at++] = FRAME_END;
    out[at] = 0;
    return at;
}

// Counts what EncodeFrame would emit, without building it. Length is used as given, not capped, so
// the two agree for payloads of 0 to 250 bytes. Command 3 without data takes 3 + 1 + 1 + 1 + 2 = 8
// bytes.
int FrameWireBytes(std::uint8_t command, const std::uint8_t* data, int length) {
    auto escaped = [](std::uint8_t value) { return value == FRAME_ESCAPE ? 2 : 1; };
    const auto n = static_cast<std::uint8_t>(length);
    std::uint8_t checksum = static_cast<std::uint8_t>(n + command);
    int bytes = FRAME_HEADER_BYTES + escaped(n) + escaped(command) + 2;
    for (int i = 0; i < length; ++i) {
        bytes += escaped(data[i]);
        checksum = static_cast<std::uint8_t>(checksum + data[i]);
    }
    return bytes + escaped(checksum);
}

// Fields are stored in frame as they arrive, so its contents count only once the answer is true,
// and the same frame must be passed until then.
bool FeedFrameByte(FrameDecoder& decoder, ReceivedFrame& frame, std::uint8_t byte, std::int32_t nowMs) {
    switch (decoder.state) {
    case RX_WAIT_START:
        if (byte == FRAME_START) {
            decoder.state = RX_HEADER_2;
        }
        return false;
    case RX_HEADER_2:
        if (byte == FRAME_ESCAPE) {
            decoder.escapePending = false;
            decoder.state = RX_HEADER_3;
        } else {
            decoder.state = RX_WAIT_START;
        }
        return false;
    case RX_HEADER_3:
        if (byte == FRAME_START) {
            decoder.startTime = nowMs;
            decoder.checksum = 0;
            decoder.escapePending = false;
            decoder.state = RX_LENGTH;
        } else {
            decoder.state = RX_WAIT_START;
        }
        return false;
    case RX_LENGTH:
        if (TakeEscaped(decoder, byte)) {
            frame.length = byte;
            decoder.checksum = static_cast<std::uint8_t>(decoder.checksum + byte);
            decoder.state = RX_COMMAND;
        }
        return false;
    case RX_COMMAND:
        if (TakeEscaped(decoder, byte)) {
            frame.command = byte;
            decoder.checksum = static_cast<std::uint8_t>(decoder.checksum + byte);
            decoder.dataIndex = 0;
            // An empty frame must skip RX_DATA, which stores a byte before it compares the index
            // with the length and would take the checksum for data.
            decoder.state = frame.length > 0 ? RX_DATA : RX_CHECKSUM;
        }
        return false;
    case RX_DATA:
        if (TakeEscaped(decoder, byte)) {
            frame.data[decoder.dataIndex] = byte;
            decoder.dataIndex = static_cast<std::uint8_t>(decoder.dataIndex + 1);
            decoder.checksum = static_cast<std::uint8_t>(decoder.checksum + byte);
            // dataIndex wraps to 0 only after the 256th byte, which a length byte cannot ask for.
            if (decoder.dataIndex >= frame.length) {
                decoder.state = RX_CHECKSUM;
            }
        }
        return false;
    case RX_CHECKSUM:
        if (TakeEscaped(decoder, byte)) {
            decoder.state = byte == decoder.checksum ? RX_TRAILER_1 : RX_WAIT_START;
        }
        return false;
    case RX_TRAILER_1:
        // The trailer is compared raw, not through TakeEscaped, because its 0x04 is a marker and
        // not an escaped value.
        decoder.state = byte == FRAME_ESCAPE ? RX_TRAILER_2 : RX_WAIT_START;
        return false;
    case RX_TRAILER_2:
        decoder.state = RX_WAIT_START;
        return byte == FRAME_END;
    }
    // A state outside the nine cannot be stored through this interface; start over.
    decoder.state = RX_WAIT_START;
    return false;
}

void CheckFrameTimeout(FrameDecoder& decoder, std::int32_t nowMs, std::int32_t limitMs) {
    // Relies on the order of RxState: startTime is set on entering RX_LENGTH, so the states below
    // it have no time to measure.
    if (decoder.state < RX_LENGTH) {
        return;
    }
    std::int64_t elapsed;
    // A reading below the start means the clock has passed 0x7FFFFFFF. Started 10 ms before that
    // and read at 20, the frame is 30 ms old; a plain difference would be negative and never
    // exceed the limit.
    if (nowMs < decoder.startTime) {
        elapsed =
            static_cast<std::int64_t>(nowMs) + (0x7FFFFFFF - static_cast<std::int64_t>(decoder.startTime));
    } else {
        elapsed = static_cast<std::int64_t>(nowMs) - decoder.startTime;
    }
    if (elapsed > limitMs) {
        decoder.state = RX_WAIT_START;
    }
}

std::int32_t FrameTimeoutMs(int baud) {
    if (baud <= 0) {
        return FRAME_TIMEOUT_FLOOR_MS;
    }
    // The longest frame's wire time from its third header byte on, and half as much again for
    // a board that does not send its bytes back to back.
    const std::int64_t wireMs =
        (static_cast<std::int64_t>(FRAME_LONGEST_AFTER_HEADER) * LINE_BITS_PER_BYTE * 1000 + baud - 1) / baud;
    // At 9600 baud the 518 bytes take 540 ms, rounded up, which gives 810 ms; at 115200 they take
    // 45 ms, and the floor of 500 applies.
    return static_cast<std::int32_t>(std::max<std::int64_t>(FRAME_TIMEOUT_FLOOR_MS, wireMs * 3 / 2));
}

void DecodeBytes(FrameDecoder& decoder, const std::uint8_t* bytes, int count, std::int32_t nowMs,
                 std::int32_t limitMs) {
    // Comes before the new bytes, so that they aren't added to a stale frame, and runs even when
    // count is 0.
    CheckFrameTimeout(decoder, nowMs, limitMs);
    if (count > 0) {
        decoder.intakeUs = SteadyClockUs();
        ++decoder.intakes;
    }
    for (int i = 0; i < count; ++i) {
        // The frame is built in the decoder itself, so it may be spread over several calls.
        if (!FeedFrameByte(decoder, decoder.building, bytes[i], nowMs)) {
            continue;
        }
        if (decoder.completedCount < FRAME_QUEUE_SIZE) {
            // The queue is a ring: with the oldest at 14 and 3 queued, the next slot is 17 % 16 =
            // 1.
            const int slot = (decoder.completedFirst + decoder.completedCount) % FRAME_QUEUE_SIZE;
            decoder.completed[slot] = decoder.building;
            decoder.completed[slot].ready = 0;
            ++decoder.completedCount;
        }
    }
}

bool TakeCompletedFrame(FrameDecoder& decoder, ReceivedFrame& frame) {
    if (decoder.completedCount == 0) {
        return false;
    }
    const ReceivedFrame& oldest = decoder.completed[decoder.completedFirst];
    // Only length data bytes are copied; the rest of frame.data, and frame.ready, keep what they
    // held.
    frame.command = oldest.command;
    frame.length = oldest.length;
    std::copy(oldest.data, oldest.data + oldest.length, frame.data);
    decoder.completedFirst = (decoder.completedFirst + 1) % FRAME_QUEUE_SIZE;
    --decoder.completedCount;
    return true;
}

std::int64_t SteadyClockUs() {
    // The clock's starting point is arbitrary, so only differences between two readings mean
    // anything.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t FrameRestUs(const FrameDecoder& decoder, int baud, std::int64_t nowUs) {
    if (baud <= 0) {
        return 0;
    }
    // The fewest bytes still to come: escapes only add to them.
    const int length = decoder.building.length;
    int rest = 0;
    switch (decoder.state) {
    case RX_COMMAND:
        // The command, the data, then the checksum and the two trailer bytes.
        rest = 1 + length + 3;
        break;
    case RX_DATA:
        rest = length - decoder.dataIndex + 3;
        break;
    case RX_CHECKSUM:
        rest = 3;
        break;
    case RX_TRAILER_1:
        rest = 2;
        break;
    case RX_TRAILER_2:
        rest = 1;
        break;
    default:
        return 0; // no frame under way, or its length not yet known
    }
    // With 2 of 5 data bytes in, 6 bytes remain, 6250 us at 9600 baud; 2000 us after the last
    // intake the answer is 4250.
    const std::int64_t wire = static_cast<std::int64_t>(rest) * LINE_BITS_PER_BYTE * 1000000 / baud;
    return std::max<std::int64_t>(0, wire - (nowUs - decoder.intakeUs));
}
