// Scrolling the grid's model from the top of a 2 MiB image to its end, one event per row as a
// user dragging the thumb would. Targets: the whole image loaded in under 0.5 s, and the cost
// of the last loading event no more than twice that of the first (flat, not growing with the
// rows already loaded).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchSupport.h"
#include "DataGrid.h"
#include "HexFile.h"

namespace {

using bench::Clock;
using bench::RunProgram;
using bench::Seconds;

struct LoadingEvent {
    int rowsAdded;
    double seconds;
};

} // namespace

int main() {
    char folderPattern[] = "/tmp/tarnwik-bench-grid-XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderPattern;
    bool allMet = true;
    std::printf("Scrolling the grid over a 2 MiB image, one event per row\n");
    for (int recordSize : {16, 32}) {
        const std::string hex = folder + "/image" + std::to_string(recordSize) + ".hex";
        if (RunProgram({"srec_cat", "-generate", "0", "0x200000", "-random", "-o", hex, "-intel",
                        "-obs=" + std::to_string(recordSize)}) != 0) {
            std::fprintf(stderr, "srec_cat failed\n");
            return 1;
        }
        HexFile file;
        if (!file.Open(hex.c_str(), FILE_READ)) {
            std::fprintf(stderr, "%s\n", file.OpenErrorText());
            return 1;
        }
        DataGrid grid;
        if (!grid.ShowFirstBlocks(file)) {
            std::fprintf(stderr, "block 0 of %s cannot be read\n", hex.c_str());
            return 1;
        }
        std::vector<LoadingEvent> loading;
        int events = 0;
        const Clock::time_point start = Clock::now();
        for (int top = 1; top <= grid.LoadedRows(); ++top) {
            const int before = grid.LoadedRows();
            const Clock::time_point a = Clock::now();
            grid.LoadWhileScrolling(file, top);
            const Clock::time_point b = Clock::now();
            ++events;
            if (grid.LoadedRows() > before) {
                loading.push_back({grid.LoadedRows() - before, Seconds(b - a)});
            }
        }
        const double total = Seconds(Clock::now() - start);
        // Compare the loading events that took a full 199 blocks (the very last may take fewer),
        // averaged over the first and the last ten of them, since one event lasts microseconds.
        int fullRows = 0;
        for (const LoadingEvent& event : loading) {
            fullRows = std::max(fullRows, event.rowsAdded);
        }
        std::vector<double> full;
        for (const LoadingEvent& event : loading) {
            if (event.rowsAdded == fullRows) {
                full.push_back(event.seconds);
            }
        }
        if (full.size() < 20 || grid.LoadedRows() != 0x200000 / 16) {
            std::fprintf(stderr, "scrolling did not load the image: %d rows\n", grid.LoadedRows());
            return 1;
        }
        const double first = std::accumulate(full.begin(), full.begin() + 10, 0.0) / 10;
        const double last = std::accumulate(full.end() - 10, full.end(), 0.0) / 10;
        const double ratio = last / first;
        const bool met = total < 0.5 && ratio <= 2.0;
        allMet = allMet && met;
        std::printf(
            "  %2d-byte records: %d rows, %d events (%zu loading, %d rows each), total %.1f ms;\n"
            "    loading event: first ten %.1f us, last ten %.1f us (single first %.1f us, last %.1f us);"
            " last/first %.2f %s\n",
            recordSize, grid.LoadedRows(), events, loading.size(), fullRows, 1000 * total, 1e6 * first,
            1e6 * last, 1e6 * full.front(), 1e6 * full.back(), ratio,
            met ? "(targets met)" : "(TARGET MISSED)");
    }
    RunProgram({"rm", "-rf", folder});
    return allMet ? 0 : 2;
}
