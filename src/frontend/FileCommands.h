// What the two windows' File commands and their closing say, in the same words on both: a name
// too long for the window's file-name field, the outcome of a save, and the question before
// quitting while a command runs. Each speaks through the window's Shell.
#pragma once

#include <string>

#include "Programmer.h"
#include "Shell.h"

// Refuses a name longer than the window's file-name field holds (2047 characters) with a box
// under caption, after the warning sound: a longer name is never cut to fit, which would open
// or save some other file. True when the name may be used.
bool TakeFileName(Shell& ui, const std::string& name, const char* caption);

// The caption of a name refused by File Open, and of every failed save.
extern const char* const CAPTION_OPEN_ERROR;
extern const char* const CAPTION_SAVE_ERROR;

// Says how a save went: nothing when it saved; "No file to save." without a buffer; "Error
// saving the file." and why (detail, when there is one) when it failed.
void ReportSave(Shell& ui, SaveOutcome outcome, const std::string& detail);

// Asks whether to abort the command in progress and quit; true: quit.
bool AskQuitWhileBusy(Shell& ui);
