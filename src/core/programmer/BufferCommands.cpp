// The buffer as a file: loading it as a scheduled step, saving it, and the grid's resets and
// loading while scrolling.
#include "BufferCommands.h"

#include <cstring>

namespace {

const char* const TEXT_COULD_NOT_OPEN = "Could not open file.";

} // namespace

void SetLoadFailure(ResultMessage& message, const char* fileName, const std::string& reason) {
    if (reason.empty()) {
        message.Set(TEXT_COULD_NOT_OPEN);
        return;
    }
    // The reason must stand whole: a name too long for the text loses its middle instead.
    std::string name = fileName != nullptr ? fileName : "";
    constexpr std::size_t PUNCTUATION = 3; // the line break, the colon and the space
    const std::size_t fixed = std::strlen(TEXT_COULD_NOT_OPEN) + PUNCTUATION + reason.size();
    const std::size_t room = ResultMessage::CAPACITY - 1 > fixed ? ResultMessage::CAPACITY - 1 - fixed : 0;
    if (name.size() > room) {
        const std::string ellipsis = "...";
        const std::size_t kept = room > ellipsis.size() ? room - ellipsis.size() : 0;
        name = name.substr(0, kept / 2) + ellipsis + name.substr(name.size() - (kept - kept / 2));
    }
    message.Format("%s\n%s: %s", TEXT_COULD_NOT_OPEN, name.c_str(), reason.c_str());
}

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
        SetLoadFailure(message, fileName, file.OpenFailureReason());
        return STEP_FAILED;
    }

    if (!state.grid.ShowFirstBlocks(file)) {
        return STEP_DONE; // no block: the grid stays empty and the text is left as it was
    }
    message.Set("Done.");
    return STEP_DONE;
}

bool SaveBufferFile(ProgrammerState& state, const std::string& fileName, std::string& detail) {
    detail.clear();
    HexFile& file = state.hexFile;
    if (file.Save(fileName.c_str())) {
        return true;
    }
    detail = file.ErrorReason();
    // A buffer read from the board is on no disk but in the working copy: it is kept in a file
    // of its own rather than left to go with the program.
    if (file.FileOpen() != 0 && file.FileMode() == FILE_WRITE) {
        std::string kept;
        detail += detail.empty() ? "" : "\n";
        if (file.SaveAside(fileName.c_str(), kept)) {
            detail += "The image read from the board was kept in " + kept + ".";
        } else {
            detail += "The image read from the board could not be kept in another file either.";
        }
    }
    return false;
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
