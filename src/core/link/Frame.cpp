// The frame codec on a port: one write a frame, one read an intake.
#include "Frame.h"

bool SendFrame(Port& port, std::uint8_t command, const std::uint8_t* payload, int length) {
    // A payload the frame cannot carry whole is refused, not cut: a shortened write request
    // would program other bytes than the caller holds. The exchange reports it as a failed send.
    if (length < 0 || length > FRAME_MAX_PAYLOAD || (payload == nullptr && length > 0)) {
        return false;
    }
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t size = EncodeFrame(command, payload, length, frame);
    // One write for the whole frame: a write a byte costs a system call per byte on the wire.
    return port.Write(frame, static_cast<int>(size));
}

int TakeInBytes(Port& port, FrameDecoder& decoder, std::int32_t nowMs, std::int32_t limitMs) {
    // One read of what is waiting, at most a buffer's worth: a line that never stops
    // delivering (garbage at a high rate) cannot hold the caller; the rest waits for the next.
    std::uint8_t bytes[4096];
    const int got = port.Read(bytes, static_cast<int>(sizeof bytes));
    DecodeBytes(decoder, bytes, got, nowMs, limitMs);
    return got;
}

bool PollFrame(Port& port, ReceivedFrame& frame, FrameDecoder& decoder, std::int32_t nowMs,
               std::int32_t limitMs) {
    if (decoder.completedCount == 0) {
        TakeInBytes(port, decoder, nowMs, limitMs);
    }
    return TakeCompletedFrame(decoder, frame);
}
