// The console on POSIX: a terminal takes escape sequences; SIGINT and SIGTERM ask to stop.
#include "Console.h"

#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_StopSignal = 0;

void OnStopSignal(int signal) {
    if (g_StopSignal == 0) {
        g_StopSignal = signal;
    }
}

} // namespace

ProgressStyle PrepareConsole() {
    return ::isatty(STDOUT_FILENO) != 0 ? ProgressStyle::Escape : ProgressStyle::Lines;
}

void InstallStopHandlers() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

int StopRequest() {
    return g_StopSignal;
}
