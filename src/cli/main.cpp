// tarnwik-cli: the programmer from a terminal, for scripts and CI. It runs the same tick as the
// window, every 10 ms, until the operation has ended.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BufferCommands.h"
#include "CliShell.h"
#include "Console.h"
#include "InfoCommand.h"
#include "PortList.h"
#include "Scheduler.h"

namespace {

const char* const USAGE =
    "usage: tarnwik-cli [--port COMn|DEVICE|socket://HOST:PORT] [--baud N] [--secondary] [--line-stats]\n"
    "                   COMMAND [FILE]\n"
    "commands:\n"
    "  erase                   erase the selected memory\n"
    "  write FILE              write FILE (Intel HEX) into the selected memory\n"
    "  verify FILE             compare the selected memory with FILE (mismatches in Verify.dat)\n"
    "  program FILE            erase, write and, under 10240 bytes, verify\n"
    "  read OUT.hex            read the selected memory and save it as OUT.hex\n"
    "  download-routines FILE  write FILE into the boot RAM at 0x400 and verify it there\n"
    "  read-routines OUT.hex   read the boot RAM and save it as OUT.hex\n"
    "  verify-routines FILE    compare the boot RAM with FILE\n"
    "  info FILE               print the byte count, CRC-32 and blocks of FILE\n"
    "  --line-stats prints, after the operation, the bytes it moved on the line and its time\n"
    "  --list-ports prints the ports to choose from, one a line: the name for --port, a tab, and\n"
    "               the device behind it or what the system knows of it\n"
    "COMn is COM1..COM6: the device in $TARNWIK_COMn, else /dev/ttyS0..5 (on Windows \\\\.\\COMn,\n"
    "any n); default COM1, 19200 baud.\n"
    "socket://HOST:PORT is a raw TCP stream to a serial-over-network server; it ignores --baud.\n";

int Usage(const char* problem) {
    if (problem != nullptr) {
        std::fprintf(stderr, "tarnwik-cli: %s\n", problem);
    }
    std::fputs(USAGE, stderr);
    return 2;
}

struct Command {
    const char* name;
    OperationCode code;
    bool loadsFile; // FILE is loaded into the buffer first
    bool savesFile; // the buffer is saved to FILE afterwards
};

const Command COMMANDS[] = {
    {"erase", OP_ERASE, false, false},
    {"write", OP_WRITE, true, false},
    {"verify", OP_VERIFY, true, false},
    {"program", OP_PROGRAM, true, false},
    {"read", OP_READ, false, true},
    {"download-routines", OP_DOWNLOAD_ROUTINES, true, false},
    {"read-routines", OP_READ_ROUTINES, false, true},
    {"verify-routines", OP_VERIFY_ROUTINES, true, false},
};

enum class RunOutcome { Done, Failed, Aborted };

// Ticks every 10 ms until the scheduler is idle again; Ctrl+C requests an abort, which the
// next tick acts on as the window's Abort does. The exit code is then 128 + the number of the
// signal that asked for it (130 for Ctrl+C).
RunOutcome RunUntilIdle(ProgrammerState& state, CliShell& shell) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(state.link.timerIntervalMs);
    auto next = Clock::now();
    bool aborted = false;
    while (state.currentOperation != OP_NONE) {
        if (StopRequest() != 0 && !aborted) {
            state.abortRequest = 1;
            aborted = true;
        }
        OnMainTimer(state);
        next += interval;
        const auto now = Clock::now();
        if (next < now) {
            next = now; // a late tick lengthens the waits, as a late timer does
        }
        std::this_thread::sleep_until(next);
    }
    OnMainTimer(state); // the idle tick
    shell.EndLine();
    if (aborted) {
        return RunOutcome::Aborted;
    }
    return shell.Failed() ? RunOutcome::Failed : RunOutcome::Done;
}

int ExitCode(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Done:
        return 0;
    case RunOutcome::Failed:
        return 1;
    case RunOutcome::Aborted:
        return 128 + (StopRequest() != 0 ? StopRequest() : SIGINT);
    }
    return 1;
}

// The ports as the window's selector lists them: COM1..COM6 with their devices, then every serial
// device present.
int ListPorts() {
    for (const PortChoice& choice : ListPortChoices()) {
        const std::string about = choice.kernelName.empty() ? choice.device : choice.Label();
        std::printf("%s\t%s\n", choice.portName.c_str(), about.c_str());
    }
    return 0;
}

void PrintVerifyResults(const ProgrammerState& state) {
    if (!state.verifyMismatch) {
        return;
    }
    std::FILE* file = std::fopen(state.verifyResultsPath.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    std::printf("Mismatches (%s): address expected received\n", state.verifyResultsPath.c_str());
    char line[128];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        std::printf("%s\n", line);
    }
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    std::string port = PORT_TABLE[0];
    long baud = 19200;
    bool secondary = false;
    bool lineStats = false;
    const char* commandName = nullptr;
    const char* fileArgument = nullptr;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" || arg == "--baud") {
            if (i + 1 >= argc) {
                return Usage((arg + " needs a value").c_str());
            }
            const std::string value = argv[++i];
            if (arg == "--port") {
                port = value;
            } else {
                char* end = nullptr;
                baud = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || baud <= 0 || baud > 100000000) {
                    return Usage("invalid baud rate");
                }
            }
        } else if (arg == "--secondary") {
            secondary = true;
        } else if (arg == "--line-stats") {
            lineStats = true;
        } else if (arg == "--list-ports") {
            return ListPorts();
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (commandName == nullptr) {
            commandName = argv[i];
        } else if (fileArgument == nullptr) {
            fileArgument = argv[i];
        } else {
            return Usage("too many arguments");
        }
    }
    if (commandName == nullptr) {
        return Usage("no command given");
    }
    if (std::strcmp(commandName, "info") == 0) {
        if (fileArgument == nullptr) {
            return Usage("info needs a FILE");
        }
        return RunInfoCommand(fileArgument);
    }
    const Command* command = nullptr;
    for (const Command& candidate : COMMANDS) {
        if (std::strcmp(candidate.name, commandName) == 0) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        return Usage((std::string("unknown command ") + commandName).c_str());
    }
    const bool needsFile = command->loadsFile || command->savesFile;
    if (needsFile && fileArgument == nullptr) {
        return Usage((std::string(command->name) + " needs a FILE").c_str());
    }
    if (!needsFile && fileArgument != nullptr) {
        return Usage("too many arguments");
    }

    ProgrammerState state;
    CliShell shell(state, PrepareConsole());
    state.shell = &shell;
    state.portName = port;
    state.baudRate = static_cast<std::int32_t>(baud);
    state.memorySelection = secondary ? 0 : 1;
    ShowMemorySelection(state, state.memorySelection);
    SetUpDataGrid(state);

    InstallStopHandlers();

    if (command->loadsFile) {
        if (std::strlen(fileArgument) >= static_cast<std::size_t>(FILE_NAME_SIZE)) {
            std::fprintf(stderr, "tarnwik-cli: file name too long\n");
            return 1;
        }
        state.fileName = fileArgument;
        state.currentOperation = OP_OPEN_FILE;
        const RunOutcome loaded = RunUntilIdle(state, shell);
        if (loaded != RunOutcome::Done) {
            return ExitCode(loaded);
        }
        if (state.grid.LoadedRows() == 0) {
            std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", fileArgument);
            return 1;
        }
    }

    shell.StartOperation();
    const auto started = std::chrono::steady_clock::now();
    if (!RequestOperation(state, command->code)) {
        return 1;
    }
    // The final text is the last status line the shell has shown.
    const RunOutcome outcome = RunUntilIdle(state, shell);
    if (lineStats) {
        // For measuring the tool against the line: what went over it, and how long it took.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "line: %llu bytes sent, %llu bytes received, %.3f s\n",
                     static_cast<unsigned long long>(state.link.port->BytesWritten()),
                     static_cast<unsigned long long>(state.link.port->BytesRead()), seconds);
    }
    if (command->code == OP_VERIFY || command->code == OP_PROGRAM) {
        PrintVerifyResults(state);
    }
    if (outcome == RunOutcome::Done && command->savesFile) {
        if (!state.hexFile.Save(fileArgument)) {
            std::fprintf(stderr, "Save Error: Error saving the file.\n");
            return 1;
        }
        std::printf("Saved %u bytes to %s.\n", state.hexFile.ByteCount(), fileArgument);
    }
    return ExitCode(outcome);
}
