// bench_station: what an idle station costs. tarnwik-cli --watch waits for boards for 10 s, once
// in a folder of ports that stays empty (TARNWIK_PORT_DIR) and once over the machine's own list
// (libserialport's, with a pattern that no adapter matches, so that none is programmed), beside
// `sleep` for the same time in the same run; then Ctrl+C ends each. It prints each one's processor time (user
// and system, from getrusage of the child) as a share of one core and its wake-ups a second (voluntary
// context switches), and the station's beside its targets: at most 0.5 % of a core and 10 wake-ups a second.
// It says "missed" beside a target it misses.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "BenchImage.h"
#include "BenchSupport.h"
#include "Process.h"

namespace {

constexpr int IDLE_MS = 10000;
constexpr double CPU_TARGET = 0.005;  // of one core, at most
constexpr double WAKE_UP_TARGET = 10; // a second, at most

struct Idle {
    double cpuShare = -1;
    double wakeUps = 0;
};

// Runs command for IDLE_MS, ends it with SIGINT and answers what it cost.
Idle Measure(const std::vector<std::string>& command, const tarnwik_test::detail::Environment& environment) {
    Idle idle;
    const auto started = bench::Clock::now();
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = tarnwik_test::detail::Spawn(command, environment, {}, quiet, -1);
    ::close(quiet);
    if (pid <= 0) {
        return idle;
    }
    ::usleep(IDLE_MS * 1000);
    ::kill(pid, SIGINT);
    rusage usage{};
    if (tarnwik_test::detail::WaitChild(pid, 10000, &usage) == -1) {
        ::kill(pid, SIGKILL);
        tarnwik_test::detail::WaitChild(pid, 5000);
        return idle;
    }
    const double seconds = bench::Seconds(bench::Clock::now() - started);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    idle.cpuShare = cpu / seconds;
    idle.wakeUps = static_cast<double>(usage.ru_nvcsw) / seconds;
    return idle;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwik-bench-station-" + std::to_string(::getpid()));
    const std::filesystem::path ports = folder / "ports";
    std::filesystem::create_directories(ports);
    const std::string image = (folder / "image.hex").string();
    if (!bench::WriteRandomImage(image, 4096, 99)) {
        std::fprintf(stderr, "cannot write %s\n", image.c_str());
        return 1;
    }
    const Idle station =
        Measure({TARNWIK_CLI_EXE, "--watch", "program", image}, {{"TARNWIK_PORT_DIR", ports.string()}});
    const Idle machine =
        Measure({TARNWIK_CLI_EXE, "--watch", "--port", "no-such-tarnwik-adapter*", "program", image},
                {{"TARNWIK_PORT_DIR", ""}});
    const Idle sleeper = Measure({"/bin/sleep", "30"}, {});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (station.cpuShare < 0 || machine.cpuShare < 0 || sleeper.cpuShare < 0) {
        std::fprintf(stderr, "a program of the benchmark did not run as it should\n");
        return 1;
    }
    const bool cpuMet = station.cpuShare <= CPU_TARGET && machine.cpuShare <= CPU_TARGET;
    const bool wakeMet = station.wakeUps <= WAKE_UP_TARGET && machine.wakeUps <= WAKE_UP_TARGET;
    std::printf("an idle station (tarnwik-cli --watch, no board) beside sleep, %d s each\n", IDLE_MS / 1000);
    std::printf("%-20s %12s %12s %10s %8s %s\n", "", "folder", "machine", "sleep", "target", "");
    std::printf("%-20s %11.3f%% %11.3f%% %9.3f%% %7.1f%% %s\n", "cpu of one core", 100 * station.cpuShare,
                100 * machine.cpuShare, 100 * sleeper.cpuShare, 100 * CPU_TARGET, cpuMet ? "met" : "missed");
    std::printf("%-20s %12.1f %12.1f %10.1f %8.0f %s\n", "wake-ups a second", station.wakeUps,
                machine.wakeUps, sleeper.wakeUps, WAKE_UP_TARGET, wakeMet ? "met" : "missed");
    return cpuMet && wakeMet ? 0 : 3;
}
