// Support for the window tests: a prompter that answers boxes and file dialogs from a script and
// records what was asked, a window built as the program builds it (main window, About box,
// results dialog), the ports pointed away from real devices, ticks of the window's own timer
// slot on the test's clock with the simulated board stepped in between, and the bytes of the
// test's images. Temporary folders, files and HEX text come from tests/common.
#pragma once

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "About.h"
#include "Files.h"
#include "HexRecordText.h"
#include "PortFolder.h"
#include "ProgrammerState.h"
#include "PtyHarness.h"
#include "SDIMain.h"
#include "TempFolder.h"
#include "VerifyResult.h"

namespace tarnwik_test {

struct Asked {
    enum Kind { BEEP, BOX, OPEN_DIALOG, SAVE_DIALOG, MODAL, NETWORK_PORT } kind;
    QString caption; // box caption; for MODAL the dialog's object name
    QString text;    // box text; for SAVE_DIALOG the name it started at
    BoxKind box = BoxKind::Error;
    BeepKind beep = BeepKind::Warning;
};

class ScriptedPrompter : public Prompter {
public:
    std::deque<bool> answers;      // for boxes, in order; Yes/OK when the script has run out
    std::deque<QString> fileNames; // for file dialogs; cancelled when the script has run out
    std::deque<QString> portNames; // for the network port's question; cancelled when run out
    std::vector<Asked> asked;

    void Beep(BeepKind kind) override { asked.push_back({Asked::BEEP, {}, {}, BoxKind::Error, kind}); }
    bool Box(QWidget*, const QString& caption, const QString& text, BoxKind kind) override {
        asked.push_back({Asked::BOX, caption, text, kind, BeepKind::Warning});
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString OpenFileName(QWidget*) override {
        asked.push_back({Asked::OPEN_DIALOG, {}, {}, BoxKind::Error, BeepKind::Warning});
        return NextName();
    }
    QString SaveFileName(QWidget*, const QString& current) override {
        asked.push_back({Asked::SAVE_DIALOG, {}, current, BoxKind::Error, BeepKind::Warning});
        return NextName();
    }
    QString NetworkPortName(QWidget*, const QString& current) override {
        asked.push_back({Asked::NETWORK_PORT, {}, current, BoxKind::Error, BeepKind::Warning});
        if (portNames.empty()) {
            return {};
        }
        QString name = portNames.front();
        portNames.pop_front();
        return name;
    }
    int ShowModal(QDialog* dialog) override {
        asked.push_back({Asked::MODAL, dialog->objectName(), {}, BoxKind::Error, BeepKind::Warning});
        return QDialog::Accepted;
    }

    std::vector<Asked> Boxes() const {
        std::vector<Asked> boxes;
        for (const Asked& a : asked) {
            if (a.kind == Asked::BOX) {
                boxes.push_back(a);
            }
        }
        return boxes;
    }
    // Every box came right after a beep of the given kind.
    bool EveryBoxAfterBeep() const {
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (asked[i].kind == Asked::BOX && (i == 0 || asked[i - 1].kind != Asked::BEEP)) {
                return false;
            }
        }
        return true;
    }

private:
    QString NextName() {
        if (fileNames.empty()) {
            return {};
        }
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

// COM1..COM6 name devices that do not exist, and the machine's serial devices are looked for in
// a folder that does not exist, so no test ever touches a real serial port.
inline void PointPortsNowhere() {
    for (int i = 1; i <= 6; ++i) {
        qputenv(QByteArray("TARNWIK_COM") + QByteArray::number(i),
                QByteArray("/nonexistent/tarnwik-com") + QByteArray::number(i));
    }
    qputenv("TARNWIK_PORT_DIR", "/nonexistent/tarnwik-ports");
}

inline void PointPort(int number, const std::string& device) {
    qputenv(QByteArray("TARNWIK_COM") + QByteArray::number(number), QByteArray(device.c_str()));
}

// A path as Qt names it (a file name is bytes; Qt decodes them as the system does).
inline QString QtPath(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// Arguments as the system passes them: the bytes of each text in the locale's encoding.
inline std::vector<std::string> ArgumentBytes(const QStringList& arguments) {
    std::vector<std::string> bytes;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toLocal8Bit().toStdString());
    }
    return bytes;
}

// The fake adapters of PortFolder (tests/common), named as the window shows them. Made after
// PointPortsNowhere, so the folder that does not exist is named again when it goes.
struct DeviceFolder {
    QString Plug(const QString& name, const std::string& device) const {
        return QtPath(ports.Plug(QFile::encodeName(name).toStdString(), device));
    }
    PortFolder ports;
};

// The window's controls, found by the names the tool's documentation gives them, as a user's
// tool finds them (the window keeps them to itself). A name the window does not carry, or a
// control of another kind under it, ends the test run with that name.
template <typename T> T* Named(const QObject& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qFatal("the window has no control named %s of the expected kind", name);
    }
    return control;
}

struct Controls {
    explicit Controls(const QObject& form)
        : MainTimer(Named<QTimer>(form, "MainTimer")), SpeedPanel(Named<QToolBar>(form, "SpeedPanel")),
          NewButton(Named<QToolButton>(form, "NewButton")),
          OpenButton(Named<QToolButton>(form, "OpenButton")),
          SaveButton(Named<QToolButton>(form, "SaveButton")),
          ProgramButton(Named<QToolButton>(form, "ProgramButton")),
          ReadButton(Named<QToolButton>(form, "ReadButton")),
          WriteButton(Named<QToolButton>(form, "WriteButton")),
          VerifyButton(Named<QToolButton>(form, "VerifyButton")),
          EraseButton(Named<QToolButton>(form, "EraseButton")),
          AbortButton(Named<QToolButton>(form, "AbortButton")),
          DownloadMemoryRoutinesButton(Named<QToolButton>(form, "DownloadMemoryRoutinesButton")),
          ExecuteButton(Named<QToolButton>(form, "ExecuteButton")),
          TestButton(Named<QToolButton>(form, "TestButton")),
          PrimaryMemoryButton(Named<QRadioButton>(form, "PrimaryMemoryButton")),
          SecondaryMemoryButton(Named<QRadioButton>(form, "SecondaryMemoryButton")),
          PortSelection(Named<QLabel>(form, "PortSelection")), PortSel(Named<QComboBox>(form, "PortSel")),
          PortStatus(Named<QLabel>(form, "PortStatus")), DataGrid(Named<QTableView>(form, "DataGrid")),
          StatusPanel0(Named<QLabel>(form, "StatusPanel0")),
          StatusPanel1(Named<QLabel>(form, "StatusPanel1")),
          ProgressBar(Named<QProgressBar>(form, "ProgressBar")), FileNew(Named<QAction>(form, "FileNew")),
          FileOpen(Named<QAction>(form, "FileOpen")), FileClose(Named<QAction>(form, "FileClose")),
          FileSave(Named<QAction>(form, "FileSave")), FileSaveAs(Named<QAction>(form, "FileSaveAs")),
          FileExit(Named<QAction>(form, "FileExit")),
          OperationProgram(Named<QAction>(form, "OperationProgram")),
          OperationWrite(Named<QAction>(form, "OperationWrite")),
          OperationRead(Named<QAction>(form, "OperationRead")),
          OperationErase(Named<QAction>(form, "OperationErase")),
          OperationVerify(Named<QAction>(form, "OperationVerify")),
          OperationDownloadRoutines(Named<QAction>(form, "OperationDownloadRoutines")),
          OperationReadMemoryRoutines(Named<QAction>(form, "OperationReadMemoryRoutines")),
          OperationVerifyMemoryRoutines(Named<QAction>(form, "OperationVerifyMemoryRoutines")),
          OperationPrimaryMemory(Named<QAction>(form, "OperationPrimaryMemory")),
          OperationSecondaryMemory(Named<QAction>(form, "OperationSecondaryMemory")),
          VerificationResults1(Named<QAction>(form, "VerificationResults1")),
          OperationAbort(Named<QAction>(form, "OperationAbort")),
          ToolsExecute(Named<QAction>(form, "ToolsExecute")), ToolsTest(Named<QAction>(form, "ToolsTest")),
          HelpAbout(Named<QAction>(form, "HelpAbout")) {}

    QTimer* MainTimer;
    QToolBar* SpeedPanel;
    QToolButton *NewButton, *OpenButton, *SaveButton, *ProgramButton, *ReadButton, *WriteButton;
    QToolButton *VerifyButton, *EraseButton, *AbortButton, *DownloadMemoryRoutinesButton;
    QToolButton *ExecuteButton, *TestButton;
    QRadioButton *PrimaryMemoryButton, *SecondaryMemoryButton;
    QLabel* PortSelection;
    QComboBox* PortSel;
    QLabel* PortStatus;
    QTableView* DataGrid;
    QLabel *StatusPanel0, *StatusPanel1;
    QProgressBar* ProgressBar;
    QAction *FileNew, *FileOpen, *FileClose, *FileSave, *FileSaveAs, *FileExit;
    QAction *OperationProgram, *OperationWrite, *OperationRead, *OperationErase, *OperationVerify;
    QAction *OperationDownloadRoutines, *OperationReadMemoryRoutines, *OperationVerifyMemoryRoutines;
    QAction *OperationPrimaryMemory, *OperationSecondaryMemory, *VerificationResults1, *OperationAbort;
    QAction *ToolsExecute, *ToolsTest, *HelpAbout;
};

// The three windows as the program creates them, with the window's timer stopped: the tests
// tick it themselves (Tick) on their own clock. With stopTimer false the window's own timer
// runs it, on the program's clock. The boards in these tests answer only what this window asks:
// no answers of an earlier run to let pass after the port opens. Verify and Program record
// their mismatches in resultsPath.
// Steps a board in the test's own thread on the real clock, every millisecond of the event loop,
// for as long as it lives: the board answers beside a window that runs on its own timer.
class BoardOnTheClock {
public:
    explicit BoardOnTheClock(PtyBoard& board) : m_Start(std::chrono::steady_clock::now()) {
        QObject::connect(&m_Timer, &QTimer::timeout, [this, &board] {
            board.Step(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - m_Start)
                           .count());
        });
        m_Timer.start(1);
    }

private:
    std::chrono::steady_clock::time_point m_Start;
    QTimer m_Timer;
};

struct Window {
    explicit Window(const QStringList& arguments = {}, bool stopTimer = true,
                    const std::string& resultsPath = VERIFY_RESULTS_NAME)
        : form(std::make_unique<TSDIAppForm>(ArgumentBytes(arguments), &prompter, nullptr,
                                             Options(stopTimer, resultsPath))),
          ui(*form), about(form.get()), results(form.get()), ownTicks(stopTimer) {
        form->AttachDialogs(&about, &results);
        if (stopTimer) {
            ui.MainTimer->stop();
        }
    }
    ProgrammerOptions Options(bool testClock, const std::string& resultsPath) {
        ProgrammerOptions options;
        if (testClock) {
            options.clock = [this] { return static_cast<std::int32_t>(nowMs); };
        }
        options.settleOnOpen = false;
        options.resultsPath = resultsPath;
        return options;
    }
    // The programmer behind the window, and (for what only the core's state tells) its inside.
    Programmer& Door() { return form->Door(); }
    ProgrammerState& Inside() { return StateOf(form->Door()); }

    // One tick of the window's timer slot; the board (if any) catches up at the same clock.
    bool Tick(PtyBoard* board = nullptr) {
        form->OnMainTimer();
        if (ownTicks) {
            ui.MainTimer->stop(); // a request woke it; the test ticks on its own clock
        }
        bool ok = true;
        if (board != nullptr) {
            ok = board->Pump(*Inside().link.port, nowMs);
        }
        nowMs += 10;
        return ok;
    }
    // Ticks until the scheduler is idle again and one idle tick has run.
    bool RunUntilIdle(PtyBoard* board, int maxTicks) {
        for (int i = 0; i < maxTicks && Door().CurrentOperation() != OP_NONE; ++i) {
            if (!Tick(board)) {
                return false;
            }
        }
        if (Door().CurrentOperation() != OP_NONE) {
            return false;
        }
        return Tick(board);
    }

    ScriptedPrompter prompter; // declared first: the window asks it while it is built
    std::int64_t nowMs = 1000;
    std::unique_ptr<TSDIAppForm> form;
    Controls ui; // the window's controls, by their names
    TAboutBox about;
    TVerifyResultDlg results;
    bool ownTicks; // the test ticks the window itself, with its timer stopped
};

// The bytes of the tests' images: (address + i) * 7 + 3 for the i-th byte from address.
inline std::vector<std::uint8_t> ImageBytes(std::uint32_t address, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((address + i) * 7 + 3);
    }
    return bytes;
}

// The contrast ratio of two colours (1 to 21), from their relative luminance: 4.5 and more is
// easily readable text.
inline double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// While it lives, the C library formats numbers as in German, with a decimal comma: an
// installed German locale, else one made for the test in its own folder from the system's
// locale sources. Active() is false when this machine has neither.
class GermanNumbers {
public:
    GermanNumbers() : m_Saved(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr && Active()) {
                return;
            }
        }
        const QString made = QtPath(m_Folder.File("de_DE.UTF-8"));
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", made});
        if (QFile::exists(made + "/LC_NUMERIC")) {
            qputenv("LOCPATH", m_Folder.Path().c_str());
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    ~GermanNumbers() {
        std::setlocale(LC_NUMERIC, m_Saved.c_str());
        qunsetenv("LOCPATH");
    }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    bool Active() const {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

private:
    std::string m_Saved;
    TempFolder m_Folder{"tarnwik-gui-locale"};
};

} // namespace tarnwik_test
