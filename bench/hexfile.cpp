// Loading a 2 MiB image and streaming every block that Write would send, against objcopy
// turning the same file into a binary, side by side in one run. Target: no slower than objcopy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "HexFile.h"

#include "BenchSupport.h"

namespace {

using bench::Clock;
using bench::RunProgram;
using bench::Seconds;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The fastest run: what each program costs when nothing else on this shared machine gets in
// its way (noise only ever adds time). The target is judged on it; the medians are shown too.
double Fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// Opens the file and takes every transfer block, as Write would; the bytes handed out.
bool StreamBlocks(const std::string& path, std::uint64_t& bytes, std::uint32_t& checksum) {
    HexFile file;
    if (!file.Open(path.c_str(), FILE_READ)) {
        return false;
    }
    TransferBlockReader reader;
    TransferBlock block;
    bytes = 0;
    checksum = 0;
    TransferBlockReader::Result result;
    for (bool first = true; (result = reader.Next(file, first, block)) == TransferBlockReader::BLOCK;
         first = false) {
        bytes += static_cast<std::uint64_t>(block.length);
        checksum = checksum * 31 + block.bytes[0] + block.bytes[block.length - 1];
    }
    return result == TransferBlockReader::END;
}

} // namespace

int main() {
    char folderPattern[] = "/tmp/tarnwik-bench-hex-XXXXXX";
    if (mkdtemp(folderPattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderPattern;
    constexpr int RUNS = 11;
    bool allMet = true;
    std::printf(
        "2 MiB image: open + every 192-byte block (ours) vs objcopy -I ihex -O binary, fastest and median"
        " of %d alternating runs\n",
        RUNS);
    for (int recordSize : {16, 32}) {
        const std::string hex = folder + "/image" + std::to_string(recordSize) + ".hex";
        const std::string bin = folder + "/image" + std::to_string(recordSize) + ".bin";
        if (RunProgram({"srec_cat", "-generate", "0", "0x200000", "-random", "-o", hex, "-intel",
                        "-obs=" + std::to_string(recordSize)}) != 0) {
            std::fprintf(stderr, "srec_cat failed\n");
            return 1;
        }
        std::vector<double> ours;
        std::vector<double> objcopy;
        std::uint64_t bytes = 0;
        std::uint32_t checksum = 0;
        for (int run = 0; run < RUNS; ++run) {
            // Alternate the two so that both see the same state of the page cache.
            const Clock::time_point a = Clock::now();
            if (!StreamBlocks(hex, bytes, checksum)) {
                std::fprintf(stderr, "loading %s failed\n", hex.c_str());
                return 1;
            }
            const Clock::time_point b = Clock::now();
            if (RunProgram({"objcopy", "-I", "ihex", "-O", "binary", hex, bin}) != 0) {
                std::fprintf(stderr, "objcopy failed\n");
                return 1;
            }
            const Clock::time_point c = Clock::now();
            ours.push_back(Seconds(b - a));
            objcopy.push_back(Seconds(c - b));
        }
        const double ratio = Fastest(ours) / Fastest(objcopy);
        const bool met = ratio <= 1.0 && bytes == 0x200000;
        allMet = allMet && met;
        std::printf("  %2d-byte records (%llu bytes in blocks): ours %6.2f ms (median %6.2f), objcopy %6.2f "
                    "ms (median"
                    " %6.2f), ours/objcopy %.2f (medians %.2f) %s\n",
                    recordSize, static_cast<unsigned long long>(bytes), 1000 * Fastest(ours),
                    1000 * Median(ours), 1000 * Fastest(objcopy), 1000 * Median(objcopy), ratio,
                    Median(ours) / Median(objcopy), met ? "(target met)" : "(TARGET MISSED)");
    }
    RunProgram({"rm", "-rf", folder});
    return allMet ? 0 : 2;
}
