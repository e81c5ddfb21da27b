// Everything one board's programmer owns, as one struct inside the programmer layer: the link
// to the board, the session's choices (port, rate, memory, the command line's settings), the
// scheduler, the buffer (hex working file and grid model) and the verification results. The
// door (Programmer) owns one; the scheduler, the steps and the core's own tests work on it.
// Front ends never see it: they ask the door.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "DataGrid.h"
#include "Exchange.h"
#include "HexFile.h"
#include "ProgrammerOptions.h"
#include "ReadRange.h"
#include "Scheduler.h"
#include "Shell.h"
#include "Types.h"
#include "VerifyResults.h"

class Programmer;

// Members are camelCase, except three that keep the names the window's own code and the tool's
// documentation know them by (MemorySelection, VerifyResultsFile, VerifyMismatch).
struct ProgrammerState {
    // frontEnd: the shell of the front end; a NullShell when there is none.
    explicit ProgrammerState(const ProgrammerOptions& options = {}, Shell* frontEnd = nullptr);

    Shell& Ui() { return shell != nullptr ? *shell : nullShell; }
    Shell* shell = nullptr;
    // The scheduler's clock, which every wait and figure is measured on.
    std::int32_t Now() const { return scheduler.Now(); }

    // Board link. Declared before the working file, so the working file is destroyed first.
    BoardLink link;
    int32_t baudRate = 19200;
    int portIndex = 0;    // index into PORT_TABLE of the selector's entry
    std::string portName; // the selected entry's text, or a device path from the command line
    // Why the last opening of the port failed: the system's error and its text for the user
    // (empty after a success).
    int portOpenError = 0;
    std::string portOpenReason;

    // The memory the operations work on; the check marks show it (MemorySelection.h).
    MemoryChoice MemorySelection = MemoryChoice::Primary;
    // The part of the selected memory that Read reads (the command line's "read --range"); none:
    // the whole memory, from its start until the board has no more data or the read limit.
    // Read Memory Routines always reads its own fixed range.
    std::optional<ReadRange> readRange;

    Scheduler scheduler;

    // The buffer.
    HexFile hexFile;
    DataGrid grid;
    std::string fileName; // at most FILE_NAME_SIZE - 1 characters
    std::string baseCaption = BASE_CAPTION;
    LoadSettings load;

    // Verification results.
    VerifyResultsWriter VerifyResultsFile;
    std::string verifyResultsPath = VERIFY_RESULTS_NAME;
    bool VerifyMismatch = false;
    // Program verifies what it wrote whatever the buffer's size, instead of only below
    // PROGRAM_VERIFY_LIMIT bytes (the command line's "program --verify").
    bool programAlwaysVerifies = false;
    // The last Program ended with its write, unverified (its buffer was PROGRAM_VERIFY_LIMIT
    // bytes or more): a front end says so, and how to verify. Cleared when the next operation
    // is queued.
    bool programLeftUnverified = false;

private:
    NullShell nullShell;
};

// The state behind a door, for the core's own tests, which look inside it; front ends have no
// use for it (they cannot see ProgrammerState).
ProgrammerState& StateOf(Programmer& programmer);

// The window's title forms.
void SetTitleUntitled(ProgrammerState& state);     // base caption + " - Untitled"
void SetTitleWithFileName(ProgrammerState& state); // "%s - %s" with the base caption and file name
void SetTitleBaseCaption(ProgrammerState& state);  // the base caption alone
