// The Windows console of the command-line programmer: a standard output that is a file or NUL
// gets one line per change (the C runtime's isatty takes NUL for a terminal); Ctrl+C, Ctrl+Break
// and the console's closing ask to stop, through the console control handler.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "Console.h"
#include "ConsoleWin32.h"

#include <windows.h>

namespace {

// Standard output put on another handle for the test's length.
class StandardOutputOn {
public:
    explicit StandardOutputOn(HANDLE handle) : m_Previous(::GetStdHandle(STD_OUTPUT_HANDLE)) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~StandardOutputOn() { ::SetStdHandle(STD_OUTPUT_HANDLE, m_Previous); }
    StandardOutputOn(const StandardOutputOn&) = delete;
    StandardOutputOn& operator=(const StandardOutputOn&) = delete;

private:
    HANDLE m_Previous;
};

TEST(ConsoleWin32, AFileOrNulGetsOneLinePerChange) {
    char folder[MAX_PATH] = {};
    char name[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(::GetTempFileNameA(folder, "tst", 0, name), 0u);
    const struct {
        const char* what;
        const char* path;
    } outputs[] = {{"a file", name}, {"NUL", "NUL"}};
    for (const auto& output : outputs) {
        const HANDLE handle = ::CreateFileA(output.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << output.what;
        {
            StandardOutputOn redirected(handle);
            EXPECT_EQ(PrepareConsole(), ProgressStyle::Lines) << output.what;
        }
        ::CloseHandle(handle);
    }
    ::DeleteFileA(name);
}

TEST(ConsoleWin32, StopEventsAreSignals) {
    const struct {
        const char* what;
        DWORD event;
        int signal;
    } cases[] = {
        {"Ctrl+C", CTRL_C_EVENT, SIGINT},
        {"Ctrl+Break", CTRL_BREAK_EVENT, SIGBREAK},
        {"the console closed", CTRL_CLOSE_EVENT, SIGBREAK},
        {"log-off", CTRL_LOGOFF_EVENT, SIGBREAK},
        {"shut-down", CTRL_SHUTDOWN_EVENT, SIGBREAK},
        {"another event", 7, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StopSignalOfConsoleEvent(c.event), c.signal) << c.what;
    }
}

// The handler as the system calls it, on a thread of its own, for a Ctrl+C on the console.
TEST(ConsoleWin32, CtrlCOnTheConsoleAsksToStop) {
    // A console of the test's own, so that the event reaches no other program.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    ASSERT_EQ(StopRequest(), 0);
    InstallStopHandlers();
    // Process group 0: every process on this console, the test alone.
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (StopRequest() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(StopRequest(), SIGINT);
}

} // namespace
