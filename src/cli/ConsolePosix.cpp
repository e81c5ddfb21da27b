// The console on POSIX: a terminal takes escape sequences; SIGINT, SIGTERM and SIGHUP ask to stop.
#include "Console.h"

#include <csignal>
#include <initializer_list>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_StopSignal = 0;
volatile std::sig_atomic_t g_StopCount = 0;

void OnStopSignal(int signal) {
    if (g_StopSignal == 0) {
        g_StopSignal = signal;
    }
    g_StopCount = g_StopCount + 1;
}

} // namespace

ProgressStyle PrepareConsole() {
    return ::isatty(STDOUT_FILENO) != 0 ? ProgressStyle::Escape : ProgressStyle::Lines;
}

std::size_t ConsoleWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

void InstallStopHandlers() {
    // Ctrl+C, a kill and a closed terminal (a dropped ssh session) all abort the operation and
    // end the program as usual: the port is given back and the working copies deleted. Without
    // SA_RESTART a blocking call returns at the signal instead of holding the stop up.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &stop, nullptr);
    }
    // A closed pipe and a file-size limit make the writes fail instead of killing the program,
    // so that their failures are reported ("Error writing to device file.", the save's error).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        ::sigaction(signal, &ignore, nullptr);
    }
}

int StopRequest() {
    return g_StopSignal;
}

int StopRequestCount() {
    return g_StopCount;
}
