// The operation scheduler: one tick every 10 ms runs at most one step of the current
// operation, opens and closes the port around it, acts on an abort, and reports the end.
// Request handlers only queue an operation; the next tick starts it. The scheduler's own facts
// (the current operation and its slots, the abort request, the busy flag, the result text, the
// progress counts and the clock they are all measured on) are private to it: the tick and the
// steps change them through its calls.
#pragma once

#include <cstdint>
#include <functional>

#include "Progress.h"
#include "Step.h"
#include "Types.h"

struct ProgrammerState;

// Milliseconds since program start, as a signed 32-bit count.
std::int32_t ProgramClockMs();

class Scheduler {
public:
    // clock: the clock every wait and figure is measured on; the program's own when empty.
    explicit Scheduler(std::function<std::int32_t()> clock = ProgramClockMs);

    std::int32_t Now() const { return m_Clock(); }
    OperationCode Current() const { return m_Current; }
    // Set from the tick that marks the controls busy to the idle tick after the operation.
    bool Busy() const { return m_Busy; }
    bool AbortRequested() const { return m_AbortRequest; }
    // The last operation ended by an abort (or by a stop while its port was being opened),
    // not by a step's answer; cleared when the next one is queued.
    bool Aborted() const { return m_Aborted; }
    // The text buffer shared by all steps: progress, success or failure.
    ResultMessage& Message() { return m_Message; }
    const ResultMessage& Message() const { return m_Message; }
    // The slot of an operation code (a code past the table gets the unused slot of OP_NONE).
    OperationSlot& Slot(OperationCode code) { return m_Slots[SlotIndex(code)]; }
    const OperationSlot& Slot(OperationCode code) const { return m_Slots[SlotIndex(code)]; }
    const OperationSlot (&Slots() const)[OPERATION_SLOT_COUNT] { return m_Slots; }

    // ---- What the tick and the handlers do ----
    // An operation is queued: the counts and the flags of the one before are not its own.
    void Queue(OperationCode code);
    void RequestAbort() { m_AbortRequest = true; }
    // The tick found nothing to do: the controls are given back and any abort request goes.
    void MarkIdle();
    // The tick runs the current operation: the controls are busy; its first such tick starts
    // its figures' clock.
    void MarkBusy();
    // Takes the abort request, if one is waiting.
    bool TakeAbortRequest();
    // The current operation has ended (aborted: by an abort, not by a step's answer); every
    // slot's sub-state goes back to 0 and its figures stop.
    void EndOperation(bool aborted);
    // The current code has no step: it is dropped.
    void DropOperation() {
        m_Current = OP_NONE;
        m_Running = false;
    }

    // ---- The progress counts of the running transfer, which the steps keep ----
    std::uint32_t ProgressDone() const { return m_ProgressDone; }
    std::uint32_t ProgressTotal() const { return m_ProgressTotal; }
    void SetProgress(std::uint32_t done, std::uint32_t total) {
        m_ProgressDone = done;
        m_ProgressTotal = total;
    }
    void SetProgressDone(std::uint32_t done) { m_ProgressDone = done; }
    void AddProgress(std::uint32_t bytes) { m_ProgressDone += bytes; }
    // The counts seen by the tick just run, for the figures' phases (Progress.h).
    void NoteProgress();
    // The running operation's figures now, or as they stood when it ended; all 0 before its
    // first tick.
    ProgressFigures Figures() const;

private:
    static int SlotIndex(OperationCode code) {
        return code < OPERATION_SLOT_COUNT ? static_cast<int>(code) : 0;
    }

    std::function<std::int32_t()> m_Clock;
    OperationCode m_Current = OP_NONE;
    OperationSlot m_Slots[OPERATION_SLOT_COUNT];
    bool m_AbortRequest = false;
    bool m_Busy = false;
    bool m_Aborted = false;
    ResultMessage m_Message;
    std::uint32_t m_ProgressDone = 0;
    std::uint32_t m_ProgressTotal = 0;
    ProgressClock m_Progress;
    bool m_Running = false;       // the figures' clock runs: the operation has had its first tick
    bool m_Started = false;       // it ran once since it was queued
    std::int32_t m_EndedAtMs = 0; // when the figures stopped
};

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
PortWatch WatchPort(ProgrammerState& state);
PortEvent OnPortReadable(ProgrammerState& state);

// Whether the code has a step, and the call of that step with its own slot.
bool HasStep(OperationCode code);
StepResult RunStep(ProgrammerState& state, OperationCode code);

// The request handlers: queue the code. Program and Verify also clear VerifyMismatch, disable
// "Verification Results" and open the results file (a Program that will not verify needs
// none), which the operation empties when it starts; if the file cannot be opened they say why
// in an error box and queue nothing. Answers whether the operation was queued.
bool RequestOperation(ProgrammerState& state, OperationCode code);

// Asks the abort question (short text for Write, Read and Verify) and sets the abort request on Yes.
void OperationAbortClick(ProgrammerState& state);
// Sets the abort request without a question (a stop signal, Ctrl+C); the next tick acts on it.
void RequestAbort(ProgrammerState& state);
extern const char* const TEXT_ABORT_SHORT;
extern const char* const TEXT_ABORT_LONG;
