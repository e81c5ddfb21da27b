// tarnwik-cli: the programmer from a terminal, for scripts and CI. It runs the same tick as the
// window, every 10 ms and whenever a whole frame has come, until the operation has ended.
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
#include "Operations.h"
#include "PortError.h"
#include "PortList.h"
#include "SaveDestination.h"
#include "Scheduler.h"
#include "Serial.h"
#include "TcpPort.h"

namespace {

const char* const USAGE =
    "usage: tarnwik-cli [--port COMn|DEVICE|socket://HOST:PORT] [--baud N] [--secondary] [--line-stats]\n"
    "                   [--verify] [--] COMMAND [FILE]\n"
    "commands:\n"
    "  erase                   erase the selected memory\n"
    "  write FILE              write FILE (Intel HEX) into the selected memory\n"
    "  verify FILE             compare the selected memory with FILE (mismatches in Verify.dat)\n"
    "  program FILE            erase, write and, under 10240 bytes, verify (--verify: at any size)\n"
    "  read OUT.hex            read the selected memory and save it as OUT.hex\n"
    "  download-routines FILE  write FILE into the boot RAM at 0x400 and verify it there\n"
    "  read-routines OUT.hex   read the boot RAM and save it as OUT.hex\n"
    "  verify-routines FILE    compare the boot RAM with FILE\n"
    "  info FILE               print the byte count, CRC-32 and blocks of FILE\n"
    "  --line-stats prints, after the operation, the bytes it moved on the line, its time and the\n"
    "               reads that took bytes from the port\n"
    "  --list-ports prints the ports to choose from, one a line: the name for --port, a tab, and\n"
    "               the device behind it or what the system knows of it\n"
    "  -- ends the options: a FILE that begins with '-' comes after it\n"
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

// How long before the rest of a frame can have come the port is watched again.
constexpr std::int64_t WATCH_BEFORE_REST_US = 1000;

// Ticks every 10 ms until the scheduler needs no more ticks, and in between waits on the port:
// a whole frame that comes runs a tick at once, so no transfer waits for the timer. Ctrl+C
// requests an abort, which the next tick acts on as the window's Abort does. The exit code is
// then 128 + the number of the signal that asked for it (130 for Ctrl+C). After an abort the
// port is kept until the board's answers to the abandoned request have come (at most a few
// seconds): the next run, which cannot tell them from its own, does not meet them. A further
// stop request gives the port back at once.
RunOutcome RunUntilIdle(ProgrammerState& state, CliShell& shell) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(MAIN_TIMER_INTERVAL_MS);
    auto nextTick = Clock::now();
    bool abortAsked = false;
    bool waitTold = false;
    int stopsBeforeWait = 0;
    while (NeedsTicks(state)) {
        const int stops = StopRequestCount();
        if (stops != 0 && !abortAsked && state.currentOperation != OP_NONE) {
            state.abortRequest = 1;
            abortAsked = true;
            nextTick = Clock::now(); // acted on at once
        }
        if (state.currentOperation == OP_NONE && state.link.draining) {
            if (!waitTold) {
                shell.EndLine();
                std::printf("Waiting for the board's last answer... (Ctrl+C again stops at once)\n");
                std::fflush(stdout);
                waitTold = true;
                stopsBeforeWait = stops;
            } else if (stops > stopsBeforeWait) {
                ClosePort(state);
            }
        }
        auto now = Clock::now();
        if (state.currentOperation == OP_NONE && !state.link.draining) {
            nextTick = now; // the idle tick that ends the run comes at once
        }
        // While the answers to the request just sent cannot all have come yet (the board's last
        // answers of the kind tell how long they are), or the rest of a frame under way cannot,
        // the port is left alone, the timer's tick too (it would read the part that has come):
        // then what has come is taken in one read, and what is still missing is watched for.
        // The rest's wire time is a floor (the bytes taken in may have waited before they were
        // read) and a process that has slept long wakes slowly: for the rest the port is
        // watched from a millisecond before. The waits are measured in elapsed time, so a later
        // tick shortens none of them, and a stop request cuts the sleep short.
        const PortWatch watch = WatchPort(state);
        std::int64_t notBeforeUs = watch.answersUs;
        if (watch.restUs > WATCH_BEFORE_REST_US) {
            notBeforeUs = watch.restUs - WATCH_BEFORE_REST_US;
        }
        if (watch.handle != NO_PORT_WAIT && state.abortRequest == 0 && notBeforeUs > 0) {
            WaitOnPort(NO_PORT_WAIT, notBeforeUs);
            const std::int64_t intervalUs =
                std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
            if (WaitOnPort(watch.handle, intervalUs) && OnPortReadable(state) == PortEvent::NothingCame) {
                std::this_thread::sleep_for(interval); // a line that has hung up: the tick says so
            }
            continue;
        }
        if (now >= nextTick) {
            OnMainTimer(state);
            nextTick += interval;
            if (nextTick < now) {
                nextTick = now; // a late timer tick is not made up for by a burst of them
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(nextTick - now).count();
        if (WaitOnPort(watch.handle, left) && OnPortReadable(state) == PortEvent::NothingCame) {
            // Readable with nothing to take: the line has hung up. The timer tick will say so.
            std::this_thread::sleep_until(nextTick);
        }
    }
    shell.EndLine();
    if (state.operationAborted) {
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
    if (!state.VerifyMismatch) {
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

// What the command line asked for.
struct Arguments {
    std::string port = PORT_TABLE[0];
    long baud = 19200;
    bool secondary = false;
    bool lineStats = false;
    bool verify = false; // program: verify whatever the image's size
    const char* commandName = nullptr;
    const char* fileArgument = nullptr;
};

// A port as given to --port: COMn in any case names a port of the table when there is one for
// n, and is refused when there is none (COM0, COM7), rather than tried as a file of that name;
// anything else is a device path. Answers false with the problem for the usage text.
bool TakePort(const std::string& value, std::string& port, std::string& problem) {
    if (value.empty()) {
        problem = "--port needs a port name";
        return false;
    }
    if (KindOfPortName(value) == PortKind::Network) {
        std::string host;
        std::string number;
        if (!ParseNetworkPortName(value, host, number)) {
            problem = value + " is not a network port: give socket://HOST:PORT, a host and a port number "
                              "from 1 to 65535";
            return false;
        }
        port = value;
        return true;
    }
    const bool comName = value.size() > 3 && (value[0] == 'C' || value[0] == 'c') &&
                         (value[1] == 'O' || value[1] == 'o') && (value[2] == 'M' || value[2] == 'm') &&
                         value.find_first_not_of("0123456789", 3) == std::string::npos;
    if (!comName) {
        port = value;
        return true;
    }
    const std::string upper = "COM" + value.substr(3);
#if defined(_WIN32)
    // Windows names every COM port of the machine, COM1 to COM255.
    const bool known = value[3] != '0' && value.size() <= 6 && std::atoi(value.c_str() + 3) <= 255;
    const char* const range = "COM1 to COM255";
#else
    bool known = false;
    for (const char* name : PORT_TABLE) {
        known = known || upper == name;
    }
    const char* const range = "COM1 to COM6";
#endif
    if (!known) {
        problem = "unknown port " + value + " (" + range + ", or a device path)";
        return false;
    }
    port = upper;
    return true;
}

// Reads the arguments; answers -1 to go on, or the exit code (usage errors 2, --help 0).
int ParseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnded = false; // after "--" every argument is a command or a file name
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--port" || arg == "--baud")) {
            if (i + 1 >= argc) {
                return Usage((arg + " needs a value").c_str());
            }
            const std::string value = argv[++i];
            if (arg == "--port") {
                std::string problem;
                if (!TakePort(value, args.port, problem)) {
                    return Usage(problem.c_str());
                }
            } else {
                char* end = nullptr;
                args.baud = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || args.baud <= 0 || args.baud > 100000000) {
                    return Usage("invalid baud rate");
                }
            }
        } else if (!optionsEnded && arg == "--secondary") {
            args.secondary = true;
        } else if (!optionsEnded && arg == "--line-stats") {
            args.lineStats = true;
        } else if (!optionsEnded && arg == "--verify") {
            args.verify = true;
        } else if (!optionsEnded && arg == "--list-ports") {
            return ListPorts();
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (args.commandName == nullptr) {
            args.commandName = argv[i];
        } else if (args.fileArgument == nullptr) {
            args.fileArgument = argv[i];
        } else {
            return Usage("too many arguments");
        }
    }
    if (args.commandName == nullptr) {
        return Usage("no command given");
    }
    if (args.verify && std::strcmp(args.commandName, "program") != 0) {
        return Usage("--verify is for program only");
    }
    return -1;
}

// After a Program that ended without checking what the board holds: say so, and how to check,
// with the options this run was given.
void WarnNotVerified(const Arguments& args) {
    std::string verify = "tarnwik-cli --port " + args.port;
    if (args.baud != 19200) {
        verify += " --baud " + std::to_string(args.baud);
    }
    if (args.secondary) {
        verify += " --secondary";
    }
    verify += args.fileArgument[0] == '-' ? " verify -- " : " verify ";
    verify += args.fileArgument;
    std::fprintf(stderr,
                 "tarnwik-cli: the image was not verified: Program verifies images under %u bytes only.\n"
                 "To verify it, run: %s (or program with --verify)\n",
                 static_cast<unsigned>(PROGRAM_VERIFY_LIMIT), verify.c_str());
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    const int parsed = ParseArguments(argc, argv, args);
    if (parsed >= 0) {
        return parsed;
    }
    const char* const commandName = args.commandName;
    const char* const fileArgument = args.fileArgument;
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
    if (needsFile && fileArgument[0] == '\0') {
        return Usage((std::string(command->name) + " needs a FILE").c_str());
    }

    InstallStopHandlers();

    // Where the image read from the board goes is checked before the board is read.
    if (command->savesFile) {
        const std::string problem = SaveDestinationProblem(fileArgument);
        if (!problem.empty()) {
            std::fprintf(stderr, "Save Error: cannot save to %s\n%s\nNothing was read from the board.\n",
                         fileArgument, problem.c_str());
            return 1;
        }
    }

    ProgrammerState state;
    CliShell shell(state, PrepareConsole());
    state.shell = &shell;
    state.portName = args.port;
    state.baudRate = static_cast<std::int32_t>(args.baud);
    state.MemorySelection = args.secondary ? 0 : 1;
    state.programAlwaysVerifies = args.verify;
    // Ctrl+C while a network port connects ends the wait for it at once.
    state.link.stopOpening = [] { return StopRequest() != 0; };
    ShowMemorySelection(state, state.MemorySelection);
    SetUpDataGrid(state);

    if (command->loadsFile) {
        if (std::strlen(fileArgument) >= static_cast<std::size_t>(FILE_NAME_SIZE)) {
            std::fprintf(stderr, "tarnwik-cli: file name too long\n");
            return 1;
        }
        state.fileName = fileArgument;
        QueueOperation(state, OP_OPEN_FILE);
        const RunOutcome loaded = RunUntilIdle(state, shell);
        if (loaded != RunOutcome::Done) {
            return ExitCode(loaded); // the error text, with its reason, is already on stderr
        }
        PrintLoadWarnings(state.hexFile);
        if (state.grid.LoadedRows() == 0) {
            std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", fileArgument);
            return 1;
        }
    }
    // A stop asked for while the file loaded ends the program before the operation starts.
    if (StopRequest() != 0) {
        std::printf("Operation aborted\n");
        return ExitCode(RunOutcome::Aborted);
    }

    shell.StartOperation();
    const auto started = std::chrono::steady_clock::now();
    if (!RequestOperation(state, command->code)) {
        return 1;
    }
    const bool verifies = command->code != OP_PROGRAM || ProgramVerifies(state);
    // The final text is the last status line the shell has shown.
    const RunOutcome outcome = RunUntilIdle(state, shell);
    // A port that could not be opened: the box says "not available"; here is why, on a line of
    // its own, where the box has not said it already.
    if (state.portOpenError != 0 && state.portOpenError != PORT_ERROR_STOPPED &&
        !PortReasonGoesInTheBox(state.portOpenError)) {
        std::fprintf(stderr, "%s\n", state.portOpenReason.c_str());
    }
    if (args.lineStats) {
        // For measuring the tool against the line: what went over it, and how long it took.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "line: %llu bytes sent, %llu bytes received, %.3f s, %llu reads\n",
                     static_cast<unsigned long long>(state.link.port->BytesWritten()),
                     static_cast<unsigned long long>(state.link.port->BytesRead()), seconds,
                     static_cast<unsigned long long>(state.link.decoder.intakes));
    }
    if (command->code == OP_VERIFY || command->code == OP_PROGRAM) {
        PrintVerifyResults(state);
    }
    if (outcome == RunOutcome::Done && !verifies) {
        WarnNotVerified(args);
    }
    if (outcome == RunOutcome::Done && command->savesFile) {
        if (!state.hexFile.Save(fileArgument)) {
            std::fprintf(stderr, "Save Error: Error saving the file.\n");
            if (!state.hexFile.ErrorReason().empty()) {
                std::fprintf(stderr, "%s\n", state.hexFile.ErrorReason().c_str());
            }
            return 1;
        }
        std::printf("Saved %u bytes to %s.\n", state.hexFile.ByteCount(), fileArgument);
    }
    return ExitCode(outcome);
}
