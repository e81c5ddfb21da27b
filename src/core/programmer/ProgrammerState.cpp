// The programmer's owned state and the window title forms.
#include "ProgrammerState.h"

#include <chrono>

std::int32_t ProgramClockMs() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // A signed 32-bit count that wraps past 0x7FFFFFFF, as the decoder's time-out expects.
    return static_cast<std::int32_t>(elapsed & 0x7FFFFFFF);
}

ProgrammerState::ProgrammerState() : portName(PORT_TABLE[0]) {}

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
