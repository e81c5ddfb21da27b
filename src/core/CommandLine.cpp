/*
 * Accepts every argument list without touching the options, and applying options leaves the
 * programmer state as it was.
 */
#include "CommandLine.h"
// Placeholder until the command line lands.
const char* const TEXT_USAGE = "";
const char* const CAPTION_USAGE = "TARNWIK Command Line Options";
const char* const CAPTION_INVALID_BAUD = "TARNWICK Command Line Options";
bool ParseCommandLine(ProgrammerState&, const std::vector<std::string>&, _COMMAND_LINE_OPTIONS&) {
    return true;
}
void ApplyCommandLine(ProgrammerState&, const _COMMAND_LINE_OPTIONS&) {}
