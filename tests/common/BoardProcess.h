// The simulated board started as a separate program for end-to-end tests: tarnwik-board's first
// line on stdout is the device to open. It runs as a RunningProgram; the programs under test
// are run with RunCommand (both in Process.h).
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

#include <string>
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
                          const std::string& exe = TARNWIK_BOARD_EXE)
        : m_Program(Command(exe, options)) {
        if (!m_Program.Started()) {
            m_Error = "fork failed";
            return;
        }
        // The first line is the device path; allow the program 10 s to start.
        if (!m_Program.WaitForOutput("\n", 10000)) {
            m_Error = m_Program.OutputClosed() ? exe + " ended before naming its device"
                                               : "no device path from " + exe;
            return;
        }
        m_DevicePath = m_Program.out.substr(0, m_Program.out.find('\n'));
    }
    ~BoardProcess() { Stop(); }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    bool Ok() const { return m_Program.Started() && !m_DevicePath.empty(); }
    const std::string& Error() const { return m_Error; }
    const std::string& DevicePath() const { return m_DevicePath; }
    pid_t Pid() const { return m_Program.Pid(); }

    // What the program printed after its device path (the rates it reports with --line-rate),
    // as far as WaitForOutput has read it; and that wait, of at most timeoutMs, for text in it.
    std::string Output() const { return m_Program.out.substr(m_Program.out.find('\n') + 1); }
    bool WaitForOutput(const std::string& text, int timeoutMs = 10000) {
        return m_Program.WaitForOutput(text, timeoutMs);
    }

    // Whether the program still runs (it ends by itself after the hang-up fault).
    bool Running() { return m_Program.Running(); }

    // Ends the program (SIGTERM, SIGKILL after 5 s) and answers its exit code.
    int Stop() { return m_Program.Stop(); }

private:
    static std::vector<std::string> Command(const std::string& exe, const std::vector<std::string>& options) {
        std::vector<std::string> command{exe};
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }

    RunningProgram m_Program;
    std::string m_DevicePath;
    std::string m_Error;
};

} // namespace tarnwik_test
