// Test harness for end-to-end tests: tarnwik-board started as a separate program (its first
// line on stdout is the device to open), and a runner that starts a program, collects its
// output and exit code, and bounds how long it may take.
//
// Use:
//   #include "BoardProcess.h"
//   using namespace tarnwik_test;
//   BoardProcess board({"--erase-error", "5"});          // runs TARNWIK_BOARD_EXE with options
//   ASSERT_TRUE(board.Ok()) << board.Error();
//   CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", "COM1", "erase"},
//                                {{"TARNWIK_COM1", board.DevicePath()}});
//   EXPECT_EQ(r.exitCode, 1);  EXPECT_NE(r.err.find("Erase failed"), std::string::npos);
//   // the destructor ends the board (SIGTERM, then SIGKILL after 5 s) and waits for it
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnwik_test {

namespace detail {

inline std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child until timeoutMs; answers its wait status, or -1 when it is still running.
// With usage, the child's resource use once it has ended.
inline int WaitChild(pid_t pid, int timeoutMs, rusage* usage = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        rusage ignored{};
        const pid_t done = ::wait4(pid, &status, WNOHANG, usage != nullptr ? usage : &ignored);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        ::poll(nullptr, 0, 5);
    }
}

inline int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace detail

#ifndef TARNWIK_BOARD_EXE
#define TARNWIK_BOARD_EXE "tarnwik-board"
#endif

// tarnwik-board as a program; ended at destruction.
class BoardProcess {
public:
    explicit BoardProcess(const std::vector<std::string>& options = {},
                          const std::string& exe = TARNWIK_BOARD_EXE) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            m_Error = "pipe failed";
            return;
        }
        std::vector<std::string> args{exe};
        args.insert(args.end(), options.begin(), options.end());
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            auto argv = detail::Argv(args);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_Out = out[0];
        if (m_Pid < 0) {
            m_Error = "fork failed";
            return;
        }
        // The first line is the device path; allow the program 10 s to start.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string line;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{m_Out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                m_Error = "no device path from " + exe;
                return;
            }
            char buffer[256];
            const ssize_t n = ::read(m_Out, buffer, sizeof buffer);
            if (n <= 0) {
                m_Error = exe + " ended before naming its device";
                return;
            }
            line.append(buffer, static_cast<std::size_t>(n));
        }
        m_DevicePath = line.substr(0, line.find('\n'));
    }
    ~BoardProcess() { Stop(); }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    bool Ok() const { return m_Pid > 0 && !m_DevicePath.empty(); }
    const std::string& Error() const { return m_Error; }
    const std::string& DevicePath() const { return m_DevicePath; }
    pid_t Pid() const { return m_Pid; }

    // Whether the program still runs (it ends by itself after the hang-up fault).
    bool Running() {
        if (m_Pid <= 0) {
            return false;
        }
        const int status = detail::WaitChild(m_Pid, 0);
        if (status != -1) {
            m_ExitCode = detail::ExitCodeOf(status);
            m_Pid = -1;
            return false;
        }
        return true;
    }

    // Ends the program (SIGTERM, SIGKILL after 5 s) and answers its exit code.
    int Stop() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = detail::WaitChild(m_Pid, 5000);
            if (status == -1) {
                ::kill(m_Pid, SIGKILL);
                status = detail::WaitChild(m_Pid, 5000);
            }
            m_ExitCode = status == -1 ? -1 : detail::ExitCodeOf(status);
            m_Pid = -1;
        }
        if (m_Out >= 0) {
            ::close(m_Out);
            m_Out = -1;
        }
        return m_ExitCode;
    }

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    int m_ExitCode = -1;
    std::string m_DevicePath;
    std::string m_Error;
};

struct CommandResult {
    int exitCode = -1; // 128 + signal when killed; -1 when it could not start
    std::string out;
    std::string err;
    bool timedOut = false;
    double cpuSeconds = 0; // the program's processor time, user and system
};

// Runs a program with extra environment variables, collects stdout and stderr, and kills it
// when it runs longer than timeoutMs.
inline CommandResult RunCommand(const std::vector<std::string>& command,
                                const std::vector<std::pair<std::string, std::string>>& environment = {},
                                int timeoutMs = 120000) {
    CommandResult result;
    int out[2];
    int err[2];
    if (command.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    std::vector<std::string> args = command;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        auto argv = detail::Argv(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
    }
    rusage usage{};
    int status = detail::WaitChild(pid, 5000, &usage);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        status = detail::WaitChild(pid, 5000, &usage);
    }
    result.exitCode = status == -1 ? -1 : detail::ExitCodeOf(status);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return result;
}

} // namespace tarnwik_test
