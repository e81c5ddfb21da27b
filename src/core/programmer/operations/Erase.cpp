// Erase: one request without payload, one long wait, one result.
#include "Operations.h"

namespace {
// Any nonzero value keeps the start block from running twice; a sub-state other than 0 and this
// one ends the step as failed.
constexpr std::uint8_t ERASE_SENDING = 3;
}

StepResult EraseStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        slot.command = IsPrimaryMemorySelected(state) ? BOARD_ERASE_PRIMARY : BOARD_ERASE_SECONDARY;
        message.Set("Erasing entire memory...");
        // The code sent is kept in the slot, so a later tick checks the result against it even if
        // the memory selection has changed meanwhile.
        StartExchangeCommand(state, ERASE_RESULT_WAIT_MS, slot.command, nullptr, 0);
        // Control goes straight on to the first poll in this same call.
        slot.subState = ERASE_SENDING;
    }
    if (slot.subState != ERASE_SENDING) {
        TARNWIK_UNREACHABLE_STATE(message);
        return EndStep(slot, STEP_FAILED);
    }

    const StepResult result = ExchangeCommand(state, message);
    if (result != STEP_DONE) {
        return EndStep(slot, result);
    }
    const ReceivedFrame& frame = state.link.frame;
    if (!CheckResultCode(frame, slot.command, message) || !CheckResultLength(frame, 1, message)) {
        return EndStep(slot, STEP_BAD_RESPONSE);
    }
    // Readable only because the length check above asked for one byte; 0 means success, and any
    // other value is shown as the error code.
    if (frame.data[0] != 0) {
        message.Format("Erase failed. Error code: %d", frame.data[0]);
        return EndStep(slot, STEP_FAILED);
    }
    message.Set("Memory erased.");
    return EndStep(slot, STEP_DONE);
}
