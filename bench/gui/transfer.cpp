// The window during a transfer, beside the command-line programmer in the same run: the window
// writes, verifies and reads a 64 KiB image against tarnwik-board pacing its line at 115200,
// 460800 and 921600 baud, with its own timer and port watch driving every tick, and then
// tarnwik-cli does the same against the same board. For each it prints the fraction of the line
// achieved (the wire time of every byte that crossed it, both ways, 10 bits a byte, against the
// operation's time: for the window from the click to the idle tick that gives the controls
// back, for tarnwik-cli its own --line-stats time, from the request to its idle tick), the
// window's share of the CLI's fraction, and the window's processor time as a share of one core.
// Targets: the window at the CLI's rate (at least 0.95 of it) within 15 % of a core.
// `bench_gui_transfer BAUD...` measures the rates named only.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "About.h"
#include "BoardProcess.h"
#include "HexRecordText.h"
#include "SDIMain.h"
#include "VerifyResult.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 64 * 1024;
constexpr double CPU_LIMIT = 15.0;    // percent of one core
constexpr double SHARE_OF_CLI = 0.95; // the window's fraction of the line against the CLI's

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WriteImage(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::uint32_t x = 12345;
    for (std::uint32_t address = 0; address < IMAGE_SIZE; address += 16) {
        std::vector<std::uint8_t> data(16);
        for (std::uint8_t& byte : data) {
            x = x * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(x >> 16);
        }
        std::fputs((tarnwik_test::RecordLine(0, static_cast<std::uint16_t>(address), data) + "\r\n").c_str(),
                   file);
    }
    std::fputs(":00000001FF\r\n", file);
    return std::fclose(file) == 0;
}

// Runs the event loop until done() holds (looked at every 20 ms), at most timeoutMs.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done() || wall.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    look.start(20);
    loop.exec();
    return done();
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double cpu = 0; // percent of one core
    std::uint64_t bytes = 0;
    double Fraction(int baud) const {
        return seconds > 0 ? static_cast<double>(bytes) * 10.0 / baud / seconds : 0;
    }
};

// Clicks the button and runs the loop until the operation has ended and its idle tick has given
// the controls back; the end is taken in that tick itself (TimerTicked), so that looking for it
// costs no time of its own.
Run Operate(TSDIAppForm& form, QToolButton* button, const QString& text) {
    Run run;
    const Programmer& programmer = form.Door();
    const LineStatistics lineBefore = programmer.LineStats();
    const std::uint64_t before = lineBefore.bytesWritten + lineBefore.bytesRead;
    QElapsedTimer wall;
    double cpuBefore = CpuSeconds();
    double cpuAfter = 0;
    qint64 endedNs = -1;
    const QMetaObject::Connection watch = QObject::connect(&form, &TSDIAppForm::TimerTicked, [&] {
        if (endedNs < 0 && programmer.CurrentOperation() == OP_NONE && !programmer.Busy()) {
            endedNs = wall.nsecsElapsed();
            cpuAfter = CpuSeconds();
        }
    });
    cpuBefore = CpuSeconds();
    wall.start();
    button->click();
    const bool ended = RunUntil([&] { return endedNs >= 0; }, 600000);
    QObject::disconnect(watch);
    run.seconds = static_cast<double>(endedNs) / 1e9;
    run.cpu = 100.0 * (cpuAfter - cpuBefore) / run.seconds;
    const LineStatistics lineAfter = programmer.LineStats();
    run.bytes = lineAfter.bytesWritten + lineAfter.bytesRead - before;
    run.ok = ended && form.findChild<QLabel*>("StatusPanel0")->text() == text;
    if (!run.ok) {
        std::fprintf(stderr, "the window's operation ended with \"%s\"\n",
                     qPrintable(form.findChild<QLabel*>("StatusPanel0")->text()));
    }
    return run;
}

Run RunCli(const std::string& device, int baud, const std::string& command, const std::string& file) {
    Run run;
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(
        {TARNWIK_CLI_EXE, "--port", device, "--baud", std::to_string(baud), "--line-stats", command, file},
        {}, {}, 600000);
    unsigned long long sent = 0;
    unsigned long long received = 0;
    const std::size_t at = result.err.rfind("line: ");
    if (result.exitCode != 0 || at == std::string::npos ||
        std::sscanf(result.err.c_str() + at, "line: %llu bytes sent, %llu bytes received, %lf s", &sent,
                    &received, &run.seconds) != 3) {
        std::fprintf(stderr, "tarnwik-cli %s failed (exit %d): %s\n", command.c_str(), result.exitCode,
                     result.err.c_str());
        return run;
    }
    run.bytes = sent + received;
    run.cpu = run.seconds > 0 ? 100.0 * result.cpuSeconds / run.seconds : 0;
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string image = dir.filePath("image.hex").toStdString();
    const std::string readBack = dir.filePath("read.hex").toStdString();
    if (!WriteImage(image)) {
        return 1;
    }
    qputenv("TARNWIK_PORT_DIR", "/nonexistent/tarnwik-ports");
    std::printf("the window and tarnwik-cli against tarnwik-board, 64 KiB image, one run side by side\n"
                "fraction = wire time of every byte both ways / the operation's time; window/cli = the\n"
                "window's fraction / the CLI's (target %.2f); cpu = the window's processor time / that\n"
                "time (limit %.0f %% of a core)\n",
                SHARE_OF_CLI, CPU_LIMIT);
    std::printf("%-7s %-7s %9s %9s %9s %11s %8s %s\n", "baud", "command", "window s", "window", "cli",
                "window/cli", "cpu", "");
    bool allMet = true;
    std::vector<int> rates = {115200, 460800, 921600};
    if (argc > 1) { // bench_gui_transfer BAUD... measures those rates only
        rates.clear();
        for (int i = 1; i < argc; ++i) {
            rates.push_back(std::atoi(argv[i]));
        }
    }
    for (const int baud : rates) {
        tarnwik_test::BoardProcess board(
            {"--baud", std::to_string(baud), "--read-end", std::to_string(IMAGE_SIZE)});
        if (!board.Ok()) {
            std::fprintf(stderr, "tarnwik-board did not start: %s\n", board.Error().c_str());
            return 1;
        }
        qputenv("TARNWIK_COM2", board.DevicePath().c_str());
        struct Row {
            const char* command;
            Run window;
            Run cli;
        };
        std::vector<Row> rows;
        {
            ProgrammerOptions options;
            options.resultsPath = dir.filePath("Verify.dat").toStdString();
            TSDIAppForm form(std::vector<std::string>{"/pCOM2", "/b" + std::to_string(baud), image}, nullptr,
                             nullptr, options);
            TAboutBox about(&form);
            TVerifyResultDlg results(&form);
            form.AttachDialogs(&about, &results);
            form.show();
            if (!RunUntil(
                    [&] {
                        return form.findChild<QLabel*>("StatusPanel0")->text() == "Done." &&
                               form.findChild<QToolButton*>("WriteButton")->isEnabled();
                    },
                    10000)) {
                std::fprintf(stderr, "the image did not load\n");
                return 1;
            }
            rows.push_back({"write",
                            Operate(form, form.findChild<QToolButton*>("WriteButton"), "Wrote 65536 bytes."),
                            {}});
            rows.push_back({"verify",
                            Operate(form, form.findChild<QToolButton*>("VerifyButton"), "Device verified."),
                            {}});
            rows.push_back({"read", Operate(form, form.findChild<QToolButton*>("ReadButton"), "Done."), {}});
        }
        for (Row& row : rows) {
            const std::string& file = std::string(row.command) == "read" ? readBack : image;
            row.cli = RunCli(board.DevicePath(), baud, row.command, file);
        }
        for (const Row& row : rows) {
            const double window = row.window.Fraction(baud);
            const double cli = row.cli.Fraction(baud);
            const double share = cli > 0 ? window / cli : 0;
            const bool met =
                row.window.ok && row.cli.ok && share >= SHARE_OF_CLI && row.window.cpu <= CPU_LIMIT;
            allMet = allMet && met;
            std::printf("%-7d %-7s %9.3f %9.3f %9.3f %11.3f %7.1f%% %s\n", baud, row.command,
                        row.window.seconds, window, cli, share, row.window.cpu, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    return allMet ? 0 : 3;
}
