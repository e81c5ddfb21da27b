// bench_manyboards: sixteen boards programmed in one tarnwik-cli beside one board alone, side by
// side in one run. Sixteen simulated boards pace at 460800 baud; a 64 KiB image is programmed
// (erased and written) into the first board alone and into all sixteen at once, in turns, three
// rounds. It prints the median wall time of each, the sixteen's over the one's beside the
// target (at most 1.10), the processor time of the sixteen's tarnwik-cli (user and system, of
// the child, from getrusage) as a share of one core beside its target (at most one), the time of
// one load of the image as a board's buffer takes it (measured in this process) and of the
// seventeen loads of a run (the check of the run's copy, and one a board), and the table of the
// last sixteen-board run. It says "missed" beside a target it misses.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchImage.h"
#include "BenchSupport.h"
#include "BoardProcess.h"
#include "HexFile.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 64 * 1024;
constexpr int BAUD = 460800;
constexpr int BOARDS = 16;
constexpr int ROUNDS = 3;
constexpr double WALL_TARGET = 1.10; // sixteen boards' wall time over one board's, at most
constexpr double CPU_TARGET = 1.0;   // processor time over wall time of the sixteen, at most

struct Run {
    double wall = -1;
    double cpu = 0;
    std::string out;
};

Run RunCli(const std::vector<std::string>& ports, const std::string& image) {
    std::vector<std::string> command{TARNWIK_CLI_EXE, "--baud", std::to_string(BAUD)};
    for (const std::string& port : ports) {
        command.push_back("--port");
        command.push_back(port);
    }
    command.push_back("program");
    command.push_back(image);
    Run run;
    const auto started = bench::Clock::now();
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(command, {}, {}, 300000);
    run.wall = bench::Seconds(bench::Clock::now() - started);
    run.cpu = result.cpuSeconds;
    run.out = result.out;
    if (result.exitCode != 0) {
        std::fprintf(stderr, "tarnwik-cli over %zu boards failed (exit %d): %s\n", ports.size(),
                     result.exitCode, result.err.c_str());
        run.wall = -1;
    }
    return run;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-many-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "image.hex").string();
    if (!bench::WriteRandomImage(image, IMAGE_SIZE, 1717)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<tarnwik_test::BoardProcess>> boards;
    std::vector<std::string> ports;
    for (int i = 0; i < BOARDS; ++i) {
        boards.push_back(std::make_unique<tarnwik_test::BoardProcess>(
            std::vector<std::string>{"--baud", std::to_string(BAUD)}));
        if (!boards.back()->Ok()) {
            std::fprintf(stderr, "tarnwik-board did not start: %s\n", boards.back()->Error().c_str());
            return 1;
        }
        ports.push_back(boards.back()->DevicePath());
    }
    const std::vector<std::string> one{ports[0]};

    std::vector<double> wallOne;
    std::vector<double> wallAll;
    std::vector<double> cpuOne;
    std::vector<double> cpuAll;
    std::string table;
    for (int round = 0; round < ROUNDS; ++round) {
        const Run alone = RunCli(one, image);
        const Run all = RunCli(ports, image);
        if (alone.wall <= 0 || all.wall <= 0) {
            return 1;
        }
        wallOne.push_back(alone.wall);
        cpuOne.push_back(alone.cpu);
        wallAll.push_back(all.wall);
        cpuAll.push_back(all.cpu);
        table = all.out.substr(all.out.rfind("\nPort ") + 1);
    }
    // One load of the image, as each board's is: the working copy made and every line checked.
    std::vector<double> loads;
    for (int round = 0; round < ROUNDS * 5; ++round) {
        HexFile file;
        const auto started = bench::Clock::now();
        if (!file.Open(image.c_str(), FILE_READ)) {
            std::fprintf(stderr, "cannot load %s\n", image.c_str());
            return 1;
        }
        loads.push_back(bench::Seconds(bench::Clock::now() - started));
    }

    const double one1 = bench::Median(wallOne);
    const double all16 = bench::Median(wallAll);
    const double ratio = all16 / one1;
    const double cores = bench::Median(cpuAll) / all16;
    const double load = bench::Median(loads);
    const bool wallMet = ratio <= WALL_TARGET;
    const bool cpuMet = cores <= CPU_TARGET;
    std::printf(
        "tarnwik-cli program, %u KiB image at %d baud, 1 board beside %d boards in one run, median of %d "
        "rounds taken in turns\n",
        IMAGE_SIZE / 1024, BAUD, BOARDS, ROUNDS);
    std::printf("%-22s %10s %10s %8s %s\n", "", "1 board", "16 boards", "target", "");
    std::printf("%-22s %10.3f %10.3f %8s\n", "wall s", one1, all16, "");
    std::printf("%-22s %10s %10.3f %8.2f %s\n", "wall 16 / wall 1", "", ratio, WALL_TARGET,
                wallMet ? "met" : "missed");
    std::printf("%-22s %10.3f %10.3f %8s\n", "cpu s (user + sys)", bench::Median(cpuOne),
                bench::Median(cpuAll), "");
    std::printf("%-22s %10.3f %10.3f %8.2f %s\n", "cores (cpu / wall)", bench::Median(cpuOne) / one1, cores,
                CPU_TARGET, cpuMet ? "met" : "missed");
    std::printf("%-22s %10.3f %10.3f %8s (%.1f%% of the 16 boards' wall time)\n", "image loads s", load,
                load * (BOARDS + 1), "", 100.0 * load * (BOARDS + 1) / all16);
    std::printf("\nthe last run's table:\n%s", table.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return wallMet && cpuMet ? 0 : 3;
}
