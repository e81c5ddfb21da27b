// Erase: one request without payload, one long wait, one result.
#include "Operations.h"
#include "Scheduler.h"

namespace {
// Must differ from 0, which marks a slot with no erase under way.
constexpr std::uint8_t ERASE_SENDING = 3;
}

// The first call picks the command; later calls resume the same exchange until it is no longer
// busy, and the frame is then checked for code, length and status.
StepResult EraseStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        slot.subState = ERASE_SENDING;
        slot.command = IsPrimaryMemorySelected(state) ? BOARD_ERASE_PRIMARY : BOARD_ERASE_SECONDARY;
    }
    if (slot.subState != ERASE_SENDING) {
        TARNWIK_UNREACHABLE_STATE(message);
        slot.subState = 0;
        return STEP_FAILED;
    }

    message.Set("Erasing entire memory...");
    const StepResult result = ExchangeCommand(state, message, ERASE_RESULT_WAIT_MS, slot.command, nullptr, 0);
    if (result == STEP_BUSY) {
        return STEP_BUSY;
    }
    // Cleared before the outcome is looked at, so that each ending below leaves the slot ready for
    // a new erase.
    slot.subState = 0;
    if (result != STEP_DONE) {
        return result;
    }
    const ReceivedFrame& frame = state.link.frame;
    if (!CheckResultCode(frame, slot.command, message)) {
        return STEP_BAD_RESPONSE;
    }
    if (!CheckResultLength(frame, 1, message)) {
        return STEP_BAD_RESPONSE;
    }
    // A status byte of 0 means erased; a 5 would give "Erase failed. Error code: 5".
    if (frame.data[0] != 0) {
        message.Format("Erase failed. Error code: %d", frame.data[0]);
        return STEP_FAILED;
    }
    message.Set("Memory erased.");
    return STEP_DONE;
}
