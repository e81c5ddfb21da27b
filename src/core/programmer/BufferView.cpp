// The grid's resets, and its loading of further rows while the view is scrolled.
#include "BufferView.h"

#include "ProgrammerState.h"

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
    // A read appends to the working file as it goes, and a load builds the grid's index: the
    // grid loads the rest once they are done.
    if (state.scheduler.Current() == OP_READ || state.scheduler.Current() == OP_READ_ROUTINES ||
        state.scheduler.Current() == OP_OPEN_FILE) {
        return;
    }
    if (!state.hexFile.FileOpen()) {
        return;
    }
    state.grid.LoadWhileScrolling(state.hexFile, topRow);
}
