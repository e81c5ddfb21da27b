// The console on Windows. The progress line uses escape sequences where the console processes
// them (turned on here), else carriage returns. Stop requests come through a console control
// handler, which the system calls on a thread of its own.
#include "ConsoleWin32.h"
#include "Console.h"

#include <atomic>
#include <csignal>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::atomic<int> g_StopSignal{0};
std::atomic<int> g_StopCount{0};

// The system ends the process once the handler of a close, log-off or shut-down event returns,
// and at the latest about 5 s after the event. Waiting here lets the main thread abort the
// operation at its next tick and end the program, deleting its working copies.
constexpr DWORD CLOSE_GRACE_MS = 4500;

void RequestStop(int signal) {
    int none = 0;
    g_StopSignal.compare_exchange_strong(none, signal);
    ++g_StopCount;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    const int signal = StopSignalOfConsoleEvent(event);
    if (signal == 0) {
        return FALSE;
    }
    RequestStop(signal);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        ::Sleep(CLOSE_GRACE_MS); // the program ends first, ending this thread with it
    }
    return TRUE;
}

} // namespace

int StopSignalOfConsoleEvent(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGBREAK;
    default:
        return 0;
    }
}

ProgressStyle PrepareConsole() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A file, a pipe or NUL has no console mode (the C runtime's isatty takes NUL for one).
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
        return ProgressStyle::Lines;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return ProgressStyle::Escape;
    }
    return ProgressStyle::CarriageReturn;
}

void InstallStopHandlers() {
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int StopRequest() {
    return g_StopSignal.load();
}

int StopRequestCount() {
    return g_StopCount.load();
}

std::size_t ConsoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
