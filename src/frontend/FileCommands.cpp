// The File commands' texts and checks, shared by both windows.
#include "FileCommands.h"

// Each helper takes the window's Shell, sounds a warning and shows a box through it when there is
// something to say, and leaves the caller to act on the returned answer.
const char* const CAPTION_OPEN_ERROR = "Open Error";
const char* const CAPTION_SAVE_ERROR = "Save Error";

namespace {

const char* const TEXT_NO_FILE_TO_SAVE = "No file to save.";
const char* const TEXT_ERROR_SAVING = "Error saving the file.";
const char* const TEXT_QUIT = "A command is in progress.\nDo you want to abort it and exit the program?";
const char* const TEXT_NAME_TOO_LONG = "The file name is longer than 2047 characters.";

} // namespace

bool TakeFileName(Shell& ui, const std::string& name, const char* caption) {
    // FILE_NAME_SIZE - 1 is 2047, so 2047 passes and 2048 is refused. size() counts bytes, so a
    // name with multi-byte characters reaches the limit sooner.
    if (name.size() <= static_cast<std::size_t>(FILE_NAME_SIZE - 1)) {
        return true;
    }
    ui.Beep(BeepKind::Warning);
    ui.MessageBox(caption, TEXT_NAME_TOO_LONG, BoxKind::Error);
    return false;
}

void ReportSave(Shell& ui, SaveOutcome outcome, const std::string& detail) {
    if (outcome == SaveOutcome::Saved) {
        return;
    }
    ui.Beep(BeepKind::Warning);
    if (outcome == SaveOutcome::NoBuffer) {
        ui.MessageBox(CAPTION_SAVE_ERROR, TEXT_NO_FILE_TO_SAVE, BoxKind::Error);
        return;
    }
    // The parentheses join "\n" to the std::string first; two plain char pointers could not be
    // added.
    const std::string text = detail.empty() ? TEXT_ERROR_SAVING : TEXT_ERROR_SAVING + ("\n" + detail);
    ui.MessageBox(CAPTION_SAVE_ERROR, text.c_str(), BoxKind::Error);
}

bool AskQuitWhileBusy(Shell& ui) {
    ui.Beep(BeepKind::Warning);
    return ui.MessageBox("Quit", TEXT_QUIT, BoxKind::Question);
}
