// The window during a transfer: its processor time, as a share of one core, while it writes,
// verifies and reads a 64 KiB image against tarnwik-board pacing its line at 115200, 460800 and
// 921600 baud, with the window's own timer and port watch driving every tick, beside the
// fraction of the line each operation achieved. Limit: 25 % of a core at every rate.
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
constexpr double CPU_LIMIT = 25.0;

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
};

Run Operate(TSDIAppForm& form, QToolButton* button, const QString& text) {
    Run run;
    ProgrammerState& state = form.State();
    const std::uint64_t before = state.link.port->BytesWritten() + state.link.port->BytesRead();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    button->click();
    const bool ended =
        RunUntil([&] { return state.currentOperation == OP_NONE && button->isEnabled(); }, 600000);
    run.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    run.cpu = 100.0 * (CpuSeconds() - cpuBefore) / run.seconds;
    run.bytes = state.link.port->BytesWritten() + state.link.port->BytesRead() - before;
    run.ok = ended && form.StatusPanel0->text() == text;
    if (!run.ok) {
        std::fprintf(stderr, "the window's operation ended with \"%s\"\n",
                     qPrintable(form.StatusPanel0->text()));
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string image = dir.filePath("image.hex").toStdString();
    if (!WriteImage(image)) {
        return 1;
    }
    qputenv("TARNWIK_PORT_DIR", "/nonexistent/tarnwik-ports");
    std::printf("the window against tarnwik-board, 64 KiB image: its processor time during each operation\n");
    std::printf("%-7s %-7s %9s %9s %8s %s\n", "baud", "command", "window s", "fraction", "cpu", "");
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
        TSDIAppForm form(std::vector<std::string>{"/pCOM2", "/b" + std::to_string(baud), image});
        TAboutBox about(&form);
        TVerifyResultDlg results(&form);
        form.AttachDialogs(&about, &results);
        form.State().verifyResultsPath = dir.filePath("Verify.dat").toStdString();
        form.show();
        if (!RunUntil([&] { return form.StatusPanel0->text() == "Done." && form.WriteButton->isEnabled(); },
                      10000)) {
            std::fprintf(stderr, "the image did not load\n");
            return 1;
        }
        const struct {
            const char* command;
            QToolButton* button;
            const char* text;
        } runs[] = {{"write", form.WriteButton, "Wrote 65536 bytes."},
                    {"verify", form.VerifyButton, "Device verified."},
                    {"read", form.ReadButton, "Done."}};
        for (const auto& r : runs) {
            const Run run = Operate(form, r.button, r.text);
            const double fraction = static_cast<double>(run.bytes) * 10.0 / baud / run.seconds;
            const bool met = run.ok && run.cpu <= CPU_LIMIT;
            allMet = allMet && met;
            std::printf("%-7d %-7s %9.3f %9.3f %7.1f%% %s\n", baud, r.command, run.seconds, fraction, run.cpu,
                        met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    std::printf("limit: %.0f%% of a core during a transfer\n", CPU_LIMIT);
    return allMet ? 0 : 3;
}
