// bench_transfer: how much of the serial line tarnwik-cli achieves. It runs tarnwik-cli write,
// verify and read of a 64 KiB image against tarnwik-board pacing its line at 19200 and at
// 115200 baud, and prints, for each, the wire time of the frames that crossed the line (every
// byte both ways, 10 bits a byte at that rate) against the operation's measured time: the
// fraction of the line the tool achieves, beside the target for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BoardProcess.h"
#include "HexRecordText.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 64 * 1024;

// 64 KiB of pseudo-random bytes from address 0 in 16-byte records.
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
        const std::string line =
            tarnwik_test::RecordLine(0, static_cast<std::uint16_t>(address), data) + "\r\n";
        std::fputs(line.c_str(), file);
    }
    std::fputs(":00000001FF\r\n", file);
    return std::fclose(file) == 0;
}

struct Figures {
    bool ok = false;
    unsigned long long sent = 0;
    unsigned long long received = 0;
    double seconds = 0;
};

Figures RunCli(const std::string& device, int baud, const std::string& command, const std::string& file) {
    Figures figures;
    // A 64 KiB transfer at 19200 baud takes about 40 s; allow it ten minutes.
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(
        {TARNWIK_CLI_EXE, "--port", device, "--baud", std::to_string(baud), "--line-stats", command, file},
        {}, 600000);
    const int code = result.exitCode;
    const std::string& err = result.err;
    const std::size_t at = err.rfind("line: ");
    if (code != 0 || at == std::string::npos ||
        std::sscanf(err.c_str() + at, "line: %llu bytes sent, %llu bytes received, %lf s", &figures.sent,
                    &figures.received, &figures.seconds) != 3) {
        std::fprintf(stderr, "tarnwik-cli %s failed (exit %d): %s\n", command.c_str(), code, err.c_str());
        return figures;
    }
    figures.ok = true;
    return figures;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "image.hex").string();
    const std::string readBack = (folder / "read.hex").string();
    if (!WriteImage(image)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }

    struct Target {
        int baud;
        double write, verify, read;
    };
    const Target targets[] = {{19200, 0.88, 0.95, 0.95}, {115200, 0.60, 0.62, 0.62}};

    std::printf(
        "tarnwik-cli against tarnwik-board, 64 KiB image; line fraction = wire time / transfer time\n");
    std::printf("%-8s %-7s %10s %10s %10s %10s %8s %8s\n", "baud", "command", "bytes out", "bytes in",
                "wire s", "transfer s", "fraction", "target");
    bool allMet = true;
    bool allRan = true;
    for (const Target& target : targets) {
        // The board's data ends with the image, so that Read stops there as a board without
        // more data does.
        tarnwik_test::BoardProcess board(
            {"--baud", std::to_string(target.baud), "--read-end", std::to_string(IMAGE_SIZE)});
        if (!board.Ok()) {
            std::fprintf(stderr, "tarnwik-board did not start: %s\n", board.Error().c_str());
            return 1;
        }
        const std::string& device = board.DevicePath();
        const struct {
            const char* command;
            const std::string& file;
            double target;
        } runs[] = {{"write", image, target.write},
                    {"verify", image, target.verify},
                    {"read", readBack, target.read}};
        for (const auto& run : runs) {
            const Figures f = RunCli(device, target.baud, run.command, run.file);
            if (!f.ok) {
                allRan = false;
                continue;
            }
            const double wire = static_cast<double>(f.sent + f.received) * 10.0 / target.baud;
            const double fraction = wire / f.seconds;
            const bool met = fraction >= run.target;
            allMet = allMet && met;
            std::printf("%-8d %-7s %10llu %10llu %10.3f %10.3f %8.3f %8.2f %s\n", target.baud, run.command,
                        f.sent, f.received, wire, f.seconds, fraction, run.target, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!allRan) {
        return 1;
    }
    return allMet ? 0 : 3;
}
