// The simulated board started as a separate program for end-to-end tests: tarnwik-board's first
// line on stdout is the device to open. Programs are run with RunCommand (Process.h).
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

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Process.h"

namespace tarnwik_test {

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

} // namespace tarnwik_test
