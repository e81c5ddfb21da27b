// tarnwik-cli over several boards: the ports that --port (names and patterns) and --all-ports
// pick, the run of one command on all of them at once with its table and record, and the
// station (--watch) that programs each adapter as it is plugged in.
#pragma once

#include <string>
#include <vector>

#include "Arguments.h"
#include "Board.h"

// A board's port as picked, with what the system knows of its adapter.
struct BoardPort {
    std::string name;
    AdapterIdentity adapter;
};

// The ports the arguments name, in the order given (a pattern's matches in the list's order),
// each once; false with the usage error's problem when a pattern matches no listed port or
// --all-ports finds none.
bool PickBoardPorts(const Arguments& args, std::vector<BoardPort>& ports, std::string& problem);

// What the system knows of the adapter behind a port named directly.
AdapterIdentity AdapterOf(const std::string& portName);

// Runs the command on every board at once; answers the exit code: 0 when every board
// succeeded, 1 when any failed, 128 + the signal's number when a stop aborted them.
int RunManyBoards(const Arguments& args, const Command& command, const std::vector<BoardPort>& ports);

// Programs each matching adapter once as it appears, until a stop; answers the exit code as
// RunManyBoards does over the boards it programmed.
int RunStation(const Arguments& args, const Command& command);
