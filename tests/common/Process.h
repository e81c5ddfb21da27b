// Programs run by the tests: a runner that starts a program, collects its output and exit
// code, and bounds how long it may take. POSIX only.
//
//   CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", "COM1", "erase"},
//                                {{"TARNWIK_COM1", board.DevicePath()}});
//   EXPECT_EQ(r.exitCode, 1);  EXPECT_NE(r.err.find("Erase failed"), std::string::npos);
//   CommandResult s = RunShell("srec_cat '" + hex + "' -intel -o - -binary"); // through /bin/sh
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

// Runs a command line through /bin/sh (redirections and all), as RunCommand runs a program.
inline CommandResult RunShell(const std::string& commandLine,
                              const std::vector<std::pair<std::string, std::string>>& environment = {},
                              int timeoutMs = 120000) {
    return RunCommand({"/bin/sh", "-c", commandLine}, environment, timeoutMs);
}

} // namespace tarnwik_test
