// The main window over the core: building the controls, the Shell in Qt, and the handlers.
#include "SDIMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <vector>

#include "About.h"
#include "BufferCommands.h"
#include "CommandLine.h"
#include "GridModel.h"
#include "Icons.h"
#include "Scheduler.h"
#include "VerifyResult.h"

namespace {

const char* const CAPTION_SAVE_ERROR = "Save Error";
const char* const TEXT_NO_FILE_TO_SAVE = "No file to save.";
const char* const TEXT_ERROR_SAVING = "Error saving the file.";
const char* const TEXT_QUIT = "A command is in progress.\nDo you want to abort it and exit the program?";
const char* const TEXT_NAME_TOO_LONG = "The file name is longer than 2047 characters.";

// Column widths of the grid, in pixels: address, the 16 bytes, the characters.
constexpr int GRID_COLUMNS = DataGrid::COLUMN_COUNT;
const int GRID_COLUMN_WIDTHS[GRID_COLUMNS] = {99, 37, 34, 36, 34, 34, 34, 34, 36,
                                              35, 35, 36, 37, 34, 35, 35, 33, 276};
constexpr int GRID_ROW_HEIGHT = 20;

// Sets a control only when its state differs, so that a tick that changes nothing redraws nothing.
template <typename Control> void SetEnabled(Control* control, bool enabled) {
    if (control->isEnabled() != enabled) {
        control->setEnabled(enabled);
    }
}

QString FromCore(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TSDIAppForm::TSDIAppForm(const QStringList& arguments, Prompter* prompter, QWidget* owner)
    : QMainWindow(owner), m_Prompter(prompter != nullptr ? prompter : &m_OwnPrompter) {
    // 1. The window from its design: controls, menu, dialogs (through the prompter) and timer.
    setObjectName("SDIAppForm");
    setWindowTitle(BASE_CAPTION);
    setWindowIcon(PictureIcon(Picture::App));
    resize(727, 423);
    state.shell = this;
    BuildMenus();
    BuildToolbar();
    BuildGrid();
    BuildStatusBar();
    MainTimer = new QTimer(this);
    MainTimer->setObjectName("MainTimer");
    MainTimer->setTimerType(Qt::PreciseTimer);
    MainTimer->setInterval(state.link.timerIntervalMs);
    connect(MainTimer, &QTimer::timeout, this, &TSDIAppForm::OnMainTimer);
    MainTimer->start();

    // 2-3. The base caption is the window's designed caption.
    state.fileName.clear();
    state.baseCaption = windowTitle().toStdString();
    // 4-5.
    state.Ui().SetStatusText("Ready");
    for (const char* port : PORT_TABLE) {
        PortSel->addItem(port);
    }
    // 6. The grid's headers and its first reset; the title now reads " - Untitled".
    SetUpDataGrid(state);
    // 7. Set before the command line is read: ticks in its boxes find the scheduler idle.
    state.link.frame.ready = 0;
    state.currentOperation = OP_NONE;
    state.abortRequest = 0;
    // 8. The memory selection and the Tools stay hidden for the program's life; they are still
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
    // 9-10.
    std::vector<std::string> args;
    for (const QString& argument : arguments) {
        args.push_back(argument.toLocal8Bit().toStdString());
    }
    COMMAND_LINE_OPTIONS options;
    m_EndRequested = !ParseCommandLine(state, args, options);
    ApplyCommandLine(state, options);
    PortSel->setCurrentIndex(state.portIndex);
    // The controls start as an idle tick leaves them (Abort off) rather than as designed.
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

QAction* TSDIAppForm::MakeAction(QMenu* menu, const char* name, const char* caption,
                                 const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

void TSDIAppForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("SDIAppMenu");

    FileMenu = bar->addMenu("&File");
    FileMenu->setObjectName("FileMenu");
    FileNew = MakeAction(FileMenu, "FileNew", "&New", QKeySequence("Ctrl+N"));
    FileOpen = MakeAction(FileMenu, "FileOpen", "&Open...", QKeySequence("Ctrl+O"));
    FileClose = MakeAction(FileMenu, "FileClose", "Close", QKeySequence());
    FileMenu->addSeparator();
    FileSave = MakeAction(FileMenu, "FileSave", "&Save", QKeySequence("Ctrl+S"));
    FileSaveAs = MakeAction(FileMenu, "FileSaveAs", "&Save As...", QKeySequence("F12"));
    FileMenu->addSeparator();
    FileExit = MakeAction(FileMenu, "FileExit", "E&xit", QKeySequence());

    Operation = bar->addMenu("&Operation");
    Operation->setObjectName("Operation");
    OperationProgram = MakeAction(Operation, "OperationProgram", "&Program", QKeySequence("Ctrl+P"));
    OperationWrite = MakeAction(Operation, "OperationWrite", "&Write", QKeySequence("Ctrl+W"));
    OperationRead = MakeAction(Operation, "OperationRead", "&Read", QKeySequence("Ctrl+R"));
    OperationErase = MakeAction(Operation, "OperationErase", "&Erase", QKeySequence("Ctrl+E"));
    OperationVerify = MakeAction(Operation, "OperationVerify", "&Verify", QKeySequence("Ctrl+V"));
    Operation->addSeparator();
    OperationDownloadRoutines = MakeAction(Operation, "OperationDownloadRoutines", "Download Memory Routines",
                                           QKeySequence("Ctrl+M"));
    OperationReadMemoryRoutines =
        MakeAction(Operation, "OperationReadMemoryRoutines", "Read Memory Routines", QKeySequence());
    OperationVerifyMemoryRoutines =
        MakeAction(Operation, "OperationVerifyMemoryRoutines", "Verify Memory Routines", QKeySequence());
    Operation->addSeparator();
    OperationPrimaryMemory =
        MakeAction(Operation, "OperationPrimaryMemory", "Primary Memory", QKeySequence());
    OperationPrimaryMemory->setStatusTip("Select Primary Memory");
    OperationPrimaryMemory->setToolTip("Select Primary Memory");
    OperationPrimaryMemory->setCheckable(true);
    OperationSecondaryMemory =
        MakeAction(Operation, "OperationSecondaryMemory", "Seconday Memory", QKeySequence());
    OperationSecondaryMemory->setStatusTip("Select Secondary Memory");
    OperationSecondaryMemory->setToolTip("Select Secondary Memory");
    OperationSecondaryMemory->setCheckable(true);
    Operation->addSeparator();
    VerificationResults1 =
        MakeAction(Operation, "VerificationResults1", "Verification Results", QKeySequence());
    VerificationResults1->setEnabled(false);
    PrimarySecondayMemorySeperator = Operation->addSeparator();
    PrimarySecondayMemorySeperator->setObjectName("PrimarySecondayMemorySeperator");
    OperationAbort = MakeAction(Operation, "OperationAbort", "Abort", QKeySequence("Ctrl+A"));

    Tools = bar->addMenu("&Tools");
    Tools->setObjectName("Tools");
    ToolsExecute = MakeAction(Tools, "ToolsExecute", "Execute", QKeySequence("Ctrl+X"));
    ToolsTest = MakeAction(Tools, "ToolsTest", "Test", QKeySequence("Ctrl+T"));
    // A shortcut fires only for an action that sits in a visible widget; the Tools menu is
    // hidden, so its items also sit in the window itself.
    addAction(ToolsExecute);
    addAction(ToolsTest);

    Help = bar->addMenu("&Help");
    Help->setObjectName("Help");
    HelpAbout = MakeAction(Help, "HelpAbout", "&About...", QKeySequence());

    connect(FileNew, &QAction::triggered, this, &TSDIAppForm::FileNewClick);
    connect(FileOpen, &QAction::triggered, this, &TSDIAppForm::FileOpenClick);
    connect(FileClose, &QAction::triggered, this, &TSDIAppForm::FileCloseClick);
    connect(FileSave, &QAction::triggered, this, &TSDIAppForm::FileSaveClick);
    connect(FileSaveAs, &QAction::triggered, this, &TSDIAppForm::FileSaveAsClick);
    connect(FileExit, &QAction::triggered, this, &TSDIAppForm::FileExitClick);
    connect(OperationProgram, &QAction::triggered, this, &TSDIAppForm::OperationProgramClick);
    connect(OperationWrite, &QAction::triggered, this, &TSDIAppForm::OperationWriteClick);
    connect(OperationRead, &QAction::triggered, this, &TSDIAppForm::OperationReadClick);
    connect(OperationErase, &QAction::triggered, this, &TSDIAppForm::OperationEraseClick);
    connect(OperationVerify, &QAction::triggered, this, &TSDIAppForm::OperationVerifyClick);
    connect(OperationDownloadRoutines, &QAction::triggered, this,
            &TSDIAppForm::OperationDownloadRoutinesClick);
    connect(OperationReadMemoryRoutines, &QAction::triggered, this,
            &TSDIAppForm::OperationReadMemoryRoutinesClick);
    connect(OperationVerifyMemoryRoutines, &QAction::triggered, this,
            &TSDIAppForm::OperationVerifyMemoryRoutinesClick);
    connect(OperationPrimaryMemory, &QAction::triggered, this, &TSDIAppForm::OperationPrimaryMemoryClick);
    connect(OperationSecondaryMemory, &QAction::triggered, this, &TSDIAppForm::OperationSecondaryMemoryClick);
    connect(VerificationResults1, &QAction::triggered, this, &TSDIAppForm::VerificationResults1Click);
    connect(OperationAbort, &QAction::triggered, this, &TSDIAppForm::OperationAbortClick);
    connect(ToolsExecute, &QAction::triggered, this, &TSDIAppForm::ToolsExecuteClick);
    connect(ToolsTest, &QAction::triggered, this, &TSDIAppForm::ToolsTestClick);
    connect(HelpAbout, &QAction::triggered, this, &TSDIAppForm::HelpAboutClick);
}

QToolButton* TSDIAppForm::MakeButton(const char* name, const char* tooltip, int picture) {
    auto* button = new QToolButton(SpeedPanel);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setIcon(PictureIcon(static_cast<Picture>(picture)));
    button->setAutoRaise(true); // flat, as speed buttons are
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TSDIAppForm::BuildToolbar() {
    SpeedPanel = new QToolBar(this);
    SpeedPanel->setObjectName("SpeedPanel");
    SpeedPanel->setMovable(false);
    SpeedPanel->setFloatable(false);
    SpeedPanel->toggleViewAction()->setVisible(false);
    SpeedPanel->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, SpeedPanel);
    setContextMenuPolicy(Qt::NoContextMenu); // no menu that could hide the toolbar

    struct ButtonDesign {
        QToolButton** button;
        const char* name;
        const char* tooltip;
        Picture picture;
        void (TSDIAppForm::*handler)();
    };
    const ButtonDesign buttons[] = {
        {&NewButton, "NewButton", "New (Ctrl+N)", Picture::New, &TSDIAppForm::FileNewClick},
        {&OpenButton, "OpenButton", "Open (Ctrl+O)", Picture::Open, &TSDIAppForm::FileOpenClick},
        {&SaveButton, "SaveButton", "Save (Ctrl+S)", Picture::Save, &TSDIAppForm::FileSaveClick},
        {&ProgramButton, "ProgramButton", "Program (Ctrl+P)", Picture::Program,
         &TSDIAppForm::OperationProgramClick},
        {&ReadButton, "ReadButton", "Read (Ctrl+R)", Picture::Read, &TSDIAppForm::OperationReadClick},
        {&WriteButton, "WriteButton", "Write (Ctrl+W)", Picture::Write, &TSDIAppForm::OperationWriteClick},
        {&VerifyButton, "VerifyButton", "Verify (Ctrl+V)", Picture::Verify,
         &TSDIAppForm::OperationVerifyClick},
        {&EraseButton, "EraseButton", "Erase (Ctrl+E)", Picture::Erase, &TSDIAppForm::OperationEraseClick},
        {&AbortButton, "AbortButton", "Abort (Ctrl+A)", Picture::Abort, &TSDIAppForm::OperationAbortClick},
        {&DownloadMemoryRoutinesButton, "DownloadMemoryRoutinesButton", "Download Memory Routines (Ctrl+M)",
         Picture::Download, &TSDIAppForm::OperationDownloadRoutinesClick},
        {&ExecuteButton, "ExecuteButton", "Execute (Ctrl+X)", Picture::Execute,
         &TSDIAppForm::ToolsExecuteClick},
        {&TestButton, "TestButton", "Test (Ctrl+T)", Picture::Test, &TSDIAppForm::ToolsTestClick},
    };
    for (const ButtonDesign& design : buttons) {
        *design.button = MakeButton(design.name, design.tooltip, static_cast<int>(design.picture));
        QAction* entry = SpeedPanel->addWidget(*design.button);
        if (design.button == &ExecuteButton) {
            ExecuteButtonEntry = entry;
        } else if (design.button == &TestButton) {
            TestButtonEntry = entry;
        }
        connect(*design.button, &QToolButton::clicked, this, design.handler);
    }
    SpeedPanel->addSeparator();

    PrimaryMemoryButton = new QRadioButton("Primary OR", SpeedPanel);
    PrimaryMemoryButton->setObjectName("PrimaryMemoryButton");
    PrimaryMemoryButton->setAutoExclusive(false); // the check marks follow the selection alone
    SecondaryMemoryButton = new QRadioButton("Secondary Memory", SpeedPanel);
    SecondaryMemoryButton->setObjectName("SecondaryMemoryButton");
    SecondaryMemoryButton->setAutoExclusive(false);
    PrimaryMemoryButtonEntry = SpeedPanel->addWidget(PrimaryMemoryButton);
    SecondaryMemoryButtonEntry = SpeedPanel->addWidget(SecondaryMemoryButton);
    connect(PrimaryMemoryButton, &QRadioButton::clicked, this, &TSDIAppForm::PrimaryMemoryButtonClick);
    connect(SecondaryMemoryButton, &QRadioButton::clicked, this, &TSDIAppForm::SecondaryMemoryButtonClick);

    // The port: label, selector and status, in a little row of their own.
    auto* portRow = new QWidget(SpeedPanel);
    portRow->setObjectName("PortPanel");
    auto* layout = new QHBoxLayout(portRow);
    layout->setContentsMargins(8, 0, 4, 0);
    PortSelection = new QLabel("Port:", portRow);
    PortSelection->setObjectName("PortSelection");
    PortSel = new QComboBox(portRow);
    PortSel->setObjectName("PortSel");
    PortSel->setEditable(false); // a drop-down list: no typing
    PortSel->setInsertPolicy(QComboBox::InsertAlphabetically);
    PortSel->setToolTip("Select Communication Port");
    PortSel->setMinimumContentsLength(6);
    PortStatus = new QLabel("Not Available", portRow);
    PortStatus->setObjectName("PortStatus");
    PortStatus->setMinimumWidth(90);
    layout->addWidget(PortSelection);
    layout->addWidget(PortSel);
    layout->addWidget(PortStatus);
    SpeedPanel->addWidget(portRow);
    // Only a choice of the user opens the port; selecting the command line's entry does not.
    connect(PortSel, &QComboBox::activated, this, &TSDIAppForm::PortSelChange);
}

void TSDIAppForm::BuildGrid() {
    DataGrid = new QTableView(this);
    DataGrid->setObjectName("DataGrid");
    m_Model = std::make_unique<GridModel>(state.grid);
    DataGrid->setModel(m_Model.get());
    DataGrid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    DataGrid->setShowGrid(false);
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    DataGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DataGrid->setTabKeyNavigation(true);
    DataGrid->setWordWrap(false);
    DataGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    DataGrid->verticalScrollBar()->setTracking(true); // the view follows the thumb while dragged
    DataGrid->verticalHeader()->hide();
    DataGrid->verticalHeader()->setMinimumSectionSize(GRID_ROW_HEIGHT);
    DataGrid->verticalHeader()->setDefaultSectionSize(GRID_ROW_HEIGHT);
    DataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DataGrid->horizontalHeader()->setHighlightSections(false);
    DataGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        DataGrid->setColumnWidth(column, GRID_COLUMN_WIDTHS[column]);
    }
    // The cells on the system's highlight-text colour.
    QPalette palette = DataGrid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::HighlightedText));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    DataGrid->setPalette(palette);
    setCentralWidget(DataGrid);
    // Scrolling either way changes the top-left cell; both load further rows.
    connect(DataGrid->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TSDIAppForm::DataGridTopLeftChanged);
    connect(DataGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &TSDIAppForm::DataGridTopLeftChanged);
}

void TSDIAppForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    StatusPanel0 = new QLabel("StatusInformation", bar);
    StatusPanel0->setObjectName("StatusPanel0");
    StatusPanel0->setFixedWidth(500);
    StatusPanel1 = new QLabel("File Size", bar);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusPanel1->setFixedWidth(150);
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
}

// ---- Shell ---------------------------------------------------------------------------------

void TSDIAppForm::SetStatusText(const char* text) {
    if (m_StatusText != text) {
        m_StatusText = text;
        StatusPanel0->setText(FromCore(text));
    }
}

void TSDIAppForm::SetFileSizeText(const char* text) {
    if (m_FileSizeText != text) {
        m_FileSizeText = text;
        StatusPanel1->setText(FromCore(text));
    }
}

void TSDIAppForm::UpdateBusyState(bool busy, OperationCode current) {
    const bool gridLocked = busy && (current == OP_READ || current == OP_WRITE);
    if (m_AppliedBusy == static_cast<int>(busy) && m_AppliedGridLocked == gridLocked) {
        return; // every tick asks; only a change costs anything
    }
    m_AppliedBusy = busy ? 1 : 0;
    m_AppliedGridLocked = gridLocked;
    ++m_BusyApplications;

    const bool idle = !busy;
    for (QToolButton* button :
         {ProgramButton, WriteButton, ReadButton, EraseButton, VerifyButton, DownloadMemoryRoutinesButton,
          NewButton, OpenButton, SaveButton, ExecuteButton, TestButton}) {
        SetEnabled(button, idle);
    }
    SetEnabled(PrimaryMemoryButton, idle);
    SetEnabled(SecondaryMemoryButton, idle);
    SetEnabled(AbortButton, busy);
    SetEnabled(PortSel, idle);
    for (QAction* item : {OperationProgram, OperationRead, OperationWrite, OperationErase, OperationVerify,
                          OperationDownloadRoutines, OperationReadMemoryRoutines,
                          OperationVerifyMemoryRoutines, OperationPrimaryMemory, OperationSecondaryMemory,
                          ToolsExecute, ToolsTest, FileNew, FileClose, FileOpen, FileSave, FileSaveAs}) {
        SetEnabled(item, idle);
    }
    SetEnabled(OperationAbort, busy);

    if (idle) {
        SetEnabled(DataGrid, true);
        SpeedPanel->unsetCursor();
        DataGrid->viewport()->unsetCursor();
    } else {
        if (gridLocked) {
            SetEnabled(DataGrid, false);
        }
        SpeedPanel->setCursor(Qt::BusyCursor);
        DataGrid->viewport()->setCursor(gridLocked ? Qt::WaitCursor : Qt::BusyCursor);
    }
}

void TSDIAppForm::Beep(BeepKind kind) {
    m_Prompter->Beep(kind);
}

bool TSDIAppForm::MessageBox(const char* caption, const char* text, BoxKind kind) {
    return m_Prompter->Box(this, FromCore(caption), FromCore(text), kind);
}

void TSDIAppForm::SetPortStatusText(const char* text) {
    PortStatus->setText(FromCore(text));
}

void TSDIAppForm::SetTitle(const char* title) {
    setWindowTitle(FromCore(title));
}

void TSDIAppForm::EnableVerificationResults(bool enabled) {
    VerificationResults1->setEnabled(enabled);
}

void TSDIAppForm::ShowMemorySelection(bool primaryChecked, bool secondaryChecked) {
    OperationPrimaryMemory->setChecked(primaryChecked);
    PrimaryMemoryButton->setChecked(primaryChecked);
    OperationSecondaryMemory->setChecked(secondaryChecked);
    SecondaryMemoryButton->setChecked(secondaryChecked);
}

// ---- The tick and the requests --------------------------------------------------------------

void TSDIAppForm::OnMainTimer() {
    ::OnMainTimer(state);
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

void TSDIAppForm::PortSelChange(int index) {
    if (index < 0 || index >= PORT_COUNT) {
        return;
    }
    state.portIndex = index;
    state.portName = PortSel->itemText(index).toStdString();
    OpenSelectedPort(state);
}

// ---- File commands -------------------------------------------------------------------------

void TSDIAppForm::FileNewClick() {
    ResetBufferView(state);
    state.Ui().SetStatusText("Ready");
    EnableVerificationResults(false);
}

void TSDIAppForm::FileOpenClick() {
    const QString chosen = m_Prompter->OpenFileName(this);
    if (chosen.isEmpty()) {
        return;
    }
    const std::string name = chosen.toLocal8Bit().toStdString();
    if (name.size() > static_cast<std::size_t>(FILE_NAME_SIZE - 1)) {
        Beep(BeepKind::Warning);
        MessageBox("Open Error", TEXT_NAME_TOO_LONG, BoxKind::Error);
        return;
    }
    SetUpDataGrid(state);
    state.fileName = name;
    RequestOperation(state, OP_OPEN_FILE); // loaded at the next tick
    SetTitleWithFileName(state);
    EnableVerificationResults(false);
}

void TSDIAppForm::FileCloseClick() {
    if (state.hexFile.m_FileOpen) {
        state.hexFile.Close(); // deletes the working copy; the user's file is not touched
    }
    ResetBufferView(state);
    state.fileName.clear();
    SetTitleBaseCaption(state);
    state.Ui().SetStatusText("Ready");
}

void TSDIAppForm::FileSaveClick() {
    QString name = QString::fromLocal8Bit(state.fileName.c_str());
    if (name.isEmpty()) {
        name = m_Prompter->SaveFileName(this, name);
        if (name.isEmpty()) {
            return;
        }
        const std::string chosen = name.toLocal8Bit().toStdString();
        if (chosen.size() > static_cast<std::size_t>(FILE_NAME_SIZE - 1)) {
            Beep(BeepKind::Warning);
            MessageBox(CAPTION_SAVE_ERROR, TEXT_NAME_TOO_LONG, BoxKind::Error);
            return;
        }
        state.fileName = chosen;
    }
    SaveBufferAs();
}

void TSDIAppForm::FileSaveAsClick() {
    const QString name = m_Prompter->SaveFileName(this, QString::fromLocal8Bit(state.fileName.c_str()));
    if (name.isEmpty()) {
        return;
    }
    const std::string chosen = name.toLocal8Bit().toStdString();
    if (chosen.size() > static_cast<std::size_t>(FILE_NAME_SIZE - 1)) {
        Beep(BeepKind::Warning);
        MessageBox(CAPTION_SAVE_ERROR, TEXT_NAME_TOO_LONG, BoxKind::Error);
        return;
    }
    state.fileName = chosen;
    SaveBufferAs();
}

void TSDIAppForm::SaveBufferAs() {
    if (!state.hexFile.m_FileOpen) {
        Beep(BeepKind::Warning);
        MessageBox(CAPTION_SAVE_ERROR, TEXT_NO_FILE_TO_SAVE, BoxKind::Error);
        return;
    }
    // Save writes a complete copy beside the destination and only then renames it over it, so
    // a save that fails leaves the user's file as it was.
    if (!state.hexFile.Save(state.fileName.c_str())) {
        Beep(BeepKind::Warning);
        MessageBox(CAPTION_SAVE_ERROR, TEXT_ERROR_SAVING, BoxKind::Error);
        return;
    }
    SetTitleWithFileName(state);
}

// ---- Exit ----------------------------------------------------------------------------------

void TSDIAppForm::FileExitClick() {
    // The port stays open until closing is allowed: answering No to the Quit question lets a
    // running transfer go on without losing the bytes in transit.
    close();
}

bool TSDIAppForm::FormCloseQuery() {
    if (state.busy == 0) {
        return true;
    }
    Beep(BeepKind::Warning);
    return MessageBox("Quit", TEXT_QUIT, BoxKind::Question);
}

void TSDIAppForm::FormClose() {
    MainTimer->stop(); // no tick may open the port again
    state.link.port.Close();
    if (state.hexFile.m_FileOpen) {
        state.hexFile.Close(); // deletes the working copy
    }
}

void TSDIAppForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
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
