// bench_rfc2217: a transfer over rfc2217:// through Debian's ser2net beside the same transfer
// over the pty, side by side in one run. tarnwik-cli writes, verifies and reads a 64 KiB image
// at 115200 baud to two simulated boards that pace at the rate their line is set to: one on its
// pty, one behind ser2net (tests/data/ser2net-board.yaml, telnet with the COM-PORT option, the
// line's own rate 1200 until the programmer sets 115200). The two take turns, three rounds; for
// each command it prints the median times (each the programmer's own, from the port's opening
// to the operation's end, the connection and the telnet negotiation included), the share of
// the line each kept busy, and the pty's time over the remote one's beside the target.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchImage.h"
#include "BenchSupport.h"
#include "BoardProcess.h"
#include "Ser2netProcess.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 64 * 1024;
constexpr int BAUD = 115200;
constexpr int ROUNDS = 3;
constexpr double TARGET = 0.90; // the remote transfer's speed as a share of the pty's, at least

struct Run {
    double seconds = -1;
    double wireSeconds = 0; // every byte both ways at 10 bits a byte
};

Run RunCli(const std::string& port, const std::string& command, const std::string& file) {
    Run run;
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(
        {TARNWIK_CLI_EXE, "--port", port, "--baud", std::to_string(BAUD), "--line-stats", command, file}, {},
        {}, 300000);
    const std::size_t at = result.err.rfind("line: ");
    unsigned long long sent = 0;
    unsigned long long received = 0;
    if (result.exitCode != 0 || at == std::string::npos ||
        std::sscanf(result.err.c_str() + at, "line: %llu bytes sent, %llu bytes received, %lf s", &sent,
                    &received, &run.seconds) != 3) {
        std::fprintf(stderr, "tarnwik-cli %s over %s failed (exit %d): %s\n", command.c_str(), port.c_str(),
                     result.exitCode, result.err.c_str());
        run.seconds = -1;
        return run;
    }
    run.wireSeconds = static_cast<double>(sent + received) * 10.0 / BAUD;
    return run;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-rfc2217-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "image.hex").string();
    const std::string readBack = (folder / "read.hex").string();
    if (!bench::WriteRandomImage(image, IMAGE_SIZE, 4242)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }
    // Both boards' data end with the image, so that Read stops there.
    const std::vector<std::string> options = {"--line-rate", "--read-end", std::to_string(IMAGE_SIZE)};
    tarnwik_test::BoardProcess local(options);
    tarnwik_test::BoardProcess remote(options);
    if (!local.Ok() || !remote.Ok()) {
        std::fprintf(stderr, "tarnwik-board did not start: %s%s\n", local.Error().c_str(),
                     remote.Error().c_str());
        return 1;
    }
    tarnwik_test::Ser2netProcess server(remote.DevicePath());
    if (!server.Ok()) {
        std::fprintf(stderr, "ser2net did not start: %s\n", server.Error().c_str());
        return 1;
    }
    struct Line {
        const char* name;
        std::string port;
    };
    const Line lines[] = {{"pty", local.DevicePath()}, {"rfc2217 via ser2net", server.Name()}};
    const struct {
        const char* command;
        const std::string& file;
    } commands[] = {{"write", image}, {"verify", image}, {"read", readBack}};

    std::printf("tarnwik-cli, %u KiB image at %d baud, pty beside rfc2217:// through ser2net, median of %d "
                "rounds taken in turns\n",
                IMAGE_SIZE / 1024, BAUD, ROUNDS);
    std::printf("line share = wire time of every byte both ways / the programmer's time\n");
    std::printf("%-7s %10s %10s %10s %10s %9s %7s %s\n", "command", "pty s", "remote s", "pty line",
                "rem. line", "pty/rem.", "target", "");
    bool met = true;
    for (const auto& command : commands) {
        std::vector<double> seconds[2];
        double wire[2] = {0, 0};
        for (int round = 0; round < ROUNDS; ++round) {
            for (int i = 0; i < 2; ++i) {
                const Run run = RunCli(lines[i].port, command.command, command.file);
                if (run.seconds <= 0) {
                    return 1;
                }
                seconds[i].push_back(run.seconds);
                wire[i] = run.wireSeconds;
            }
        }
        const double pty = bench::Median(seconds[0]);
        const double rfc = bench::Median(seconds[1]);
        const double ratio = pty / rfc;
        const bool ok = ratio >= TARGET;
        met = met && ok;
        std::printf("%-7s %10.3f %10.3f %10.3f %10.3f %9.3f %7.2f %s\n", command.command, pty, rfc,
                    wire[0] / pty, wire[1] / rfc, ratio, TARGET, ok ? "met" : "MISSED");
        std::fflush(stdout);
    }
    // The rates the remote board paced at, each once, in the order first taken: the pty's own
    // (between two connections ser2net puts the settings it found back), ser2net's, the one
    // asked for.
    const bool asked = remote.WaitForOutput("baud " + std::to_string(BAUD) + "\n", 1000);
    std::vector<std::string> rates;
    std::istringstream reported(remote.Output());
    for (std::string word, rate; reported >> word >> rate;) {
        if (std::find(rates.begin(), rates.end(), rate) == rates.end()) {
            rates.push_back(rate);
        }
    }
    std::printf("rates the remote board's line took:");
    for (const std::string& rate : rates) {
        std::printf(" %s", rate.c_str());
    }
    std::printf("\n");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!asked) {
        std::printf("the remote board never paced at %d baud: the figures do not count\n", BAUD);
        return 3;
    }
    return met ? 0 : 3;
}
