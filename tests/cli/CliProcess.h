// tarnwik-cli run in the background, so that a test can signal it while it works: its stdout
// is collected as it comes, and its exit code once it has ended.
//
//   CliProcess cli({TARNWIK_CLI_EXE, "--port", "COM1", "erase"}, {{"TARNWIK_COM1", device}});
//   ASSERT_TRUE(cli.WaitForOutput("Erasing entire memory...\n")) << cli.out;
//   cli.Signal(SIGINT);
//   EXPECT_EQ(cli.Wait(), 130);
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BoardProcess.h"

namespace tarnwik_test {

class CliProcess {
public:
    // Starts command with the extra environment variables, in folder when one is given.
    CliProcess(const std::vector<std::string>& command,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const std::string& folder = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            for (const auto& [name, value] : environment) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            std::vector<std::string> args = command;
            auto argv = detail::Argv(args);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_Out = out[0];
    }
    ~CliProcess() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGKILL);
            ::waitpid(m_Pid, nullptr, 0);
        }
        if (m_Out >= 0) {
            ::close(m_Out);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads stdout until it holds text (or the program ends, or 10 s pass).
    bool WaitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{m_Out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
            char buffer[512];
            const ssize_t n = ::read(m_Out, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void Signal(int signal) { ::kill(m_Pid, signal); }
    // The exit code once it has ended by itself within 10 s; -1 otherwise.
    int Wait() {
        WaitForOutput("\x01never"); // collects the rest of stdout until the program closes it
        const int status = detail::WaitChild(m_Pid, 10000);
        if (status == -1) {
            return -1;
        }
        m_Pid = -1;
        return detail::ExitCodeOf(status);
    }

    std::string out;

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
};

} // namespace tarnwik_test
