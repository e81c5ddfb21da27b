// bench_socket: a write over socket:// beside the same write over a pseudo-terminal. tarnwik-cli
// writes a 16 KiB image to tarnwik-board paced at 115200 baud three ways, side by side in one
// run: on a pty, over TCP to a board that sends each frame at once, and over TCP to a board that
// keeps Nagle's algorithm on (as some serial-over-network servers do: a small reply waits until
// the client has acknowledged the one before it). Each is run three times and the median time
// is shown, with its ratio to the pty's. The stream's time includes its longer quiet-line wait
// after the connection opens (it is counted at 19200 baud, the line's rate being unknown).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchImage.h"
#include "BoardProcess.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 16 * 1024;
constexpr int BAUD = 115200;
constexpr int ROUNDS = 3;
constexpr double TARGET_RATIO = 1.25; // a socket write at most this much slower than a pty's

// The write's time as tarnwik-cli measures it (--line-stats), or a negative number on failure.
double WriteSeconds(const std::string& port, const std::string& image) {
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(
        {TARNWIK_CLI_EXE, "--port", port, "--baud", std::to_string(BAUD), "--line-stats", "write", image}, {},
        {}, 120000);
    const std::size_t at = result.err.rfind("line: ");
    unsigned long long sent = 0;
    unsigned long long received = 0;
    double seconds = -1;
    if (result.exitCode != 0 || at == std::string::npos ||
        std::sscanf(result.err.c_str() + at, "line: %llu bytes sent, %llu bytes received, %lf s", &sent,
                    &received, &seconds) != 3) {
        std::fprintf(stderr, "tarnwik-cli write over %s failed (exit %d): %s\n", port.c_str(),
                     result.exitCode, result.err.c_str());
        return -1;
    }
    return seconds;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-socket-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "image.hex").string();
    if (!bench::WriteRandomImage(image, IMAGE_SIZE, 777)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }
    const std::vector<std::string> paced = {"--baud", std::to_string(BAUD)};
    std::vector<std::string> tcp = paced;
    tcp.insert(tcp.end(), {"--tcp", "0"});
    std::vector<std::string> nagle = tcp;
    nagle.push_back("--tcp-nagle");
    struct Line {
        const char* name;
        tarnwik_test::BoardProcess board;
        std::vector<double> seconds;
    };
    Line lines[] = {{"pty", tarnwik_test::BoardProcess(paced), {}},
                    {"socket", tarnwik_test::BoardProcess(tcp), {}},
                    {"socket, server with Nagle on", tarnwik_test::BoardProcess(nagle), {}}};
    for (const Line& line : lines) {
        if (!line.board.Ok()) {
            std::fprintf(stderr, "tarnwik-board did not start: %s\n", line.board.Error().c_str());
            return 1;
        }
    }
    // The three ways take turns, so that a change in the machine's load falls on all of them.
    for (int round = 0; round < ROUNDS; ++round) {
        for (Line& line : lines) {
            const double seconds = WriteSeconds(line.board.DevicePath(), image);
            if (seconds < 0) {
                return 1;
            }
            line.seconds.push_back(seconds);
        }
    }
    std::printf("tarnwik-cli write of a %u KiB image at %d baud, median of %d runs, side by side\n",
                IMAGE_SIZE / 1024, BAUD, ROUNDS);
    std::printf("%-30s %9s %9s %s\n", "line", "seconds", "/ pty", "");
    double pty = 0;
    bool met = true;
    for (Line& line : lines) {
        std::sort(line.seconds.begin(), line.seconds.end());
        const double median = line.seconds[line.seconds.size() / 2];
        if (pty == 0) {
            pty = median;
        }
        const double ratio = median / pty;
        const bool ok = ratio <= TARGET_RATIO;
        met = met && ok;
        std::printf("%-30s %9.3f %9.2f %s\n", line.name, median, ratio, ok ? "met" : "MISSED");
    }
    std::printf("target: at most %.2f times the pty's time\n", TARGET_RATIO);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return met ? 0 : 3;
}
