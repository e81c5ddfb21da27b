// The command line of tarnwik-cli: its usage text, its commands, and the options and port
// names it takes, read into Arguments with every usage error's reason.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Programmer.h"
#include "Serial.h"

// What a command does with its FILE.
struct Command {
    const char* name;
    OperationCode code;
    bool loadsFile; // FILE is loaded into the buffer first
    bool savesFile; // the buffer is saved to FILE afterwards
};

// The command of that name, or null when there is none.
const Command* FindCommand(const char* name);

// What the command line asked for.
struct Arguments {
    std::string port = PORT_TABLE[0]; // the board's port when there is one
    // Every --port as given, in order: a port's name as read, or a pattern (BoardNames.h) kept
    // as typed; several name several boards.
    std::vector<std::string> ports;
    bool allPorts = false;  // --all-ports: every listed adapter
    bool watch = false;     // --watch: program each matching adapter as it appears
    std::string reportPath; // --report FILE.json ("-": standard output); empty: none
    long baud = 19200;
    bool secondary = false;
    bool lineStats = false;
    bool verify = false;            // program: verify whatever the image's size
    std::optional<ReadRange> range; // read: only this part of the selected memory
    std::string rangeText;          // as given, for the usage error that refuses it
    const char* commandName = nullptr;
    const char* fileArgument = nullptr;
};

// The rates below this are rare enough on a serial line that one is more likely a typing slip
// (--baud 96 for 9600) than meant: it is used, with a warning.
constexpr long USUAL_BAUD_FLOOR = 300;

// The problem on one line (when there is one), then the usage, on stderr; answers the exit code
// of a usage error, 2.
int Usage(const char* problem);
// Reads the arguments; answers -1 to go on, or the exit code (usage errors 2, --help, --version
// and --list-ports 0). Options may come before or after the command and its FILE, until "--".
int ParseArguments(int argc, char** argv, Arguments& args);
