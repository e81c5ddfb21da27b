// Operations through the window: the busy state of every control during each kind of
// operation and the idle tick after it, the abort question and an abort in mid-Read, the Quit
// question while busy (the port stays open when the answer is No), and a whole Program of an
// image against the simulated board on the window's own 10 ms timer.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "BoardProcess.h"
#include "GuiTestSupport.h"
#include "LineWait.h"
#include "Programmer.h"
#include "ProgressText.h"
#include "WorkingCopy.h"

using namespace tarnwik_test;

namespace {

// The controls that the busy state turns off while an operation runs (hidden ones included).
std::vector<QWidget*> RequestWidgets(const Controls& f) {
    return {f.ProgramButton,
            f.WriteButton,
            f.ReadButton,
            f.EraseButton,
            f.VerifyButton,
            f.DownloadMemoryRoutinesButton,
            f.NewButton,
            f.OpenButton,
            f.SaveButton,
            f.ExecuteButton,
            f.TestButton,
            f.PrimaryMemoryButton,
            f.SecondaryMemoryButton,
            f.PortSel};
}
// The menu items among them that are shown, or sit in the hidden Tools menu (their shortcuts
// work). A hidden QAction always reads as disabled in Qt, so the two hidden memory items have
// no state to check here; they have no shortcuts either.
std::vector<QAction*> RequestItems(const Controls& f) {
    return {f.OperationProgram,
            f.OperationRead,
            f.OperationWrite,
            f.OperationErase,
            f.OperationVerify,
            f.OperationDownloadRoutines,
            f.OperationReadMemoryRoutines,
            f.OperationVerifyMemoryRoutines,
            f.ToolsExecute,
            f.ToolsTest,
            f.FileNew,
            f.FileClose,
            f.FileOpen,
            f.FileSave,
            f.FileSaveAs};
}

QString ControlsNotIn(const Controls& f, bool requestsEnabled) {
    QString wrong;
    for (QWidget* w : RequestWidgets(f)) {
        if (w->isEnabled() != requestsEnabled) {
            wrong += w->objectName() + " ";
        }
    }
    for (QAction* a : RequestItems(f)) {
        if (a->isEnabled() != requestsEnabled) {
            wrong += a->objectName() + " ";
        }
    }
    if (f.AbortButton->isEnabled() == requestsEnabled) {
        wrong += "AbortButton ";
    }
    if (f.OperationAbort->isEnabled() == requestsEnabled) {
        wrong += "OperationAbort ";
    }
    // Never touched by the busy state.
    if (!f.FileExit->isEnabled() || !f.HelpAbout->isEnabled()) {
        wrong += "FileExit/HelpAbout ";
    }
    return wrong;
}

// A window with a small image loaded and COM1 on the simulated board.
struct LoadedWindow {
    explicit LoadedWindow(const BoardOptions& options = {}) : board(options) {
        PointPortsNowhere();
        PointPort(1, board.SlavePath());
        image = dir.File("Image.hex");
        WriteWholeFile(image, HexText(0, ImageBytes(0, 600)));
        w = std::make_unique<Window>(QStringList{QString::fromStdString(image)}, /*stopTimer=*/true,
                                     dir.File("Verify.dat"));
        w->RunUntilIdle(&board, 10);
    }
    TempFolder dir;
    std::string image;
    PtyBoard board;
    std::unique_ptr<Window> w;
};

BoardOptions SilentBoard() {
    BoardOptions options;
    options.faults.silent = true; // takes requests in and never answers: the operation stays busy
    return options;
}

} // namespace

class OperationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void busyState_data();
    void busyState();
    void idleTickCostsNothing();
    void portErrorLeavesControlsIdle();
    void abortQuestion_data();
    void abortQuestion();
    void abortMidRead();
    void readShowsItsRowsAFewTimesASecond();
    void failedSaveAfterAReadKeepsTheImage();
    void quitWhileBusy();
    void closeWhileIdleAsksNothing();
    void programThroughWindow();
    void timerOnlyWhileNeeded();
    void programThatDoesNotVerifySaysSo_data();
    void programThatDoesNotVerifySaysSo();
    void writeTickedByTheLine();
    void lineWaitIsDueOnceNeverEarly();
    void progressOfAWrite();
    void programOnAListedAdapter();
    void programOnATypedNetworkPort();
    void typedNetworkPortRefused_data();
    void typedNetworkPortRefused();
    void progressOfARead();
    void progressTextFits_data();
    void progressTextFits();
};

void OperationsTest::busyState_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("gridEnabled");
    QTest::addColumn<int>("gridCursor");
    QTest::newRow("Read locks the grid") << "ReadButton" << false << int(Qt::WaitCursor);
    QTest::newRow("Write locks the grid") << "WriteButton" << false << int(Qt::WaitCursor);
    QTest::newRow("Program leaves it") << "ProgramButton" << true << int(Qt::BusyCursor);
    QTest::newRow("Erase leaves it") << "EraseButton" << true << int(Qt::BusyCursor);
    QTest::newRow("Verify leaves it") << "VerifyButton" << true << int(Qt::BusyCursor);
    QTest::newRow("Download leaves it") << "DownloadMemoryRoutinesButton" << true << int(Qt::BusyCursor);
}

void OperationsTest::busyState() {
    QFETCH(QString, button);
    QFETCH(bool, gridEnabled);
    QFETCH(int, gridCursor);
    LoadedWindow lw(SilentBoard());
    const Controls& f = lw.w->ui;
    QCOMPARE(ControlsNotIn(f, true), QString());
    f.SpeedPanel->findChild<QToolButton*>(button)->click();
    QVERIFY(lw.w->Tick(&lw.board));
    QCOMPARE(lw.w->Door().Busy(), true);
    QCOMPARE(ControlsNotIn(f, false), QString());
    QCOMPARE(f.DataGrid->isEnabled(), gridEnabled);
    QCOMPARE(int(f.DataGrid->viewport()->cursor().shape()), gridCursor);
    QCOMPARE(f.SpeedPanel->cursor().shape(), Qt::BusyCursor);
    QVERIFY(lw.w->Door().PortIsOpen());
    QVERIFY(lw.w->prompter.asked.empty());

    // Abort: the operation ends at the next tick, the controls come back at the one after it.
    lw.w->Door().RequestAbort();
    QVERIFY(lw.w->Tick(&lw.board));
    QCOMPARE(f.StatusPanel0->text(), QString("Operation aborted"));
    QCOMPARE(ControlsNotIn(f, false), QString()); // still busy until the idle tick
    QVERIFY(lw.w->Tick(&lw.board));
    QCOMPARE(ControlsNotIn(f, true), QString());
    QVERIFY(f.DataGrid->isEnabled());
    QCOMPARE(f.DataGrid->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.SpeedPanel->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.StatusPanel0->text(), QString("Operation aborted"));
    // The port is kept for the aborted request's acknowledgement, which this board never sends:
    // it is closed once that wait (2 s) has run out.
    QVERIFY(lw.w->Door().WaitingForLastAnswers());
    for (int i = 0; i < 300 && lw.w->Door().WaitingForLastAnswers(); ++i) {
        QVERIFY(lw.w->Tick(&lw.board));
    }
    QVERIFY(!lw.w->Door().PortIsOpen());
}

void OperationsTest::idleTickCostsNothing() {
    LoadedWindow lw(SilentBoard());
    const Controls& f = lw.w->ui;
    const int applied = lw.w->form->BusyStateApplications();
    for (int i = 0; i < 100; ++i) {
        QVERIFY(lw.w->Tick(&lw.board));
    }
    QCOMPARE(lw.w->form->BusyStateApplications(), applied); // idle ticks change nothing
    f.EraseButton->click();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(lw.w->Tick(&lw.board));
    }
    QCOMPARE(lw.w->form->BusyStateApplications(), applied + 1); // one change into busy, then nothing
}

void OperationsTest::portErrorLeavesControlsIdle() {
    PointPortsNowhere();
    TempFolder dir;
    Window w({}, /*stopTimer=*/true, dir.File("Verify.dat"));
    w.Tick();
    w.ui.EraseButton->click();
    w.Tick();
    QCOMPARE(int(w.Door().CurrentOperation()), int(OP_NONE));
    QCOMPARE(w.Door().Busy(), false);
    QCOMPARE(ControlsNotIn(w.ui, true), QString());
    const auto boxes = w.prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Command Error"));
    QCOMPARE(boxes[0].text,
             QString("Selected serial port is not available.Make sure that selected port is present "
                     "and board is connected to it."));
    QVERIFY(boxes[0].box == BoxKind::Error);
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Serial Communication error - Command aborted."));
}

void OperationsTest::abortQuestion_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("shortText");
    QTest::newRow("Write") << int(OP_WRITE) << true;
    QTest::newRow("Read") << int(OP_READ) << true;
    QTest::newRow("Verify") << int(OP_VERIFY) << true;
    QTest::newRow("Program") << int(OP_PROGRAM) << false;
    QTest::newRow("Erase") << int(OP_ERASE) << false;
    QTest::newRow("Download Memory Routines") << int(OP_DOWNLOAD_ROUTINES) << false;
    QTest::newRow("Read Memory Routines") << int(OP_READ_ROUTINES) << false;
    QTest::newRow("Verify Memory Routines") << int(OP_VERIFY_ROUTINES) << false;
}

void OperationsTest::abortQuestion() {
    QFETCH(int, code);
    QFETCH(bool, shortText);
    LoadedWindow lw(SilentBoard());
    const Controls& f = lw.w->ui;
    lw.w->Door().Request(static_cast<OperationCode>(code));
    QVERIFY(lw.w->Tick(&lw.board));
    QVERIFY(f.AbortButton->isEnabled());

    lw.w->prompter.answers = {false};
    f.AbortButton->click();
    QCOMPARE(lw.w->Door().AbortRequested(), false); // No: nothing changes
    lw.w->prompter.answers = {true};
    f.OperationAbort->trigger();
    QCOMPARE(lw.w->Door().AbortRequested(), true);

    const auto& asked = lw.w->prompter.asked;
    QCOMPARE(asked.size(), std::size_t(4));
    QVERIFY(asked[0].kind == Asked::BEEP && asked[0].beep == BeepKind::Question);
    QCOMPARE(asked[1].caption, QString("Abort Operation"));
    QVERIFY(asked[1].box == BoxKind::Question);
    QCOMPARE(asked[1].text,
             QString(shortText ? "You have selected to abort current operation.\nDo you want to "
                                 "continue?"
                               : "You have selected to abort current operation.\nAborting an "
                                 "operation may require you to erase or reset the device.\nDo "
                                 "you want to continue?"));
    QCOMPARE(asked[3].text, asked[1].text);
}

void OperationsTest::abortMidRead() {
    LoadedWindow lw;
    lw.board->Preset(BoardMemory::Primary, 0, ImageBytes(0, 4096));
    const Controls& f = lw.w->ui;
    f.ReadButton->click();
    QVERIFY(lw.w->Tick(&lw.board)); // the read starts a new buffer
    QCOMPARE(lw.w->Door().Grid().LoadedRows(), 0);
    int ticks = 0;
    while (lw.w->Door().Grid().LoadedRows() < 20 && ticks < 2000) {
        QVERIFY(lw.w->Tick(&lw.board));
        ++ticks;
    }
    QVERIFY(lw.w->Door().Grid().LoadedRows() >= 20);
    QCOMPARE(int(lw.w->Door().CurrentOperation()), int(OP_READ));
    QVERIFY2(f.StatusPanel0->text().startsWith("Reading"), qPrintable(f.StatusPanel0->text()));
    QCOMPARE(lw.w->form->windowTitle(), QString("Veltrane On-board Programmer - Untitled"));

    lw.w->prompter.answers = {true};
    f.AbortButton->click();
    const int rows = f.DataGrid->model()->rowCount();
    QVERIFY(lw.w->Tick(&lw.board));
    QCOMPARE(f.StatusPanel0->text(), QString("Operation aborted"));
    QCOMPARE(int(lw.w->Door().CurrentOperation()), int(OP_NONE));
    QVERIFY(lw.w->Tick(&lw.board));
    QCOMPARE(ControlsNotIn(f, true), QString());
    // The port is given back once the board's answers to the aborted request have come.
    for (int i = 0; i < 100 && lw.w->Door().WaitingForLastAnswers(); ++i) {
        QVERIFY(lw.w->Tick(&lw.board));
    }
    QVERIFY(!lw.w->Door().PortIsOpen());
    QCOMPARE(f.DataGrid->model()->rowCount(), rows); // the grid keeps what it showed
    QCOMPARE(f.DataGrid->model()->index(0, 1).data().toString(),
             QString::asprintf("%02X", ImageBytes(0, 1)[0]));
    QCOMPARE(lw.w->prompter.Boxes().size(), std::size_t(1)); // the question alone: no error box
}

// The view takes the rows a read adds every 100 ms of the window's clock, not once a block
// (each insertion repaints it whole), and every row once the read has ended. (The read's new
// buffer empties the view at once.)
void OperationsTest::readShowsItsRowsAFewTimesASecond() {
    BoardOptions options;
    options.faults.readEnd = 4096; // the board's data ends there: so does the read
    LoadedWindow lw(options);
    lw.board->Preset(BoardMemory::Primary, 0, ImageBytes(0, 4096));
    const Controls& f = lw.w->ui;
    f.ReadButton->click();
    int viewRows = f.DataGrid->model()->rowCount();
    std::int64_t changedAtMs = -1;
    int changes = 0;
    for (int i = 0; i < 3000 && lw.w->Door().CurrentOperation() != OP_NONE; ++i) {
        const std::int64_t nowMs = lw.w->nowMs;
        QVERIFY(lw.w->Tick(&lw.board));
        const int rows = f.DataGrid->model()->rowCount();
        QVERIFY(rows <= lw.w->Door().Grid().ViewRowCount() - 1);
        if (rows > viewRows && lw.w->Door().CurrentOperation() != OP_NONE) { // rows added
            if (changedAtMs >= 0) {
                QVERIFY2(nowMs - changedAtMs >= 100, qPrintable(QString::number(nowMs - changedAtMs)));
            }
            changedAtMs = nowMs;
            ++changes;
        }
        viewRows = rows;
    }
    QCOMPARE(f.StatusPanel0->text(), QString("Done."));
    QVERIFY(changes >= 2); // the rows came in while the read ran
    QCOMPARE(f.DataGrid->model()->rowCount(), 4096 / 16);
    QCOMPARE(f.DataGrid->model()->index(255, 1).data().toString(),
             QString::asprintf("%02X", ImageBytes(0, 4096)[4080]));
}

// A read's image is on no disk but in the working copy: a save of it that fails keeps it in a
// file beside the destination, which the box names.
void OperationsTest::failedSaveAfterAReadKeepsTheImage() {
    BoardOptions options;
    options.faults.readEnd = 1024;
    LoadedWindow lw(options);
    lw.board->Preset(BoardMemory::Primary, 0, ImageBytes(0, 1024));
    const Controls& f = lw.w->ui;
    f.ReadButton->click();
    QVERIFY(lw.w->RunUntilIdle(&lw.board, 3000));
    QCOMPARE(f.StatusPanel0->text(), QString("Done."));
    const std::string destination = lw.dir.File("out.hex");
    QVERIFY(std::filesystem::create_directory(destination)); // no file can be saved there
    lw.w->prompter.fileNames.push_back(QString::fromStdString(destination));
    f.FileSave->trigger();
    const auto boxes = lw.w->prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Save Error"));
    const std::string kept = lw.dir.File("out-unsaved.hex");
    QCOMPARE(boxes[0].text,
             QString::fromStdString("Error saving the file.\nIt is not a regular file.\nThe image read "
                                    "from the board was kept in " +
                                    kept + "."));
    QCOMPARE(ReadWholeFile(kept), HexText(0, ImageBytes(0, 1024)));
}

void OperationsTest::quitWhileBusy() {
    LoadedWindow lw(SilentBoard());
    const Controls& f = lw.w->ui;
    const std::string workingCopy = lw.w->Inside().hexFile.WorkingName();
    QVERIFY(HoldsWorkingCopy(workingCopy));
    lw.w->form->show();
    f.EraseButton->click();
    QVERIFY(lw.w->Tick(&lw.board));
    QVERIFY(lw.w->Door().PortIsOpen());

    // No: the window stays, and so does the port with the transfer on it.
    lw.w->prompter.answers = {false};
    f.FileExit->trigger();
    QVERIFY(lw.w->form->isVisible());
    QVERIFY(lw.w->Door().PortIsOpen());
    QCOMPARE(int(lw.w->Door().CurrentOperation()), int(OP_ERASE));
    auto boxes = lw.w->prompter.Boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QString("Quit"));
    QCOMPARE(boxes[0].text,
             QString("A command is in progress.\nDo you want to abort it and exit the program?"));
    QVERIFY(boxes[0].box == BoxKind::Question);
    QVERIFY(lw.w->prompter.EveryBoxAfterBeep());
    QVERIFY(lw.w->prompter.asked[0].beep == BeepKind::Warning);
    const std::uint64_t written = lw.w->Door().LineStats().bytesWritten;
    QVERIFY(lw.w->Tick(&lw.board)); // the operation goes on on the same port
    QVERIFY(lw.w->Door().PortIsOpen());
    QCOMPARE(lw.w->Door().LineStats().bytesWritten, written);

    // Yes: the window closes with the port and the working file released.
    lw.w->prompter.answers = {true};
    f.FileExit->trigger();
    QVERIFY(!lw.w->form->isVisible());
    QVERIFY(!lw.w->Door().PortIsOpen());
    QVERIFY(!lw.w->Door().HasWorkingFile());
    QVERIFY(!HoldsWorkingCopy(workingCopy));
    QVERIFY(!f.MainTimer->isActive());
}

void OperationsTest::closeWhileIdleAsksNothing() {
    PointPortsNowhere();
    Window w;
    w.form->show();
    w.Tick();
    QVERIFY(w.form->close());
    QVERIFY(w.prompter.asked.empty());
}

// The main job: the image loaded from the command line, Program from the toolbar, the window's
// own 10 ms timer running every tick, the board stepped beside it in the same thread.
void OperationsTest::programThroughWindow() {
    PointPortsNowhere();
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(2, board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("Sample.hex");
    const std::vector<std::uint8_t> bytes = ImageBytes(0x100, 3000);
    QVERIFY(WriteWholeFile(image, HexText(0x100, bytes)));

    Window w({"/pCOM2", QString::fromStdString(image)}, /*stopTimer=*/false, dir.File("Verify.dat"));
    const BoardOnTheClock stepping(board);
    w.form->show();

    QTRY_COMPARE_WITH_TIMEOUT(w.ui.StatusPanel0->text(), QString("Done."), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.ProgramButton->isEnabled(), 5000);
    QCOMPARE(w.ui.StatusPanel1->text(), QString("2.930 KB"));
    w.ui.ProgramButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.AbortButton->isEnabled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.ProgramButton->isEnabled(), 60000);
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Device verified."));
    QVERIFY(w.prompter.Boxes().empty());
    QVERIFY(!w.Door().PortIsOpen());
    QVERIFY(!w.ui.VerificationResults1->isEnabled());
    QVERIFY(board->Peek(BoardMemory::Primary, 0x100, bytes.size()) == bytes);
    QCOMPARE(board->Peek(BoardMemory::Primary, 0xFF), std::uint8_t(0xFF));
    QCOMPARE(QFileInfo(QtPath(dir.File("Verify.dat"))).size(), qint64(0));
}

// The 10 ms timer runs only while the core needs ticks: never while idle; from a request (the
// command line's file among them) until the idle tick after the operation's end; and for the
// one tick that clears an abort answered after the operation ended.
void OperationsTest::timerOnlyWhileNeeded() {
    PointPortsNowhere();
    {
        Window idle({}, /*stopTimer=*/false);
        QVERIFY(!idle.ui.MainTimer->isActive());
        QCOMPARE(idle.ui.StatusPanel1->text(), QString("0 Bytes")); // as an idle tick leaves it
    }
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(2, board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("Ticks.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, 300))));
    Window w({"/pCOM2", QString::fromStdString(image)}, /*stopTimer=*/false);
    QVERIFY(w.ui.MainTimer->isActive()); // the command line's file is queued
    const BoardOnTheClock stepping(board);
    w.form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.ui.MainTimer->isActive(), 5000);
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Done."));
    QVERIFY(w.ui.EraseButton->isEnabled()); // the idle tick has run
    int ticks = 0;                          // of the timer, or queued in its stead
    QObject::connect(w.form.get(), &TSDIAppForm::TimerTicked, [&ticks] { ++ticks; });
    QTest::qWait(200);
    QCOMPARE(ticks, 0);

    w.ui.EraseButton->click();
    QVERIFY(w.ui.MainTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!w.ui.MainTimer->isActive(), 20000);
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Memory erased."));
    QVERIFY(w.ui.EraseButton->isEnabled());
    QVERIFY(!w.ui.AbortButton->isEnabled());
    QVERIFY(ticks > 0);

    // The abort question answered Yes once the operation has ended: one tick clears the request,
    // so that it cannot abort the next operation at its start.
    w.prompter.answers = {true};
    w.form->OperationAbortClick();
    QCOMPARE(w.Door().AbortRequested(), true);
    QVERIFY(w.ui.MainTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!w.ui.MainTimer->isActive(), 5000);
    QCOMPARE(w.Door().AbortRequested(), false);
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Memory erased."));

    // File Close empties the size panel without a tick.
    w.ui.FileClose->trigger();
    QCOMPARE(w.ui.StatusPanel1->text(), QString("0 Bytes"));
    QVERIFY(!w.ui.MainTimer->isActive());
}

// A Program of 10240 bytes or more ends with its write: the status says on its second line
// that the board was not verified and how to verify it; the Verify it names clears it.
void OperationsTest::programThatDoesNotVerifySaysSo_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("status");
    QTest::newRow("below 10240 bytes") << 10239 << "Device verified.";
    QTest::newRow("10240 bytes") << 10240 << QString("Wrote 10240 bytes.\n") + TEXT_PROGRAM_NOT_VERIFIED;
}

void OperationsTest::programThatDoesNotVerifySaysSo() {
    QFETCH(int, bytes);
    QFETCH(QString, status);
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(1, board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("Large.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, bytes))));
    Window w({QString::fromStdString(image)}, /*stopTimer=*/true, dir.File("Verify.dat"));
    QVERIFY(w.RunUntilIdle(&board, 10));
    w.ui.ProgramButton->click();
    QVERIFY(w.RunUntilIdle(&board, 20000));
    QCOMPARE(w.ui.StatusPanel0->text(), status);
    QVERIFY(w.prompter.Boxes().empty());
    w.ui.VerifyButton->click();
    QVERIFY(w.RunUntilIdle(&board, 20000));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Device verified."));
}

// With the window's timer running and the board a program of its own, the answers run the
// ticks: a write of 63 blocks ends in fewer timer ticks than it has blocks. The port is
// watched only while the operation runs.
void OperationsTest::writeTickedByTheLine() {
    PointPortsNowhere();
    BoardProcess board;
    QVERIFY2(board.Ok(), board.Error().c_str());
    PointPort(2, board.DevicePath());
    TempFolder dir;
    const std::string image = dir.File("Line.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, 12000))));

    Window w({"/pCOM2", QString::fromStdString(image)}, /*stopTimer=*/false);
    w.form->show();
    QTRY_COMPARE_WITH_TIMEOUT(w.ui.StatusPanel0->text(), QString("Done."), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.WriteButton->isEnabled(), 5000);
    QVERIFY(!w.form->PortWatched());
    int timerTicks = 0;
    bool watched = false;
    QObject::connect(w.ui.MainTimer, &QTimer::timeout, [&] {
        if (w.Door().CurrentOperation() != OP_NONE) {
            ++timerTicks;
            watched = watched || w.form->PortWatched();
        }
    });
    w.ui.WriteButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.AbortButton->isEnabled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.ui.WriteButton->isEnabled(), 60000);
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Wrote 12000 bytes."));
    QVERIFY(w.prompter.Boxes().empty());
    QVERIFY2(timerTicks < 63, qPrintable(QString("%1 timer ticks").arg(timerTicks)));
    QVERIFY(!w.form->PortWatched());
}

// "Network Port..." asks for a name; a socket:// port typed there becomes an entry of its own
// before it, is chosen and opened, and carries a Program through to the board; asked again, the
// question starts from the chosen network port.
void OperationsTest::programOnATypedNetworkPort() {
    BoardProcess board({"--tcp", "0"});
    QVERIFY2(board.Ok(), board.Error().c_str());
    TempFolder dir;
    const std::string image = dir.File("Net.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, 3000))));
    Window w({QString::fromStdString(image)}, /*stopTimer=*/true, dir.File("Verify.dat"));
    QVERIFY(w.RunUntilIdle(nullptr, 5));
    const QString typed = QString::fromStdString(board.DevicePath());
    w.prompter.portNames = {typed};
    const int ask = w.ui.PortSel->findText("Network Port...");
    QCOMPARE(ask, w.ui.PortSel->count() - 1);
    w.ui.PortSel->setCurrentIndex(ask);
    Q_EMIT w.ui.PortSel->activated(ask);
    QCOMPARE(w.ui.PortSel->currentText(), typed);
    QCOMPARE(w.ui.PortSel->currentIndex(), ask); // the new entry took its place, before it
    QCOMPARE(w.ui.PortSel->itemText(ask + 1), QString("Network Port..."));
    QCOMPARE(QString::fromStdString(w.Door().PortName()), typed);
    QVERIFY(w.Door().PortIsOpen());
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    QVERIFY(w.prompter.Boxes().empty());

    w.ui.ProgramButton->click();
    QVERIFY(w.RunUntilIdle(nullptr, 60000));
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Device verified."));

    // Asked again: the question starts from the chosen port, and cancelling changes nothing.
    const int again = w.ui.PortSel->findText("Network Port...");
    Q_EMIT w.ui.PortSel->activated(again);
    QCOMPARE(w.prompter.asked.back().kind, Asked::NETWORK_PORT);
    QCOMPARE(w.prompter.asked.back().text, typed);
    QCOMPARE(w.ui.PortSel->currentText(), typed);
    QCOMPARE(QString::fromStdString(w.Door().PortName()), typed);
}

void OperationsTest::typedNetworkPortRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");
    QTest::newRow("no port number")
        << "rfc2217://lab.local"
        << "rfc2217://lab.local is not a network port: give rfc2217://HOST:PORT, a "
           "host and a port number from 1 to 65535";
    QTest::newRow("port zero") << "socket://127.0.0.1:0"
                               << "socket://127.0.0.1:0 is not a network port: give socket://HOST:PORT, a "
                                  "host and a port number from 1 to 65535";
    QTest::newRow("a device path") << "/dev/ttyUSB0"
                                   << "/dev/ttyUSB0 is not a network port: give socket://HOST:PORT or "
                                      "rfc2217://HOST:PORT";
}

// A name that is not a network port's is refused with a box after a beep, and the chosen port,
// its entry and the list stay as they were.
void OperationsTest::typedNetworkPortRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, box);
    Window w;
    const QStringList before = [&] {
        QStringList entries;
        for (int i = 0; i < w.ui.PortSel->count(); ++i) {
            entries << w.ui.PortSel->itemText(i);
        }
        return entries;
    }();
    w.prompter.portNames = {typed};
    const int ask = w.ui.PortSel->count() - 1;
    w.ui.PortSel->setCurrentIndex(ask);
    Q_EMIT w.ui.PortSel->activated(ask);
    QCOMPARE(w.prompter.Boxes().size(), std::size_t(1));
    QCOMPARE(w.prompter.Boxes()[0].caption, QString("Network Port"));
    QCOMPARE(w.prompter.Boxes()[0].text, box);
    QVERIFY(w.prompter.EveryBoxAfterBeep());
    QCOMPARE(w.ui.PortSel->currentText(), QString("COM1"));
    QCOMPARE(QString::fromStdString(w.Door().PortName()), QString("COM1"));
    QCOMPARE(w.ui.PortSel->count(), before.size());
}

// The port watch's wait: due once, never before its time, replaced by a new start, silent once
// stopped.
void OperationsTest::lineWaitIsDueOnceNeverEarly() {
    LineWait wait;
    QElapsedTimer clock;
    std::vector<qint64> dueAtUs;
    QObject::connect(&wait, &LineWait::Due, [&] { dueAtUs.push_back(clock.nsecsElapsed() / 1000); });

    clock.start();
    wait.Start(30000);
    QVERIFY(wait.IsActive());
    QTRY_COMPARE(dueAtUs.size(), std::size_t(1));
    QVERIFY2(dueAtUs[0] >= 30000, qPrintable(QString::number(dueAtUs[0])));
    QVERIFY(!wait.IsActive());
    QTest::qWait(50);
    QCOMPARE(dueAtUs.size(), std::size_t(1)); // once

    dueAtUs.clear();
    clock.restart();
    wait.Start(10000000);
    wait.Start(40000); // replaces the long one
    QTRY_COMPARE(dueAtUs.size(), std::size_t(1));
    QVERIFY2(dueAtUs[0] >= 40000, qPrintable(QString::number(dueAtUs[0])));

    dueAtUs.clear();
    wait.Start(20000);
    wait.Stop();
    QVERIFY(!wait.IsActive());
    QTest::qWait(100);
    QVERIFY(dueAtUs.empty());
}

// The progress bar beside the two panels during a Write: the bytes done of the total, the time
// since the start and the time left, from the first tick to the last, drawn with the status
// text a few times a second (every 50 ms of the window's clock) while the write runs; hidden
// again when idle, the status text given back its room.
void OperationsTest::progressOfAWrite() {
    LoadedWindow lw;
    const Controls& f = lw.w->ui;
    const std::string image = lw.dir.File("Blocks.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, 6000))));
    lw.w->prompter.fileNames.push_back(QString::fromStdString(image));
    f.FileOpen->trigger();
    QVERIFY(lw.w->RunUntilIdle(&lw.board, 10));
    lw.w->form->show();
    QVERIFY(!f.ProgressBar->isVisible());
    QCOMPARE(f.StatusPanel0->width(), 500);
    const QRegularExpression figures("^(\\d+) of 6000 bytes, (\\d:\\d\\d), (-:--|\\d:\\d\\d) left$");
    f.WriteButton->click();
    QStringList texts;
    std::vector<int> values;
    std::vector<std::int64_t> drawnAt; // when the bar's text changed, on the window's clock
    for (int i = 0; i < 5000 && lw.w->Door().CurrentOperation() != OP_NONE; ++i) {
        const std::int64_t nowMs = lw.w->nowMs;
        QVERIFY(lw.w->Tick(&lw.board));
        QVERIFY(f.ProgressBar->isVisible());
        QCOMPARE(f.StatusPanel0->width() + f.ProgressBar->width(), 500);
        if (texts.isEmpty() || f.ProgressBar->format() != texts.back()) {
            drawnAt.push_back(nowMs);
        }
        texts << f.ProgressBar->format();
        values.push_back(f.ProgressBar->value());
    }
    QCOMPARE(f.StatusPanel0->text(), QString("Wrote 6000 bytes."));
    QVERIFY(texts.size() >= 3);
    QCOMPARE(texts.front(), QString("0 of 6000 bytes, 0:00, -:-- left")); // the first block is on its way
    QCOMPARE(values.front(), 0);
    QCOMPARE(texts.back().left(26), QString("6000 of 6000 bytes, 0:00, "));
    QVERIFY(texts.back().endsWith(" left"));
    QCOMPARE(values.back(), 1000);
    bool middle = false;
    for (int i = 0; i < texts.size(); ++i) {
        const QRegularExpressionMatch match = figures.match(texts[i]);
        QVERIFY2(match.hasMatch(), qPrintable(texts[i]));
        const int done = match.captured(1).toInt();
        QCOMPARE(values[static_cast<std::size_t>(i)], done * 1000 / 6000);
        if (done > 0 && done < 6000) {
            middle = true;
            QVERIFY2(match.captured(3) != "-:--", qPrintable(texts[i])); // estimated once bytes are done
        }
    }
    QVERIFY(middle);
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    for (std::size_t i = 1; i + 1 < drawnAt.size(); ++i) { // the last one is the write's end
        QVERIFY2(drawnAt[i] - drawnAt[i - 1] >= 50, qPrintable(QString::number(drawnAt[i] - drawnAt[i - 1])));
    }
    QVERIFY(lw.w->Tick(&lw.board)); // the idle tick
    QVERIFY(!f.ProgressBar->isVisible());
    QCOMPARE(f.StatusPanel0->width(), 500);
}

// Started as a new user would: the board on a USB adapter, chosen from the list by its label,
// programmed from the toolbar with one progress bar to the end.
void OperationsTest::programOnAListedAdapter() {
    PointPortsNowhere();
    DeviceFolder devices;
    PtyBoard board;
    QVERIFY(board.Ok());
    devices.Plug("usb-Veltrane_Demo_Board-if00-port0", board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("App.hex");
    const std::vector<std::uint8_t> bytes = ImageBytes(0, 2000);
    QVERIFY(WriteWholeFile(image, HexText(0, bytes)));
    Window w({QString::fromStdString(image)}, /*stopTimer=*/true, dir.File("Verify.dat"));
    QVERIFY(w.RunUntilIdle(&board, 5));
    const int index = w.ui.PortSel->findText("usb-Veltrane_Demo_Board-if00-port0", Qt::MatchStartsWith);
    QCOMPARE(index, 6);
    w.ui.PortSel->setCurrentIndex(index);
    Q_EMIT w.ui.PortSel->activated(index);
    QCOMPARE(w.ui.PortStatus->text(), QString(""));
    w.form->show();
    w.ui.ProgramButton->click();
    // One bar over the erase, the write and the verify: the 2000 bytes written and then read
    // back, counted on past the middle, the bar never falling back.
    bool writing = false;
    bool verifying = false;
    std::vector<int> values;
    for (int i = 0; i < 3000 && w.Door().CurrentOperation() != OP_NONE; ++i) {
        QVERIFY(w.Tick(&board));
        QVERIFY(w.ui.ProgressBar->isVisible());
        const QString text = w.ui.ProgressBar->format();
        QVERIFY2(text.contains(" of 4000 bytes, "), qPrintable(text));
        const int done = text.section(' ', 0, 0).toInt();
        writing = writing || (done > 0 && done < 2000);
        verifying = verifying || (done >= 2000 && done < 4000);
        values.push_back(w.ui.ProgressBar->value());
    }
    QCOMPARE(w.ui.StatusPanel0->text(), QString("Device verified."));
    QVERIFY(writing);
    QVERIFY(verifying);
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(w.ui.ProgressBar->value(), 1000);
    QVERIFY(w.prompter.Boxes().empty());
    QVERIFY(board->Peek(BoardMemory::Primary, 0, bytes.size()) == bytes);
    QVERIFY(w.Tick(&board));
    QVERIFY(!w.ui.ProgressBar->isVisible());
}

// Read counts the bytes received against the range it may read: the boot RAM's, in whole blocks.
void OperationsTest::progressOfARead() {
    LoadedWindow lw;
    const Controls& f = lw.w->ui;
    f.OperationReadMemoryRoutines->trigger();
    QString last;
    for (int i = 0; i < 500 && lw.w->Door().CurrentOperation() != OP_NONE; ++i) {
        QVERIFY(lw.w->Tick(&lw.board));
        last = f.ProgressBar->format();
        QVERIFY2(last.contains(" of 576 bytes, "), qPrintable(last));
    }
    QCOMPARE(f.StatusPanel0->text(), QString("Done."));
    QVERIFY2(last.startsWith("576 of 576 bytes, "), qPrintable(last));
    QCOMPARE(f.ProgressBar->value(), 1000);
}

// The bar's text fits whole at any count and in any font: a bar sized for the operation's
// total, and a shorter form where the longest does not fit (a large font); the status text
// yields the bar its room.
void OperationsTest::progressTextFits_data() {
    QTest::addColumn<uint>("total");
    QTest::addColumn<int>("pixels");   // the bar's font size; 0: the window's own
    QTest::addColumn<QString>("form"); // a part of the text shown
    const struct {
        const char* name;
        uint total;
        const char* amount;
    } totals[] = {{"one byte", 1, " of 1 bytes, "},
                  {"below 10 KiB", 10239, " of 10239 bytes, "},
                  {"64 KiB", 65536, " of 64.0 KiB, "},
                  {"2 MiB", 0x200000, " of 2048.0 KiB, "},
                  {"64 MiB", 0x4000000, " of 64.0 MiB, "},
                  {"the largest count", 0xFFFFFFFFu, " of 4096.0 MiB, "},
                  {"an erase", 0, " elapsed"}};
    for (const auto& t : totals) {
        QTest::addRow("%s", t.name) << t.total << 0 << QString(t.amount);
        QTest::addRow("%s, large font", t.name) << t.total << 40 << QString();
    }
}

void OperationsTest::progressTextFits() {
    QFETCH(uint, total);
    QFETCH(int, pixels);
    QFETCH(QString, form);
    Window w;
    w.form->show();
    QProgressBar* bar = w.ui.ProgressBar;
    if (pixels > 0) {
        QFont font = bar->font();
        font.setPixelSize(pixels);
        bar->setFont(font);
    }
    ProgressFigures figures;
    figures.total = total;
    figures.done = static_cast<std::uint32_t>(std::uint64_t(total) * 2 / 3);
    figures.elapsedMs = 3723000; // 1:02:03
    figures.remainingMs = 1861000;
    for (int update = 0; update < 2; ++update) { // as it starts, and as it goes on
        w.form->ShowProgressFigures(figures);
        QVERIFY(bar->isVisible());
        const QString text = bar->text();
        QVERIFY2(bar->fontMetrics().horizontalAdvance(text) <= ProgressTextRoom(*bar, bar->width()),
                 qPrintable(text + " in " + QString::number(bar->width())));
        QVERIFY2(text.contains(form), qPrintable(text));
        QCOMPARE(w.ui.StatusPanel0->width() + bar->width(), std::max(500, 150 + bar->width()));
        figures.done = total;
    }
}

QTEST_MAIN(OperationsTest)
#include "OperationsTest.moc"
