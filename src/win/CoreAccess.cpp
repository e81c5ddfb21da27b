// The Windows window's calls into the core, all of them.
#include "CoreAccess.h"

#include "BufferCommands.h"
#include "CommandLine.h"
#include "PortList.h"
#include "ProgrammerState.h"
#include "Scheduler.h"
#include "Serial.h"

CoreAccess::CoreAccess(Shell& shell) : m_State(std::make_unique<ProgrammerState>()) {
    m_State->shell = &shell;
}

CoreAccess::~CoreAccess() {
    m_State->grid.SetObserver(nullptr);
    m_State->shell = nullptr;
}

const char* CoreAccess::DesignedCaption() {
    return BASE_CAPTION;
}

void CoreAccess::SetUp(const std::string& baseCaption) {
    ProgrammerState& state = *m_State;
    state.fileName.clear();
    state.baseCaption = baseCaption;
    state.Ui().SetStatusText("Ready");
    // The grid's headers and its first reset; the title now reads " - Untitled".
    SetUpDataGrid(state);
    // Set before the command line is read: ticks in its boxes find the scheduler idle.
    state.currentOperation = OP_NONE;
    state.abortRequest = 0;
}

bool CoreAccess::ReadCommandLine(const std::vector<std::string>& arguments) {
    COMMAND_LINE_OPTIONS options;
    const bool keepRunning = ParseCommandLine(*m_State, arguments, options);
    ApplyCommandLine(*m_State, options);
    return keepRunning;
}

void CoreAccess::Release() {
    ProgrammerState& state = *m_State;
    state.link.port->Close();
    if (state.hexFile.FileOpen()) {
        state.hexFile.Close(); // deletes the working copy
    }
}

void CoreAccess::Tick() {
    ::OnMainTimer(*m_State);
}

bool CoreAccess::Busy() const {
    return m_State->busy != 0;
}

OperationCode CoreAccess::CurrentOperation() const {
    return m_State->currentOperation;
}

PortWaitRequest CoreAccess::PortWait() {
    const PortWatch watch = WatchPort(*m_State);
    PortWaitRequest request;
    request.handle = watch.handle;
    request.notBeforeUs = watch.restUs;
    return request;
}

PortWake CoreAccess::PortReadable() {
    switch (::OnPortReadable(*m_State)) {
    case PortEvent::NothingCame:
        return PortWake::NothingCame;
    case PortEvent::TakenIn:
        return PortWake::TakenIn;
    case PortEvent::Ticked:
        return PortWake::Ticked;
    }
    return PortWake::NothingCame;
}

bool CoreAccess::Request(OperationCode code) {
    return RequestOperation(*m_State, code);
}

void CoreAccess::Abort() {
    ::OperationAbortClick(*m_State);
}

void CoreAccess::MemoryMenuClick(bool primary) {
    if (primary) {
        OperationPrimaryMemoryClick(*m_State);
    } else {
        OperationSecondaryMemoryClick(*m_State);
    }
}

void CoreAccess::MemoryButtonClick(bool primary, bool checked) {
    if (primary) {
        PrimaryMemoryButtonClick(*m_State, checked);
    } else {
        SecondaryMemoryButtonClick(*m_State, checked);
    }
}

std::vector<PortEntry> CoreAccess::Ports() const {
    std::vector<PortEntry> entries;
    for (const PortChoice& choice : ListPortChoices()) {
        entries.push_back({choice.portName, choice.Label()});
    }
    return entries;
}

const std::string& CoreAccess::ChosenPort() const {
    return m_State->portName;
}

void CoreAccess::ChoosePort(const std::string& name) {
    ProgrammerState& state = *m_State;
    for (int i = 0; i < PORT_COUNT; ++i) {
        if (name == PORT_TABLE[i]) {
            state.portIndex = i;
        }
    }
    state.portName = name;
    OpenSelectedPort(state);
}

bool CoreAccess::HasWorkingFile() const {
    return m_State->hexFile.FileOpen() != 0;
}

const std::string& CoreAccess::FileName() const {
    return m_State->fileName;
}

void CoreAccess::NewBuffer() {
    ResetBufferView(*m_State);
    m_State->Ui().SetStatusText("Ready");
    m_State->Ui().EnableVerificationResults(false);
}

void CoreAccess::OpenFile(const std::string& name) {
    ProgrammerState& state = *m_State;
    SetUpDataGrid(state);
    state.fileName = name;
    RequestOperation(state, OP_OPEN_FILE); // loaded at the next tick
    SetTitleWithFileName(state);
    state.Ui().EnableVerificationResults(false);
}

void CoreAccess::CloseBuffer() {
    ProgrammerState& state = *m_State;
    if (state.hexFile.FileOpen()) {
        state.hexFile.Close(); // deletes the working copy; the user's file is not touched
    }
    ResetBufferView(state);
    state.fileName.clear();
    SetTitleBaseCaption(state);
    state.Ui().SetStatusText("Ready");
}

SaveOutcome CoreAccess::SaveAs(const std::string& name) {
    ProgrammerState& state = *m_State;
    state.fileName = name;
    if (!state.hexFile.FileOpen()) {
        return SaveOutcome::NoBuffer;
    }
    // A complete copy is written beside the destination and only then moved over it, so a save
    // that fails leaves the user's file as it was.
    if (!state.hexFile.Save(state.fileName.c_str())) {
        return SaveOutcome::Failed;
    }
    SetTitleWithFileName(state);
    return SaveOutcome::Saved;
}

void CoreAccess::SetGridObserver(DataGridObserver* observer) {
    m_State->grid.SetObserver(observer);
}

int CoreAccess::GridRows() const {
    return m_State->grid.ViewRowCount() - 1;
}

std::string CoreAccess::GridCell(int row, int column) const {
    return m_State->grid.CellText(row, column);
}

void CoreAccess::GridScrolled(int topRow) {
    ::DataGridTopLeftChanged(*m_State, topRow);
}

bool CoreAccess::Progress(ProgressFigures& figures) {
    const ProgrammerState& state = *m_State;
    if (state.busy == 0) {
        m_ProgressOperation = OP_NONE; // the operation has ended and its idle tick has come
        return false;
    }
    if (m_ProgressOperation == OP_NONE) {
        // Board operations only: loading or saving a file takes one tick and shows nothing.
        const OperationCode code = state.currentOperation;
        if (code == OP_NONE || code == OP_OPEN_FILE || code == OP_SAVE_FILE) {
            return false;
        }
        m_ProgressOperation = code;
        m_Progress.Start(state.clock());
    }
    figures = m_Progress.Update(state.progressDone, state.progressTotal, state.clock());
    return true;
}

bool CoreAccess::ReadResults(std::vector<VerifyResultRow>& rows) const {
    return ReadVerifyResults(m_State->verifyResultsPath.c_str(), rows);
}

std::string CoreAccess::Duration(std::int64_t ms) {
    return FormatDuration(ms);
}

void CoreAccess::SetResultsPath(const std::string& path) {
    m_State->verifyResultsPath = path;
}
