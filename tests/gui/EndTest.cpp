// How the window ends and what it does without a display: a stop signal (SIGTERM at log-out or
// from kill, SIGHUP when its terminal goes, SIGINT from Ctrl+C) reaches the event loop, aborts a
// running operation between two steps and closes the window without the Quit question, leaving
// no working copy behind; the built program does so when signalled while idle and in the
// middle of a load. The usage is printed on the terminal, and without a display only there;
// a display that cannot be reached gives one line and exit code 1, never a core dump.
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <filesystem>

#include "BoardProcess.h"
#include "CommandLine.h"
#include "GuiTestSupport.h"
#include "Process.h"
#include "StopSignals.h"
#include "WorkingCopy.h"

using namespace tarnwik_test;

namespace {

// The working copies (~vt...) the program holds open, by the names of its descriptors.
int OpenWorkingCopies(pid_t pid, const std::string& file = "~vt") {
    int count = 0;
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code each;
        const std::string target = std::filesystem::read_symlink(fd.path(), each).string();
        if (!each && target.find(file) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// The working copies left in a folder.
int WorkingCopiesIn(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("~vt", 0) == 0) {
            ++count;
        }
    }
    return count;
}

// The built window, started without the test's display settings: `env -u` takes them away.
std::vector<std::string> WithoutDisplay(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"/usr/bin/env",    "-u", "DISPLAY",         "-u",
                                     "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", TARNWIK_GUI_EXE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace

class EndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PointPortsNowhere(); }

    void stopSignalsReachTheLoop_data();
    void stopSignalsReachTheLoop();
    void signalAbortsThenCloses_data();
    void signalAbortsThenCloses();
    void programEndsBySignal_data();
    void programEndsBySignal();
    void usageWithoutDisplay_data();
    void usageWithoutDisplay();
    void usageWithDisplay();
    void displayCannotOpen_data();
    void displayCannotOpen();
};

void EndTest::stopSignalsReachTheLoop_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void EndTest::stopSignalsReachTheLoop() {
    QFETCH(int, signalNumber);
    StopSignals stops;
    QVERIFY(stops.Catching());
    QSignalSpy stopped(&stops, &StopSignals::Stopped);
    QCOMPARE(std::raise(signalNumber), 0); // caught: the test goes on
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), signalNumber);
}

// A Read in progress against the board: the signal aborts it at the next tick and the window
// closes, the port and the working copy released, without asking. Idle, it closes at once; a
// second signal does not wait for the abort.
void EndTest::signalAbortsThenCloses_data() {
    QTest::addColumn<bool>("reading");
    QTest::addColumn<int>("signalCount");
    QTest::newRow("mid-read") << true << 1;
    QTest::newRow("mid-read, signalled twice") << true << 2;
    QTest::newRow("idle") << false << 1;
}

void EndTest::signalAbortsThenCloses() {
    QFETCH(bool, reading);
    QFETCH(int, signalCount);
    PtyBoard board;
    QVERIFY(board.Ok());
    PointPort(1, board.SlavePath());
    TempFolder dir;
    const std::string image = dir.File("End.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, 600))));
    Window w({QString::fromStdString(image)});
    QVERIFY(w.RunUntilIdle(&board, 10));
    board->Preset(BoardMemory::Primary, 0, ImageBytes(0, 4096));
    w.form->show();
    StopSignals stops;
    QObject::connect(&stops, &StopSignals::Stopped, w.form.get(), &TSDIAppForm::EndBySignal);
    // The signal wakes the window's timer; the test ticks it itself, on its own clock.
    QObject::connect(&stops, &StopSignals::Stopped, w.ui.MainTimer, &QTimer::stop);
    QSignalSpy ended(w.form.get(), &TSDIAppForm::EndedBySignal);
    if (reading) {
        w.ui.ReadButton->click();
        for (int i = 0; i < 2000 && w.Door().Grid().LoadedRows() < 20; ++i) {
            QVERIFY(w.Tick(&board));
        }
        QCOMPARE(int(w.Door().CurrentOperation()), int(OP_READ));
    }
    // The working copy has no name in the folder: it is held open by the window alone.
    const std::string workingCopy = w.Inside().hexFile.WorkingName();
    QVERIFY(HoldsWorkingCopy(workingCopy) || !reading);
    QCOMPARE(std::raise(SIGTERM), 0);
    if (reading) {
        // Between two steps: the operation is still current until the next tick aborts it.
        QTRY_COMPARE(w.Door().AbortRequested(), true);
        QVERIFY(w.form->isVisible());
        QCOMPARE(ended.count(), 0);
        if (signalCount == 1) {
            QVERIFY(w.Tick(&board));
            QCOMPARE(w.ui.StatusPanel0->text(), QString("Operation aborted"));
        } else {
            QCOMPARE(std::raise(SIGTERM), 0);
        }
    }
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toInt(), 128 + SIGTERM);
    QVERIFY(!w.form->isVisible());
    QVERIFY(!w.Door().PortIsOpen());
    QVERIFY(!w.Door().HasWorkingFile());
    QVERIFY(!HoldsWorkingCopy(workingCopy));
    QVERIFY(!w.ui.MainTimer->isActive());
    QVERIFY(w.prompter.Boxes().empty()); // no Quit question
}

// The built program, offscreen, with the simulated board as its port: signalled while idle
// with an image loaded, and in the middle of loading a large one. It ends with 128 + the
// signal's number and leaves no working copy in its temporary folder.
void EndTest::programEndsBySignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("midLoad");
    QTest::newRow("SIGTERM while idle") << SIGTERM << false;
    QTest::newRow("SIGHUP while idle") << SIGHUP << false;
    QTest::newRow("SIGINT while idle") << SIGINT << false;
    QTest::newRow("SIGTERM while loading") << SIGTERM << true;
}

void EndTest::programEndsBySignal() {
    QFETCH(int, signalNumber);
    QFETCH(bool, midLoad);
    BoardProcess board;
    QVERIFY2(board.Ok(), board.Error().c_str());
    TempFolder dir;
    const std::string temporary = dir.File("tmp");
    QVERIFY(std::filesystem::create_directory(temporary));
    const std::string image = dir.File(midLoad ? "Large.hex" : "Small.hex");
    QVERIFY(WriteWholeFile(image, HexText(0, ImageBytes(0, midLoad ? 16 * 1024 * 1024 : 4096))));
    RunningProgram window({TARNWIK_GUI_EXE, "/pCOM1", image},
                          {{"QT_QPA_PLATFORM", "offscreen"},
                           {"TARNWIK_COM1", board.DevicePath()},
                           {"TMPDIR", temporary},
                           {"XDG_RUNTIME_DIR", dir.File("")}},
                          dir.File(""));
    QVERIFY(window.Started());
    // Loading: the image is open and being copied; idle: the working copy is made and the
    // image closed again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const bool loading = OpenWorkingCopies(window.Pid(), image) > 0;
        if (midLoad ? loading : (!loading && OpenWorkingCopies(window.Pid()) > 0)) {
            break;
        }
        QVERIFY2(window.Running() && std::chrono::steady_clock::now() < deadline, "never got there");
        ::usleep(500);
    }
    window.Signal(signalNumber);
    QCOMPARE(window.Wait(30000), 128 + signalNumber);
    QCOMPARE(WorkingCopiesIn(temporary), 0);
}

void EndTest::usageWithoutDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("/?") << "/?";
    QTest::newRow("--help") << "--help";
    QTest::newRow("-H") << "-H";
}

void EndTest::usageWithoutDisplay() {
    QFETCH(QString, argument);
    const CommandResult r = RunCommand(WithoutDisplay({argument.toStdString()}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromStdString(r.out), QString::fromStdString(UsageText()));
    QCOMPARE(QString::fromStdString(r.err), QString());
}

// With a display the usage goes to the terminal too, and the usage box is shown: the program
// waits on it until it is closed (here by a signal).
void EndTest::usageWithDisplay() {
    TempFolder dir;
    RunningProgram window({TARNWIK_GUI_EXE, "--help"},
                          {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.File("")}});
    QVERIFY(window.WaitForOutput(UsageText(), 20000));
    ::usleep(300000);
    QVERIFY(window.Running()); // the box is open
    window.Signal(SIGTERM);
    QCOMPARE(window.Wait(20000), 128 + SIGTERM);
    QCOMPARE(QString::fromStdString(window.out), QString::fromStdString(UsageText()));
}

void EndTest::displayCannotOpen_data() {
    QTest::addColumn<QString>("display"); // empty: none named
    QTest::addColumn<QString>("line");
    QTest::newRow("a display that does not answer")
        << ":65531"
        << "tarnwik: the window cannot open on the display \":65531\"";
    QTest::newRow("no display named")
        << ""
        << "tarnwik: the window needs a display, and none is named (DISPLAY and WAYLAND_DISPLAY are empty);";
}

void EndTest::displayCannotOpen() {
    QFETCH(QString, display);
    QFETCH(QString, line);
    std::vector<std::string> command = WithoutDisplay({});
    if (!display.isEmpty()) {
        command.insert(command.begin() + 7, "DISPLAY=" + display.toStdString());
    }
    const CommandResult r = RunCommand(command);
    QCOMPARE(r.exitCode, 1);
    const QString err = QString::fromStdString(r.err);
    QVERIFY2(err.startsWith(line), qPrintable(err));
    QCOMPARE(err.count('\n'), 1); // one line
    QVERIFY2(err.endsWith("tarnwik-cli works without one.\n"), qPrintable(err));
    QVERIFY(r.out.empty());
}

QTEST_MAIN(EndTest)
#include "EndTest.moc"
