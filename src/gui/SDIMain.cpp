// The main window over the core: its construction, the tick, the operation requests, the port
// selector, the grid's scrolling and the companion dialogs.
#include "SDIMain.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "About.h"
#include "CommandLine.h"
#include "GridModel.h"
#include "Icons.h"
#include "PortPanel.h"
#include "PortWatcher.h"
#include "StatusPanels.h"
#include "VerifyResult.h"

const char* const TEXT_PROGRAM_NOT_VERIFIED =
    "The board was not verified: press Verify (Ctrl+V) to check it.";

TSDIAppForm::TSDIAppForm(const std::vector<std::string>& arguments, Prompter* prompter, QWidget* owner,
                         const ProgrammerOptions& options)
    : QMainWindow(owner), m_Programmer(*this, options),
      m_Prompter(prompter != nullptr ? prompter : &m_OwnPrompter) {
    // The controls, the menus, the dialogs (through the prompter) and the running timer.
    setObjectName("SDIAppForm");
    setWindowTitle(BASE_CAPTION);
    setWindowIcon(PictureIcon(Picture::App));
    resize(727, 423);
    setAcceptDrops(true);
    BuildCommands();
    BuildToolbar();
    BuildGrid();
    BuildStatusBar();
    m_PortWatcher = new PortWatcher(m_Programmer, this);
    connect(m_PortWatcher, &PortWatcher::Readable, this, &TSDIAppForm::TakeFromPort);
    MainTimer = new QTimer(this);
    MainTimer->setObjectName("MainTimer");
    MainTimer->setTimerType(Qt::PreciseTimer);
    MainTimer->setInterval(MAIN_TIMER_INTERVAL_MS);
    connect(MainTimer, &QTimer::timeout, this, &TSDIAppForm::OnMainTimer);
    // The timer runs only while the core needs ticks: from the first queued operation (the
    // command line's file among them) until the idle tick after its end.

    // The title is built on the window's own caption; "Ready", and the grid's first reset (the
    // title now reads " - Untitled"). Ticks in the command line's boxes find the scheduler idle.
    m_Programmer.Start(windowTitle().toStdString());
    // The memory selection and the Tools stay hidden for the program's life; they are still
    // enabled and disabled with the busy state, and the Tools shortcuts still work.
    OperationPrimaryMemory->setVisible(false);
    OperationSecondaryMemory->setVisible(false);
    PrimaryMemoryButtonEntry->setVisible(false);
    SecondaryMemoryButtonEntry->setVisible(false);
    PrimarySecondayMemorySeperator->setVisible(false);
    ExecuteButtonEntry->setVisible(false);
    TestButtonEntry->setVisible(false);
    Tools->menuAction()->setVisible(false);
    // Hiding a toolbar entry also disables its widget; the busy state alone decides that.
    for (QWidget* hidden :
         {static_cast<QWidget*>(ExecuteButton), static_cast<QWidget*>(TestButton),
          static_cast<QWidget*>(PrimaryMemoryButton), static_cast<QWidget*>(SecondaryMemoryButton)}) {
        hidden->setEnabled(true);
    }
    // The command line: the port, the baud rate and the file to load; its boxes come first.
    COMMAND_LINE_OPTIONS commandLine;
    m_EndRequested = !ParseCommandLine(m_Programmer, *this, arguments, commandLine);
    ApplyCommandLine(m_Programmer, commandLine);
    m_PortPanel->Refresh();
    m_PortPanel->SelectChosenEntry();
    m_PortPanel->WatchDeviceFolders();
    // The controls and the size panel start as an idle tick leaves them (Abort off).
    UpdateBusyState(false, OP_NONE);
    m_Programmer.ShowFileSize();
}

TSDIAppForm::~TSDIAppForm() {
    MainTimer->stop();
    // The view goes before the model it shows (its scroll bars would call back into this half-
    // destroyed window), the model before the grid it observes.
    delete DataGrid;
    DataGrid = nullptr;
    m_Model.reset();
}

void TSDIAppForm::AttachDialogs(TAboutBox* about, TVerifyResultDlg* results) {
    m_AboutBox = about;
    m_VerifyResultDlg = results;
}

// ---- The tick and the requests --------------------------------------------------------------

void TSDIAppForm::OnMainTimer() {
    m_Model->HoldNotices(true);
    m_StatusPanels->Defer(true);
    m_Programmer.Tick();
    NoteUnverifiedProgram();
    m_StatusPanels->Defer(false);
    m_Model->HoldNotices(false);
    ShowGridRows();
    ShowDisplayIfDue();
    m_PortWatcher->Watch();
    StopTicksWhenIdle();
    Q_EMIT TimerTicked();
}

void TSDIAppForm::ShowDisplayIfDue() {
    // While an operation runs the panels and the bar are drawn a few times a second: each
    // drawing lays them out and puts them on the screen, which a hundred times a second would
    // hold the window from the line. The first tick of an operation, the one that ends it and
    // every idle one draw at once.
    const std::int32_t now = m_Programmer.Now();
    const std::int64_t since = static_cast<std::int64_t>(now) - m_DisplayedAtMs;
    const OperationCode current = m_Programmer.CurrentOperation();
    const bool starting = current != OP_NONE && !m_StatusPanels->ProgressShown() && current != OP_OPEN_FILE &&
                          current != OP_SAVE_FILE;
    if (current == OP_NONE || starting || since >= DISPLAY_INTERVAL_MS || since < 0) {
        ShowDisplay();
        m_DisplayedAtMs = now;
    }
}

void TSDIAppForm::ShowDisplay() {
    m_StatusPanels->ShowPending();
    m_StatusPanels->UpdateProgress(m_Programmer);
}

bool TSDIAppForm::PortWatched() const {
    return m_PortWatcher->Watching();
}

void TSDIAppForm::NoteUnverifiedProgram() {
    // A Program of a large buffer ends after its write: the status says so on its second line,
    // and how to verify the board.
    if (!m_Programmer.ProgramLeftUnverified()) {
        m_UnverifiedNoted = false;
        return;
    }
    if (!m_UnverifiedNoted) {
        m_UnverifiedNoted = true;
        SetStatusText((m_Programmer.ResultText() + "\n" + TEXT_PROGRAM_NOT_VERIFIED).c_str());
    }
}

void TSDIAppForm::WakeTicks() {
    if (MainTimer->isActive()) {
        return;
    }
    MainTimer->start();
    // The first tick comes as soon as the request's handler has returned, not a timer interval
    // later.
    QueueTick();
}

void TSDIAppForm::StopTicksWhenIdle() {
    if (m_EndSignal != 0 && m_Programmer.CurrentOperation() == OP_NONE) {
        EndAfterSignal();
        return;
    }
    if (!m_Programmer.NeedsTicks() && MainTimer->isActive()) {
        MainTimer->stop();
        return;
    }
    if (m_Programmer.CurrentOperation() == OP_NONE && m_Programmer.Busy()) {
        // The operation has ended: the idle tick that gives the controls back comes at once.
        QueueTick();
    }
}

void TSDIAppForm::QueueTick() {
    // A tick as soon as control is back in the event loop (none once the timer has stopped, as
    // when closing, or in the tests that tick the window themselves).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (MainTimer->isActive()) {
                OnMainTimer();
            }
        },
        Qt::QueuedConnection);
}

void TSDIAppForm::EndBySignal(int signalNumber) {
    const bool again = m_EndSignal != 0;
    if (!again) {
        m_EndSignal = signalNumber;
    }
    if (!again && m_Programmer.CurrentOperation() != OP_NONE) {
        // The next tick aborts it, as the Abort command does; that tick then ends the window.
        m_Programmer.RequestAbort();
        return;
    }
    EndAfterSignal();
}

void TSDIAppForm::EndAfterSignal() {
    if (m_EndedBySignal) {
        return;
    }
    m_EndedBySignal = true;
    MainTimer->stop();
    close(); // the Quit question is not asked: see FormCloseQuery
    Q_EMIT EndedBySignal(128 + m_EndSignal);
}

void TSDIAppForm::ShowGridRows() {
    // While an operation runs the view takes the rows its ticks added a few times a second:
    // every insertion lays the view out and repaints it whole, which once a block would cost a
    // fast line's transfer more processor time than everything else the window does.
    const std::int32_t now = m_Programmer.Now();
    const std::int64_t since = static_cast<std::int64_t>(now) - m_GridShownAtMs;
    if (m_Programmer.CurrentOperation() == OP_NONE || since >= GRID_ROWS_SHOWN_MS || since < 0) {
        m_Model->ReleaseNotices();
        m_GridShownAtMs = now;
    }
}

void TSDIAppForm::TakeFromPort(bool restDue) {
    // The panels follow these ticks as they follow the timer's (ShowDisplayIfDue).
    m_Model->HoldNotices(true);
    m_StatusPanels->Defer(true);
    const PortEvent event = m_Programmer.PortReadable();
    NoteUnverifiedProgram();
    m_StatusPanels->Defer(false);
    m_Model->HoldNotices(false);
    if (event == PortEvent::NothingCame) {
        m_PortWatcher->NothingCame(restDue);
        return;
    }
    if (event == PortEvent::Ticked && m_Programmer.CurrentOperation() == OP_NONE) {
        ShowGridRows();
    }
    if (event == PortEvent::Ticked) {
        ShowDisplayIfDue();
    }
    m_PortWatcher->Watch();
    StopTicksWhenIdle();
}

void TSDIAppForm::OperationProgramClick() {
    m_Programmer.Request(OP_PROGRAM);
}
void TSDIAppForm::OperationWriteClick() {
    m_Programmer.Request(OP_WRITE);
}
void TSDIAppForm::OperationEraseClick() {
    m_Programmer.Request(OP_ERASE);
}
void TSDIAppForm::OperationReadClick() {
    m_Programmer.Request(OP_READ);
}
void TSDIAppForm::OperationVerifyClick() {
    m_Programmer.Request(OP_VERIFY);
}
void TSDIAppForm::OperationDownloadRoutinesClick() {
    m_Programmer.Request(OP_DOWNLOAD_ROUTINES);
}
void TSDIAppForm::OperationReadMemoryRoutinesClick() {
    m_Programmer.Request(OP_READ_ROUTINES);
}
void TSDIAppForm::OperationVerifyMemoryRoutinesClick() {
    m_Programmer.Request(OP_VERIFY_ROUTINES);
}
void TSDIAppForm::ToolsExecuteClick() {
    m_Programmer.Request(OP_EXECUTE);
}
void TSDIAppForm::ToolsTestClick() {
    m_Programmer.Request(OP_TEST);
}
void TSDIAppForm::OperationAbortClick() {
    // The question is asked over a grid that shows every row read so far.
    m_Model->ReleaseNotices();
    m_Programmer.AbortClick();
}

void TSDIAppForm::OperationPrimaryMemoryClick() {
    m_Programmer.MemoryMenuClick(MemoryChoice::Primary);
}
void TSDIAppForm::OperationSecondaryMemoryClick() {
    m_Programmer.MemoryMenuClick(MemoryChoice::Secondary);
}
void TSDIAppForm::PrimaryMemoryButtonClick(bool checked) {
    m_Programmer.MemoryButtonClick(MemoryChoice::Primary, checked);
}
void TSDIAppForm::SecondaryMemoryButtonClick(bool checked) {
    m_Programmer.MemoryButtonClick(MemoryChoice::Secondary, checked);
}

// ---- Views ---------------------------------------------------------------------------------

void TSDIAppForm::DataGridTopLeftChanged() {
    const int top = DataGrid->rowAt(0);
    const int topRow = top < 0 ? 1 : top + 1;
    m_Programmer.GridScrolled(topRow);
}

void TSDIAppForm::PortSelChange(int index) {
    m_PortPanel->Choose(index);
}

void TSDIAppForm::VerificationResults1Click() {
    if (m_ResultsGuard || m_VerifyResultDlg == nullptr) {
        return;
    }
    m_ResultsGuard = true;
    std::vector<VerifyResultRow> rows;
    if (m_Programmer.ReadResults(rows)) {
        m_VerifyResultDlg->ShowRows(rows);
        m_Prompter->ShowModal(m_VerifyResultDlg);
    }
    m_ResultsGuard = false;
}

void TSDIAppForm::HelpAboutClick() {
    if (m_AboutBox != nullptr) {
        m_Prompter->ShowModal(m_AboutBox);
    }
}
