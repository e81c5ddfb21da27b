// The buffer as a file: loading it as a scheduled step, saving it, and the grid's resets and
// loading while scrolling.
#include "BufferCommands.h"

void SetUpDataGrid(ProgrammerState& state) {
    // The header texts "00" to "0F" are the grid model's own; only the view is reset here.
    ResetBufferView(state);
}

void ResetBufferView(ProgrammerState& state) {
    state.grid.Reset();
    state.fileName.clear();
    SetTitleUntitled(state);
}

void DataGridTopLeftChanged(ProgrammerState& state, int topRow) {
    // A read appends to the working file as it goes; the grid loads the rest once it is done.
    if (state.currentOperation == OP_READ || state.currentOperation == OP_READ_ROUTINES) {
        return;
    }
    if (!state.hexFile.FileOpen()) {
        return;
    }
    state.grid.LoadWhileScrolling(state.hexFile, topRow);
}

StepResult OpenFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName) {
    slot.subState = 0;
    state.grid.Reset();
    HexFile& file = state.hexFile;
    if (file.FileOpen()) {
        file.Close();
    }
    if (!file.Open(fileName, FILE_READ)) {
        // The text of the failure, and on a line of its own what the system said, if anything.
        if (file.ErrorReason().empty()) {
            message.Set(file.OpenErrorText());
        } else {
            message.Format("%s\n%s", file.OpenErrorText(), file.ErrorReason().c_str());
        }
        return STEP_FAILED;
    }

    if (!state.grid.ShowFirstBlocks(file)) {
        return STEP_DONE; // no block: the grid stays empty and the text is left as it was
    }
    message.Set("Done.");
    return STEP_DONE;
}

StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName) {
    slot.subState = 0;
    if (!state.hexFile.FileOpen()) {
        message.Set("File not open");
        return STEP_FAILED;
    }
    if (!state.hexFile.Save(fileName)) {
        message.Set("Failed to save the file.");
        return STEP_FAILED;
    }
    message.Set("Saved.");
    return STEP_DONE;
}
