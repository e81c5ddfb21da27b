// Checks shared by the board operations' result handling.
#include "Operations.h"

#include <string>

#include "PortError.h"

// These constants get external linkage from the extern declarations in Operations.h; without that
// include, each would be private to this file.
const char* const TEXT_RESULTS_NOT_EMPTIED =
    "Could not empty the verification results file.\nThe operation was stopped before it sent anything.";
const char* const TEXT_VERIFICATION_FAILED =
    "Verification failed.\nExecute \"Operation->Verification Results\" to view detail";
const char* const TEXT_TRANSMIT_ERROR = "Transmit error.";
const char* const TEXT_NO_ACK = "Did not receive ack from board.\nMake sure that board is connected properly "
                                "and/or boot-loader program is running.";
const char* const TEXT_NO_RESULT =
    "Did not receive command result.\nYou may have problem with memory routines or memory itself.";
const char* const TEXT_NETWORK_MAY_STILL_CARRY_OUT =
    "The network server may still pass the request on to the board, which would then carry it out.";

bool BufferIsEmpty(const ProgrammerState& state) {
    return state.grid.LoadedRows() <= 0;
}

bool ProgramVerifies(const ProgrammerState& state) {
    // The limit itself is excluded: 10239 bytes verify, 10240 do not unless programAlwaysVerifies
    // is set.
    return state.programAlwaysVerifies || state.hexFile.ByteCount() < PROGRAM_VERIFY_LIMIT;
}

namespace {

// The exchange's failure text, and after it what the link knows: a line that has gone, and
// over a network port that the request may yet reach the board.
void SetExchangeFailure(const ProgrammerState& state, ResultMessage& message, const char* text) {
    // The port is dereferenced unchecked, so the link must still hold one when an exchange fails.
    const Port& port = *state.link.port;
    const bool network = port.Kind() == PortKind::Network;
    std::string full = text;
    // Each addition takes a line of its own after the text, so a network port that has gone gives
    // both, the loss first.
    if (port.Gone()) {
        full += "\n" + PortGoneText(network);
    }
    if (network) {
        full += "\n" + std::string(TEXT_NETWORK_MAY_STILL_CARRY_OUT);
    }
    message.Set(full.c_str());
}

} // namespace

void StartExchangeCommand(ProgrammerState& state, std::int32_t resultWaitMs, std::uint8_t command,
                          const std::uint8_t* payload, int payloadLength) {
    StartExchange(state.link, resultWaitMs, command, payload, payloadLength);
}

StepResult ExchangeCommand(ProgrammerState& state, ResultMessage& message) {
    // Busy and Done leave message alone, so a step's progress text stands while it waits; the
    // three failures and BadState replace it.
    switch (PollExchange(state.link, state.Now())) {
    case ExchangeStatus::Busy:
        return STEP_BUSY;
    case ExchangeStatus::Done:
        return STEP_DONE;
    case ExchangeStatus::TransmitError:
        SetExchangeFailure(state, message, TEXT_TRANSMIT_ERROR);
        return STEP_TX_ERROR;
    case ExchangeStatus::NoAck:
        SetExchangeFailure(state, message, TEXT_NO_ACK);
        return STEP_NO_ACK;
    case ExchangeStatus::NoResult:
        SetExchangeFailure(state, message, TEXT_NO_RESULT);
        return STEP_NO_RESULT;
    case ExchangeStatus::BadState:
        break;
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return STEP_FAILED;
}

void StartRead(ProgrammerState& state, const OperationSlot& slot, std::uint32_t address, int count) {
    // The request starts zeroed, so a byte that neither the address nor the count fills goes out
    // as 0.
    std::uint8_t request[READ_REQUEST_LENGTH] = {};
    PutWireAddress(request + READ_REQUEST_ADDRESS, address);
    // The count travels in one byte, so it must not exceed 255: 256 would go out as 0.
    request[READ_REQUEST_COUNT] = static_cast<std::uint8_t>(count);
    // slot.command must be set before this call, since ExchangeRead compares the answer's code
    // with the same field.
    StartExchangeCommand(state, RESULT_WAIT_MS, slot.command, request, READ_REQUEST_LENGTH);
}

StepResult ExchangeRead(ProgrammerState& state, const OperationSlot& slot, ResultMessage& message, int& n) {
    const StepResult result = ExchangeCommand(state, message);
    if (result != STEP_DONE) {
        return result;
    }
    const ReceivedFrame& frame = state.link.frame;
    // The code is checked first, so a frame of another command is reported as such and not as too
    // short. The length check then covers the bytes ahead of the data before the count is read
    // from them.
    if (!CheckResultCode(frame, slot.command, message) ||
        !CheckResultLength(frame, READ_RESULT_DATA, message)) {
        return STEP_BAD_RESPONSE;
    }
    // Set before the second length check, so n may hold an unconfirmed count when
    // STEP_BAD_RESPONSE is returned; callers use it only on STEP_DONE. A count of 0 passes, and
    // Read takes it as the end of the memory.
    n = frame.data[READ_RESULT_COUNT];
    // A count beyond what the frame carries would take bytes the board never sent.
    if (!CheckResultLength(frame, READ_RESULT_DATA + n, message)) {
        return STEP_BAD_RESPONSE;
    }
    return STEP_DONE;
}

bool CompareBlock(const std::uint8_t* buffer, const std::uint8_t* board, int length, int& index) {
    // A length of 0 or less compares as equal. On a match index keeps whatever the caller had in
    // it.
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

// needed counts from data[0], so 1 allows data[0] alone to be read. A frame longer than needed
// passes.
bool CheckResultLength(const ReceivedFrame& frame, int needed, ResultMessage& message) {
    // No field beyond the frame's length is ever read as data.
    if (frame.length < needed) {
        message.Format("Incomplete response (%d bytes) received.", frame.length);
        return false;
    }
    return true;
}
