// The operation scheduler and the request handlers.
#include "Scheduler.h"

#include <algorithm>
#include <charconv>

#include "BufferCommands.h"
#include "Operations.h"
#include "PortError.h"

const char* const TEXT_ABORT_SHORT =
    "You have selected to abort current operation.\nDo you want to continue?";
const char* const TEXT_ABORT_LONG =
    "You have selected to abort current operation.\nAborting an operation may "
    "require you to erase or reset the device.\nDo you want to continue?";

namespace {

const char* const TEXT_PORT_ERROR_STATUS = "Serial Communication error - Command aborted.";
const char* const TEXT_PORT_ERROR_BOX =
    "Selected serial port is not available.Make sure that selected port is "
    "present and board is connected to it.";
const char* const CAPTION_COMMAND_ERROR = "Command Error";

void ResetSlots(ProgrammerState& state) {
    for (OperationSlot& slot : state.slots) {
        slot.subState = 0;
    }
    // A request already sent is no longer awaited; what the board still owes it is passed over
    // when it comes.
    AbandonExchange(state.link);
}

// The operation is over for the link: the port is closed, or kept while the board may still
// send answers owed to a request that is no longer awaited (an aborted one), until they have
// come or their waits have run out. A board answers whoever holds the port, and the next run
// (another program, perhaps) cannot know them.
void ReleasePort(ProgrammerState& state) {
    BoardLink& link = state.link;
    link.draining = link.port->IsOpen() && AnswersOwed(link, state.clock());
    if (!link.draining) {
        link.port->Close();
    }
}

} // namespace

bool NeedsTicks(const ProgrammerState& state) {
    return state.currentOperation != OP_NONE || state.busy != 0 || state.abortRequest != 0 ||
           state.link.draining;
}

void QueueOperation(ProgrammerState& state, OperationCode code) {
    // The counts of the operation before are not this one's.
    state.progressDone = 0;
    state.progressTotal = 0;
    state.programLeftUnverified = false;
    state.operationAborted = false;
    state.currentOperation = code;
    state.Ui().WakeTicks();
}

bool OpenSelectedPort(ProgrammerState& state) {
    // Choosing a port ends the wait for an earlier run's answers at once.
    state.link.draining = false;
    state.link.port->Close();
    const std::string device = PortDeviceName(state.portName);
    if (device != state.link.lineName) {
        // Answers owed on another line will not come on this one.
        state.link.owed = OwedAnswers{};
        state.link.lineName = device;
    }
    ChoosePortFor(state.link.port, device);
    state.link.port->SetStopCheck(state.link.stopOpening);
    const bool opened = !state.portName.empty() && state.link.port->Open(device, state.baudRate);
    SetLineRate(state.link, state.baudRate);
    if (opened) {
        // Answers still on their way to an earlier run are let pass before the first request.
        StartSettling(state.link, state.clock());
    }
    state.portOpenError = opened ? 0 : state.link.port->LastError();
    state.portOpenReason =
        opened ? std::string() : PortOpenFailureReason(state.portOpenError, device, state.baudRate);
    state.Ui().SetPortStatusText(opened ? "" : "Not Available");
    state.Ui().SetPortStatusReason(state.portOpenReason.c_str());
    return opened;
}

bool ClosePort(ProgrammerState& state) {
    state.link.draining = false;
    state.link.port->Close();
    return true;
}

std::string FormatFileSize(std::uint32_t byteCount) {
    // Formatted without the C library's locale, which the window's toolkit sets from the
    // environment: the decimal separator is the full stop in every locale.
    const double n = static_cast<double>(byteCount);
    double value = n;
    int decimals = 0;
    const char* unit = " Bytes";
    if (n > 1048576.0) {
        value = n / 1048576.0;
        decimals = 3;
        unit = " MB";
    } else if (n > 1024.0) {
        value = n / 1024.0;
        decimals = 3;
        unit = " KB";
    }
    char text[64];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr) + unit;
}

void ShowFileSize(ProgrammerState& state) {
    state.Ui().SetFileSizeText(FormatFileSize(state.hexFile.ByteCount()).c_str());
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
    ResultMessage& message = state.resultMessage;
    switch (code) {
    case OP_PROGRAM:
        return ProgramStep(state, state.slots[code], message);
    case OP_WRITE:
        return WriteStep(state, state.slots[code], message);
    case OP_ERASE:
        return EraseStep(state, state.slots[code], message);
    case OP_READ:
        return ReadStep(state, state.slots[code], message);
    case OP_VERIFY:
        return VerifyStep(state, state.slots[code], message);
    case OP_DOWNLOAD_ROUTINES:
        return DownloadRoutinesStep(state, state.slots[code], message);
    case OP_WRITE_ROUTINES:
        return WriteRoutinesStep(state, state.slots[code], message);
    case OP_READ_ROUTINES:
        return ReadRoutinesStep(state, state.slots[code], message);
    case OP_VERIFY_ROUTINES:
        return VerifyRoutinesStep(state, state.slots[code], message);
    case OP_OPEN_FILE:
        return OpenFileStep(state, state.slots[code], message, state.fileName.c_str());
    case OP_SAVE_FILE:
        return SaveFileStep(state, state.slots[code], message, state.fileName.c_str());
    default:
        TARNWIK_UNREACHABLE_STATE(message);
        return STEP_FAILED;
    }
}

void OnMainTimer(ProgrammerState& state) {
    Shell& ui = state.Ui();
    ShowFileSize(state);

    // Answers owed to an aborted request are awaited with the port kept open; an operation that
    // needs the port takes it over as it is (the exchange passes those answers over).
    if (state.link.draining) {
        const bool takenOver = state.currentOperation != OP_NONE && state.currentOperation != OP_OPEN_FILE;
        if (takenOver || !DrainStep(state.link, state.clock())) {
            state.link.draining = false;
        }
        if (!takenOver && !state.link.draining) {
            state.link.port->Close();
        }
    }

    if (state.currentOperation == OP_NONE) {
        state.busy = 0;
        state.abortRequest = 0;
        ui.UpdateBusyState(false, OP_NONE);
        return;
    }

    if (state.currentOperation != OP_OPEN_FILE && !state.link.port->IsOpen()) {
        if (!OpenSelectedPort(state)) {
            ResetSlots(state);
            state.currentOperation = OP_NONE;
            state.VerifyResultsFile.Close();
            if (state.portOpenError == PORT_ERROR_STOPPED) {
                // Stopped while the connection was waited for: an abort, not a port error.
                state.operationAborted = true;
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

    state.busy = 1;
    ui.UpdateBusyState(true, state.currentOperation);

    // The first step waits, tick after tick, until the line has been quiet; an abort need not.
    if (!state.abortRequest && !SettleStep(state.link, state.clock())) {
        return;
    }
    ReceiveFrames(state.link, state.clock());

    if (state.abortRequest) {
        state.abortRequest = 0;
        state.currentOperation = OP_NONE;
        ui.SetStatusText("Operation aborted");
        state.operationAborted = true;
        ResetSlots(state);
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

    const OperationCode code = state.currentOperation;
    if (!HasStep(code)) {
        state.currentOperation = OP_NONE;
        return;
    }
    const StepResult result = RunStep(state, code);

    if (result != STEP_BUSY) {
        ResetSlots(state);
        ReleasePort(state);
        state.currentOperation = OP_NONE;
        // Whatever ended the operation, its results file is complete now, and so is the image
        // of a read.
        state.VerifyResultsFile.Close();
        state.hexFile.EndImage();
        if (result != STEP_DONE) {
            ui.Beep(BeepKind::Warning);
            ui.MessageBox(CAPTION_COMMAND_ERROR, state.resultMessage.c_str(), BoxKind::Error);
        }
    }
    ui.SetStatusText(state.resultMessage.c_str());
}

PortWatch WatchPort(ProgrammerState& state) {
    PortWatch watch;
    BoardLink& link = state.link;
    // Only while an operation runs, and not while a frame stands ready: the port is not read
    // then, and a descriptor with bytes waiting would wake its watcher again and again.
    if (state.currentOperation == OP_NONE || !link.port->IsOpen() || link.frame.ready != 0) {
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
    if (state.currentOperation == OP_NONE || !link.port->IsOpen() || link.frame.ready != 0) {
        return PortEvent::NothingCame;
    }
    const int taken = TakeInBytes(*link.port, link.decoder, state.clock(), link.frameTimeoutMs);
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
    const OperationCode code = state.currentOperation;
    const bool shortText = code == OP_WRITE || code == OP_READ || code == OP_VERIFY;
    if (state.Ui().MessageBox("Abort Operation", shortText ? TEXT_ABORT_SHORT : TEXT_ABORT_LONG,
                              BoxKind::Question)) {
        state.abortRequest = 1;
        // The next tick acts on it; if the operation has ended meanwhile, the idle tick clears it.
        state.Ui().WakeTicks();
    }
}

bool IsPrimaryMemorySelected(const ProgrammerState& state) {
    return state.primaryMemoryChecked;
}

void ShowMemorySelection(ProgrammerState& state, int value) {
    state.primaryMemoryChecked = value != 0;
    state.secondaryMemoryChecked = value == 0;
    state.Ui().ShowMemorySelection(state.primaryMemoryChecked, state.secondaryMemoryChecked);
}

void OperationPrimaryMemoryClick(ProgrammerState& state) {
    state.primaryMemoryChecked = !state.primaryMemoryChecked;
    if (state.primaryMemoryChecked) {
        state.MemorySelection = 1;
    }
    ShowMemorySelection(state, state.MemorySelection);
}

void OperationSecondaryMemoryClick(ProgrammerState& state) {
    state.secondaryMemoryChecked = !state.secondaryMemoryChecked;
    if (state.secondaryMemoryChecked) {
        state.MemorySelection = 0;
    }
    ShowMemorySelection(state, state.MemorySelection);
}

void PrimaryMemoryButtonClick(ProgrammerState& state, bool checked) {
    if (checked) {
        state.MemorySelection = 1;
    }
    ShowMemorySelection(state, state.MemorySelection);
}

void SecondaryMemoryButtonClick(ProgrammerState& state, bool checked) {
    if (checked) {
        state.MemorySelection = 0;
    }
    ShowMemorySelection(state, state.MemorySelection);
}
