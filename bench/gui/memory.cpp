// Peak resident memory of the window after loading a 2 MiB image (131072 records of 16 bytes)
// and scrolling the grid to its end, beside the window's own peak just after start in the
// same run. Limit: 80 MiB.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>

#include "About.h"
#include "SDIMain.h"
#include "VerifyResult.h"

namespace {

// VmHWM and VmRSS of this process, in KiB.
long StatusKiB(const char* field) {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    long value = -1;
    char line[256];
    while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            value = std::atol(line + std::strlen(field));
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    return value;
}

bool WriteImage(const std::string& path, std::uint32_t bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::uint32_t upper = 0;
    for (std::uint32_t at = 0; at < bytes; at += 16) {
        if ((at >> 16) != upper) {
            upper = at >> 16;
            std::fprintf(file, ":02000004%04X%02X\r\n", upper,
                         (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
        }
        unsigned sum = 16 + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::fprintf(file, ":10%04X00", at & 0xFFFF);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = ((at + i) * 7 + 3) & 0xFF;
            std::fprintf(file, "%02X", byte);
            sum += byte;
        }
        std::fprintf(file, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    std::fprintf(file, ":00000001FF\r\n");
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    constexpr std::uint32_t IMAGE_BYTES = 2u * 1024 * 1024;
    QTemporaryDir dir;
    const std::string image = QDir(dir.path()).filePath("Image2MiB.hex").toStdString();
    if (!WriteImage(image, IMAGE_BYTES)) {
        std::fprintf(stderr, "bench_gui_memory: could not write %s\n", image.c_str());
        return 1;
    }

    TSDIAppForm form(std::vector<std::string>{image});
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.show();
    for (int i = 0; i < 50; ++i) { // the load runs at the first tick
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const long startedPeak = StatusKiB("VmHWM:");
    ProgrammerState& state = form.State();
    const int rows = static_cast<int>(IMAGE_BYTES / 16);

    // Drag the thumb to the end again and again, painting as a user's screen would, until the
    // grid has loaded every row.
    QElapsedTimer timer;
    timer.start();
    QScrollBar* bar = form.DataGrid->verticalScrollBar();
    int events = 0;
    while (state.grid.LoadedRows() < rows && timer.elapsed() < 600000) {
        if (bar->value() != bar->maximum()) {
            bar->setValue(bar->maximum());
            ++events;
        }
        QApplication::processEvents(); // the view lays out the new rows and paints
    }
    QApplication::processEvents();
    const long peak = StatusKiB("VmHWM:");
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("image: %u bytes, %d rows; loaded %d rows in %d scroll events, %.1f s\n", IMAGE_BYTES, rows,
                state.grid.LoadedRows(), events, timer.elapsed() / 1000.0);
    std::printf("last row: %s\n", state.grid.CellText(state.grid.LoadedRows(), 0).c_str());
    std::printf("reference (window just after start, 224 rows): peak RSS %.1f MiB\n", startedPeak / 1024.0);
    std::printf("after scrolling to the end: peak RSS %.1f MiB (limit 80 MiB), %.2fx the reference\n",
                peak / 1024.0, static_cast<double>(peak) / static_cast<double>(startedPeak));
    return state.grid.LoadedRows() == rows && peak <= 80 * 1024 ? 0 : 1;
}
