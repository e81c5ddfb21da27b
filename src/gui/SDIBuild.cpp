// Building the main window's controls: every command from one table (its menu item, shortcut,
// toolbar button, picture, handler and busy-state group), then the toolbar, the grid and the
// status bar.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "GridFont.h"
#include "GridModel.h"
#include "GridView.h"
#include "Icons.h"
#include "PortPanel.h"
#include "PortSelector.h"
#include "SDIMain.h"
#include "StatusPanels.h"

namespace {

// Which busy-state group a command belongs to.
enum class Group {
    REQUEST, // off while an operation runs
    ABORT,   // on only while an operation runs
    FREE,    // never touched by the busy state
};

enum class Menu { FILE, OPERATION, TOOLS, HELP };

} // namespace

struct TSDIAppForm::CommandEntry {
    QAction* TSDIAppForm::*action;
    Menu menu;
    bool separatorBefore; // a separator line above the item in its menu
    const char* name;
    const char* caption;
    const char* shortcut;
    void (TSDIAppForm::*handler)();
    Group group;
    // Its toolbar button, if it has one.
    QToolButton* TSDIAppForm::*button;
    const char* buttonName;
    const char* tooltip;
    Picture picture;
};

using F = TSDIAppForm;

// The commands in menu order. The memory items are checkable and are wired by hand below; the
// results item and its hidden separator follow them.
const TSDIAppForm::CommandEntry TSDIAppForm::COMMANDS[] = {
    {&F::FileNew, Menu::FILE, false, "FileNew", "&New", "Ctrl+N", &F::FileNewClick, Group::REQUEST,
     &F::NewButton, "NewButton", "New (Ctrl+N)", Picture::New},
    {&F::FileOpen, Menu::FILE, false, "FileOpen", "&Open...", "Ctrl+O", &F::FileOpenClick, Group::REQUEST,
     &F::OpenButton, "OpenButton", "Open (Ctrl+O)", Picture::Open},
    {&F::FileClose, Menu::FILE, false, "FileClose", "Close", "", &F::FileCloseClick, Group::REQUEST, nullptr,
     nullptr, nullptr, Picture::App},
    {&F::FileSave, Menu::FILE, true, "FileSave", "&Save", "Ctrl+S", &F::FileSaveClick, Group::REQUEST,
     &F::SaveButton, "SaveButton", "Save (Ctrl+S)", Picture::Save},
    {&F::FileSaveAs, Menu::FILE, false, "FileSaveAs", "&Save As...", "F12", &F::FileSaveAsClick,
     Group::REQUEST, nullptr, nullptr, nullptr, Picture::App},
    {&F::FileExit, Menu::FILE, true, "FileExit", "E&xit", "", &F::FileExitClick, Group::FREE, nullptr,
     nullptr, nullptr, Picture::App},

    {&F::OperationProgram, Menu::OPERATION, false, "OperationProgram", "&Program", "Ctrl+P",
     &F::OperationProgramClick, Group::REQUEST, &F::ProgramButton, "ProgramButton", "Program (Ctrl+P)",
     Picture::Program},
    {&F::OperationWrite, Menu::OPERATION, false, "OperationWrite", "&Write", "Ctrl+W",
     &F::OperationWriteClick, Group::REQUEST, &F::WriteButton, "WriteButton", "Write (Ctrl+W)",
     Picture::Write},
    {&F::OperationRead, Menu::OPERATION, false, "OperationRead", "&Read", "Ctrl+R", &F::OperationReadClick,
     Group::REQUEST, &F::ReadButton, "ReadButton", "Read (Ctrl+R)", Picture::Read},
    {&F::OperationErase, Menu::OPERATION, false, "OperationErase", "&Erase", "Ctrl+E",
     &F::OperationEraseClick, Group::REQUEST, &F::EraseButton, "EraseButton", "Erase (Ctrl+E)",
     Picture::Erase},
    {&F::OperationVerify, Menu::OPERATION, false, "OperationVerify", "&Verify", "Ctrl+V",
     &F::OperationVerifyClick, Group::REQUEST, &F::VerifyButton, "VerifyButton", "Verify (Ctrl+V)",
     Picture::Verify},
    {&F::OperationDownloadRoutines, Menu::OPERATION, true, "OperationDownloadRoutines",
     "Download Memory Routines", "Ctrl+M", &F::OperationDownloadRoutinesClick, Group::REQUEST,
     &F::DownloadMemoryRoutinesButton, "DownloadMemoryRoutinesButton", "Download Memory Routines (Ctrl+M)",
     Picture::Download},
    {&F::OperationReadMemoryRoutines, Menu::OPERATION, false, "OperationReadMemoryRoutines",
     "Read Memory Routines", "", &F::OperationReadMemoryRoutinesClick, Group::REQUEST, nullptr, nullptr,
     nullptr, Picture::App},
    {&F::OperationVerifyMemoryRoutines, Menu::OPERATION, false, "OperationVerifyMemoryRoutines",
     "Verify Memory Routines", "", &F::OperationVerifyMemoryRoutinesClick, Group::REQUEST, nullptr, nullptr,
     nullptr, Picture::App},
    {&F::OperationPrimaryMemory, Menu::OPERATION, true, "OperationPrimaryMemory", "Primary Memory", "",
     &F::OperationPrimaryMemoryClick, Group::REQUEST, nullptr, nullptr, nullptr, Picture::App},
    {&F::OperationSecondaryMemory, Menu::OPERATION, false, "OperationSecondaryMemory", "Seconday Memory", "",
     &F::OperationSecondaryMemoryClick, Group::REQUEST, nullptr, nullptr, nullptr, Picture::App},
    {&F::VerificationResults1, Menu::OPERATION, true, "VerificationResults1", "Verification Results", "",
     &F::VerificationResults1Click, Group::FREE, nullptr, nullptr, nullptr, Picture::App},
    {&F::OperationAbort, Menu::OPERATION, false, "OperationAbort", "Abort", "Ctrl+A", &F::OperationAbortClick,
     Group::ABORT, &F::AbortButton, "AbortButton", "Abort (Ctrl+A)", Picture::Abort},

    {&F::ToolsExecute, Menu::TOOLS, false, "ToolsExecute", "Execute", "Ctrl+X", &F::ToolsExecuteClick,
     Group::REQUEST, &F::ExecuteButton, "ExecuteButton", "Execute (Ctrl+X)", Picture::Execute},
    {&F::ToolsTest, Menu::TOOLS, false, "ToolsTest", "Test", "Ctrl+T", &F::ToolsTestClick, Group::REQUEST,
     &F::TestButton, "TestButton", "Test (Ctrl+T)", Picture::Test},

    {&F::HelpAbout, Menu::HELP, false, "HelpAbout", "&About...", "", &F::HelpAboutClick, Group::FREE, nullptr,
     nullptr, nullptr, Picture::App},
};

// The toolbar's buttons, left to right.
QAction* TSDIAppForm::*const TSDIAppForm::TOOLBAR_ORDER[] = {
    &F::FileNew,         &F::FileOpen,
    &F::FileSave,        &F::OperationProgram,
    &F::OperationRead,   &F::OperationWrite,
    &F::OperationVerify, &F::OperationErase,
    &F::OperationAbort,  &F::OperationDownloadRoutines,
    &F::ToolsExecute,    &F::ToolsTest,
};

namespace {

// Column widths of the grid, in pixels: address, the 16 bytes, the characters.
constexpr int GRID_COLUMNS = DataGrid::COLUMN_COUNT;
const int GRID_COLUMN_WIDTHS[GRID_COLUMNS] = {99, 37, 34, 36, 34, 34, 34, 34, 36,
                                              35, 35, 36, 37, 34, 35, 35, 33, 276};
constexpr int GRID_ROW_HEIGHT = 20;

} // namespace

const TSDIAppForm::CommandEntry* TSDIAppForm::EntryOf(QAction* TSDIAppForm::*action) {
    for (const CommandEntry& entry : COMMANDS) {
        if (entry.action == action) {
            return &entry;
        }
    }
    return nullptr;
}

void TSDIAppForm::BuildCommands() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("SDIAppMenu");
    FileMenu = bar->addMenu("&File");
    FileMenu->setObjectName("FileMenu");
    Operation = bar->addMenu("&Operation");
    Operation->setObjectName("Operation");
    Tools = bar->addMenu("&Tools");
    Tools->setObjectName("Tools");
    Help = bar->addMenu("&Help");
    Help->setObjectName("Help");
    QMenu* const menus[] = {FileMenu, Operation, Tools, Help};

    m_RequestCommands = new QActionGroup(this);
    m_RequestCommands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    m_AbortCommands = new QActionGroup(this);
    m_AbortCommands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);

    for (const CommandEntry& entry : COMMANDS) {
        QMenu* menu = menus[static_cast<int>(entry.menu)];
        if (entry.separatorBefore) {
            menu->addSeparator();
        }
        auto* action = new QAction(entry.caption, this);
        action->setObjectName(entry.name);
        action->setShortcut(QKeySequence(entry.shortcut));
        if (entry.button != nullptr) {
            action->setToolTip(entry.tooltip);
            action->setIcon(PictureIcon(entry.picture));
        }
        menu->addAction(action);
        this->*entry.action = action;
        if (entry.group == Group::REQUEST) {
            m_RequestCommands->addAction(action);
        } else if (entry.group == Group::ABORT) {
            m_AbortCommands->addAction(action);
        }
        connect(action, &QAction::triggered, this, entry.handler);
    }

    for (QAction* item : {OperationPrimaryMemory, OperationSecondaryMemory}) {
        item->setCheckable(true);
    }
    OperationPrimaryMemory->setStatusTip("Select Primary Memory");
    OperationPrimaryMemory->setToolTip("Select Primary Memory");
    OperationSecondaryMemory->setStatusTip("Select Secondary Memory");
    OperationSecondaryMemory->setToolTip("Select Secondary Memory");
    VerificationResults1->setEnabled(false);
    // The hidden separator between the results item and Abort.
    PrimarySecondayMemorySeperator = new QAction(this);
    PrimarySecondayMemorySeperator->setSeparator(true);
    PrimarySecondayMemorySeperator->setObjectName("PrimarySecondayMemorySeperator");
    Operation->insertAction(OperationAbort, PrimarySecondayMemorySeperator);

    // A shortcut fires only for an action that sits in a visible widget; the Tools menu is
    // hidden, so its items also sit in the window itself.
    addAction(ToolsExecute);
    addAction(ToolsTest);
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

    for (QAction* TSDIAppForm::*command : TOOLBAR_ORDER) {
        const CommandEntry& entry = *EntryOf(command);
        QAction* action = this->*command;
        QToolButton* button = nullptr;
        if (command == &F::ToolsExecute || command == &F::ToolsTest) {
            // The Tools buttons are hidden while their commands stay visible (in the hidden
            // Tools menu, with working shortcuts): such a button carries the command as its
            // default action and is hidden through its own toolbar entry.
            button = new QToolButton(SpeedPanel);
            button->setDefaultAction(action);
            QAction* hiddenEntry = SpeedPanel->addWidget(button);
            (command == &F::ToolsExecute ? ExecuteButtonEntry : TestButtonEntry) = hiddenEntry;
        } else {
            SpeedPanel->addAction(action);
            button = qobject_cast<QToolButton*>(SpeedPanel->widgetForAction(action));
        }
        button->setObjectName(entry.buttonName);
        button->setAutoRaise(true); // flat, as speed buttons are
        button->setFocusPolicy(Qt::NoFocus);
        this->*entry.button = button;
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

    // The port: label, selector and status, in a little row of their own. Only a choice of the
    // user opens the port; selecting the command line's entry does not.
    m_PortPanel = new PortPanel(m_Programmer, *m_Prompter, SpeedPanel);
    SpeedPanel->addWidget(m_PortPanel->Row());
    connect(m_PortPanel->Selector(), &QComboBox::activated, this, &TSDIAppForm::PortSelChange);
}

void TSDIAppForm::BuildGrid() {
    DataGrid = new GridView(this);
    DataGrid->setObjectName("DataGrid");
    m_Model = std::make_unique<GridModel>(m_Programmer);
    DataGrid->setModel(m_Model.get());
    DataGrid->setFont(ChooseGridFont());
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
    // The cells keep the palette's own pair for item views, Text on Base, so that they follow
    // the desktop's theme, light or dark, and a change of it while the program runs.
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
    m_StatusPanels = new StatusPanels(*bar, this);
}
