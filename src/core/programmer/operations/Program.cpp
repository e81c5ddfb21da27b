// Program and Download Memory Routines: composites that run other operations' steps one after
// the other, each on that operation's own slot. A finished sub-step hands over within the same
// call, so the next sub-step's first request goes out in the tick of the last result. Each
// composite's progress is one count over its phases: the bytes written, then the bytes
// verified after them, of the bytes of both (the erase counts none).
#include <algorithm>
#include <functional>

#include "Operations.h"

namespace {

constexpr std::uint8_t STAGE_ERASE = 5;
constexpr std::uint8_t STAGE_WRITE = 6;
constexpr std::uint8_t STAGE_VERIFY = 7;

// The composite's figures: `before` bytes of the phases done, then `own` of this phase's
// `phase` bytes (a write's blocks may carry a little more than the byte count), of `total`;
// halved until they fit the state's counts.
void ShowCount(ProgrammerState& state, std::uint64_t before, std::uint64_t own, std::uint64_t phase,
               std::uint64_t total) {
    std::uint64_t done = before + std::min(own, phase);
    while (total > UINT32_MAX) {
        total >>= 1;
        done >>= 1;
    }
    state.scheduler.SetProgress(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total));
}

// One call of a phase's step. The step counts its own bytes in the state from 0 at its start;
// between calls that count is kept in the composite's slot (whose counter the composite does
// not otherwise use), and the state shows the composite's count.
StepResult CountedPhase(ProgrammerState& state, OperationSlot& composite, std::uint64_t before,
                        std::uint64_t total, const std::function<StepResult()>& step) {
    state.scheduler.SetProgressDone(composite.counter);
    const StepResult result = step();
    composite.counter = state.scheduler.ProgressDone();
    ShowCount(state, before, composite.counter, state.hexFile.ByteCount(), total);
    return result;
}

} // namespace

StepResult ProgramStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        // The operation has started: the results of an earlier verification go.
        if (!state.VerifyResultsFile.Begin()) {
            message.Set(TEXT_RESULTS_NOT_EMPTIED);
            return EndStep(slot, STEP_FAILED);
        }
        // An empty buffer (none loaded, or File New after a load) is refused before the erase:
        // erasing the board and writing nothing is never what was asked for.
        if (BufferIsEmpty(state)) {
            message.Set("No data in memory to program.");
            return EndStep(slot, STEP_FAILED);
        }
        slot.subState = STAGE_ERASE;
        slot.counter = 0;
    }
    const std::uint64_t bytes = state.hexFile.ByteCount();
    const std::uint64_t total = ProgramVerifies(state) ? 2 * bytes : bytes;
    if (slot.subState == STAGE_ERASE) {
        ShowCount(state, 0, 0, 0, total);
        const StepResult result = EraseStep(state, state.scheduler.Slot(OP_ERASE), message);
        if (result != STEP_DONE) {
            return EndStep(slot, result);
        }
        slot.subState = STAGE_WRITE;
    }
    if (slot.subState == STAGE_WRITE) {
        const StepResult result = CountedPhase(
            state, slot, 0, total, [&] { return WriteStep(state, state.scheduler.Slot(OP_WRITE), message); });
        if (!ProgramVerifies(state) || result != STEP_DONE) {
            // A large buffer ends with the write, unverified, and has no results file.
            state.programLeftUnverified = result == STEP_DONE;
            return EndStep(slot, result);
        }
        slot.subState = STAGE_VERIFY;
        slot.counter = 0;
    }
    if (slot.subState == STAGE_VERIFY) {
        return EndStep(slot, CountedPhase(state, slot, bytes, total, [&] {
                           return VerifyStep(state, state.scheduler.Slot(OP_VERIFY), message);
                       }));
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return EndStep(slot, STEP_FAILED);
}

StepResult DownloadRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    if (slot.subState == 0) {
        message.Clear();
        slot.subState = STAGE_WRITE;
        slot.counter = 0;
    }
    const std::uint64_t bytes = state.hexFile.ByteCount();
    if (slot.subState == STAGE_WRITE) {
        const StepResult result = CountedPhase(state, slot, 0, 2 * bytes, [&] {
            return WriteRoutinesStep(state, state.scheduler.Slot(OP_WRITE_ROUTINES), message);
        });
        if (result != STEP_DONE) {
            return EndStep(slot, result);
        }
        slot.subState = STAGE_VERIFY;
        slot.counter = 0;
    }
    if (slot.subState == STAGE_VERIFY) {
        return EndStep(slot, CountedPhase(state, slot, bytes, 2 * bytes, [&] {
                           return VerifyRoutinesStep(state, state.scheduler.Slot(OP_VERIFY_ROUTINES),
                                                     message);
                       }));
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return EndStep(slot, STEP_FAILED);
}
