// Support for the window tests: a prompter that answers boxes and file dialogs from a script and
// records what was asked, a window built as the program builds it (main window, About box,
// results dialog), the ports pointed away from real devices, ticks of the window's own timer
// slot on the test's clock with the simulated board stepped in between, and small Intel HEX
// files written by the test itself.
#pragma once

#include <QAction>
#include <QColor>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "About.h"
#include "PtyHarness.h"
#include "SDIMain.h"
#include "VerifyResult.h"

namespace gui_test {

struct Asked {
    enum Kind { BEEP, BOX, OPEN_DIALOG, SAVE_DIALOG, MODAL } kind;
    QString caption; // box caption; for MODAL the dialog's object name
    QString text;    // box text; for SAVE_DIALOG the name it started at
    BoxKind box = BoxKind::Error;
    BeepKind beep = BeepKind::Warning;
};

class ScriptedPrompter : public Prompter {
public:
    std::deque<bool> answers;      // for boxes, in order; Yes/OK when the script has run out
    std::deque<QString> fileNames; // for file dialogs; cancelled when the script has run out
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

// Arguments as the system passes them: the bytes of each text in the locale's encoding.
inline std::vector<std::string> Bytes(const QStringList& arguments) {
    std::vector<std::string> bytes;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toLocal8Bit().toStdString());
    }
    return bytes;
}

// A folder that stands for the machine's serial devices, with links to devices in it: the
// tests' fake adapters.
struct DeviceFolder {
    DeviceFolder() { qputenv("TARNWIK_PORT_DIR", QFile::encodeName(dir.path())); }
    ~DeviceFolder() { qputenv("TARNWIK_PORT_DIR", "/nonexistent/tarnwik-ports"); }
    QString Plug(const QString& name, const std::string& device) {
        const QString link = dir.filePath(name);
        QFile::link(QString::fromStdString(device), link);
        return link;
    }
    QTemporaryDir dir;
};

// The three windows as the program creates them, with the window's timer stopped: the tests
// tick it themselves (Tick) on their own clock.
struct Window {
    explicit Window(const QStringList& arguments = {}, bool stopTimer = true)
        : form(std::make_unique<TSDIAppForm>(Bytes(arguments), &prompter)), about(form.get()),
          results(form.get()) {
        form->AttachDialogs(&about, &results);
        if (stopTimer) {
            form->MainTimer->stop();
        }
        form->State().clock = [this] { return static_cast<std::int32_t>(nowMs); };
    }
    ProgrammerState& State() { return form->State(); }

    // One tick of the window's timer slot; the board (if any) catches up at the same clock.
    bool Tick(tarnwik_test::PtyBoard* board = nullptr) {
        form->OnMainTimer();
        bool ok = true;
        if (board != nullptr) {
            ok = board->Pump(*State().link.port, nowMs);
        }
        nowMs += 10;
        return ok;
    }
    // Ticks until the scheduler is idle again and one idle tick has run.
    bool RunUntilIdle(tarnwik_test::PtyBoard* board, int maxTicks) {
        for (int i = 0; i < maxTicks && State().currentOperation != OP_NONE; ++i) {
            if (!Tick(board)) {
                return false;
            }
        }
        if (State().currentOperation != OP_NONE) {
            return false;
        }
        return Tick(board);
    }

    ScriptedPrompter prompter; // declared first: the window asks it while it is built
    std::int64_t nowMs = 1000;
    std::unique_ptr<TSDIAppForm> form;
    TAboutBox about;
    TVerifyResultDlg results;
};

// An Intel HEX file of contiguous records of recordSize bytes from address, CR LF line ends;
// the bytes are (address + i) * 7 + 3.
inline std::vector<std::uint8_t> ImageBytes(std::uint32_t address, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((address + i) * 7 + 3);
    }
    return bytes;
}

inline bool WriteHexFile(const std::string& path, std::uint32_t address,
                         const std::vector<std::uint8_t>& bytes, int recordSize = 16) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::uint32_t upper = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += static_cast<std::size_t>(recordSize)) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(offset);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            const unsigned sum = (0x100 - ((2 + 4 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF;
            std::fprintf(file, ":02000004%04X%02X\r\n", upper, sum);
        }
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(recordSize), bytes.size() - offset);
        unsigned sum = static_cast<unsigned>(n) + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::fprintf(file, ":%02X%04X00", static_cast<unsigned>(n), at & 0xFFFF);
        for (std::size_t i = 0; i < n; ++i) {
            std::fprintf(file, "%02X", bytes[offset + i]);
            sum += bytes[offset + i];
        }
        std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    std::fprintf(file, ":00000001FF\r\n");
    return std::fclose(file) == 0;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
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
        const QString made = m_Folder.filePath("de_DE.UTF-8");
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", made});
        if (QFile::exists(made + "/LC_NUMERIC")) {
            qputenv("LOCPATH", m_Folder.path().toLocal8Bit());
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
    QTemporaryDir m_Folder;
};

} // namespace gui_test
