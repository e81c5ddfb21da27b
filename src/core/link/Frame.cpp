// Frame encoder and decoder of the board link.
#include "Frame.h"

#include "Port.h"

namespace {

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
    if (length < 0 || payload == nullptr) {
        length = 0;
    }
    if (length > FRAME_MAX_PAYLOAD) {
        length = FRAME_MAX_PAYLOAD;
    }
    std::size_t at = 0;
    out[at++] = FRAME_START;
    out[at++] = FRAME_ESCAPE;
    out[at++] = FRAME_START;
    const auto n = static_cast<std::uint8_t>(length);
    std::uint8_t checksum = n;
    PutEscaped(out, at, n);
    checksum = static_cast<std::uint8_t>(checksum + command);
    PutEscaped(out, at, command);
    for (int i = 0; i < length; ++i) {
        checksum = static_cast<std::uint8_t>(checksum + payload[i]);
        PutEscaped(out, at, payload[i]);
    }
    PutEscaped(out, at, checksum);
    out[at++] = FRAME_ESCAPE;
    out[at++] = FRAME_END;
    out[at] = 0;
    return at;
}

bool SendFrame(Port& port, std::uint8_t command, const std::uint8_t* payload, int length) {
    // A payload the frame cannot carry whole is refused, not cut: a shortened write request
    // would program other bytes than the caller holds. The exchange reports it as a failed send.
    if (length < 0 || length > FRAME_MAX_PAYLOAD || (payload == nullptr && length > 0)) {
        return false;
    }
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t size = EncodeFrame(command, payload, length, frame);
    for (std::size_t i = 0; i < size; ++i) {
        if (!port.Write(&frame[i], 1)) {
            return false;
        }
    }
    return true;
}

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

void CheckFrameTimeout(FrameDecoder& decoder, std::int32_t nowMs, int timerIntervalMs) {
    if (decoder.state < RX_LENGTH) {
        return;
    }
    const int interval = timerIntervalMs > 0 ? timerIntervalMs : 10;
    const std::int64_t limit = 5 * (1000 / interval);
    std::int64_t elapsed;
    if (nowMs < decoder.startTime) {
        elapsed =
            static_cast<std::int64_t>(nowMs) + (0x7FFFFFFF - static_cast<std::int64_t>(decoder.startTime));
    } else {
        elapsed = static_cast<std::int64_t>(nowMs) - decoder.startTime;
    }
    if (elapsed > limit) {
        decoder.state = RX_WAIT_START;
    }
}

bool PollFrame(Port& port, ReceivedFrame& frame, FrameDecoder& decoder, std::int32_t nowMs,
               int timerIntervalMs) {
    CheckFrameTimeout(decoder, nowMs, timerIntervalMs);
    // Only the bytes already waiting when the call starts: a line that never stops delivering
    // (garbage at a high rate) cannot hold the tick; what comes meanwhile waits for the next.
    int waiting = port.BytesWaiting();
    while (waiting > 0) {
        std::uint8_t byte = 0;
        if (port.Read(&byte, 1) != 1) {
            return false;
        }
        --waiting;
        if (FeedFrameByte(decoder, frame, byte, nowMs)) {
            return true;
        }
    }
    return false;
}
