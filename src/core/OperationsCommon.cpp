// Checks shared by the board operations' result handling.
#include "Operations.h"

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
