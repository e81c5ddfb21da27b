// Loading Intel HEX images of 2, 16 and 64 MiB and streaming every block that Write would send,
// against objcopy turning the same file into a binary, side by side in one run; the command
// line's load as it runs it (the open-file step in its ticks, without the grid's row index that
// a terminal never shows) beside the same load with the index, as it was built before; and
// `tarnwik-cli info` on each, with its peak memory. Targets: the load and the command line's
// load no slower than objcopy at every size, and info under 16 MiB of peak memory whatever the
// image's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HexFile.h"
#include "Programmer.h"

#include "BenchSupport.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::RunProgram;
using bench::Seconds;

// The fastest run: what each program costs when nothing else on this shared machine gets in
// its way (noise only ever adds time). The target is judged on it; the medians are shown too.
double Fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Opens the file and takes every transfer block, as Write would; the bytes handed out.
bool StreamBlocks(const std::string& path, std::uint64_t& bytes) {
    HexFile file;
    if (!file.Open(path.c_str(), FILE_READ)) {
        return false;
    }
    TransferBlockReader reader;
    TransferBlock block;
    bytes = 0;
    TransferBlockReader::Result result;
    for (bool first = true; (result = reader.Next(file, first, block)) == TransferBlockReader::BLOCK;
         first = false) {
        bytes += static_cast<std::uint64_t>(block.length);
    }
    return result == TransferBlockReader::END;
}

// The open-file step in ticks with the command line's settings, back to back as its loop runs
// them; with the grid's row index or without. False when the load did not end with "Done.".
bool LoadAsTheCliDoes(const std::string& path, bool indexesGrid) {
    NullShell shell;
    Programmer programmer(shell);
    LoadSettings load;
    load.indexesGrid = indexesGrid;
    load.sliceMs = 50;
    programmer.SetLoadSettings(load);
    programmer.QueueLoad(path);
    while (programmer.CurrentOperation() != OP_NONE) {
        programmer.Tick();
    }
    return programmer.ResultText() == "Done.";
}

// Runs a program with its output thrown away; its exit code and its peak resident memory.
int RunMeasured(std::vector<std::string> arguments, long& peakKiB) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main() {
    char folderPattern[] = "/tmp/tarnwik-bench-hex-XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderPattern;
    setenv("TMPDIR", folder.c_str(), 1); // the working copies beside the images
    bool allMet = true;
    std::printf(
        "Open + every 192-byte block (ours) vs objcopy -I ihex -O binary, fastest and median of alternating"
        " runs; tarnwik-cli info's time and peak memory\n");
    const struct {
        std::uint32_t bytes;
        int recordSize;
        int runs;
    } images[] = {{0x200000, 16, 11}, {0x200000, 32, 11}, {0x1000000, 32, 7}, {0x4000000, 32, 5}};
    for (const auto& image : images) {
        const std::string name =
            folder + "/image" + std::to_string(image.bytes >> 20) + "-" + std::to_string(image.recordSize);
        const std::string hex = name + ".hex";
        const std::string bin = name + ".bin";
        char end[16];
        std::snprintf(end, sizeof end, "0x%X", image.bytes);
        if (RunProgram({"srec_cat", "-generate", "0", end, "-random", "-o", hex, "-intel",
                        "-obs=" + std::to_string(image.recordSize)}) != 0) {
            std::fprintf(stderr, "srec_cat failed\n");
            return 1;
        }
        std::vector<double> ours;
        std::vector<double> objcopy;
        std::vector<double> cliLoad;
        std::vector<double> indexedLoad;
        std::vector<double> info;
        long infoPeakKiB = 0;
        std::uint64_t bytes = 0;
        for (int run = 0; run < image.runs; ++run) {
            // Alternate them so that all see the same state of the page cache.
            const Clock::time_point a = Clock::now();
            if (!StreamBlocks(hex, bytes)) {
                std::fprintf(stderr, "loading %s failed\n", hex.c_str());
                return 1;
            }
            const Clock::time_point b = Clock::now();
            if (RunProgram({"objcopy", "-I", "ihex", "-O", "binary", hex, bin}) != 0) {
                std::fprintf(stderr, "objcopy failed\n");
                return 1;
            }
            const Clock::time_point c = Clock::now();
            long peak = 0;
            if (RunMeasured({TARNWIK_CLI_EXE, "info", hex}, peak) != 0) {
                std::fprintf(stderr, "tarnwik-cli info failed\n");
                return 1;
            }
            const Clock::time_point d = Clock::now();
            if (!LoadAsTheCliDoes(hex, false)) {
                std::fprintf(stderr, "the command line's load of %s failed\n", hex.c_str());
                return 1;
            }
            const Clock::time_point e = Clock::now();
            if (!LoadAsTheCliDoes(hex, true)) {
                std::fprintf(stderr, "the load with the grid's index of %s failed\n", hex.c_str());
                return 1;
            }
            const Clock::time_point f = Clock::now();
            infoPeakKiB = std::max(infoPeakKiB, peak);
            ours.push_back(Seconds(b - a));
            objcopy.push_back(Seconds(c - b));
            info.push_back(Seconds(d - c));
            cliLoad.push_back(Seconds(e - d));
            indexedLoad.push_back(Seconds(f - e));
        }
        const double ratio = Fastest(ours) / Fastest(objcopy);
        const double cliRatio = Fastest(cliLoad) / Fastest(objcopy);
        const double indexedRatio = Fastest(indexedLoad) / Fastest(objcopy);
        const double infoMiB = static_cast<double>(infoPeakKiB) / 1024.0;
        const bool met = ratio <= 1.0 && cliRatio <= 1.0 && bytes == image.bytes && infoMiB < 16.0;
        allMet = allMet && met;
        std::printf(
            "  %2u MiB, %d-byte records: ours %7.2f ms (median %7.2f), objcopy %7.2f ms (median %7.2f), "
            "ours/objcopy %.2f (medians %.2f); info %7.2f ms, peak %.1f MiB %s\n",
            image.bytes >> 20, image.recordSize, 1000 * Fastest(ours), 1000 * Median(ours),
            1000 * Fastest(objcopy), 1000 * Median(objcopy), ratio, Median(ours) / Median(objcopy),
            1000 * Fastest(info), infoMiB, met ? "(targets met)" : "(TARGET MISSED)");
        std::printf("      the command line's load %7.2f ms (median %7.2f), /objcopy %.2f; with the grid's "
                    "index %7.2f ms "
                    "(median %7.2f), /objcopy %.2f\n",
                    1000 * Fastest(cliLoad), 1000 * Median(cliLoad), cliRatio, 1000 * Fastest(indexedLoad),
                    1000 * Median(indexedLoad), indexedRatio);
        std::remove(hex.c_str());
        std::remove(bin.c_str());
    }
    RunProgram({"rm", "-rf", folder});
    return allMet ? 0 : 2;
}
