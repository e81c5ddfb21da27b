// What the scheduler keeps for each operation between two calls of its step: the slot, with
// the sub-state the scheduler resets and the fields the step sets in its start branch, and
// the step's own working state, whose shape only the operation's file knows.
#pragma once

#include <cstdint>
#include <memory>

#include "Types.h"

// An operation's working state between two calls of its step (the next address of a Read, the
// block a Verify compares): each operation's file derives its own from this.
struct StepScratch {
    virtual ~StepScratch() = default;
};

// The state record of one operation. The scheduler resets only the sub-state; each step
// sets the other fields it uses in its start branch.
struct OperationSlot {
    std::uint8_t subState = 0;
    std::uint32_t counter = 0;     // Write's running total
    std::uint8_t command = 0;      // board command code sent and expected back
    std::uint32_t baseAddress = 0; // buffer address of the first block (memory routines)
    std::unique_ptr<StepScratch> scratch;
};

// The step's working state of type T in its slot: a new one (FreshScratch, for the start
// branch), or the one the start branch made (ScratchOf, made now if there is none).
template <class T> T& FreshScratch(OperationSlot& slot) {
    auto made = std::make_unique<T>();
    T& scratch = *made;
    slot.scratch = std::move(made);
    return scratch;
}
template <class T> T& ScratchOf(OperationSlot& slot) {
    if (auto* scratch = dynamic_cast<T*>(slot.scratch.get())) {
        return *scratch;
    }
    return FreshScratch<T>(slot);
}

// Ends a call of a step: any answer but STEP_BUSY sets the slot's sub-state back to 0, so that
// the next call starts the operation afresh. Every step answers through it.
inline StepResult EndStep(OperationSlot& slot, StepResult result) {
    if (result != STEP_BUSY) {
        slot.subState = 0;
    }
    return result;
}
