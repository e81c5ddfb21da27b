// The front door: each call is the core's own handler or query over the state it owns.
#include "Programmer.h"

#include "BufferCommands.h"
#include "FileSizeText.h"
#include "MemorySelection.h"
#include "Operations.h"
#include "PortSession.h"
#include "ProgrammerState.h"

// The state is given the shell's address, not a copy, and calls back through it for whatever the
// user is to see.
Programmer::Programmer(Shell& shell, ProgrammerOptions options)
    : m_State(std::make_unique<ProgrammerState>(options, &shell)) {}

// The observer and the shell are detached while the state is still whole, so that nothing run
// during its destruction finds a front end to call.
Programmer::~Programmer() {
    m_State->grid.SetObserver(nullptr);
    m_State->shell = nullptr;
}

// A friend, since m_State is private. The reference holds only as long as the programmer lives.
ProgrammerState& StateOf(Programmer& programmer) {
    return *programmer.m_State;
}

// ---- Start-up and the end --------------------------------------------------------------------

void Programmer::Start(const std::string& baseCaption) {
    ProgrammerState& state = *m_State;
    state.fileName.clear();
    // Stored before SetUpDataGrid, which sets the title, so that a title built on the caption
    // finds the new one.
    state.baseCaption = baseCaption;
    state.Ui().SetStatusText("Ready");
    // The grid's headers and its first reset; the title now reads " - Untitled".
    SetUpDataGrid(state);
}

void Programmer::Release() {
    ProgrammerState& state = *m_State;
    ::ClosePort(state);
    if (state.hexFile.FileOpen()) {
        state.hexFile.Close(); // deletes the working copy
    }
}

// ---- The tick --------------------------------------------------------------------------------

void Programmer::Tick() {
    OnMainTimer(*m_State);
}

bool Programmer::NeedsTicks() const {
    // The leading :: is needed here and in the other calls of the same kind: inside the class the
    // bare name finds the member itself, which does not take the state.
    return ::NeedsTicks(*m_State);
}

PortWatch Programmer::WatchPort() {
    return ::WatchPort(*m_State);
}

PortEvent Programmer::PortReadable() {
    return OnPortReadable(*m_State);
}

// ---- Requests --------------------------------------------------------------------------------

bool Programmer::Request(OperationCode code) {
    // A refusal returns before RequestOperation is reached, so false is the only sign of it the
    // caller gets.
    if (m_State->scheduler.Current() != OP_NONE) {
        return false;
    }
    return RequestOperation(*m_State, code);
}

void Programmer::AbortClick() {
    OperationAbortClick(*m_State);
}

void Programmer::RequestAbort() {
    ::RequestAbort(*m_State);
}

bool Programmer::AbortRequested() const {
    return m_State->scheduler.AbortRequested();
}

// ---- The session's choices -------------------------------------------------------------------

void Programmer::SelectPort(const std::string& name) {
    ::SelectPort(*m_State, name);
}

// False also when no port name is chosen: the earlier port is closed all the same and no opening
// is tried. PortOpenError and PortOpenReason keep the outcome for later.
bool Programmer::OpenPort() {
    return OpenSelectedPort(*m_State);
}

void Programmer::ClosePort() {
    ::ClosePort(*m_State);
}

// Only stores the rate. OpenSelectedPort hands it to the port and the link, so it has to be set
// before OpenPort to count for that opening.
void Programmer::SetBaudRate(std::int32_t baud) {
    m_State->baudRate = baud;
}

void Programmer::SelectMemory(MemoryChoice choice) {
    ::SelectMemory(*m_State, choice);
}

void Programmer::MemoryMenuClick(MemoryChoice choice) {
    if (choice == MemoryChoice::Primary) {
        OperationPrimaryMemoryClick(*m_State);
    } else {
        OperationSecondaryMemoryClick(*m_State);
    }
}

// An unchecked click selects the present choice again: Primary with checked false, while Secondary
// is selected, leaves Secondary selected and only shows the check marks anew.
void Programmer::MemoryButtonClick(MemoryChoice choice, bool checked) {
    if (choice == MemoryChoice::Primary) {
        PrimaryMemoryButtonClick(*m_State, checked);
    } else {
        SecondaryMemoryButtonClick(*m_State, checked);
    }
}

void Programmer::SetAlwaysVerify(bool always) {
    m_State->programAlwaysVerifies = always;
}

// An empty optional takes away a range set earlier.
void Programmer::SetReadRange(const std::optional<ReadRange>& range) {
    m_State->readRange = range;
}

void Programmer::SetLoadSettings(const LoadSettings& settings) {
    m_State->load = settings;
}

// ---- The buffer ------------------------------------------------------------------------------

void Programmer::Load(const std::string& fileName) {
    ProgrammerState& state = *m_State;
    SetUpDataGrid(state);
    // Has to follow SetUpDataGrid, whose reset empties the name and sets the untitled title; the
    // title with the name is set below for the same reason.
    state.fileName = fileName;
    RequestOperation(state, OP_OPEN_FILE); // loaded at the next tick
    SetTitleWithFileName(state);
    state.Ui().EnableVerificationResults(false);
}

// The grid needs no reset here, because OpenFileStep resets it when the load runs.
void Programmer::QueueLoad(const std::string& fileName) {
    m_State->fileName = fileName;
    QueueOperation(*m_State, OP_OPEN_FILE);
}

// Only the view and the name are reset. The working file is not touched, so HasWorkingFile answers
// as it did before.
void Programmer::NewBuffer() {
    ProgrammerState& state = *m_State;
    ResetBufferView(state);
    state.Ui().SetStatusText("Ready");
    state.Ui().EnableVerificationResults(false);
}

void Programmer::CloseBuffer() {
    ProgrammerState& state = *m_State;
    if (state.hexFile.FileOpen()) {
        state.hexFile.Close(); // deletes the working copy; the user's file is not touched
    }
    ResetBufferView(state);
    state.fileName.clear();
    // Must come after ResetBufferView, which would put the untitled title back.
    SetTitleBaseCaption(state);
    state.Ui().SetStatusText("Ready");
    // No tick runs while idle: the size panel shows the empty buffer at once.
    ::ShowFileSize(state);
}

SaveOutcome Programmer::Save(const std::string& fileName, std::string& detail) {
    ProgrammerState& state = *m_State;
    detail.clear();
    // The name is the buffer's from now on, whether or not the save succeeds.
    state.fileName = fileName;
    // Told apart from a failed write before the step runs; detail is then empty, and the new name
    // is already taken.
    if (!state.hexFile.FileOpen()) {
        return SaveOutcome::NoBuffer;
    }
    // The step's own text is not the status bar's: the window tells a save in its boxes and its
    // title, and the text of the operation before stays standing.
    ResultMessage text;
    // The step is called directly rather than queued, so the save is over when this returns. Any
    // result other than STEP_DONE counts as a failure, with the reason in detail.
    if (SaveFileStep(state, state.scheduler.Slot(OP_SAVE_FILE), text, fileName.c_str(), detail) !=
        STEP_DONE) {
        return SaveOutcome::Failed;
    }
    SetTitleWithFileName(state);
    return SaveOutcome::Saved;
}

// Has no effect while a read or a load is the current operation, or when no working file is open.
void Programmer::GridScrolled(int topRow) {
    DataGridTopLeftChanged(*m_State, topRow);
}

// The grid is handed the pointer alone, so an observer that goes before the programmer must first
// be detached with null.
void Programmer::SetGridObserver(DataGridObserver* observer) {
    m_State->grid.SetObserver(observer);
}

// ---- What a front end shows ------------------------------------------------------------------

std::int32_t Programmer::Now() const {
    return m_State->Now();
}

void Programmer::ShowFileSize() {
    ::ShowFileSize(*m_State);
}

bool Programmer::Busy() const {
    return m_State->scheduler.Busy();
}

OperationCode Programmer::CurrentOperation() const {
    return m_State->scheduler.Current();
}

ProgressFigures Programmer::Progress() const {
    return m_State->scheduler.Figures();
}

// Returned as a string of its own, so the caller's text stays as it is when a later step changes
// the message.
std::string Programmer::ResultText() const {
    return m_State->scheduler.Message().c_str();
}

bool Programmer::Aborted() const {
    return m_State->scheduler.Aborted();
}

bool Programmer::ProgramLeftUnverified() const {
    return m_State->programLeftUnverified;
}

// ProgramStep asks the same function once its write is done, so a SetAlwaysVerify call in between
// can change what this answer foretold.
bool Programmer::ProgramVerifies() const {
    return ::ProgramVerifies(*m_State);
}

std::uint32_t Programmer::ProgramVerifyLimit() {
    return PROGRAM_VERIFY_LIMIT;
}

const char* Programmer::VerificationFailedText() {
    return TEXT_VERIFICATION_FAILED;
}

// A view of the live grid, not a snapshot: later ticks, resets and scrolling change what the
// caller sees through it.
const DataGrid& Programmer::Grid() const {
    return m_State->grid;
}

bool Programmer::HasWorkingFile() const {
    return m_State->hexFile.FileOpen() != 0;
}

std::uint32_t Programmer::ByteCount() const {
    return m_State->hexFile.ByteCount();
}

const std::vector<std::string>& Programmer::LoadWarnings() const {
    return m_State->hexFile.LoadWarnings();
}

// Refers to the live name, which Load, QueueLoad, NewBuffer, CloseBuffer and Save change; copy it
// to keep it.
const std::string& Programmer::FileName() const {
    return m_State->fileName;
}

const std::string& Programmer::BaseCaption() const {
    return m_State->baseCaption;
}

const std::string& Programmer::PortName() const {
    return m_State->portName;
}

// Choosing COM3 and then a device path leaves this at COM3's entry while PortName gives the path,
// so the name is what tells which port is chosen.
int Programmer::PortIndex() const {
    return m_State->portIndex;
}

std::int32_t Programmer::BaudRate() const {
    return m_State->baudRate;
}

// Can be true with no operation running, since ReleasePort keeps the port open while answers are
// owed.
bool Programmer::PortIsOpen() const {
    return m_State->link.port->IsOpen();
}

int Programmer::PortOpenError() const {
    return m_State->portOpenError;
}

const std::string& Programmer::PortOpenReason() const {
    return m_State->portOpenReason;
}

// Set when ReleasePort finds answers still owed on an open port; OpenPort and ClosePort end the
// wait at once.
bool Programmer::WaitingForLastAnswers() const {
    return m_State->link.draining;
}

LineStatistics Programmer::LineStats() const {
    const BoardLink& link = m_State->link;
    // Filled by position, so the order must match the fields of LineStatistics. The byte counts
    // are the port's and the number of reads is the decoder's.
    return {link.port->BytesWritten(), link.port->BytesRead(), link.decoder.intakes};
}

bool Programmer::IsPrimaryMemorySelected() const {
    return ::IsPrimaryMemorySelected(*m_State);
}

bool Programmer::VerifyMismatch() const {
    return m_State->VerifyMismatch;
}

const VerifyResultsWriter& Programmer::VerifyResults() const {
    return m_State->VerifyResultsFile;
}

const std::string& Programmer::ResultsPath() const {
    return m_State->verifyResultsPath;
}

// Goes to the results file by its path at each call, whereas VerifyResults gives the writer held
// in the state.
bool Programmer::ReadResults(std::vector<VerifyResultRow>& rows) const {
    return ReadVerifyResults(m_State->verifyResultsPath.c_str(), rows);
}
