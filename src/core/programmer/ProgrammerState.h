// Everything the main window owns, as one plain struct: the link to the board, the scheduler's
// slots and flags, the buffer (hex working file and grid model), the memory selection, the
// port choice and the bookkeeping of the running operation. The window holds one as a member;
// the command-line programmer and the tests hold one too. Steps take it where the window's
// design says "main window".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "DataGrid.h"
#include "Exchange.h"
#include "HexFile.h"
#include "ReadRange.h"
#include "Shell.h"
#include "Step.h"
#include "Types.h"
#include "VerifyResults.h"

constexpr const char* BASE_CAPTION = "Veltrane On-board Programmer";
constexpr int FILE_NAME_SIZE = 2048; // the window's file-name field, terminator included

// Milliseconds since program start, as a signed 32-bit count.
std::int32_t ProgramClockMs();

// Members are camelCase, except the three the window's design names itself (MemorySelection,
// VerifyResultsFile, VerifyMismatch): those keep its spelling, so that they can be found by it.
struct ProgrammerState {
    ProgrammerState();

    // The front end; a NullShell until one is attached.
    Shell& Ui() { return shell != nullptr ? *shell : nullShell; }
    Shell* shell = nullptr;

    // Board link. Declared before the working file, so the working file is destroyed first.
    BoardLink link;
    std::function<std::int32_t()> clock = ProgramClockMs; // the frame decoder's clock
    int32_t baudRate = 19200;
    int portIndex = 0;    // index into PORT_TABLE of the selector's entry
    std::string portName; // the selected entry's text, or a device path from the command line
    // Why the last opening of the port failed: the system's error and its text for the user
    // (empty after a success).
    int portOpenError = 0;
    std::string portOpenReason;

    // Memory selection: 1 primary, 0 secondary; the check marks are what the operations read.
    std::int32_t MemorySelection = 1;
    bool primaryMemoryChecked = true;
    bool secondaryMemoryChecked = false;
    // The part of the selected memory that Read reads (the command line's "read --range"); none:
    // the whole memory, from its start until the board has no more data or the read limit.
    // Read Memory Routines always reads its own fixed range.
    std::optional<ReadRange> readRange;

    // Scheduler.
    OperationCode currentOperation = OP_NONE;
    OperationSlot slots[OPERATION_SLOT_COUNT];
    std::int32_t abortRequest = 0;
    std::uint8_t busy = 0;
    // The last operation ended by an abort (or by a stop while its port was being opened),
    // not by a step's answer; cleared when the next one is queued.
    bool operationAborted = false;
    ResultMessage resultMessage;

    // The buffer.
    HexFile hexFile;
    DataGrid grid;
    std::string fileName; // at most FILE_NAME_SIZE - 1 characters
    std::string baseCaption = BASE_CAPTION;
    // How a file is loaded (OP_OPEN_FILE): in ticks of about loadSliceMs of work each on the
    // state's clock (0: no time limit), each taking about loadSliceBytes of the file at most
    // (of the working copy while the index is built; SIZE_MAX: no limit); then the grid's row
    // index over the whole image, when the front end shows the grid (the command line shows
    // none and needs none).
    std::int32_t loadSliceMs = 6;
    std::size_t loadSliceBytes = SIZE_MAX;
    bool indexesGrid = true;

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

    // Progress of the running transfer, for front ends that show bytes and throughput.
    std::uint32_t progressDone = 0;
    std::uint32_t progressTotal = 0;

private:
    NullShell nullShell;
};

// The window's title forms.
void SetTitleUntitled(ProgrammerState& state);     // base caption + " - Untitled"
void SetTitleWithFileName(ProgrammerState& state); // "%s - %s" with the base caption and file name
void SetTitleBaseCaption(ProgrammerState& state);  // the base caption alone
