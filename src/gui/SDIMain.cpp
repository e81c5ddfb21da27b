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
#include "BufferCommands.h"
#include "CommandLine.h"
#include "GridModel.h"
#include "Icons.h"
#include "Scheduler.h"
#include "VerifyResult.h"

TSDIAppForm::TSDIAppForm(const std::vector<std::string>& arguments, Prompter* prompter, QWidget* owner)
    : QMainWindow(owner), m_Prompter(prompter != nullptr ? prompter : &m_OwnPrompter) {
    // The controls, the menus, the dialogs (through the prompter) and the running timer.
    setObjectName("SDIAppForm");
    setWindowTitle(BASE_CAPTION);
    setWindowIcon(PictureIcon(Picture::App));
    resize(727, 423);
    setAcceptDrops(true);
    state.shell = this;
    BuildCommands();
    BuildToolbar();
    BuildGrid();
    BuildStatusBar();
    MainTimer = new QTimer(this);
    MainTimer->setObjectName("MainTimer");
    MainTimer->setTimerType(Qt::PreciseTimer);
    MainTimer->setInterval(MAIN_TIMER_INTERVAL_MS);
    connect(MainTimer, &QTimer::timeout, this, &TSDIAppForm::OnMainTimer);
    MainTimer->start();

    // The title is built on the window's own caption.
    state.fileName.clear();
    state.baseCaption = windowTitle().toStdString();
    state.Ui().SetStatusText("Ready");
    for (const char* port : PORT_TABLE) {
        PortSel->addItem(port);
    }
    // The grid's headers and its first reset; the title now reads " - Untitled".
    SetUpDataGrid(state);
    // Set before the command line is read: ticks in its boxes find the scheduler idle.
    state.currentOperation = OP_NONE;
    state.abortRequest = 0;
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
    COMMAND_LINE_OPTIONS options;
    m_EndRequested = !ParseCommandLine(state, arguments, options);
    ApplyCommandLine(state, options);
    RefreshPortList();
    SelectPortEntry();
    WatchDeviceFolders();
    // The controls start as an idle tick leaves them (Abort off).
    UpdateBusyState(false, OP_NONE);
}

TSDIAppForm::~TSDIAppForm() {
    MainTimer->stop();
    // The view goes before the model it shows (its scroll bars would call back into this half-
    // destroyed window), the model before the grid it observes.
    delete DataGrid;
    DataGrid = nullptr;
    m_Model.reset();
    state.shell = nullptr;
}

void TSDIAppForm::AttachDialogs(TAboutBox* about, TVerifyResultDlg* results) {
    m_AboutBox = about;
    m_VerifyResultDlg = results;
}

// ---- The tick and the requests --------------------------------------------------------------

void TSDIAppForm::OnMainTimer() {
    ::OnMainTimer(state);
    UpdateProgress();
}

void TSDIAppForm::OperationProgramClick() {
    RequestOperation(state, OP_PROGRAM);
}
void TSDIAppForm::OperationWriteClick() {
    RequestOperation(state, OP_WRITE);
}
void TSDIAppForm::OperationEraseClick() {
    RequestOperation(state, OP_ERASE);
}
void TSDIAppForm::OperationReadClick() {
    RequestOperation(state, OP_READ);
}
void TSDIAppForm::OperationVerifyClick() {
    RequestOperation(state, OP_VERIFY);
}
void TSDIAppForm::OperationDownloadRoutinesClick() {
    RequestOperation(state, OP_DOWNLOAD_ROUTINES);
}
void TSDIAppForm::OperationReadMemoryRoutinesClick() {
    RequestOperation(state, OP_READ_ROUTINES);
}
void TSDIAppForm::OperationVerifyMemoryRoutinesClick() {
    RequestOperation(state, OP_VERIFY_ROUTINES);
}
void TSDIAppForm::ToolsExecuteClick() {
    RequestOperation(state, OP_EXECUTE);
}
void TSDIAppForm::ToolsTestClick() {
    RequestOperation(state, OP_TEST);
}
void TSDIAppForm::OperationAbortClick() {
    ::OperationAbortClick(state);
}

void TSDIAppForm::OperationPrimaryMemoryClick() {
    ::OperationPrimaryMemoryClick(state);
}
void TSDIAppForm::OperationSecondaryMemoryClick() {
    ::OperationSecondaryMemoryClick(state);
}
void TSDIAppForm::PrimaryMemoryButtonClick(bool checked) {
    ::PrimaryMemoryButtonClick(state, checked);
}
void TSDIAppForm::SecondaryMemoryButtonClick(bool checked) {
    ::SecondaryMemoryButtonClick(state, checked);
}

// ---- Views ---------------------------------------------------------------------------------

void TSDIAppForm::DataGridTopLeftChanged() {
    const int top = DataGrid->rowAt(0);
    const int topRow = top < 0 ? 1 : top + 1;
    ::DataGridTopLeftChanged(state, topRow);
}

void TSDIAppForm::VerificationResults1Click() {
    if (m_ResultsGuard || m_VerifyResultDlg == nullptr) {
        return;
    }
    m_ResultsGuard = true;
    std::vector<VerifyResultRow> rows;
    if (ReadVerifyResults(state.verifyResultsPath.c_str(), rows)) {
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
