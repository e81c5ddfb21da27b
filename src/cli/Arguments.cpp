// Reading tarnwik-cli's command line: the usage, the commands, the options and their values.
#include "Arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BoardNames.h"
#include "PortList.h"
#include "PortListing.h"
#include "PortNames.h"
#include "Serial.h"
#include "TarnwikVersion.h"
#include "TcpPort.h"
#include "UsagePorts.h"

namespace {

const char* const USAGE =
    "usage: tarnwik-cli [--port COMn|DEVICE|socket://HOST:PORT] [--baud N] [--secondary] [--line-stats]\n"
    "                   [--verify] [--range START:LENGTH] [--] COMMAND [FILE]\n"
    "       tarnwik-cli --port PORT --port PORT... | --port PATTERN | --all-ports\n"
    "                   [--report FILE.json] [options] COMMAND [FILE]\n"
    "       tarnwik-cli --watch [--port PATTERN] [--report FILE.json] [options] program FILE\n"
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
    "  --port PATTERN\n"
    "               a pattern (with * ? or [...]) picks the listed ports whose names match it;\n"
    "               --port given again names one board more: the boards run at once\n"
    "  --all-ports  every listed adapter (not the COMn aliases)\n"
    "  --report FILE.json\n"
    "               writes a JSON record of every board (port, adapter, image, result, time);\n"
    "               - for standard output\n"
    "  --watch      program: wait for matching adapters and program and verify each once as it\n"
    "               appears (again after it was unplugged); Ctrl+C ends it\n"
    "  --line-stats prints, after the operation, the bytes it moved on the line, its time and the\n"
    "               reads that took bytes from the port\n"
    "  --list-ports prints the ports to choose from, one a line: the name for --port, a tab, and\n"
    "               the device behind it or what the system knows of it\n"
    "  --version    prints the program's version\n"
    "  -- ends the options: a FILE that begins with '-' comes after it\n";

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

// The ports as the window's selector lists them: COM1..COM6 with their devices, then every serial
// device present.
int ListPorts() {
    for (const PortChoice& choice : ListPortChoices()) {
        std::printf("%s\t%s\n", choice.portName.c_str(), PortListText(choice).c_str());
    }
    return 0;
}

// A port as given to --port, read by the platform's rules (PortNames.h): COMn in any case names
// a port of the table when there is one for n, and is refused when there is none (COM0, COM7),
// rather than tried as a file of that name; a network name must have a host and a port number;
// anything else is a device path. Answers false with the problem for the usage text.
bool TakePort(const std::string& value, std::string& port, std::string& problem) {
    if (value.empty()) {
        problem = "--port needs a port name";
        return false;
    }
    const PortName name = ReadPortName(value);
    if (name.Refused()) {
        problem = name.refusal;
        return false;
    }
    port = name.name;
    return true;
}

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
        if (IsPortPattern(value)) {
            args.ports.push_back(value);
            return {};
        }
        std::string problem;
        if (!TakePort(value, args.port, problem)) {
            return problem;
        }
        args.ports.push_back(args.port);
        return {};
    }
    if (name == "--report") {
        args.reportPath = value;
        return {};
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

} // namespace

int Usage(const char* problem) {
    if (problem != nullptr) {
        std::fprintf(stderr, "tarnwik-cli: %s\n", problem);
    }
    std::fputs((USAGE + PortsUsage()).c_str(), stderr);
    return 2;
}

const Command* FindCommand(const char* name) {
    for (const Command& candidate : COMMANDS) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

// Reads the arguments; answers -1 to go on, or the exit code (usage errors 2, --help, --version
// and --list-ports 0). Options may come before or after the command and its FILE, until "--".
int ParseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnded = false; // after "--" every argument is a command or a file name
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && AsksForUsage(arg)) {
            std::fputs((USAGE + PortsUsage()).c_str(), stdout);
            return 0;
        }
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
        if (name == "--port" || name == "--baud" || name == "--range" || name == "--report") {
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
                               name == "--list-ports" || name == "--help" || name == "--version" ||
                               name == "--all-ports" || name == "--watch";
            return Usage((known ? name + " takes no value" : "unknown option " + name).c_str());
        }
        if (arg == "--secondary") {
            args.secondary = true;
        } else if (arg == "--line-stats") {
            args.lineStats = true;
        } else if (arg == "--verify") {
            args.verify = true;
        } else if (arg == "--all-ports") {
            args.allPorts = true;
        } else if (arg == "--watch") {
            args.watch = true;
        } else if (arg == "--list-ports") {
            return ListPorts();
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
    if (args.watch && std::strcmp(args.commandName, "program") != 0) {
        return Usage("--watch is for program only");
    }
    if (args.allPorts && !args.ports.empty()) {
        return Usage("--all-ports takes every listed adapter: give it without --port");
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
