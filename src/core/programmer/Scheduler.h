// The operation scheduler: one tick every 10 ms runs at most one step of the current
// operation, opens and closes the port around it, acts on an abort, and reports the end.
// Request handlers only store an operation code; the next tick starts it.
#pragma once

#include <string>

#include "ProgrammerState.h"

// One tick, in this order: file size; idle; port; busy; settling; decoder; abort; step; end;
// status text. While the line settles after the port was opened, the tick ends there.
// It runs on the 10 ms timer, and also as soon as a whole frame has come (OnPortReadable).
void OnMainTimer(ProgrammerState& state);

// Whether the core needs ticks: while an operation is queued or current, until the idle tick
// that puts the controls back has run, while an abort request waits for the tick that acts on
// it (or clears it, the operation having ended meanwhile), and while the link keeps the port for
// answers still owed to an aborted request. A front end runs its timer from the shell's
// WakeTicks until a tick after which this answers false.
bool NeedsTicks(const ProgrammerState& state);

// Queues an operation: the next tick starts it, and the front end's ticks are woken
// (Shell::WakeTicks). Every place that queues one goes through here. What the operation before
// left for the front end to show (its figures, an unverified Program) is cleared.
void QueueOperation(ProgrammerState& state, OperationCode code);

// The tick driven by the line. While an operation runs a front end waits, between two timer
// ticks, on WatchPort's handle; when it becomes readable OnPortReadable takes the bytes that
// have come into the decoder at once and runs a tick only when a whole frame is waiting.
struct PortWatch {
    PortWaitHandle handle = NO_PORT_WAIT; // NO_PORT_WAIT: nothing to watch, the timer alone
    // The wire time still to run of the rest of the frame being received: it cannot have come
    // sooner, so the port is not worth looking at before then (0: no frame under way, or a
    // stream).
    std::int64_t restUs = 0;
    // The wire time still to run before all the answers awaited can have come, when the
    // board's last answers of the kind tell how long they are (AnswersRestUs; 0: unknown, or
    // a frame under way). Reading once then takes them all in one read.
    std::int64_t answersUs = 0;
};
PortWatch WatchPort(ProgrammerState& state);
enum class PortEvent {
    NothingCame, // readable, yet nothing to take (a line that hung up): leave the port until
                 // the next timer tick
    TakenIn,     // bytes taken in and nothing to do on them yet (part of a frame, or the
                 // acknowledgement whose result is still to come): watch again
    Ticked,      // a whole frame had come, and the tick has run
};
PortEvent OnPortReadable(ProgrammerState& state);

// Closes the port, opens the selected one at the state's baud rate, 8N1, and shows the outcome
// in the port status ("" or "Not Available"). A port opened starts the link's settling: the
// first step of the next operation waits until the line has been quiet (StartSettling).
bool OpenSelectedPort(ProgrammerState& state);
bool ClosePort(ProgrammerState& state);

// "%.3f MB", "%.3f KB" or "%.0f Bytes" of the buffer's byte count.
std::string FormatFileSize(std::uint32_t byteCount);
void ShowFileSize(ProgrammerState& state);

// Whether the code has a step, and the call of that step with its own slot.
bool HasStep(OperationCode code);
StepResult RunStep(ProgrammerState& state, OperationCode code);

// The request handlers: store the code. Program and Verify also clear VerifyMismatch, disable
// "Verification Results" and open the results file (a Program that will not verify needs
// none), which the operation empties when it starts; if the file cannot be opened they say why
// in an error box and queue nothing. Answers whether the operation was queued.
bool RequestOperation(ProgrammerState& state, OperationCode code);

// Asks the abort question (short text for Write, Read and Verify) and sets the abort request on Yes.
void OperationAbortClick(ProgrammerState& state);
extern const char* const TEXT_ABORT_SHORT;
extern const char* const TEXT_ABORT_LONG;

// Memory selection.
bool IsPrimaryMemorySelected(const ProgrammerState& state);
void ShowMemorySelection(ProgrammerState& state, int value);
void OperationPrimaryMemoryClick(ProgrammerState& state);
void OperationSecondaryMemoryClick(ProgrammerState& state);
void PrimaryMemoryButtonClick(ProgrammerState& state, bool checked);
void SecondaryMemoryButtonClick(ProgrammerState& state, bool checked);
