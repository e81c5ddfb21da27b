/*
 * Resets the buffer view by emptying the grid and the file name before SetTitleUntitled runs; the
 * open and save steps end at once with STEP_FAILED, so they never ask to be called again.
 */
#include "BufferCommands.h"
// Placeholder until the buffer commands land.
void SetUpDataGrid(ProgrammerState& state) {
    ResetBufferView(state);
}
void ResetBufferView(ProgrammerState& state) {
    state.grid.Reset();
    state.fileName.clear();
    SetTitleUntitled(state);
}
void DataGridTopLeftChanged(ProgrammerState&, int) {}
StepResult OpenFileStep(ProgrammerState&, OperationSlot&, ResultMessage& message, const char*) {
    message.Set("Not built yet.");
    return STEP_FAILED;
}
StepResult SaveFileStep(ProgrammerState&, OperationSlot&, ResultMessage& message, const char*) {
    message.Set("Not built yet.");
    return STEP_FAILED;
}
