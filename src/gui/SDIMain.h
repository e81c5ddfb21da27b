// The main window: menus, toolbar, port selector, the grid, the status bar and the 10 ms timer
// over the programmer's door (Programmer), which it owns. A thin adapter: every handler calls
// the door, and the window implements the core's Shell with Qt widgets. Every command is one
// QAction, shared by its menu item and its toolbar button; every control carries the name
// under which the tool's documentation and tests know it, and is found by that name
// (QObject::findChild): the controls are the window's own.
//
// The window is composed of small parts: the port's row (PortPanel), the status panels with the
// progress bar (StatusPanels) and the watch on the port between ticks (PortWatcher). The class
// is written in four files: SDIMain.cpp (construction, the tick, the requests), SDIBuild.cpp
// (the controls and the command table), SDIShell.cpp (the Shell in Qt) and SDIFile.cpp (the
// File commands, dropping a file, closing the window).
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "Programmer.h"
#include "Prompter.h"

class GridModel;
class PortPanel;
class PortWatcher;
class StatusPanels;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QRadioButton;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class TAboutBox;
class TVerifyResultDlg;

// The status text's second line after a Program that did not verify (10240 bytes or more).
extern const char* const TEXT_PROGRAM_NOT_VERIFIED;

class TSDIAppForm : public QMainWindow, public Shell {
    Q_OBJECT
public:
    // arguments: the process's arguments after the program's own name, byte for byte as the
    // system passed them. prompter: the seam for boxes and dialogs (the window's own when
    // null); it must outlive the window. options: how the programmer behind the window is made
    // (the tests' clock and results file).
    explicit TSDIAppForm(const std::vector<std::string>& arguments, Prompter* prompter = nullptr,
                         QWidget* owner = nullptr, const ProgrammerOptions& options = {});
    ~TSDIAppForm() override;

    // The companions created after the main window.
    void AttachDialogs(TAboutBox* about, TVerifyResultDlg* results);
    // The command line asked the program to end once its message loop starts.
    bool EndRequested() const { return m_EndRequested; }
    // The programmer behind the window: what tools and tests ask it.
    Programmer& Door() { return m_Programmer; }
    const Programmer& Door() const { return m_Programmer; }

    // Shell.
    void SetStatusText(const char* text) override;
    void SetFileSizeText(const char* text) override;
    void UpdateBusyState(bool busy, OperationCode current) override;
    void Beep(BeepKind kind) override;
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override;
    void SetPortStatusText(const char* text) override;
    void SetPortStatusReason(const char* reason) override;
    void SetTitle(const char* title) override;
    void EnableVerificationResults(bool enabled) override;
    void ShowMemorySelection(bool primaryChecked, bool secondaryChecked) override;
    void WakeTicks() override;

    // Ended from outside (a stop signal's number): a running operation is aborted between two
    // steps, then the window closes as File > Exit closes it, without the Quit question, and
    // EndedBySignal follows. A second signal before the abort has taken effect closes at once.
    void EndBySignal(int signalNumber);

    // How often the busy state was actually applied to the controls (tests and benchmarks).
    int BusyStateApplications() const { return m_BusyApplications; }
    // Shows a running operation's figures in the progress bar: its longest text that fits, in
    // a bar sized for the operation's total (the tick calls it; tests too).
    void ShowProgressFigures(const ProgressFigures& figures);
    // Whether the port's descriptor is watched for the next frame (tests).
    bool PortWatched() const;

Q_SIGNALS:
    // A tick of the timer's (or one queued in its stead: the first of an operation, the idle one
    // after it) has run; for tools and benchmarks that watch the window's state.
    void TimerTicked();
    // The window has closed after a stop signal: the program ends with this exit code
    // (128 + the signal's number).
    void EndedBySignal(int exitCode);

public Q_SLOTS:
    void OnMainTimer();

    void FileNewClick();
    void FileOpenClick();
    void FileCloseClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void FileExitClick();

    void OperationProgramClick();
    void OperationWriteClick();
    void OperationEraseClick();
    void OperationReadClick();
    void OperationVerifyClick();
    void OperationDownloadRoutinesClick();
    void OperationReadMemoryRoutinesClick();
    void OperationVerifyMemoryRoutinesClick();
    void OperationAbortClick();
    void ToolsExecuteClick();
    void ToolsTestClick();

    void OperationPrimaryMemoryClick();
    void OperationSecondaryMemoryClick();
    void PrimaryMemoryButtonClick(bool checked);
    void SecondaryMemoryButtonClick(bool checked);

    void PortSelChange(int index);
    void VerificationResults1Click();
    void HelpAboutClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The command table (SDIBuild.cpp): each command's menu item, shortcut, toolbar button,
    // picture, handler and busy-state group, and the toolbar's order.
    struct CommandEntry;
    static const CommandEntry COMMANDS[];
    static QAction* TSDIAppForm::*const TOOLBAR_ORDER[];
    static const CommandEntry* EntryOf(QAction* TSDIAppForm::*action);

    void BuildCommands();
    void BuildToolbar();
    void BuildGrid();
    void BuildStatusBar();
    bool FormCloseQuery();
    void FormClose();
    // File Open's work once a name has been chosen (from the dialog or a dropped file).
    void OpenNamedFile(const std::string& name);
    // A name chosen in a save dialog, as the system names the file; empty (after a box) when it is
    // too long.
    std::string TakeSaveName(const QString& chosen);
    // Saves the working file under the name, with the boxes of a failure.
    void SaveBufferAs(const std::string& name);
    void DataGridTopLeftChanged();
    // Takes in what has come (restDue: when the rest of a frame was due, rather than when the
    // port became readable) and runs the tick if a whole frame is there.
    void TakeFromPort(bool restDue);
    // A tick as soon as control is back in the event loop, while the timer runs.
    void QueueTick();
    // Stops the timer after a tick that left the core needing no more (see NeedsTicks); after a
    // stop signal, closes the window once no operation is current.
    void StopTicksWhenIdle();
    void EndAfterSignal();
    // After a Program that did not verify: its final text, then on a second line that the
    // board was not verified and how to verify it.
    void NoteUnverifiedProgram();
    // The status panels and the bar, drawn when the display is due (every DISPLAY_INTERVAL_MS
    // while an operation runs, at once when it starts and ends).
    void ShowDisplayIfDue();
    void ShowDisplay();
    static constexpr std::int64_t DISPLAY_INTERVAL_MS = 50;
    // The grid view told of the rows the ticks added or changed: at once when idle, every
    // GRID_ROWS_SHOWN_MS while an operation runs.
    void ShowGridRows();
    static constexpr std::int64_t GRID_ROWS_SHOWN_MS = 100;
    // The local file that a drag carries, as the system names it; empty when it carries none
    // or an operation runs.
    std::string DroppableFile(const QMimeData* mime) const;

    // The core, for this window's board; declared first, so that it is destroyed after the model
    // that observes it.
    Programmer m_Programmer;
    Prompter m_OwnPrompter;
    Prompter* m_Prompter;
    std::unique_ptr<GridModel> m_Model;
    bool m_EndRequested = false;
    bool m_ResultsGuard = false; // the results dialog is being filled or shown
    int m_EndSignal = 0;         // the stop signal that ends the program; 0: none came
    bool m_EndedBySignal = false;
    bool m_UnverifiedNoted = false; // the note of an unverified Program is on show

    // The parts the window is composed of.
    PortPanel* m_PortPanel = nullptr;
    StatusPanels* m_StatusPanels = nullptr;
    PortWatcher* m_PortWatcher = nullptr;

    // The commands the busy state turns off, and the one it turns on (Abort).
    QActionGroup* m_RequestCommands = nullptr;
    QActionGroup* m_AbortCommands = nullptr;

    // Busy state as last applied: -1 before the first tick.
    int m_AppliedBusy = -1;
    bool m_AppliedGridLocked = false;
    int m_BusyApplications = 0;
    std::int64_t m_DisplayedAtMs = 0; // when the panels and the bar were last drawn (the core's clock)
    std::int32_t m_GridShownAtMs = 0; // when the grid view was last told of new rows (the core's clock)

    TAboutBox* m_AboutBox = nullptr;
    TVerifyResultDlg* m_VerifyResultDlg = nullptr;

    // Controls, by their names.
    QTimer* MainTimer = nullptr;
    QToolBar* SpeedPanel = nullptr;
    QToolButton *NewButton = nullptr, *OpenButton = nullptr, *SaveButton = nullptr;
    QToolButton *ProgramButton = nullptr, *ReadButton = nullptr, *WriteButton = nullptr;
    QToolButton *VerifyButton = nullptr, *EraseButton = nullptr, *AbortButton = nullptr;
    QToolButton *DownloadMemoryRoutinesButton = nullptr, *ExecuteButton = nullptr, *TestButton = nullptr;
    QRadioButton *PrimaryMemoryButton = nullptr, *SecondaryMemoryButton = nullptr;
    QTableView* DataGrid = nullptr;

    QMenu *FileMenu = nullptr, *Operation = nullptr, *Tools = nullptr, *Help = nullptr;
    QAction *FileNew = nullptr, *FileOpen = nullptr, *FileClose = nullptr, *FileSave = nullptr;
    QAction *FileSaveAs = nullptr, *FileExit = nullptr;
    QAction *OperationProgram = nullptr, *OperationWrite = nullptr, *OperationRead = nullptr;
    QAction *OperationErase = nullptr, *OperationVerify = nullptr, *OperationDownloadRoutines = nullptr;
    QAction *OperationReadMemoryRoutines = nullptr, *OperationVerifyMemoryRoutines = nullptr;
    QAction *OperationPrimaryMemory = nullptr, *OperationSecondaryMemory = nullptr;
    QAction *VerificationResults1 = nullptr, *PrimarySecondayMemorySeperator = nullptr;
    QAction* OperationAbort = nullptr;
    QAction *ToolsExecute = nullptr, *ToolsTest = nullptr, *HelpAbout = nullptr;
    // The toolbar entries of the hidden buttons and radio buttons (hiding a toolbar widget goes
    // through its entry).
    QAction *ExecuteButtonEntry = nullptr, *TestButtonEntry = nullptr;
    QAction *PrimaryMemoryButtonEntry = nullptr, *SecondaryMemoryButtonEntry = nullptr;
};
