// The buffer as a file: loading (a scheduled step), saving, and the grid's resets and loading
// while scrolling, shared by the window and the command-line programmer.
#pragma once

#include <string>

#include "ProgrammerState.h"

// A load that failed: "Could not open file." and, on the next line, the file's name and the
// reason ("a.hex: Invalid record at line 7."); a name too long for the text is shortened in
// its middle so that the reason stands whole.
void SetLoadFailure(ResultMessage& message, const char* fileName, const std::string& reason);

// Writes the header texts and resets the view.
void SetUpDataGrid(ProgrammerState& state);
// Grid back to its header and one empty row, LoadedRows 0, file name emptied, title untitled.
void ResetBufferView(ProgrammerState& state);
// The grid's scroll event, with the first data row in view (1-based).
void DataGridTopLeftChanged(ProgrammerState& state, int topRow);

StepResult OpenFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
// Saves the buffer as fileName (File Save, Save As, the CLI's read). False on failure, with
// detail saying why and, for a buffer read from the board (which exists nowhere else), where it
// was kept instead ("The image read from the board was kept in out-unsaved.hex."): one line
// each, for the lines after "Error saving the file.".
bool SaveBufferFile(ProgrammerState& state, const std::string& fileName, std::string& detail);

StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
