// The buffer as a file: loading (a scheduled step), saving, and the grid's resets and loading
// while scrolling, shared by the window and the command-line programmer.
#pragma once

#include "ProgrammerState.h"

// Writes the header texts and resets the view.
void SetUpDataGrid(ProgrammerState& state);
// Grid back to its header and one empty row, LoadedRows 0, file name emptied, title untitled.
void ResetBufferView(ProgrammerState& state);
// The grid's scroll event, with the first data row in view (1-based).
void DataGridTopLeftChanged(ProgrammerState& state, int topRow);

StepResult OpenFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
