// Saving the buffer as a file: the atomic save, and for an image read from the board (which is
// on no disk) a copy kept beside the destination when the save fails.
#include "BufferCommands.h"

StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName, std::string& detail) {
    detail.clear();
    HexFile& file = state.hexFile;
    if (!file.FileOpen()) {
        message.Set("File not open");
        return EndStep(slot, STEP_FAILED);
    }
    if (file.Save(fileName)) {
        message.Set("Saved.");
        return EndStep(slot, STEP_DONE);
    }
    message.Set("Failed to save the file.");
    detail = file.ErrorReason();
    // A buffer read from the board is on no disk but in the working copy: it is kept in a file
    // of its own rather than left to go with the program.
    if (file.FileOpen() != 0 && file.FileMode() == FILE_WRITE) {
        std::string kept;
        detail += detail.empty() ? "" : "\n";
        if (file.SaveAside(fileName, kept)) {
            detail += "The image read from the board was kept in " + kept + ".";
        } else {
            detail += "The image read from the board could not be kept in another file either.";
        }
    }
    return EndStep(slot, STEP_FAILED);
}

StepResult SaveFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName) {
    std::string detail;
    return SaveFileStep(state, slot, message, fileName, detail);
}
