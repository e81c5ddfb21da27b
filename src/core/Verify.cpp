/*
 * Both verify steps compare nothing: they zero the sub-state, set a message and answer STEP_FAILED
 * straight away.
 */
#include "Operations.h"
// Placeholder until the verify operations land.
StepResult VerifyStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
StepResult VerifyRoutinesStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
