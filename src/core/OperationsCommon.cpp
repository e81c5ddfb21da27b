// Checks shared by the board operations' result handling.
#include "Operations.h"

// Stores the least significant byte first, whatever the byte order of the host: 0x00012345 becomes
// 45 23 01 00.
void PutWireAddress(std::uint8_t* at, std::uint32_t address) {
    at[0] = static_cast<std::uint8_t>(address);
    at[1] = static_cast<std::uint8_t>(address >> 8);
    at[2] = static_cast<std::uint8_t>(address >> 16);
    at[3] = static_cast<std::uint8_t>(address >> 24);
}

// Each byte is widened before its shift, because shifting a promoted int by 24 would reach the
// sign bit for bytes from 0x80 up.
std::uint32_t GetWireAddress(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Call once per tick with the same arguments until the answer is no longer STEP_BUSY. n is written
// only after the result has passed the code check and the first length check; on earlier returns
// it keeps its old value.
StepResult ExchangeRead(ProgrammerState& state, const OperationSlot& slot, ResultMessage& message,
                        std::uint32_t address, int count, int& n) {
    constexpr int READ_REQUEST_LENGTH = 5; // address, number of bytes wanted
    std::uint8_t* request = state.link.request;
    // The request is rebuilt on every call, so its bytes are in place whenever ExchangeCommand
    // sends or resends it.
    PutWireAddress(request, address);
    // The count travels in a single byte, so it must not exceed 255.
    request[4] = static_cast<std::uint8_t>(count);
    const StepResult result = ExchangeCommand(state.link, state.slots[OP_EXCHANGE], message,
                                              TicksFor(state.link, RESULT_WAIT_SECONDS), slot.command,
                                              request, READ_REQUEST_LENGTH);
    if (result != STEP_DONE) {
        return result;
    }
    const ReceivedFrame& frame = state.link.frame;
    // The order matters: the code and the minimum length are checked before the count byte is
    // taken from the frame.
    if (!CheckResultCode(frame, slot.command, message) ||
        !CheckResultLength(frame, READ_RESULT_DATA, message)) {
        return STEP_BAD_RESPONSE;
    }
    n = frame.data[READ_RESULT_COUNT];
    // A count beyond what the frame carries would take bytes the board never sent.
    if (!CheckResultLength(frame, READ_RESULT_DATA + n, message)) {
        return STEP_BAD_RESPONSE;
    }
    return STEP_DONE;
}

// Sets index to the first differing position and leaves it alone when the blocks match; a length
// of 0 counts as a match.
bool CompareBlock(const std::uint8_t* buffer, const std::uint8_t* board, int length, int& index) {
    for (int i = 0; i < length; ++i) {
        if (buffer[i] != board[i]) {
            index = i;
            return false;
        }
    }
    return true;
}

bool CheckResultCode(const ReceivedFrame& frame, std::uint8_t sent, ResultMessage& message) {
    if (frame.command != sent) {
        message.Format("Invalid response (%d) received.", frame.command);
        return false;
    }
    return true;
}

bool CheckResultLength(const ReceivedFrame& frame, int needed, ResultMessage& message) {
    // No field beyond the frame's length is ever read as data.
    if (frame.length < needed) {
        message.Format("Incomplete response (%d bytes) received.", frame.length);
        return false;
    }
    return true;
}
