// Frames on the line: the encoder's frame written to the port with one write, and the decoder
// fed with every byte waiting at the port, taken with one read; the complete frames are kept in
// order until they are handed over one at a time. The codec itself is FrameCodec.h's.
#pragma once

#include <cstdint>

#include "FrameCodec.h"
#include "Port.h"

// Encodes the frame and writes it with one write; false when the write fails, and false
// without writing anything for a payload outside 0..250 bytes.
bool SendFrame(Port& port, std::uint8_t command, const std::uint8_t* payload, int length);

// One intake: the time-out check, then every byte waiting at the port, taken with one read and
// decoded; each frame completed joins the decoder's queue (completedCount). Answers the bytes
// taken.
int TakeInBytes(Port& port, FrameDecoder& decoder, std::int32_t nowMs, std::int32_t limitMs);

// One decoder call: when no complete frame is queued, an intake; then the oldest complete
// frame into frame. Answers true when a whole, valid frame stands in frame.
bool PollFrame(Port& port, ReceivedFrame& frame, FrameDecoder& decoder, std::int32_t nowMs,
               std::int32_t limitMs);
