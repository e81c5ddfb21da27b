// Program and Download Memory Routines: composites that run other operations' steps one after
// the other, each on that operation's own slot. A finished sub-step hands over within the same
// call, so the next sub-step's first request goes out in the tick of the last result.
#include "Operations.h"

namespace {

constexpr std::uint8_t STAGE_ERASE = 5;
constexpr std::uint8_t STAGE_WRITE = 6;
constexpr std::uint8_t STAGE_VERIFY = 7;

StepResult End(OperationSlot& slot, StepResult result) {
    if (result != STEP_BUSY) {
        slot.subState = 0;
    }
    return result;
}

} // namespace

StepResult ProgramStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        // The operation has started: the results of an earlier verification go.
        if (!state.VerifyResultsFile.Begin()) {
            message.Set(TEXT_RESULTS_NOT_EMPTIED);
            return End(slot, STEP_FAILED);
        }
        // An empty buffer (none loaded, or File New after a load) is refused before the erase:
        // erasing the board and writing nothing is never what was asked for.
        if (BufferIsEmpty(state)) {
            message.Set("No data in memory to program.");
            return End(slot, STEP_FAILED);
        }
        slot.subState = STAGE_ERASE;
    }
    if (slot.subState == STAGE_ERASE) {
        const StepResult result = EraseStep(state, state.slots[OP_ERASE], message);
        if (result != STEP_DONE) {
            return End(slot, result);
        }
        slot.subState = STAGE_WRITE;
    }
    if (slot.subState == STAGE_WRITE) {
        const StepResult result = WriteStep(state, state.slots[OP_WRITE], message);
        if (!ProgramVerifies(state) || result != STEP_DONE) {
            // A large buffer ends with the write, unverified, and has no results file.
            return End(slot, result);
        }
        slot.subState = STAGE_VERIFY;
    }
    if (slot.subState == STAGE_VERIFY) {
        return End(slot, VerifyStep(state, state.slots[OP_VERIFY], message));
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return End(slot, STEP_FAILED);
}

StepResult DownloadRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        slot.subState = STAGE_WRITE;
    }
    if (slot.subState == STAGE_WRITE) {
        const StepResult result = WriteRoutinesStep(state, state.slots[OP_WRITE_ROUTINES], message);
        if (result != STEP_DONE) {
            return End(slot, result);
        }
        slot.subState = STAGE_VERIFY;
    }
    if (slot.subState == STAGE_VERIFY) {
        return End(slot, VerifyRoutinesStep(state, state.slots[OP_VERIFY_ROUTINES], message));
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return End(slot, STEP_FAILED);
}
