/*
 * Ends both composite steps on their first call with STEP_FAILED and a message, after setting the
 * slot's sub-state to zero.
 */
#include "Operations.h"
// Placeholder until the composite operations land.
StepResult ProgramStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
StepResult DownloadRoutinesStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
