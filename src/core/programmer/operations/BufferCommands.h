// The buffer as a file: loading it (a scheduled step) and saving it, shared by the window and
// the command-line programmer.
#pragma once

#include <string>

#include "BufferView.h"
#include "ProgrammerState.h"

// A load that failed: "Could not open file." and, on the next line, the file's name and the
// reason ("a.hex: Invalid record at line 7."); a name too long for the text is shortened in
// its middle so that the reason stands whole.
void SetLoadFailure(ResultMessage& message, const char* fileName, const std::string& reason);

StepResult OpenFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
// Saves the buffer as fileName at once (File Save and Save As, the command line's read; also
// the step of OP_SAVE_FILE, which no control queues). With no working file: "File not open",
// STEP_FAILED. A save that fails: "Failed to save the file.", STEP_FAILED, and detail says why
// and, for a buffer read from the board (which exists nowhere else), where it was kept instead
// ("The image read from the board was kept in out-unsaved.hex."), one line each. A save writes
// a complete copy beside the destination and only then puts it in its place, so a failed save
// leaves the old file as it was. Else "Saved.", STEP_DONE.
StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName, std::string& detail);
StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName);
