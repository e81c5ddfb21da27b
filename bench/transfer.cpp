// bench_transfer: how much of the serial line tarnwik-cli achieves. It runs tarnwik-cli write,
// verify and read of a 64 KiB image against tarnwik-board pacing its line at 19200, 115200,
// 230400, 460800 and 921600 baud, and the reference host (ReferenceHost.h: no ticks, each next
// request the moment a result is decoded) against the same board, side by side in one run. For
// each it prints the fraction of the line achieved (the wire time of every byte that crossed
// it, both ways, 10 bits a byte, against the operation's measured time), the reference host's
// fraction, the processor time tarnwik-cli took as a share of that time, beside the targets, and
// the reads tarnwik-cli made of the port for each block (an acknowledgement and a result).
// `bench_transfer BAUD...` measures the rates named only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BoardProcess.h"
#include "HexRecordText.h"
#include "ReferenceHost.h"
#include "Serial.h"

namespace {

constexpr std::uint32_t IMAGE_SIZE = 64 * 1024;
constexpr double CLI_CPU_BUDGET = 0.10; // of one core, during a transfer

// 64 KiB of pseudo-random bytes from address 0.
std::vector<std::uint8_t> ImageBytes() {
    std::vector<std::uint8_t> bytes(IMAGE_SIZE);
    std::uint32_t x = 12345;
    for (std::uint8_t& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// The image in 16-byte records.
bool WriteImage(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (std::uint32_t address = 0; address < IMAGE_SIZE; address += 16) {
        const std::vector<std::uint8_t> data(bytes.begin() + address, bytes.begin() + address + 16);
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
    double cpuSeconds = 0;
    unsigned long long reads = 0; // reads that took bytes from the port
};

double Fraction(const Figures& f, int baud) {
    const double wire = static_cast<double>(f.sent + f.received) * 10.0 / baud;
    return f.seconds > 0 ? wire / f.seconds : 0;
}

Figures RunCli(const std::string& device, int baud, const std::string& command, const std::string& file) {
    Figures figures;
    // A 64 KiB transfer at 19200 baud takes about 40 s; allow it ten minutes.
    const tarnwik_test::CommandResult result = tarnwik_test::RunCommand(
        {TARNWIK_CLI_EXE, "--port", device, "--baud", std::to_string(baud), "--line-stats", command, file},
        {}, {}, 600000);
    const std::string& err = result.err;
    const std::size_t at = err.rfind("line: ");
    if (result.exitCode != 0 || at == std::string::npos ||
        std::sscanf(err.c_str() + at, "line: %llu bytes sent, %llu bytes received, %lf s, %llu reads",
                    &figures.sent, &figures.received, &figures.seconds, &figures.reads) != 4) {
        std::fprintf(stderr, "tarnwik-cli %s failed (exit %d): %s\n", command.c_str(), result.exitCode,
                     err.c_str());
        return figures;
    }
    figures.cpuSeconds = result.cpuSeconds;
    figures.ok = true;
    return figures;
}

Figures RunReference(const std::string& device, int baud, bench::HostJob job,
                     const std::vector<std::uint8_t>& image) {
    Figures figures;
    CSerial port;
    if (!port.Open(device, baud)) {
        std::fprintf(stderr, "reference host: cannot open %s\n", device.c_str());
        return figures;
    }
    bench::ReferenceHost host(port, image);
    const bench::HostFigures f = host.Run(job);
    if (!f.ok) {
        std::fprintf(stderr, "reference host failed: %s\n", f.problem.c_str());
        return figures;
    }
    figures.ok = true;
    figures.sent = f.sent;
    figures.received = f.received;
    figures.seconds = f.seconds;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "image.hex").string();
    const std::string readBack = (folder / "read.hex").string();
    const std::vector<std::uint8_t> bytes = ImageBytes();
    if (!WriteImage(image, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }

    struct Rate {
        int baud;
        double target; // for write, verify and read alike
    };
    const Rate rates[] = {{19200, 0.95}, {115200, 0.95}, {230400, 0.95}, {460800, 0.92}, {921600, 0.88}};

    std::printf(
        "tarnwik-cli and the reference host against tarnwik-board, 64 KiB image, one run side by side\n"
        "fraction = wire time of every byte both ways / the operation's time; cpu = tarnwik-cli's\n"
        "processor time / that time (budget %.0f %% of a core); reads = reads that took bytes from\n"
        "the port, per block of 192 bytes\n",
        CLI_CPU_BUDGET * 100);
    std::printf("%-7s %-7s %9s %9s %9s %9s %7s %7s %6s %s\n", "baud", "command", "bytes", "cli s", "cli",
                "reference", "target", "cpu", "reads", "");
    bool allMet = true;
    bool allRan = true;
    for (const Rate& rate : rates) {
        // bench_transfer BAUD... measures those rates only.
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i) {
            chosen = chosen || std::atoi(argv[i]) == rate.baud;
        }
        if (!chosen) {
            continue;
        }
        // The board's data ends with the image, so that Read stops there as a board without
        // more data does.
        tarnwik_test::BoardProcess board(
            {"--baud", std::to_string(rate.baud), "--read-end", std::to_string(IMAGE_SIZE)});
        if (!board.Ok()) {
            std::fprintf(stderr, "tarnwik-board did not start: %s\n", board.Error().c_str());
            return 1;
        }
        const std::string& device = board.DevicePath();
        const struct {
            const char* command;
            const std::string& file;
            bench::HostJob job;
        } runs[] = {{"write", image, bench::HostJob::Write},
                    {"verify", image, bench::HostJob::Verify},
                    {"read", readBack, bench::HostJob::Read}};
        for (const auto& run : runs) {
            const Figures cli = RunCli(device, rate.baud, run.command, run.file);
            const Figures reference = RunReference(device, rate.baud, run.job, bytes);
            if (!cli.ok || !reference.ok) {
                allRan = false;
                continue;
            }
            const double fraction = Fraction(cli, rate.baud);
            const double cpu = cli.cpuSeconds / cli.seconds;
            const bool met = fraction >= rate.target && cpu <= CLI_CPU_BUDGET;
            allMet = allMet && met;
            const double blocks = (IMAGE_SIZE + 191) / 192;
            std::printf("%-7d %-7s %9llu %9.3f %9.3f %9.3f %7.2f %6.1f%% %6.2f %s\n", rate.baud, run.command,
                        cli.sent + cli.received, cli.seconds, fraction, Fraction(reference, rate.baud),
                        rate.target, cpu * 100, static_cast<double>(cli.reads) / blocks,
                        met ? "met" : "MISSED");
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
