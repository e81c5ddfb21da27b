// Peak resident memory of the window after loading an image of 16-byte records and moving the
// grid to its end, beside the window's own peak just after the load in the same run. The
// process's peak is what a user's machine gives the program, and is judged at every size; for
// a large image the grid's own accounting of its rows is judged too.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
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

// The process's peak resident memory, at any image size: a large image may cost the window no
// more than paging through a small one may.
constexpr long PEAK_RSS_LIMIT_KIB = 80 * 1024;

} // namespace

// 2 MiB (the default): the thumb dragged down through the whole image, a few pages an event, so
// that the grid loads every row; peak RSS at most 80 MiB. 64 MiB (--mib 64): the thumb straight
// to the end, where the last row must show at once, with the grid's memory far below what
// holding every row would take (at most 16 MiB, against 112 MiB), and the process's peak RSS
// within the same 80 MiB.
int main(int argc, char** argv) {
    std::uint32_t mebibytes = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mib") == 0) {
            mebibytes = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
        }
    }
    QApplication application(argc, argv);
    const std::uint32_t imageBytes = mebibytes * 1024 * 1024;
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toLocal8Bit()); // the working copy beside the image
    const std::string image = QDir(dir.path()).filePath("Image.hex").toStdString();
    if (!WriteImage(image, imageBytes)) {
        std::fprintf(stderr, "bench_gui_memory: could not write %s\n", image.c_str());
        return 1;
    }

    TSDIAppForm form(std::vector<std::string>{image});
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.show();
    const long shownPeak = StatusKiB("VmHWM:"); // the window before its first tick loads the image
    QElapsedTimer loading;
    loading.start();
    const DataGrid& grid = form.Door().Grid();
    auto* gridView = form.findChild<QTableView*>("DataGrid"); // the window's grid, by its name
    const int rows = static_cast<int>(imageBytes / 16);
    // The load runs at the first tick.
    while (gridView->model()->rowCount() < rows && loading.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const double loadSeconds = loading.elapsed() / 1000.0;
    const long startedPeak = StatusKiB("VmHWM:");
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("image: %u MiB, %d rows; view range %d rows after the load (%.2f s)\n", mebibytes, rows,
                gridView->model()->rowCount(), loadSeconds);

    QElapsedTimer timer;
    timer.start();
    QScrollBar* bar = gridView->verticalScrollBar();
    bool met = gridView->model()->rowCount() == rows;
    if (mebibytes <= 2) {
        int events = 0;
        while (bar->value() < bar->maximum() && timer.elapsed() < 600000) {
            bar->setValue(bar->value() + 4 * bar->pageStep()); // a thumb dragged steadily down
            ++events;
            QApplication::processEvents(); // the view lays out the new rows and paints
        }
        QApplication::processEvents();
        const long peak = StatusKiB("VmHWM:");
        std::printf("paged to the end in %d events, %.1f s; loaded %d rows\n", events,
                    timer.elapsed() / 1000.0, grid.LoadedRows());
        std::printf("last row: %s\n", grid.CellText(rows, 0).c_str());
        std::printf("window just after the load: peak RSS %.1f MiB\n", startedPeak / 1024.0);
        std::printf("after paging to the end: peak RSS %.1f MiB (limit %ld MiB), %.2fx the load's\n",
                    peak / 1024.0, PEAK_RSS_LIMIT_KIB / 1024,
                    static_cast<double>(peak) / static_cast<double>(startedPeak));
        met = met && grid.LoadedRows() == rows && peak <= PEAK_RSS_LIMIT_KIB;
    } else {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const int bottom = gridView->rowAt(gridView->viewport()->height() - 1);
        const std::string lastRow = grid.CellText(rows, 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%07x", imageBytes - 16);
        const long peak = StatusKiB("VmHWM:");
        const double gridMiB = static_cast<double>(grid.MemoryBytes()) / (1024.0 * 1024.0);
        // Every row held as the rows shown are held.
        const double allRowsMiB = rows * 28.0 / (1024.0 * 1024.0);
        std::printf("thumb to the end: row %d at the bottom of the view in %.3f s, last row %s\n", bottom + 1,
                    timer.elapsed() / 1000.0, lastRow.c_str());
        std::printf("peak RSS: %.1f MiB before the load, %.1f MiB after the load and the jump (limit %ld MiB;"
                    " growth %.1f MiB)\n",
                    shownPeak / 1024.0, peak / 1024.0, PEAK_RSS_LIMIT_KIB / 1024,
                    (peak - shownPeak) / 1024.0);
        std::printf("the grid's rows and index: %.2f MiB (limit 16 MiB; every row held would take %.1f MiB);"
                    " the rest of the growth is the view's own bookkeeping of its rows\n",
                    gridMiB, allRowsMiB);
        met =
            met && bottom + 1 == rows && lastRow == expected && gridMiB <= 16.0 && peak <= PEAK_RSS_LIMIT_KIB;
    }
    std::printf("%s\n", met ? "(targets met)" : "(TARGET MISSED)");
    return met ? 0 : 1;
}
