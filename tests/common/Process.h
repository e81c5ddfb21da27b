// Programs run by the tests: a runner that starts a program, collects its output and exit
// code, and bounds how long it may take; and a program left running in the background, so
// that a test can signal it while it works. POSIX only.
//
//   CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", "COM1", "erase"},
//                                {{"TARNWIK_COM1", board.DevicePath()}});
//   EXPECT_EQ(r.exitCode, 1);  EXPECT_NE(r.err.find("Erase failed"), std::string::npos);
//   CommandResult s = RunShell("srec_cat '" + hex + "' -intel -o - -binary"); // through /bin/sh
//
//   RunningProgram cli({TARNWIK_CLI_EXE, "--port", "COM1", "erase"}, {{"TARNWIK_COM1", device}});
//   ASSERT_TRUE(cli.WaitForOutput("Erasing entire memory...\n")) << cli.out;
//   cli.Signal(SIGINT);
//   EXPECT_EQ(cli.Wait(), 130);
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

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts command with the extra environment variables, in folder when one is given, its stdout
// and stderr on the descriptors given (-1: the test's own). Answers the child's pid, -1 when
// fork failed; a program that cannot be started ends with 127 (126: the folder).
inline pid_t Spawn(const std::vector<std::string>& command, const Environment& environment,
                   const std::string& folder, int out, int err) {
    std::vector<std::string> args = command;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
        }
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        auto argv = Argv(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace detail

struct CommandResult {
    int exitCode = -1; // 128 + signal when killed; -1 when it could not start
    std::string out;
    std::string err;
    bool timedOut = false;
    double cpuSeconds = 0; // the program's processor time, user and system
};

// Runs a program with extra environment variables, in folder when one is given, collects stdout
// and stderr, and kills it when it runs longer than timeoutMs.
inline CommandResult RunCommand(const std::vector<std::string>& command,
                                const detail::Environment& environment = {}, const std::string& folder = {},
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
    const pid_t pid = detail::Spawn(command, environment, folder, out[1], err[1]);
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
inline CommandResult RunShell(const std::string& commandLine, const detail::Environment& environment = {},
                              int timeoutMs = 120000) {
    return RunCommand({"/bin/sh", "-c", commandLine}, environment, {}, timeoutMs);
}

// A program running in the background: its stdout collected as it comes (its stderr is the
// test's), its exit code once it has ended. Killed and waited for at destruction.
class RunningProgram {
public:
    // Starts command with the extra environment variables, in folder when one is given.
    explicit RunningProgram(const std::vector<std::string>& command,
                            const detail::Environment& environment = {}, const std::string& folder = {}) {
        int out[2];
        if (command.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        m_Pid = detail::Spawn(command, environment, folder, out[1], -1);
        ::close(out[1]);
        m_Out = out[0];
    }
    ~RunningProgram() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGKILL);
            detail::WaitChild(m_Pid, 5000);
        }
        CloseOutput();
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_Pid > 0; }
    pid_t Pid() const { return m_Pid; }
    // Whether the program closed its stdout (it has ended, as a rule).
    bool OutputClosed() const { return m_Out < 0; }

    // Reads stdout until it holds text; false when the program closed it first or timeoutMs
    // passed.
    bool WaitForOutput(const std::string& text, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.find(text) == std::string::npos) {
            if (m_Out < 0) {
                return false;
            }
            pollfd p{m_Out, POLLIN, 0};
            const int left = detail::MsLeft(deadline);
            if (left == 0 || ::poll(&p, 1, left) <= 0) {
                return false;
            }
            char buffer[512];
            const ssize_t n = ::read(m_Out, buffer, sizeof buffer);
            if (n <= 0) {
                CloseOutput();
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void Signal(int signal) {
        if (m_Pid > 0) {
            ::kill(m_Pid, signal);
        }
    }

    // Whether the program still runs; once it has ended, ExitCode() answers.
    bool Running() {
        if (m_Pid <= 0) {
            return false;
        }
        const int status = detail::WaitChild(m_Pid, 0);
        if (status == -1) {
            return true;
        }
        m_ExitCode = detail::ExitCodeOf(status);
        m_Pid = -1;
        return false;
    }

    // The exit code once it has ended by itself within timeoutMs, its stdout collected to the
    // end; -1 when it still runs.
    int Wait(int timeoutMs = 10000) {
        WaitForOutput("\x01never", timeoutMs); // collects the rest of stdout until the program closes it
        if (m_Pid > 0) {
            const int status = detail::WaitChild(m_Pid, timeoutMs);
            if (status == -1) {
                return -1;
            }
            m_ExitCode = detail::ExitCodeOf(status);
            m_Pid = -1;
        }
        return m_ExitCode;
    }

    // Ends the program (SIGTERM, SIGKILL after graceMs) and answers its exit code.
    int Stop(int graceMs = 5000) {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = detail::WaitChild(m_Pid, graceMs);
            if (status == -1) {
                ::kill(m_Pid, SIGKILL);
                status = detail::WaitChild(m_Pid, 5000);
            }
            m_ExitCode = status == -1 ? -1 : detail::ExitCodeOf(status);
            m_Pid = -1;
        }
        CloseOutput();
        return m_ExitCode;
    }

    std::string out; // its stdout so far

private:
    void CloseOutput() {
        if (m_Out >= 0) {
            ::close(m_Out);
            m_Out = -1;
        }
    }

    pid_t m_Pid = -1;
    int m_Out = -1;
    int m_ExitCode = -1;
};

} // namespace tarnwik_test
