// The choice of the board's memory that Erase, Write, Read and Verify work on: one value,
// primary or secondary, which the check marks of the two menu items and the two radio buttons
// show. Each of the four handlers selects its memory; choosing the memory already selected
// leaves it selected.
#pragma once

#include "Types.h"

struct ProgrammerState;

bool IsPrimaryMemorySelected(const ProgrammerState& state);
// Selects the memory and shows it in the check marks.
void SelectMemory(ProgrammerState& state, MemoryChoice choice);
// Puts the check marks in step with the selection.
void ShowMemorySelection(ProgrammerState& state);
void OperationPrimaryMemoryClick(ProgrammerState& state);
void OperationSecondaryMemoryClick(ProgrammerState& state);
// A radio button's click, with its check mark after the click: only a checked one selects.
void PrimaryMemoryButtonClick(ProgrammerState& state, bool checked);
void SecondaryMemoryButtonClick(ProgrammerState& state, bool checked);
