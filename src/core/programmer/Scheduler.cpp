// The operation scheduler: its own state, the tick and the request handlers.
#include "Scheduler.h"

#include <chrono>

#include "BufferCommands.h"
#include "FileSizeText.h"
#include "Operations.h"
#include "PortError.h"
#include "PortSession.h"
#include "ProgrammerState.h"

const char* const TEXT_ABORT_SHORT =
    "You have selected to abort current operation.\nDo you want to continue?";
const char* const TEXT_ABORT_LONG =
    "You have selected to abort current operation.\nAborting an operation may "
    "require you to erase or reset the device.\nDo you want to continue?";

std::int32_t ProgramClockMs() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // A signed 32-bit count that wraps past 0x7FFFFFFF, as the decoder's time-out expects.
    return static_cast<std::int32_t>(elapsed & 0x7FFFFFFF);
}

// ---- The scheduler's own state ---------------------------------------------------------------

Scheduler::Scheduler(std::function<std::int32_t()> clock)
    : m_Clock(clock ? std::move(clock) : std::function<std::int32_t()>(ProgramClockMs)) {}

void Scheduler::Queue(OperationCode code) {
    // The counts of the operation before are not this one's.
    m_ProgressDone = 0;
    m_ProgressTotal = 0;
    m_Aborted = false;
    m_Running = false;
    m_Started = false;
    m_Current = code;
}

void Scheduler::MarkIdle() {
    m_Busy = false;
    m_AbortRequest = false;
}

void Scheduler::MarkBusy() {
    m_Busy = true;
    if (!m_Started) {
        // The operation starts now: its figures count from here.
        m_Started = true;
        m_Running = true;
        m_Progress.Start(Now());
        m_Progress.Note(m_ProgressDone, m_ProgressTotal, Now());
    }
}

bool Scheduler::TakeAbortRequest() {
    const bool asked = m_AbortRequest;
    m_AbortRequest = false;
    return asked;
}

void Scheduler::EndOperation(bool aborted) {
    for (OperationSlot& slot : m_Slots) {
        slot.subState = 0;
    }
    m_Current = OP_NONE;
    m_Aborted = aborted;
    if (m_Running) {
        NoteProgress();
        m_Running = false;
        m_EndedAtMs = Now();
    }
}

void Scheduler::NoteProgress() {
    if (m_Running) {
        m_Progress.Note(m_ProgressDone, m_ProgressTotal, Now());
    }
}

ProgressFigures Scheduler::Figures() const {
    if (!m_Started) {
        return ProgressFigures{};
    }
    return m_Progress.Figures(m_Running ? Now() : m_EndedAtMs);
}

// ---- The tick ------------------------------------------------------------------------------

namespace {

const char* const TEXT_PORT_ERROR_STATUS = "Serial Communication error - Command aborted.";
const char* const TEXT_PORT_ERROR_BOX =
    "Selected serial port is not available.Make sure that selected port is "
    "present and board is connected to it.";
const char* const CAPTION_COMMAND_ERROR = "Command Error";

// The operation is over: every slot starts afresh, and a request already sent is no longer
// awaited (what the board still owes it is passed over when it comes).
void EndTheOperation(ProgrammerState& state, bool aborted) {
    state.scheduler.EndOperation(aborted);
    AbandonExchange(state.link);
}

} // namespace

bool NeedsTicks(const ProgrammerState& state) {
    const Scheduler& scheduler = state.scheduler;
    return scheduler.Current() != OP_NONE || scheduler.Busy() || scheduler.AbortRequested() ||
           state.link.draining;
}

void QueueOperation(ProgrammerState& state, OperationCode code) {
    state.programLeftUnverified = false;
    state.scheduler.Queue(code);
    state.Ui().WakeTicks();
}

bool HasStep(OperationCode code) {
    switch (code) {
    case OP_PROGRAM:
    case OP_WRITE:
    case OP_ERASE:
    case OP_READ:
    case OP_VERIFY:
    case OP_DOWNLOAD_ROUTINES:
    case OP_WRITE_ROUTINES:
    case OP_READ_ROUTINES:
    case OP_VERIFY_ROUTINES:
    case OP_OPEN_FILE:
    case OP_SAVE_FILE:
        return true;
    default:
        return false;
    }
}

StepResult RunStep(ProgrammerState& state, OperationCode code) {
    ResultMessage& message = state.scheduler.Message();
    OperationSlot& slot = state.scheduler.Slot(code);
    switch (code) {
    case OP_PROGRAM:
        return ProgramStep(state, slot, message);
    case OP_WRITE:
        return WriteStep(state, slot, message);
    case OP_ERASE:
        return EraseStep(state, slot, message);
    case OP_READ:
        return ReadStep(state, slot, message);
    case OP_VERIFY:
        return VerifyStep(state, slot, message);
    case OP_DOWNLOAD_ROUTINES:
        return DownloadRoutinesStep(state, slot, message);
    case OP_WRITE_ROUTINES:
        return WriteRoutinesStep(state, slot, message);
    case OP_READ_ROUTINES:
        return ReadRoutinesStep(state, slot, message);
    case OP_VERIFY_ROUTINES:
        return VerifyRoutinesStep(state, slot, message);
    case OP_OPEN_FILE:
        return OpenFileStep(state, slot, message, state.fileName.c_str());
    case OP_SAVE_FILE:
        return SaveFileStep(state, slot, message, state.fileName.c_str());
    default:
        TARNWIK_UNREACHABLE_STATE(message);
        return STEP_FAILED;
    }
}

void OnMainTimer(ProgrammerState& state) {
    Shell& ui = state.Ui();
    Scheduler& scheduler = state.scheduler;
    ShowFileSize(state);

    // Answers owed to an aborted request are awaited with the port kept open; an operation that
    // needs the port takes it over as it is (the exchange passes those answers over).
    if (state.link.draining) {
        const bool takenOver = scheduler.Current() != OP_NONE && scheduler.Current() != OP_OPEN_FILE;
        if (takenOver || !DrainStep(state.link, scheduler.Now())) {
            state.link.draining = false;
        }
        if (!takenOver && !state.link.draining) {
            state.link.port->Close();
        }
    }

    if (scheduler.Current() == OP_NONE) {
        scheduler.MarkIdle();
        ui.UpdateBusyState(false, OP_NONE);
        return;
    }

    if (scheduler.Current() != OP_OPEN_FILE && !state.link.port->IsOpen()) {
        if (!OpenSelectedPort(state)) {
            state.VerifyResultsFile.Close();
            const bool stopped = state.portOpenError == PORT_ERROR_STOPPED;
            EndTheOperation(state, stopped);
            if (stopped) {
                // Stopped while the connection was waited for: an abort, not a port error.
                ui.SetStatusText("Operation aborted");
                return;
            }
            ui.SetStatusText(TEXT_PORT_ERROR_STATUS);
            ui.Beep(BeepKind::Warning);
            // What the text does not explain is told after it, with what to do (no permission,
            // a port another program holds, a rate the device refuses, a network port's wrong
            // name or host); a missing device is what the text itself says.
            std::string text = TEXT_PORT_ERROR_BOX;
            if (PortReasonGoesInTheBox(state.portOpenError)) {
                text += "\n\n" + state.portOpenReason;
            }
            ui.MessageBox(CAPTION_COMMAND_ERROR, text.c_str(), BoxKind::Error);
            return;
        }
    }

    scheduler.MarkBusy();
    ui.UpdateBusyState(true, scheduler.Current());

    // The first step waits, tick after tick, until the line has been quiet; an abort need not.
    if (!scheduler.AbortRequested() && !SettleStep(state.link, scheduler.Now())) {
        return;
    }
    ReceiveFrames(state.link, scheduler.Now());

    if (scheduler.TakeAbortRequest()) {
        EndTheOperation(state, true);
        ui.SetStatusText("Operation aborted");
        ReleasePort(state);
        // The results file of an aborted Program or Verify is closed with what it holds, the
        // working file of an aborted read ends its image with the end record, and a load cut
        // short leaves no half-checked working file.
        state.VerifyResultsFile.Close();
        state.hexFile.EndImage();
        if (state.hexFile.Loading()) {
            state.hexFile.Close();
        }
        return;
    }

    const OperationCode code = scheduler.Current();
    if (!HasStep(code)) {
        scheduler.DropOperation();
        return;
    }
    const StepResult result = RunStep(state, code);
    scheduler.NoteProgress();

    if (result != STEP_BUSY) {
        EndTheOperation(state, false);
        ReleasePort(state);
        // Whatever ended the operation, its results file is complete now, and so is the image
        // of a read.
        state.VerifyResultsFile.Close();
        state.hexFile.EndImage();
        if (result != STEP_DONE) {
            ui.Beep(BeepKind::Warning);
            ui.MessageBox(CAPTION_COMMAND_ERROR, scheduler.Message().c_str(), BoxKind::Error);
        }
    }
    ui.SetStatusText(scheduler.Message().c_str());
}

PortWatch WatchPort(ProgrammerState& state) {
    PortWatch watch;
    BoardLink& link = state.link;
    // Only while an operation runs, and not while a frame stands ready: the port is not read
    // then, and a descriptor with bytes waiting would wake its watcher again and again.
    if (state.scheduler.Current() == OP_NONE || !link.port->IsOpen() || link.frame.ready != 0) {
        return watch;
    }
    watch.handle = link.port->WaitHandle();
    const std::int64_t nowUs = SteadyClockUs();
    watch.restUs = FrameRestUs(link.decoder, link.lineBaud, nowUs);
    watch.answersUs = AnswersRestUs(link, nowUs);
    return watch;
}

PortEvent OnPortReadable(ProgrammerState& state) {
    BoardLink& link = state.link;
    if (state.scheduler.Current() == OP_NONE || !link.port->IsOpen() || link.frame.ready != 0) {
        return PortEvent::NothingCame;
    }
    const int taken = TakeInBytes(*link.port, link.decoder, state.scheduler.Now(), link.frameTimeoutMs);
    if (link.decoder.completedCount == 0) {
        return taken > 0 ? PortEvent::TakenIn : PortEvent::NothingCame;
    }
    // The acknowledgement alone changes nothing that shows: it is taken with its result, or by
    // the timer's next tick if the result is slow (an erase's).
    if (OnlyTheAwaitedAckWaits(link)) {
        return PortEvent::TakenIn;
    }
    OnMainTimer(state);
    return PortEvent::Ticked;
}

// ---- The request handlers ------------------------------------------------------------------

bool RequestOperation(ProgrammerState& state, OperationCode code) {
    if (code == OP_PROGRAM || code == OP_VERIFY) {
        state.VerifyResultsFile.Close();
        // A Program that will not verify writes no results, and needs no results file.
        const bool writesResults = code == OP_VERIFY || ProgramVerifies(state);
        if (writesResults && !state.VerifyResultsFile.Open(state.verifyResultsPath.c_str())) {
            state.Ui().Beep(BeepKind::Warning);
            const std::string headline = state.VerifyResultsFile.InUse()
                                             ? "The verification results file \"" + state.verifyResultsPath +
                                                   "\" in the current folder is in use."
                                             : "Could not create the verification results file \"" +
                                                   state.verifyResultsPath + "\" in the current folder.";
            const std::string text =
                headline + "\n" + state.VerifyResultsFile.Problem() + "\nThe operation was not started.";
            state.Ui().MessageBox(CAPTION_COMMAND_ERROR, text.c_str(), BoxKind::Error);
            return false;
        }
        state.VerifyMismatch = false;
        state.Ui().EnableVerificationResults(false);
    }
    QueueOperation(state, code);
    return true;
}

void OperationAbortClick(ProgrammerState& state) {
    state.Ui().Beep(BeepKind::Question);
    const OperationCode code = state.scheduler.Current();
    const bool shortText = code == OP_WRITE || code == OP_READ || code == OP_VERIFY;
    if (state.Ui().MessageBox("Abort Operation", shortText ? TEXT_ABORT_SHORT : TEXT_ABORT_LONG,
                              BoxKind::Question)) {
        RequestAbort(state);
    }
}

void RequestAbort(ProgrammerState& state) {
    state.scheduler.RequestAbort();
    // The next tick acts on it; if the operation has ended meanwhile, the idle tick clears it.
    state.Ui().WakeTicks();
}
