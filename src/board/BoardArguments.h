// The board program's arguments: one table of its options (name, value, what it sets, help
// text), from which the arguments are read and the usage is printed, so that the two cannot
// part.
#pragma once

#include <string>
#include <vector>

#include "BoardSimulator.h"

// What the arguments ask of the program.
struct BoardSettings {
    BoardOptions options;
    std::string linkPath; // --link: a symbolic link to the device
    std::string dumpPath; // --dump: where SIGUSR1 writes the primary memory
    int tcpPort = -1;     // --tcp: listen on 127.0.0.1 (0: any free port) instead of a pty
    bool verbose = false;
    bool nagle = false;
};

// One option of the program.
struct BoardOption {
    enum class Value { None, Number, Text };
    const char* name;  // "--late-ack"
    Value value;       // what follows it
    const char* shown; // the value's name in the usage ("MS"); empty for a flag
    long low;          // a number's range
    long high;
    bool fault; // listed among the faults
    void (*apply)(BoardSettings& settings, long number, const std::string& text);
    const char* help; // lines joined by '\n'
};

// Every option, in the order the usage lists them; --help and --version are rows too.
const std::vector<BoardOption>& BoardOptionTable();

// The usage, made from the table.
std::string BoardUsage();

// How the reading of the arguments ended.
struct BoardArguments {
    enum class End { Run, Help, Version, Usage };
    End end = End::Run;
    std::string problem; // the usage error, for End::Usage
    BoardSettings settings;
};
BoardArguments ReadBoardArguments(const std::vector<std::string>& arguments);
