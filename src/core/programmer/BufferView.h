// The buffer as the grid shows it: the resets of the view (File New, a load, a read) and the
// further rows it loads from the working copy as it is scrolled.
#pragma once

struct ProgrammerState;

// Writes the header texts and resets the view.
void SetUpDataGrid(ProgrammerState& state);
// Grid back to its header and one empty row, LoadedRows 0, file name emptied, title untitled.
void ResetBufferView(ProgrammerState& state);
// The grid's scroll event, with the first data row in view (1-based).
void DataGridTopLeftChanged(ProgrammerState& state, int topRow);
