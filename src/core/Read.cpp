/*
 * Both read steps fail on their first call, zeroing the sub-state and leaving the programmer state
 * untouched.
 */
#include "Operations.h"
// Placeholder until the read operations land.
StepResult ReadStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
StepResult ReadRoutinesStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
