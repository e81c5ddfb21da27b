// The programmer's owned state and the window title forms.
#include "ProgrammerState.h"

ProgrammerState::ProgrammerState(const ProgrammerOptions& options, Shell* frontEnd)
    : shell(frontEnd), portName(PORT_TABLE[0]), scheduler(options.clock),
      verifyResultsPath(options.resultsPath) {
    link.settleOnOpen = options.settleOnOpen;
    link.stopOpening = options.stopOpening;
}

namespace {
// Titles are built in a buffer of 1024 characters; a longer one is cut there.
void ShowTitle(ProgrammerState& state, const std::string& title) {
    constexpr std::size_t TITLE_SIZE = 1024;
    state.Ui().SetTitle(title.substr(0, TITLE_SIZE - 1).c_str());
}
} // namespace

void SetTitleUntitled(ProgrammerState& state) {
    ShowTitle(state, state.baseCaption + " - Untitled");
}

void SetTitleWithFileName(ProgrammerState& state) {
    ShowTitle(state, state.baseCaption + " - " + state.fileName);
}

void SetTitleBaseCaption(ProgrammerState& state) {
    ShowTitle(state, state.baseCaption);
}
