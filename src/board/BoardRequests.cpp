// What the simulated board answers: each request acknowledged and then answered with a result
// of its code, carried out on the memories, and the faults that change the answers or the
// bytes that carry them.
#include "BoardSimulator.h"

#include <algorithm>

namespace {

// Turns one decoded request into the frames that answer it. HandleRequest queues the
// acknowledgement, lets CarryOut act on the memories and fill a result buffer, then queues the
// result. QueueFrame encodes each frame and puts its bytes in m_Tx with a ready time, and the line
// code sends them from there. Faults are looked up anew for each request, while the running
// counters of frames, requests and bytes decide which of them the counted faults hit.
constexpr std::int64_t NS_PER_MS = 1000000;

// The request's address, from as many of its first four bytes as the payload has.
std::uint32_t RequestAddress(const std::vector<std::uint8_t>& payload) {
    // Zeroed first, so address bytes missing from a short payload count as 0: a payload of just 34
    // 12 names 0x1234.
    std::uint8_t bytes[4] = {};
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 4), bytes);
    return GetWireAddress(bytes);
}

// The address a read or write result names: the request's, unless a fault says otherwise. The
// programmer does not examine it (a write error shows it).
std::uint32_t EchoedAddress(std::uint32_t address, const BoardFaults& faults) {
    // A negative offset works through unsigned wrap-around: 0x100 with -1 gives 0xFF. The zeros
    // win when both faults are set.
    return faults.echoZeros ? 0 : address + static_cast<std::uint32_t>(faults.echoOffset);
}

BoardMemory MemoryOfCode(std::uint8_t code) {
    switch (code) {
    case BOARD_READ_SECONDARY:
    case BOARD_WRITE_SECONDARY:
    case BOARD_ERASE_SECONDARY:
        return BoardMemory::Secondary;
    case BOARD_READ_BOOT_RAM:
    case BOARD_WRITE_BOOT_RAM:
        return BoardMemory::BootRam;
    default:
        return BoardMemory::Primary;
    }
}

} // namespace

void BoardSimulator::HandleRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload,
                                   std::int64_t atNs) {
    // Logged ahead of the faults, so requests that are never answered are recorded too.
    if (m_Options.keepLog) {
        m_Requests.push_back({code, payload, atNs / NS_PER_MS});
    }
    const BoardFaults& faults = m_Options.faults;
    // TakeArrived has already counted this frame, so a value of 1 hangs up on the very first
    // request.
    if (faults.hangUpAfterFrames > 0 &&
        m_FramesReceived >= static_cast<std::uint64_t>(faults.hangUpAfterFrames)) {
        // Hanging up also empties both byte queues, so earlier answers not yet sent are gone as
        // well.
        HangUp();
        return;
    }
    if (faults.silent) {
        return;
    }
    // Counts from zero and skips silent requests: with wrongAckFirst at 2, indexes 0 and 1 get the
    // wrong code.
    const std::uint64_t index = m_RequestsAnswered++;
    const std::int64_t ackAtNs = atNs + static_cast<std::int64_t>(std::max(faults.lateAckMs, 0)) * NS_PER_MS;
    if (faults.wrongAck || index < static_cast<std::uint64_t>(std::max(faults.wrongAckFirst, 0))) {
        const std::uint8_t wrong = static_cast<std::uint8_t>(code + 1);
        QueueFrame(ackAtNs, BOARD_ACK, &wrong, 1);
        // Leaves before CarryOut, so a wrongly acknowledged request does not touch the memories.
        return;
    }
    QueueFrame(ackAtNs, BOARD_ACK, &code, faults.emptyAck ? 0 : 1);

    std::uint8_t result[FRAME_MAX_PAYLOAD] = {};
    // Carried out before noResult is looked at, so the memory has changed even when the host hears
    // nothing of it. The change happens now, however late the frames are set to leave.
    int resultLength = CarryOut(code, payload, result);
    if (faults.noResult) {
        return;
    }
    // Can only shorten the result; 0 sends a frame with no data, and a negative value leaves it
    // whole.
    if (faults.shortResult >= 0) {
        resultLength = std::min(resultLength, faults.shortResult);
    }
    const std::int64_t late = static_cast<std::int64_t>(std::max(faults.lateResultMs, 0)) * NS_PER_MS;
    QueueFrame(ackAtNs + late, code, result, resultLength);
}

int BoardSimulator::CarryOut(std::uint8_t code, const std::vector<std::uint8_t>& payload,
                             std::uint8_t* result) {
    const BoardFaults& faults = m_Options.faults;
    const BoardMemory which = MemoryOfCode(code);
    switch (code) {
    case BOARD_ERASE_PRIMARY:
    case BOARD_ERASE_SECONDARY:
        if (faults.eraseError != 0) {
            result[ERASE_RESULT_ERROR] = static_cast<std::uint8_t>(faults.eraseError);
            return 1;
        }
        m_Memories.Erase(which);
        result[ERASE_RESULT_ERROR] = BOARD_OK;
        return 1;
    case BOARD_WRITE_PRIMARY:
    case BOARD_WRITE_SECONDARY:
    case BOARD_WRITE_BOOT_RAM: {
        const std::uint32_t address = RequestAddress(payload);
        int length = 1;
        // Flash write results carry the address after the error byte, five bytes in all; the boot
        // RAM's result is the error byte alone.
        if (code != BOARD_WRITE_BOOT_RAM) {
            PutWireAddress(&result[WRITE_RESULT_ADDRESS], EchoedAddress(address, faults));
            length = WRITE_RESULT_ADDRESS + 4;
        }
        // The payload must be exactly as long as its count says: 16 data bytes need 22 in total.
        // The format is judged first, then the injected error, then the range, and the memory is
        // written only when all three pass.
        const std::size_t n = payload.size() > WRITE_REQUEST_COUNT ? payload[WRITE_REQUEST_COUNT] : 0;
        if (payload.size() < WRITE_REQUEST_DATA || payload.size() != WRITE_REQUEST_DATA + n) {
            result[WRITE_RESULT_ERROR] = BOARD_ERROR_FORMAT;
        } else if (faults.writeError != 0) {
            result[WRITE_RESULT_ERROR] = static_cast<std::uint8_t>(faults.writeError);
        } else if (!BoardMemories::Holds(which, address, n)) {
            result[WRITE_RESULT_ERROR] = BOARD_ERROR_RANGE;
        } else {
            m_Memories.Program(which, address, payload.data() + WRITE_REQUEST_DATA, n);
            result[WRITE_RESULT_ERROR] = BOARD_OK;
        }
        return length;
    }
    case BOARD_READ_PRIMARY:
    case BOARD_READ_SECONDARY:
    case BOARD_READ_BOOT_RAM: {
        const std::uint32_t address = RequestAddress(payload);
        PutWireAddress(&result[READ_RESULT_ADDRESS], EchoedAddress(address, faults));
        std::uint32_t n = payload.size() > READ_REQUEST_COUNT ? payload[READ_REQUEST_COUNT] : 0;
        n += static_cast<std::uint32_t>(std::max(faults.readExtra, 0));
        std::uint32_t end = BoardMemories::EndOf(which);
        if (faults.readEnd > 0) {
            end = std::min(end, faults.readEnd);
        }
        // Testing the address against both ends first keeps the subtraction from going below zero.
        // A boot RAM read of 32 bytes at 0x7F0 has 16 available.
        const std::uint32_t available =
            address >= BoardMemories::BaseOf(which) && address < end ? end - address : 0;
        n = std::min(n, available);
        if (faults.readLimit > 0) {
            n = std::min(n, static_cast<std::uint32_t>(faults.readLimit));
        }
        // This cap comes last, whatever readExtra added, so the count fits its single byte and the
        // data fits the result buffer.
        n = std::min(n, static_cast<std::uint32_t>(BOARD_READ_MAX));
        result[READ_RESULT_COUNT] = static_cast<std::uint8_t>(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            result[READ_RESULT_DATA + i] = m_Memories.Peek(which, address + i);
        }
        return READ_RESULT_DATA + static_cast<int>(n);
    }
    default:
        result[WRITE_RESULT_ERROR] = BOARD_ERROR_UNKNOWN;
        return 1;
    }
}

// The frames go out through the board's own encoder (BoardFrames.h), byte by byte into the
// line's queue, where the faults act on single bytes of them.
void BoardSimulator::QueueFrame(std::int64_t readyNs, std::uint8_t code, const std::uint8_t* data,
                                int length) {
    ++m_FramesSent;
    const BoardFaults& faults = m_Options.faults;
    // Keeps ready times from falling: if a late result is due at 100 ms, an acknowledgement ready
    // at 20 ms is moved to 100 and stays behind it.
    readyNs = std::max(readyNs, m_LastReadyNs);
    m_LastReadyNs = readyNs;
    auto put = [&](std::uint8_t value) {
        // Dropped bytes are counted too, so dropEvery at 3 loses the 3rd, 6th and 9th byte, across
        // frame borders.
        ++m_TxBytesQueued;
        if (faults.dropEvery > 0 && m_TxBytesQueued % static_cast<std::uint64_t>(faults.dropEvery) == 0) {
            return; // lost on the wire
        }
        m_Tx.push_back({value, readyNs, false});
    };
    for (int i = 0; i < faults.garbageBytes; ++i) {
        // The seed starts from a fixed value and carries on from frame to frame, so the garbage is
        // the same in each run. The value comes from the higher bits, since the low bits of such a
        // generator repeat quickly.
        m_GarbageSeed = m_GarbageSeed * 1103515245u + 12345u;
        std::uint8_t value = static_cast<std::uint8_t>(m_GarbageSeed >> 16);
        // Garbage never holds the start byte, so the frame behind it still decodes.
        if (value == FRAME_START) {
            value = 0xFD;
        }
        put(value);
    }
    // The counter already includes this frame: corruptEvery at 2 spoils the second, the fourth and
    // so on, which are the results when each request gets both frames.
    const bool corrupt =
        faults.corruptEvery > 0 && m_FramesSent % static_cast<std::uint64_t>(faults.corruptEvery) == 0;
    std::vector<std::uint8_t> frame;
    AppendBoardFrame(frame, code, data, length, corrupt ? 1 : 0);
    for (const std::uint8_t value : frame) {
        put(value);
    }
    // Marked only after the whole frame is queued, because data and garbage may hold the same
    // value as the closing byte. NextEventNs looks for the mark to wake at the frame's end.
    if (!m_Tx.empty() && m_Tx.back().value == FRAME_END) {
        m_Tx.back().endsFrame = true; // unless the wire lost it
    }
}
