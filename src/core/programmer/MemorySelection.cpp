// The memory selection and its four handlers.
#include "MemorySelection.h"

#include "ProgrammerState.h"

bool IsPrimaryMemorySelected(const ProgrammerState& state) {
    return state.MemorySelection == MemoryChoice::Primary;
}

void SelectMemory(ProgrammerState& state, MemoryChoice choice) {
    state.MemorySelection = choice;
    ShowMemorySelection(state);
}

void ShowMemorySelection(ProgrammerState& state) {
    const bool primary = IsPrimaryMemorySelected(state);
    state.Ui().ShowMemorySelection(primary, !primary);
}

// A menu item's click reverses its check mark and selects its memory when that leaves it
// checked; a memory already selected is unchecked for a moment and checked again at once. So
// either item selects its memory.
void OperationPrimaryMemoryClick(ProgrammerState& state) {
    SelectMemory(state, MemoryChoice::Primary);
}

void OperationSecondaryMemoryClick(ProgrammerState& state) {
    SelectMemory(state, MemoryChoice::Secondary);
}

void PrimaryMemoryButtonClick(ProgrammerState& state, bool checked) {
    SelectMemory(state, checked ? MemoryChoice::Primary : state.MemorySelection);
}

void SecondaryMemoryButtonClick(ProgrammerState& state, bool checked) {
    SelectMemory(state, checked ? MemoryChoice::Secondary : state.MemorySelection);
}
