/*
 * Both write steps send nothing to the board; they zero the sub-state and answer STEP_FAILED with
 * a message.
 */
#include "Operations.h"
// Placeholder until the write operations land.
StepResult WriteStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
StepResult WriteRoutinesStep(ProgrammerState&, OperationSlot& slot, ResultMessage& message) {
    slot.subState = 0;
    message.Set("Not built yet.");
    return STEP_FAILED;
}
