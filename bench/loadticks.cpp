// Opening a 64 MiB image in the window: the load runs as ticks of the scheduler (OP_OPEN_FILE),
// and the window is live only between two of them. Measures the longest tick, the number of
// ticks and the load's whole time, with the window's settings (the grid's row index built): the
// load taken in one tick (as it was), in steps back to back, and in steps at the timer's pace
// (a tick every 10 ms), side by side in one run. Target: no tick longer than 50 ms in steps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchSupport.h"
#include "Programmer.h"

namespace {

using bench::Clock;
using bench::RunProgram;
using bench::Seconds;

struct LoadFigures {
    double longestMs = 0;
    double totalMs = 0;
    int ticks = 0;
    std::uint32_t bytes = 0;
    int rows = 0;
};

// Ticks until the load has ended: back to back, or every 10 ms as the window's timer.
bool LoadInTicks(const std::string& hex, std::int32_t sliceMs, bool timerPace, LoadFigures& figures) {
    NullShell shell;
    Programmer programmer(shell);
    LoadSettings load;
    load.sliceMs = sliceMs;
    programmer.SetLoadSettings(load);
    programmer.QueueLoad(hex);
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    while (programmer.CurrentOperation() != OP_NONE) {
        if (timerPace) {
            std::this_thread::sleep_until(next);
            next = std::max(next + std::chrono::milliseconds(MAIN_TIMER_INTERVAL_MS), Clock::now());
        }
        const Clock::time_point before = Clock::now();
        programmer.Tick();
        figures.longestMs = std::max(figures.longestMs, 1000 * Seconds(Clock::now() - before));
        ++figures.ticks;
    }
    figures.totalMs = 1000 * Seconds(Clock::now() - start);
    figures.bytes = programmer.ByteCount();
    figures.rows = programmer.Grid().ViewRowCount() - 1;
    return programmer.ResultText() == "Done.";
}

} // namespace

int main() {
    char folderPattern[] = "/tmp/tarnwik-bench-load-XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderPattern;
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string hex = folder + "/image64.hex";
    if (RunProgram({"srec_cat", "-generate", "0", "0x4000000", "-random", "-o", hex, "-intel", "-obs=32"}) !=
        0) {
        std::fprintf(stderr, "srec_cat failed\n");
        return 1;
    }
    std::printf("Opening a 64 MiB image (32-byte records) as the window does\n");
    bool met = true;
    const std::int32_t sliceMs = LoadSettings().sliceMs;
    const struct {
        const char* name;
        std::int32_t sliceMs;
        bool timerPace;
    } modes[] = {{"in one tick", 0, false}, {"in steps", sliceMs, false}, {"at 10 ms", sliceMs, true}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& mode : modes) {
            LoadFigures figures;
            if (!LoadInTicks(hex, mode.sliceMs, mode.timerPace, figures) || figures.bytes != 0x4000000u) {
                std::fprintf(stderr, "the load failed\n");
                return 1;
            }
            const bool stepped = mode.sliceMs != 0;
            if (stepped && round == 1) {
                met = met && figures.longestMs <= 50.0;
            }
            std::printf("  %-12s longest tick %8.1f ms, %5d ticks, whole load %7.1f ms, %d grid rows\n",
                        mode.name, figures.longestMs, figures.ticks, figures.totalMs, figures.rows);
        }
    }
    RunProgram({"rm", "-rf", folder});
    std::printf("%s\n", met ? "(target met)" : "(TARGET MISSED)");
    return met ? 0 : 2;
}
