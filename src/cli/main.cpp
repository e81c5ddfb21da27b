// tarnwik-cli: the programmer from a terminal, for scripts and CI. It runs the same tick as the
// window, every 10 ms and whenever a whole frame has come, until the operation has ended.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "BufferCommands.h"
#include "CliShell.h"
#include "Console.h"
#include "InfoCommand.h"
#include "Operations.h"
#include "PortError.h"
#include "PortList.h"
#include "ReadRange.h"
#include "SaveDestination.h"
#include "Scheduler.h"
#include "Serial.h"
#include "TarnwikVersion.h"
#include "TcpPort.h"

namespace {

const char* const USAGE =
    "usage: tarnwik-cli [--port COMn|DEVICE|socket://HOST:PORT] [--baud N] [--secondary] [--line-stats]\n"
    "                   [--verify] [--range START:LENGTH] [--] COMMAND [FILE]\n"
    "       tarnwik-cli --list-ports | --help | --version\n"
    "commands:\n"
    "  erase                   erase the selected memory\n"
    "  write FILE              write FILE (Intel HEX) into the selected memory\n"
    "  verify FILE             compare the selected memory with FILE (mismatches in Verify.dat)\n"
    "  program FILE            erase, write and, under 10240 bytes, verify (--verify: at any size)\n"
    "  read OUT.hex            read the selected memory and save it as OUT.hex\n"
    "  download-routines FILE  write FILE into the boot RAM at 0x400 and verify it there\n"
    "  read-routines OUT.hex   read the boot RAM (0x400 to 0x600) and save it as OUT.hex\n"
    "  verify-routines FILE    compare the boot RAM with FILE\n"
    "  info FILE               print the byte count, CRC-32 and blocks of FILE\n"
    "options (one that takes a value takes it after it or after '=': --port COM2, --port=COM2):\n"
    "  --port PORT  the port to the board: COMn, a device path, socket:// or rfc2217://HOST:PORT\n"
    "  --baud N     the line's rate (default 19200; a rate below 300 is used with a warning)\n"
    "  --secondary  work on the secondary memory instead of the primary one\n"
    "  --verify     program: verify whatever the image's size\n"
    "  --range START:LENGTH\n"
    "               read: read only LENGTH bytes from START instead of the whole memory (up to\n"
    "               0x200000); each number is hex with 0x (0x8000) or decimal (32768)\n"
    "  --line-stats prints, after the operation, the bytes it moved on the line, its time and the\n"
    "               reads that took bytes from the port\n"
    "  --list-ports prints the ports to choose from, one a line: the name for --port, a tab, and\n"
    "               the device behind it or what the system knows of it\n"
    "  --version    prints the program's version\n"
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

// The mismatches this run recorded, as Verify.dat has them: this run's own, whatever the file
// holds by now.
void PrintVerifyResults(const ProgrammerState& state) {
    const VerifyResultsWriter& results = state.VerifyResultsFile;
    if (!state.VerifyMismatch || results.RecordedCount() == 0) {
        return;
    }
    std::printf("Mismatches: address expected received\n");
    for (const VerifyMismatchLine& line : results.Recorded()) {
        std::printf("%.7X %.2X %.2X\n", line.address, line.expected, line.received);
    }
    if (results.RecordedCount() > results.Recorded().size()) {
        std::printf("... and %zu more, not kept in memory\n",
                    results.RecordedCount() - results.Recorded().size());
    }
}

// What the command line asked for.
struct Arguments {
    std::string port = PORT_TABLE[0];
    long baud = 19200;
    bool secondary = false;
    bool lineStats = false;
    bool verify = false;            // program: verify whatever the image's size
    std::optional<ReadRange> range; // read: only this part of the selected memory
    std::string rangeText;          // as given, for the usage error that refuses it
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

// The rates below this are rare enough on a serial line that one is more likely a typing slip
// (--baud 96 for 9600) than meant: it is used, with a warning.
constexpr long USUAL_BAUD_FLOOR = 300;

// An option that takes a value: its name as given before any "=", and its value.
struct OptionValue {
    std::string name;
    std::string value;
    bool attached = false; // given as --name=value
};

// Splits "--name=value" into its name and value; any other argument is a name alone.
OptionValue SplitOption(const std::string& arg) {
    OptionValue option{arg, {}, false};
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        option.name = arg.substr(0, equals);
        option.value = arg.substr(equals + 1);
        option.attached = true;
    }
    return option;
}

// Takes the value of --port, --baud or --range into args; answers the problem for the usage
// text, or an empty text.
std::string TakeOptionValue(const std::string& name, const std::string& value, Arguments& args) {
    if (value.empty() && name != "--port") {
        return name + " needs a value";
    }
    if (name == "--port") {
        std::string problem;
        return TakePort(value, args.port, problem) ? std::string() : problem;
    }
    if (name == "--baud") {
        char* end = nullptr;
        const long baud = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || baud <= 0 || baud > 100000000) {
            return "invalid baud rate " + value + " (a whole number of bits a second, such as 115200)";
        }
        args.baud = baud;
        return {};
    }
    ReadRange range;
    std::string problem;
    if (!ParseReadRange(value, range, problem)) {
        return "invalid --range " + value + ": " + problem;
    }
    args.range = range;
    args.rangeText = value;
    return {};
}

// Reads the arguments; answers -1 to go on, or the exit code (usage errors 2, --help, --version
// and --list-ports 0). Options may come before or after the command and its FILE, until "--".
int ParseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnded = false; // after "--" every argument is a command or a file name
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            if (args.commandName == nullptr) {
                args.commandName = argv[i];
            } else if (args.fileArgument == nullptr) {
                args.fileArgument = argv[i];
            } else {
                return Usage("too many arguments");
            }
            continue;
        }
        const OptionValue option = SplitOption(arg);
        const std::string& name = option.name;
        if (name == "--port" || name == "--baud" || name == "--range") {
            std::string value = option.value;
            if (!option.attached) {
                if (i + 1 >= argc) {
                    return Usage((name + " needs a value").c_str());
                }
                value = argv[++i];
            }
            const std::string problem = TakeOptionValue(name, value, args);
            if (!problem.empty()) {
                return Usage(problem.c_str());
            }
            continue;
        }
        if (option.attached) {
            const bool known = name == "--secondary" || name == "--line-stats" || name == "--verify" ||
                               name == "--list-ports" || name == "--help" || name == "--version";
            return Usage((known ? name + " takes no value" : "unknown option " + name).c_str());
        }
        if (arg == "--secondary") {
            args.secondary = true;
        } else if (arg == "--line-stats") {
            args.lineStats = true;
        } else if (arg == "--verify") {
            args.verify = true;
        } else if (arg == "--list-ports") {
            return ListPorts();
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("tarnwik-cli %s\n", TARNWIK_VERSION);
            return 0;
        } else if (arg == "--") {
            optionsEnded = true;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (args.commandName == nullptr) {
        return Usage("no command given");
    }
    if (args.verify && std::strcmp(args.commandName, "program") != 0) {
        return Usage("--verify is for program only");
    }
    if (args.range) {
        if (std::strcmp(args.commandName, "read") != 0) {
            return Usage(
                std::strcmp(args.commandName, "read-routines") == 0
                    ? "--range is for read only: read-routines reads the boot RAM from 0x400 to 0x600"
                    : "--range is for read only");
        }
        const std::string problem = ReadRangeProblem(*args.range, !args.secondary);
        if (!problem.empty()) {
            return Usage(("invalid --range " + args.rangeText + ": " + problem).c_str());
        }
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

    // A stream has no line rate: --baud is ignored there, and so is its warning.
    if (args.baud < USUAL_BAUD_FLOOR && KindOfPortName(args.port) != PortKind::Network) {
        std::fprintf(
            stderr,
            "tarnwik-cli: warning: %ld baud is an unusual rate (below %ld); it is used all the same\n",
            args.baud, USUAL_BAUD_FLOOR);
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
    state.readRange = args.range;
    // The terminal shows no grid: a load needs no row index. Its ticks run back to back (each
    // longer than the timer's interval), each showing the progress line once.
    state.indexesGrid = false;
    state.loadSliceMs = 50;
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
        // The load's own status texts end in "Done.", which would read as the operation's
        // success before the board was reached: the load is told in a line of its own instead.
        shell.HoldStatus(true);
        const RunOutcome loaded = RunUntilIdle(state, shell);
        shell.HoldStatus(false);
        if (loaded != RunOutcome::Done) {
            return ExitCode(loaded); // the error text, with its reason, is already on stderr
        }
        PrintLoadWarnings(state.hexFile);
        if (state.grid.LoadedRows() == 0) {
            std::fprintf(stderr, "tarnwik-cli: %s holds no data\n", fileArgument);
            return 1;
        }
        std::printf("Loaded %s: %u bytes.\n", fileArgument, state.hexFile.ByteCount());
        std::fflush(stdout);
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
    if (outcome == RunOutcome::Done && args.range && state.hexFile.ByteCount() < args.range->length) {
        // The board answered "no more data" inside the range: what it sent is saved, and the
        // shortfall is said, so that a short file is not taken for the whole range.
        std::fprintf(
            stderr,
            "tarnwik-cli: the board had no data from 0x%X on: %u of the %u bytes asked for were read\n",
            args.range->start + state.hexFile.ByteCount(), state.hexFile.ByteCount(), args.range->length);
    }
    if (outcome == RunOutcome::Done && command->savesFile) {
        std::string detail;
        if (!SaveBufferFile(state, fileArgument, detail)) {
            std::fprintf(stderr, "Save Error: Error saving the file.\n");
            if (!detail.empty()) {
                std::fprintf(stderr, "%s\n", detail.c_str());
            }
            return 1;
        }
        std::printf("Saved %u bytes to %s.\n", state.hexFile.ByteCount(), fileArgument);
    }
    return ExitCode(outcome);
}
